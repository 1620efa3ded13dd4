/*
 * Runs the application's main thread while a separate start thread creates the lifecycle object,
 * starts it and later tears the statics down. Other threads ask for a quit through the atomic
 * mQuit or post work to MainQueue, and the main thread acts on both. destroyApp is therefore not
 * called by requestQuit itself but from a later mainTick or waitForStartThread, and not before the
 * start thread has set mStartDone. A launch that returns false ends run with 1 at once; later
 * failures go through fail and still pass through terminate.
 */
#include "platform/AppDelegate.h"

#include <cstdio>
#include <cstdlib>

#include "base/Format.h"
#include "platform/EglBinding.h"
#include "platform/EglDevice.h"
#include "platform/HeadlessPresenter.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/QuitSignals.h"
#include "platform/Screen.h"
#include "platform/WindowPresenter.h"

namespace platform {

namespace {
// The presenter's events as the delegate's calls.
class DelegateEvents : public HostEvents {
  public:
    DelegateEvents(AppDelegate& delegate, std::function<int()> orientation)
        : mDelegate(delegate), mOrientation(std::move(orientation)) {}
    void quitRequested() override { mDelegate.requestQuit(); }
    void focusLost() override { mDelegate.applicationWillResignActive(); }
    void focusGained() override { mDelegate.applicationDidBecomeActive(); }
    int orientation() const override { return mOrientation(); }

