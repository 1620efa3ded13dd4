#pragma once
// The first class of the game object's chain: the game thread with its paced frame loop, frame
// statistics, suspend and resume, stop and exit, the game clock and the tick and millisecond
// timers. Exactly one instance exists (a game3d::Game3d); getInstance answers it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/Types.h"
#include "core/app/Object.h"
#include "platform/Monitor.h"

namespace platform {
class InputStream;
class Thread;
class Timer;
}  // namespace platform

namespace core {

class Corelet;

class MainThread : public std::enable_shared_from_this<MainThread> {
  public:
    static constexpr int32_t FRAME_PERIOD = 33;      // ms per frame
    static constexpr int32_t SUSPENDED_SLEEP = 100;  // ms between flag tests while suspended

    MainThread();
    virtual ~MainThread();
    virtual const char* getClassTypeName() const { return "core.MainThread"; }

    // The game-loop singleton: null before the game object is made and after onExitGame.
    static std::shared_ptr<MainThread> getInstance();
    // Makes the new game object the singleton; the creator calls it right after construction.
    static void setInstance(std::shared_ptr<MainThread> instance);
    // Sleeps ms when above 0, otherwise only yields.
    static void sleep(int64_t ms);

    // A new object of the class registered under that exact name (core::ClassRegistry, which the
    // application fills), or null: for any other name (array names "[..." included) and when
    // construction fails with the runtime's kind.
    static std::shared_ptr<Object> createClass(const String& name);
    static std::shared_ptr<Object> createClass(std::string_view name);
    // createClass viewed as the interface the caller needs; null when it is not one.
    template <class I>
    static std::shared_ptr<I> createClassAs(std::string_view name) {
        return std::dynamic_pointer_cast<I>(createClass(name));
    }

    // Hooks of the loop; the later classes of the chain fill them.
    virtual void flashBacklight() {}
    virtual void internalTick() {}
    virtual void init() {}
    virtual void onTickTimer(int32_t index, int32_t code, int32_t ticks) {}
    virtual void onTimerElapsed(int32_t index) {}
    virtual void onGameloopEntered() {}
    virtual void onGameloopStart() {}
    virtual void onGameloopEnd() {}

    virtual int64_t currentTimeMillis();
    virtual void start(std::shared_ptr<Corelet> corelet);
    // A stream over the packaged file of that name ("/res.bin"), or null when there is none or
    // the name would reach outside the resource folder.
    virtual std::shared_ptr<platform::InputStream> getResourceStream(const String& name);
    // Main thread: init under the game-thread lock, then start the game thread.
    virtual void doStart();
    virtual std::shared_ptr<Corelet> getCorelet();
    virtual void stop();
    virtual void onExitGame();
    virtual void runOnce();
    virtual void run();
    virtual int64_t getUpTimeMillis();
    virtual void suspend();
    virtual void externalPause();
    virtual void externalPauseResume();
    virtual bool isSuspended() { return mSuspended.load(); }
    virtual void resume() { mSuspended.store(false); }
    virtual bool isRunning() { return mRunning.load() && !mStopRequested.load(); }
    virtual bool hasExited() { return mExited.load(); }
    // Whether doStart has started the game thread (whose exit reports the end to the lifecycle).
    bool hasStartedGameThread() const { return mGameThreadStarted.load(); }

    virtual int32_t getFrameTime() { return mFrameTime.load(); }
    virtual int32_t getAverageFrameTime() { return mAverageFrameTime.load(); }
    virtual int32_t getAverageNetFrameTime() { return mAverageWorkTime.load(); }
    virtual int32_t getFPS() { return mFPS.load(); }
    virtual int32_t getTheoreticalFPS() { return mTheoreticalFPS.load(); }
    virtual int32_t getTicks() { return mTicks.load(); }
    virtual int64_t getFreeMemory();

    // Timers; index is 0 or 1 (others are ignored, elapsed answers false).
    virtual void tickTimerStart(int32_t index, int32_t frames);
    virtual void tickTimerReset(int32_t index);
    virtual int32_t tickTimerGetTicks(int32_t index);
    virtual void timerStart(int32_t index, int32_t millis);
    virtual void timerReset(int32_t index);
    virtual bool isTimerElapsed(int32_t index);
    virtual void timerTick();

    // The object's monitor: the action queues and the setting of the suspended flag.
    platform::Monitor& monitor() { return mMonitor; }

    static void MainThread_globalStaticDestroy();

  protected:
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mExited{false};
    std::atomic<int32_t> mTicks{0};
    int32_t mLastWorkTime = 0;
    std::atomic<int32_t> mFrameTime{0};
    int64_t mEndStamp = 0;
    int32_t mWorkTimeSum = 0;
    int32_t mFrameTimeSum = 0;
    std::atomic<int32_t> mFPS{0};
    std::atomic<int32_t> mTheoreticalFPS{0};
    std::atomic<int32_t> mAverageFrameTime{0};
    std::atomic<int32_t> mAverageWorkTime{0};
    std::shared_ptr<Corelet> mCorelet;
    std::atomic<bool> mSuspended{false};
    // Suspended time not yet reported as whole frames (game thread).
    int32_t mSuspendedTime = 0;
    IntArray mTickTimers;
    std::shared_ptr<Array<int64_t>> mTimers;
    std::shared_ptr<platform::Thread> mGameThread;
    std::atomic<bool> mGameThreadStarted{false};
    std::shared_ptr<platform::Timer> mTimer;  // never set; emptied on exit
    platform::Monitor mMonitor;

  private:
    static bool validIndex(int32_t index) { return index == 0 || index == 1; }
    static std::atomic<std::shared_ptr<MainThread>> mInstance;
};

}  // namespace core
