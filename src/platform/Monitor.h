#pragma once
// An object's monitor: a plain lock with a condition to wait on. Held only for short updates.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class Monitor {
  public:
    void lock() { mMutex.lock(); }
    void unlock() { mMutex.unlock(); }
    bool try_lock() { return mMutex.try_lock(); }

    // Waits (the caller holds the monitor through lock) until notified or timeoutMs passed.
    template <class Pred>
    bool waitFor(std::unique_lock<Monitor>& held, int64_t timeoutMs, Pred pred) {
        return mCond.wait_for(held, std::chrono::milliseconds(timeoutMs), pred);
    }
    template <class Pred>
    void wait(std::unique_lock<Monitor>& held, Pred pred) {
        mCond.wait(held, pred);
    }
    void notifyAll() { mCond.notify_all(); }

  private:
    std::mutex mMutex;
    std::condition_variable_any mCond;
};

}  // namespace platform
