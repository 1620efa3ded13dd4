#pragma once
// The runtime's lifecycle base: the object the host creates on the start thread and drives with
// startApp, pauseApp and destroyApp. notifyDestroyed is how the application says it has ended;
// the start thread waits for it before tearing the statics down.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class Lifecycle {
public:
    virtual ~Lifecycle() = default;
    virtual void startApp() = 0;
    virtual void pauseApp() = 0;
    virtual void destroyApp(bool unconditional) = 0;

    // Idempotent; wakes whoever waits in waitDestroyed.
    void notifyDestroyed();
    bool isDestroyed() const;
    // True once notified; false after timeoutMs (negative: wait forever).
    bool waitDestroyed(int64_t timeoutMs);

private:
    mutable std::mutex mLock;
    std::condition_variable mCond;
    bool mDestroyed = false;
};

}  // namespace platform
