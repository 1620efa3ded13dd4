#pragma once
// The callback lock: a plain, non-recursive lock that knows which thread holds it. Taking it
// again on the holding thread is a fault of the caller: builds with assertions stop there; other
// builds report it once, count it and go on holding, instead of deadlocking.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace connected {

class CallbackLock {
  public:
    void lock();
    // Only the holding thread releases it; from any other thread it is reported and ignored.
    void unlock();
    bool heldByThisThread() const;
    // Re-entries met so far (only in builds without assertions).
    int64_t reentries() const { return mReentries.load(); }

    // Takes the lock for a scope unless this thread holds it already.
    class Scoped {
      public:
        explicit Scoped(CallbackLock& lock) : mLock(lock), mTaken(!lock.heldByThisThread()) {
            if (mTaken) mLock.lock();
        }
        ~Scoped() {
            if (mTaken) mLock.unlock();
        }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

      private:
        CallbackLock& mLock;
        bool mTaken;
    };

  private:
    std::mutex mMutex;
    std::atomic<const void*> mOwner{nullptr};
    int mDepth = 0;  // re-entries still to be undone; the owner's only
    std::atomic<int64_t> mReentries{0};
};

}  // namespace connected
