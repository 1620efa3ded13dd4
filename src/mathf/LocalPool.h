#pragma once
// The pool of 16 scratch objects each float math class lends out last in, first out. Unlike a
// bare array and index, a seventeenth take, a give-back without a take and a take from a pool
// that was never created (or already destroyed) throw instead of corrupting memory; the index
// is left unchanged by a refused call.
#include <array>
#include <memory>

#include "core/Types.h"

namespace mathf {

template <class T, int N = 16>
class LocalPool {
public:
    static constexpr int SIZE = N;

    // Fills the pool with new objects made by T's no-argument constructor. The stack index is
    // not touched: it starts at 0 when the program loads and only takes and give-backs move it.
    void create() {
        auto fresh = std::make_unique<std::array<T, N>>();
        mLocals = std::move(fresh);
    }
    void destroy() { mLocals.reset(); }
    bool isCreated() const { return mLocals != nullptr; }

    T& take() {
        if (!mLocals) throw core::NullPointerException("pool of temporaries not created");
        if (mStackPtr >= N)
            throw core::IndexOutOfBoundsException("more than " + std::to_string(N) + " temporaries taken");
        return (*mLocals)[mStackPtr++];
    }
    void give() {
        if (mStackPtr <= 0) throw core::IndexOutOfBoundsException("temporary given back without a take");
        --mStackPtr;
    }
    int stackPtr() const { return mStackPtr; }

private:
    std::unique_ptr<std::array<T, N>> mLocals;
    int mStackPtr = 0;
};

}  // namespace mathf
