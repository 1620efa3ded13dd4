#pragma once
// The runtime's application delegate: owns the main thread's life. Its launch step checks the
// screenshot file, opens the presenter (a window, or none when headless), builds the device's GL
// context and a first GL view, creates all static state and starts the start thread, which makes
// the lifecycle object and calls startApp. Then the subclass's didFinishLaunching runs, then the
// event loop (the presenter's events, the main-thread queue, finished frames), then termination:
// destroyApp, waiting for the start thread (which tears the statics down), cleanup, the
// screenshot.
//
// Failures to start (the window, the GL context, the start thread) give one message and a
// non-zero exit code; shutdown that does not finish in time is reported and ends the process,
// never hangs it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Clock.h"
#include "platform/FrameStore.h"
#include "platform/GLView.h"
#include "platform/InputScript.h"
#include "platform/InputSink.h"
#include "platform/Lifecycle.h"
#include "platform/Screenshot.h"
#include "platform/Thread.h"

namespace platform {

class EglBinding;
class EglDevice;
class HostEvents;
class Presenter;

#ifndef VORTANA_TIMEOUT_SCALE
#define VORTANA_TIMEOUT_SCALE 1
#endif
// How many times as long the sanitizer builds, which slow every thread, wait before calling a
// start or a shutdown hung (the build's VORTANA_TIMEOUT_SCALE, as the tests' limits).
inline constexpr int64_t kTimeoutScale = VORTANA_TIMEOUT_SCALE;

struct HostConfig {
    bool headless = false;
    bool steppedClock = false;  // game clock 33 ms per frame, no sleeping (headless)
    int64_t clockStart = -1;    // the stepped clock's start in ms since 1970; -1: the system time
    // Quit after this many frames, presented or waited through while the game is suspended; -1
    // never.
    int64_t frames = -1;
    std::string screenshot;   // PNG of the last frame at exit; empty: none
    std::string inputScript;  // timed touches and keys played from the game's start; empty: none
    int screenWidth = 320;
    int screenHeight = 480;
    // The window's first size as a multiple of the picture; 0: the largest that fits the desktop.
    int windowScale = 0;
    int64_t startTimeoutMs = 10000 * kTimeoutScale;
    int64_t shutdownTimeoutMs = 10000 * kTimeoutScale;
    // Tests: the EGL binding asks for window configurations, of which the surfaceless display
    // has none.
    bool eglWindowConfigs = false;
    // Runs once the game has ended and before every remaining thread is joined: services that
    // keep threads of their own stop them here.
    std::function<void()> gameEnded;
};

class AppDelegate {
  public:
    using LifecycleFactory = std::function<std::shared_ptr<Lifecycle>()>;
    AppDelegate(HostConfig config, std::function<void()> initialiseStatics,
                std::function<void()> destroyStatics, LifecycleFactory createLifecycle);
    virtual ~AppDelegate();

    // Runs the application on the calling (main) thread; answers the process exit code.
    int run();

    // The subclass's part of the launch, after the runtime's own launch step.
    virtual void didFinishLaunching() = 0;
    virtual void applicationWillResignActive() {}
    virtual void applicationDidBecomeActive() {}
    virtual void cleanup() {}
    // Where window input and the input script go (main thread); null: nowhere.
    virtual InputSink* inputSink() { return nullptr; }
    // Main thread: the input script's time 0 is the game clock now. The subclass calls it just
    // before the game starts; otherwise the script starts once the launch is done.
    void startInputScript();

    // Any thread: ends the event loop; termination follows.
    void requestQuit();
    bool isQuitRequested() const { return mQuit.load(); }
    // One clear message; the exit code becomes non-zero and the application quits.
    void fail(const std::string& message);
    bool hasFailed() const { return mFailed.load(); }

    const HostConfig& config() const { return mConfig; }
    std::shared_ptr<GLView> glView() const;
    // Puts view in the place of the current one (window and screenshot follow the new one).
    void setGLView(std::shared_ptr<GLView> view);
    const std::shared_ptr<EglDevice>& device() const { return mDevice; }
    // The renderer's EGL (EGL10::getEGL answers it from launch to termination).
    const std::shared_ptr<EglBinding>& egl() const { return mEgl; }
    std::shared_ptr<Lifecycle> lifecycle() const;

    // Main thread: waits until the start thread has made the lifecycle object and returned from
    // startApp, handling window events meanwhile. False on quit, failure or timeout.
    bool waitForLifecycleStarted();
    // Shows presented frames from now on.
    void addViewToWindow();

    // The orientation presented frames are turned upright by; the subclass reads the game's.
    void setOrientationSource(std::function<int()> source);

  private:
    bool launch();
    void startThreadBody();
    void eventLoop();
    // step: from the stepped clock's frame sleep, between two frames.
    void mainTick(bool step = false);
    void callDestroyApp();
    void terminate();
    void waitForStartThread();
    void onFrame(Frame&& frame);
    void attachView(const std::shared_ptr<GLView>& view);
    // Any thread: quits once presented and suspended frames reach the frame limit.
    void checkFrameLimit(int64_t presented);
    int orientation() const { return mOrientation ? mOrientation() : 2; }
    void takeSignals();

    HostConfig mConfig;
    std::function<void()> mInitialiseStatics;
    std::function<void()> mDestroyStatics;
    LifecycleFactory mCreateLifecycle;

    std::shared_ptr<EglDevice> mDevice;
    std::shared_ptr<EglBinding> mEgl;
    std::shared_ptr<GLView> mView;
    mutable std::mutex mViewLock;
    std::function<int()> mOrientation;

    std::unique_ptr<Presenter> mPresenter;
    std::unique_ptr<HostEvents> mEvents;
    bool mShowing = false;
    FrameStore mFrames;
    Screenshot mScreenshot;

    std::shared_ptr<Thread> mStartThread;
    mutable std::mutex mLifecycleLock;
    std::condition_variable mLifecycleCond;
    std::shared_ptr<Lifecycle> mLifecycle;
    bool mStartDone = false;
    bool mDestroyCalled = false;

    std::unique_ptr<InputScriptPlayer> mScriptPlayer;

    std::atomic<bool> mQuit{false};
    std::atomic<bool> mFailed{false};
    std::atomic<int64_t> mSuspendedFrames{0};
    std::unique_ptr<ManualClock> mSteppedClock;
    Thread::SleepHook mOldSleepHook;
};

}  // namespace platform
