#pragma once
// A lock the same thread may take again; meets Lockable, so std::lock_guard and
// std::unique_lock hold it for a scope and release it on every exit path.
#include <mutex>

namespace platform {

class RecursiveLock {
  public:
    void lock() { mMutex.lock(); }
    void unlock() { mMutex.unlock(); }
    bool try_lock() { return mMutex.try_lock(); }

  private:
    std::recursive_mutex mMutex;
};

}  // namespace platform
