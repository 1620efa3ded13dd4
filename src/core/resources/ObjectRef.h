#pragma once
// A counted reference to an object of any class that remembers the class it was made from, so a
// container of mixed objects can ask what it holds (the serialised-object writer tells int arrays
// from byte arrays this way). as<T>() answers null unless the object was stored as exactly T.
#include <cstddef>
#include <memory>
#include <typeinfo>
#include <vector>

namespace core {

class ObjectRef {
  public:
    ObjectRef() noexcept = default;
    ObjectRef(std::nullptr_t) noexcept {}
    template <class T>
    ObjectRef(std::shared_ptr<T> p) noexcept : mPtr(std::move(p)), mType(mPtr ? &typeid(T) : nullptr) {}

    template <class T>
    std::shared_ptr<T> as() const noexcept {
        if (mType && *mType == typeid(T)) return std::static_pointer_cast<T>(mPtr);
        return nullptr;
    }
    template <class T>
    bool is() const noexcept {
        return mType && *mType == typeid(T);
    }
    const void* get() const noexcept { return mPtr.get(); }
    void reset() noexcept {
        mPtr.reset();
        mType = nullptr;
    }
    explicit operator bool() const noexcept { return mPtr != nullptr; }
    // Identity, as the runtime's references compare.
    bool operator==(const ObjectRef& o) const noexcept { return mPtr == o.mPtr; }
    bool operator==(std::nullptr_t) const noexcept { return mPtr == nullptr; }

  private:
    std::shared_ptr<void> mPtr;
    const std::type_info* mType = nullptr;
};

// The runtime's growable vector of objects.
using Vector = std::vector<ObjectRef>;
using VectorRef = std::shared_ptr<Vector>;

}  // namespace core
