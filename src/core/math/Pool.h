#pragma once
// Pools of 16 ready-made scratch instances per math class, lent out last in, first out, so frames
// never allocate. Taking a seventeenth instance or giving back more than was taken is a
// programming error: it is logged and thrown instead of reading or writing outside the pool.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Types.h"
#include "debug/Debug.h"

namespace core::pool {

inline constexpr int32_t SIZE = 16;

template <class T>
ArrayRef<std::shared_ptr<T>> create() {
    auto locals = newArray<std::shared_ptr<T>>(SIZE);
    for (auto& p : *locals) p = std::make_shared<T>();
    return locals;
}

[[noreturn]] inline void misuse(const char* cls, const std::string& what) {
    std::string msg = std::string(cls) + " pool of temporaries: " + what;
    debug::Debug::log(msg);
    throw IndexOutOfBoundsException(msg);
}

template <class T>
std::shared_ptr<T> take(const ArrayRef<std::shared_ptr<T>>& locals, int32_t& stackPtr, const char* cls) {
    if (!locals) misuse(cls, "taken before it was created");
    if (stackPtr < 0 || stackPtr >= SIZE)
        misuse(cls, "more than " + std::to_string(SIZE) + " taken at once (index " +
                        std::to_string(stackPtr) + ")");
    return (*locals)[stackPtr++];
}

inline void give(int32_t& stackPtr, const char* cls) {
    if (stackPtr <= 0) misuse(cls, "given back without a take");
    --stackPtr;
}

// One temporary held for a scope: given back on every way out, also when a failure passes.
template <class T>
class Scratch {
  public:
    Scratch() : mP(take(T::locals, T::localStackPtr, T::CLASS_NAME)) {}
    ~Scratch() {
        if (T::localStackPtr > 0)
            --T::localStackPtr;
        else
            debug::Debug::log(std::string(T::CLASS_NAME) +
                              " pool of temporaries: scope ended on an empty pool");
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T* operator->() const { return mP.get(); }
    T& operator*() const { return *mP; }

  private:
    std::shared_ptr<T> mP;
};

}  // namespace core::pool
