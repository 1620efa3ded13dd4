#pragma once
// OS threads of the runtime. Every thread started here is tracked so the host can join them all
// at shutdown (statics are destroyed only after every other thread has ended). Sleeping goes
// through sleepMillis so a manual or stepped clock can stand in for the wall clock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class Thread {
  public:
    // Starts body on a new thread. An exception escaping body is reported on the log, never
    // terminates the process.
    static std::shared_ptr<Thread> start(std::string name, std::function<void()> body);

    const std::string& name() const { return mName; }
    bool isCurrent() const;
    bool isFinished() const { return mFinished.load(); }
    // Waits up to timeoutMs (negative: forever) for the body to end; true when it has ended.
    bool waitFinished(int64_t timeoutMs);
    ~Thread();

    // Waits for every tracked thread except the calling one; false when one is still running
    // after timeoutMs.
    static bool joinAllOthers(int64_t timeoutMs);
    static int liveCount();

    // Sleeps ms milliseconds; ms <= 0 only yields. With a sleep hook installed the hook decides
    // instead; with only a manual clock installed the clock advances by ms without waiting.
    static void sleepMillis(int64_t ms);
    static void yield();
    using SleepHook = std::function<void(int64_t ms)>;
    static SleepHook setSleepHook(SleepHook hook);

    // The thread that runs the host's event loop.
    static void markMainThread();
    static bool isMainThread();

  private:
    explicit Thread(std::string name) : mName(std::move(name)) {}
    void finish();

    std::string mName;
    std::thread mThread;
    std::thread::id mId;
    std::atomic<bool> mFinished{false};
    std::mutex mLock;
    std::condition_variable mDone;
};

}  // namespace platform
