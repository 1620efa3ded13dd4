/*
 * Keeps a one-way destroyed flag that threads can wait on, and passes failure and suspended-frame
 * reports to handlers the host installs. One mutex guards the flag and both handlers.
 */
#include "platform/Lifecycle.h"

#include <chrono>

namespace platform {

void Lifecycle::notifyDestroyed() {
    std::lock_guard<std::mutex> lock(mLock);
    mDestroyed = true;
    mCond.notify_all();
}

bool Lifecycle::isDestroyed() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mDestroyed;
}

bool Lifecycle::waitDestroyed(int64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mLock);
    // Both waits test the flag first, so a notification that came before the call is not missed,
    // and a timeout of 0 simply polls.
    if (timeoutMs < 0) {
        mCond.wait(lock, [&] { return mDestroyed; });
        return true;
    }
    return mCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mDestroyed; });
}

void Lifecycle::notifyFailed(const std::string& message) {
    // The handler is copied under the lock and called after it is released, so it may call back
    // into this object without deadlocking.
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(mLock);
        handler = mFailureHandler;
    }
    if (handler) handler(message);
}

void Lifecycle::setFailureHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(mLock);
    mFailureHandler = std::move(handler);
}

void Lifecycle::notifySuspendedFrames(int64_t frames) {
    std::function<void(int64_t)> handler;
    {
        std::lock_guard<std::mutex> lock(mLock);
        handler = mSuspendedFramesHandler;
    }
    if (handler) handler(frames);
}

void Lifecycle::setSuspendedFramesHandler(std::function<void(int64_t)> handler) {
    std::lock_guard<std::mutex> lock(mLock);
    mSuspendedFramesHandler = std::move(handler);
}

}  // namespace platform
