#pragma once
// The runtime's lifecycle base: the object the host creates on the start thread and drives with
// startApp, pauseApp and destroyApp. notifyDestroyed is how the application says it has ended;
// the start thread waits for it before tearing the statics down.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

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

    // The application cannot go on (its data cannot be read): the host shows the message once
    // and quits with a non-zero exit code.
    void notifyFailed(const std::string& message);
    void setFailureHandler(std::function<void(const std::string&)> handler);

    // The application's loop is suspended and has waited that many frame periods without a
    // frame; the host counts them toward its frame limit, so a run that never gets its focus
    // back still ends.
    void notifySuspendedFrames(int64_t frames);
    void setSuspendedFramesHandler(std::function<void(int64_t)> handler);

  private:
    std::function<void(const std::string&)> mFailureHandler;
    std::function<void(int64_t)> mSuspendedFramesHandler;
    mutable std::mutex mLock;
    std::condition_variable mCond;
    bool mDestroyed = false;
};

}  // namespace platform