  private:
    // Not owned: the delegate owns this object through mEvents.
    AppDelegate& mDelegate;
    std::function<int()> mOrientation;
};
}  // namespace

// mScreenshot reads mConfig, so mConfig must stay declared before it; members are initialised in
// the order of their declaration.
AppDelegate::AppDelegate(HostConfig config, std::function<void()> initialiseStatics,
                         std::function<void()> destroyStatics, LifecycleFactory createLifecycle)
    : mConfig(std::move(config)),
      mInitialiseStatics(std::move(initialiseStatics)),
      mDestroyStatics(std::move(destroyStatics)),
      mCreateLifecycle(std::move(createLifecycle)),
      mScreenshot(mConfig.screenshot) {}

// Also covers a run that launch cut short, where terminate never ran. The binding is removed only
// if it is still the installed one.
AppDelegate::~AppDelegate() {
    // The binding reports to this delegate.
    if (mEgl && EGL10::getEGL() == mEgl) EGL10::setEGL(nullptr);
    mPresenter.reset();
    // The hook holds this delegate and a raw pointer to mSteppedClock, so both must be uninstalled
    // before the members go.
    if (mSteppedClock) {
        Thread::setSleepHook(mOldSleepHook);
        Clock::setManual(nullptr);
    }
}

// The flag is stored before the wake, so a main thread woken from the queue finds it set.
void AppDelegate::requestQuit() {
    mQuit.store(true);
    MainQueue::wake();
}

// mFailed is set before the quit, since terminate skips the exit screenshot after a failure.
void AppDelegate::fail(const std::string& message) {
    log::writeFailure(message);
    mFailed.store(true);
    requestQuit();
}

void AppDelegate::takeSignals() {
    if (quitsignals::received()) requestQuit();
}

// Answers a shared copy taken under the lock, so the caller's view stays alive when setGLView
// swaps it out meanwhile.
std::shared_ptr<GLView> AppDelegate::glView() const {
    std::lock_guard<std::mutex> lock(mViewLock);
    return mView;
}

std::shared_ptr<Lifecycle> AppDelegate::lifecycle() const {
    std::lock_guard<std::mutex> lock(mLifecycleLock);
    return mLifecycle;
}

// Kept for views attached later as well as handed to the current one.
void AppDelegate::setOrientationSource(std::function<int()> source) {
    mOrientation = std::move(source);
    if (auto v = glView()) v->setOrientationSource(mOrientation);
}

// Whether frames are wanted is decided here, once per view, so launch must create the presenter
// and the script player before it sets the first view.
void AppDelegate::attachView(const std::shared_ptr<GLView>& view) {
    bool wantFrames = (mPresenter && mPresenter->showsFrames()) || mScreenshot.wanted() ||
                      (mScriptPlayer && mScriptPlayer->wantsFrames());
    view->setFrameSink([this](Frame&& f) { onFrame(std::move(f)); }, wantFrames);
    view->setOrientationSource(mOrientation);
    view->setPresentListener([this](int64_t n) { checkFrameLimit(n); });
}

void AppDelegate::checkFrameLimit(int64_t presented) {
    // With a limit of 100, 70 presented and 30 suspended frames quit the run; a negative limit
    // never does.
    if (mConfig.frames >= 0 && presented + mSuspendedFrames.load() >= mConfig.frames) requestQuit();
}

// The view is attached before it is published, so nobody gets it from glView without its sink and
// listener. Null skips the attaching and clears the current view.
void AppDelegate::setGLView(std::shared_ptr<GLView> view) {
    if (view) attachView(view);
    {
        std::lock_guard<std::mutex> lock(mViewLock);
        mView = view;
    }
    GLView::setMain(std::move(view));
}

int AppDelegate::run() {
    // main installs these first of all; hosts run in-process get them here.
    quitsignals::install();
    Thread::markMainThread();
    // terminate closes the queue, so a second run in the same process needs it open again.
    MainQueue::reopen();
    Screen::setSize(mConfig.screenWidth, mConfig.screenHeight);
    if (mConfig.steppedClock) {
        // Each sleep of a game-side thread advances the clock instead of waiting, then lets the
        // main thread catch up (a quit, scripted input) before the thread goes on.
        mSteppedClock = std::make_unique<ManualClock>(mConfig.clockStart >= 0 ? mConfig.clockStart
                                                                              : Clock::currentTimeMillis());
        Clock::setManual(mSteppedClock.get());
        ManualClock* clock = mSteppedClock.get();
        mOldSleepHook = Thread::setSleepHook([this, clock](int64_t ms) {
            // A sleep of 0 leaves the clock where it is but still gives the main thread its tick.
            if (ms > 0) clock->advance(ms);
            // The main thread would wait for itself in postAndWait, so it only yields.
            if (!Thread::isMainThread())
                MainQueue::postAndWait([this] { mainTick(true); });
            else
                Thread::yield();
        });
    }
    // A limit of 0 skips the event loop, yet launch, the start thread and terminate still run.
    if (mConfig.frames == 0) requestQuit();
    takeSignals();
    if (!launch()) return 1;

    mStartThread = Thread::start("start", [this] { startThreadBody(); });
    try {
        // The start thread must already be running, or a subclass that calls
        // waitForLifecycleStarted here would wait until the timeout.
        didFinishLaunching();
    } catch (const std::exception& e) {
        fail(std::string("launch failed: ") + e.what());
    }
    mPresenter->startInput(inputSink());
    if (mScriptPlayer && !mScriptPlayer->isStarted()) startInputScript();
    if (!mQuit.load()) eventLoop();
    terminate();
    // Read after terminate, where a screenshot that cannot be written still sets mFailed.
    return mFailed.load() ? 1 : 0;
}

// Everything before the start thread; false after one message.
bool AppDelegate::launch() {
    std::string error;
    // The screenshot path and the script are checked before the presenter opens, so a bad setting
    // fails without a window.
    if (mScreenshot.wanted() && !mScreenshot.checkWritable(error)) {
        log::write(error);
        return false;
    }
    if (!mConfig.inputScript.empty()) {
        auto script = InputScript::load(mConfig.inputScript, error);
        if (!script) {
            log::write(error);
            return false;
        }
        // Without a sink the script is still loaded, so a bad one fails the launch, but nothing
        // plays it.
        if (InputSink* sink = inputSink()) {
            mScriptPlayer = std::make_unique<InputScriptPlayer>(std::move(*script), sink);
            // A shot that cannot be written fails the run, as the screenshot at exit does.
            mScriptPlayer->setShotHandler([this](const std::string& path) {
                std::string why;
                if (!Screenshot(path).write(mFrames, why)) {
                    log::write(why);
                    // No quit is requested: the run goes on, then skips the exit screenshot and
                    // answers 1.
                    mFailed.store(true);
                }
            });
        }
    }
    if (mConfig.headless)
        mPresenter = std::make_unique<HeadlessPresenter>();
    else
        mPresenter =
            std::make_unique<WindowPresenter>(mConfig.screenWidth, mConfig.screenHeight, mConfig.windowScale);
    mEvents = std::make_unique<DelegateEvents>(*this, [this] { return orientation(); });
    if (!mPresenter->open(error)) {
        log::write(error);
        return false;
    }
    mDevice = EglDevice::create(error);
    if (!mDevice) {
        log::write(error);
        return false;
    }
    auto first = std::make_shared<GLView>(mDevice, mConfig.screenWidth, mConfig.screenHeight);
    if (!first->setupBuffers()) {
        log::write("GL view: cannot create the device framebuffer");
        return false;
    }
    setGLView(first);
    // The renderer's EGL calls are answered from this device; a failure stops the run.
    EglBinding::Settings eglSettings;
    eglSettings.keepWindowBit = mConfig.eglWindowConfigs;
    // The binding gets a function instead of the first view, so it can follow a later setGLView.
    mEgl = std::make_shared<EglBinding>(
        mDevice, [this] { return glView(); }, [this](const std::string& message) { fail(message); },
        eglSettings);
    // Installed before the statics are created, so their set-up already finds this binding.
    EGL10::setEGL(mEgl);
    try {
        if (mInitialiseStatics) mInitialiseStatics();
    } catch (const std::exception& e) {
        log::write(std::string("static set-up failed: ") + e.what());
        return false;
    }
    return true;
}

void AppDelegate::startThreadBody() {
    std::shared_ptr<Lifecycle> lc;
    try {
        lc = mCreateLifecycle ? mCreateLifecycle() : nullptr;
        {
            // Published before startApp, but mStartDone stays false until startApp returns or
            // throws, which keeps callDestroyApp away until then.
            std::lock_guard<std::mutex> lock(mLifecycleLock);
            mLifecycle = lc;
        }
        if (!lc) throw std::runtime_error("no lifecycle object");
        lc->setFailureHandler([this](const std::string& message) { fail(message); });
        // A suspended game presents nothing; its waiting still counts toward the frame limit.
        lc->setSuspendedFramesHandler([this](int64_t frames) {
            mSuspendedFrames.fetch_add(frames);
            auto view = glView();
            checkFrameLimit(view ? view->framesPresented() : 0);
        });
        lc->startApp();
    } catch (const std::exception& e) {
        fail(std::string("start-up failed: ") + e.what());
        // Clearing the local pointer skips waitDestroyed below; mLifecycle still holds the object
        // if one was made.
        lc.reset();
    }
    {
        // Set after a failure too, so that waitForLifecycleStarted and callDestroyApp are not held
        // up by a start that went wrong.
        std::lock_guard<std::mutex> lock(mLifecycleLock);
        mStartDone = true;
        mLifecycleCond.notify_all();
    }
    MainQueue::wake();
    // destroyApp always ends in notifyDestroyed: from the game thread's exit, or directly when
    // there is no game thread.
    if (lc) lc->waitDestroyed(-1);
    if (mConfig.gameEnded) {
        try {
            mConfig.gameEnded();
        } catch (const std::exception& e) {
            log::write(std::string("shutdown: ") + e.what());
        }
    }
    // Statics must not be destroyed under a thread that may still use them, so a timeout here
    // skips the tear-down.
    if (!Thread::joinAllOthers(mConfig.shutdownTimeoutMs)) {
        log::write("shutdown: a thread of the game did not end; statics left in place");
        return;
    }
    try {
        if (mDestroyStatics) mDestroyStatics();
    } catch (const std::exception& e) {
        log::write(std::string("static tear-down failed: ") + e.what());
    }
}

bool AppDelegate::waitForLifecycleStarted() {
    // Measured on the steady clock, because the game clock of a stepped run moves with the game's
    // sleeps and not with real time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mConfig.startTimeoutMs);
    for (;;) {
        // Window events first: a close during start-up must be seen before the game starts.
        if (mPresenter) mPresenter->pump(0, mEvents.get());
        takeSignals();
        if (mQuit.load()) return false;
        {
            std::unique_lock<std::mutex> lock(mLifecycleLock);
            if (mStartDone) return mLifecycle != nullptr;
            // Waits in slices of at most 10 ms, so window events and signals are still handled
            // meanwhile.
            mLifecycleCond.wait_for(lock, std::chrono::milliseconds(10), [&] { return mStartDone; });
        }
        if (std::chrono::steady_clock::now() > deadline) {
            fail(core::msg("start-up: the game object was not created within ", mConfig.startTimeoutMs,
                           " ms"));
            return false;
        }
    }
}

void AppDelegate::addViewToWindow() { mShowing = true; }

void AppDelegate::eventLoop() {
    while (!mQuit.load()) {
        if (auto lc = lifecycle(); lc && lc->isDestroyed()) break;  // the application ended itself
        takeSignals();
        // If a signal has just set mQuit, this tick already calls destroyApp before the loop ends.
        mainTick();
        if (mQuit.load()) break;
        mPresenter->pump(20, mEvents.get());
        if (mQuit.load()) break;
        // Runs posted work, including the ticks for which game threads on the stepped clock are
        // blocked in postAndWait.
        MainQueue::drain();
        if (mShowing) mPresenter->show(mFrames);
    }
}

void AppDelegate::startInputScript() {
    if (mScriptPlayer) mScriptPlayer->start(Clock::currentTimeMillis());
}

void AppDelegate::mainTick(bool step) {
    // After a quit the tick delivers no more scripted input. Repeated ticks do no harm, as
    // callDestroyApp claims the call only once.
    if (mQuit.load()) {
        callDestroyApp();
        return;
    }
    // On the stepped clock scripted input is delivered only between two frames (from the frame's
    // sleep), never beside a running frame, so it lands on exact frames and runs repeat.
    if (mScriptPlayer && (step || !mConfig.steppedClock))
        mScriptPlayer->poll(Clock::currentTimeMillis(), orientation(), mConfig.screenWidth,
                            mConfig.screenHeight);
}

// The call is claimed under the lock but made outside it, so lifecycle() does not block while
// destroyApp runs. Before mStartDone nothing is claimed, and a later call tries again.
void AppDelegate::callDestroyApp() {
    std::shared_ptr<Lifecycle> lc;
    {
        std::unique_lock<std::mutex> lock(mLifecycleLock);
        if (mDestroyCalled || !mStartDone) return;
        mDestroyCalled = true;
        lc = mLifecycle;
    }
    if (!lc || lc->isDestroyed()) return;
    try {
        lc->destroyApp(true);
    } catch (const std::exception& e) {
        log::write(std::string("destroyApp failed: ") + e.what());
        // Without this the start thread would stay in waitDestroyed and the shutdown would run
        // into its timeout.
        lc->notifyDestroyed();
    }
}

void AppDelegate::waitForStartThread() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mConfig.shutdownTimeoutMs);
    // The start thread must have made and started the lifecycle before destroyApp can reach it.
    for (;;) {
        if (mStartThread->isFinished()) return;
        callDestroyApp();
        MainQueue::waitForWork(10);
        // The queue is still served here: a game thread blocked in postAndWait could not end
        // otherwise, and the start thread waits for it.
        MainQueue::drain();
        mPresenter->pump(0, nullptr);
        if (std::chrono::steady_clock::now() > deadline) {
            log::write(core::msg("shutdown did not finish within ", mConfig.shutdownTimeoutMs,
                                 " ms; ending the process"));
            // _Exit runs no destructors and need not flush open streams, hence the flush first. A
            // normal exit could destroy objects that the hung threads still use.
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
}

void AppDelegate::terminate() {
    // The event loop also ends when the lifecycle is destroyed, with no quit requested yet.
    mQuit.store(true);
    waitForStartThread();
    Thread::joinAllOthers(0);
    // Closed only after the wait above, during which game threads may still need the queue.
    MainQueue::close();
    cleanup();
    if (mScreenshot.wanted() && !mFailed.load()) {
        std::string error;
        if (!mScreenshot.write(mFrames, error)) {
            log::write(error);
            mFailed.store(true);
        }
    }
    if (mEgl) log::write(core::msg("display: ", mEgl->presentCount(), " frames presented by the renderer"));
    // The view and the binding were built on mDevice, so they are let go before it.
    setGLView(nullptr);
    mView.reset();
    EGL10::setEGL(nullptr);
    mEgl.reset();
    mDevice.reset();
    mPresenter.reset();
}

void AppDelegate::onFrame(Frame&& frame) {
    // Stored before the wake, so the event loop finds the new frame when it comes to show.
    mFrames.put(std::move(frame));
    if (mPresenter && mPresenter->showsFrames()) MainQueue::wake();
}

}  // namespace platform
