#include "platform/AppDelegate.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/MainQueue.h"
#include "platform/PngWriter.h"
#include "platform/Screen.h"

namespace platform {

namespace {
std::atomic<bool> gSignalled{false};
extern "C" void onSignal(int) { gSignalled.store(true); }

void report(const std::string& message) {
    std::fprintf(stderr, "vortana: %s\n", message.c_str());
    std::fflush(stderr);
}
}  // namespace

AppDelegate::AppDelegate(HostConfig config, std::function<void()> initialiseStatics,
                         std::function<void()> destroyStatics, LifecycleFactory createLifecycle)
    : mConfig(std::move(config)),
      mInitialiseStatics(std::move(initialiseStatics)),
      mDestroyStatics(std::move(destroyStatics)),
      mCreateLifecycle(std::move(createLifecycle)) {}

AppDelegate::~AppDelegate() {
    closeWindow();
    if (mSteppedClock) {
        Thread::setSleepHook(mOldSleepHook);
        Clock::setManual(nullptr);
    }
}

void AppDelegate::requestQuit() {
    mQuit.store(true);
    MainQueue::wake();
}

void AppDelegate::fail(const std::string& message) {
    report(message);
    mFailed.store(true);
    requestQuit();
}

std::shared_ptr<GLView> AppDelegate::glView() const {
    std::lock_guard<std::mutex> lock(mViewLock);
    return mView;
}

std::shared_ptr<Lifecycle> AppDelegate::lifecycle() const {
    std::lock_guard<std::mutex> lock(mLifecycleLock);
    return mLifecycle;
}

void AppDelegate::setOrientationSource(std::function<int()> source) {
    mOrientation = std::move(source);
    if (auto v = glView()) v->setOrientationSource(mOrientation);
}

void AppDelegate::attachView(const std::shared_ptr<GLView>& view) {
    bool wantFrames = !mConfig.headless || !mConfig.screenshot.empty();
    view->setFrameSink([this](Frame&& f) { onFrame(std::move(f)); }, wantFrames);
    view->setOrientationSource(mOrientation);
    int64_t limit = mConfig.frames;
    view->setPresentListener([this, limit](int64_t n) {
        if (limit >= 0 && n >= limit) requestQuit();
    });
}

void AppDelegate::setGLView(std::shared_ptr<GLView> view) {
    if (view) attachView(view);
    {
        std::lock_guard<std::mutex> lock(mViewLock);
        mView = view;
    }
    GLView::setMain(std::move(view));
}

int AppDelegate::run() {
    Thread::markMainThread();
    MainQueue::reopen();
    Screen::setSize(mConfig.screenWidth, mConfig.screenHeight);
    if (mConfig.steppedClock) {
        // Each sleep of a game-side thread advances the clock instead of waiting, then lets the
        // main thread catch up (a quit, scripted input) before the thread goes on.
        mSteppedClock = std::make_unique<ManualClock>(Clock::currentTimeMillis());
        Clock::setManual(mSteppedClock.get());
        ManualClock* clock = mSteppedClock.get();
        mOldSleepHook = Thread::setSleepHook([this, clock](int64_t ms) {
            if (ms > 0) clock->advance(ms);
            if (!Thread::isMainThread())
                MainQueue::postAndWait([this] { mainTick(true); });
            else
                Thread::yield();
        });
    }
    // Interrupt and terminate quit like closing the window, through the same termination.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (mConfig.frames == 0) requestQuit();

    if (!mConfig.inputScript.empty()) {
        std::string error;
        auto script = InputScript::load(mConfig.inputScript, error);
        if (!script) {
            report(error);
            return 1;
        }
        if (InputSink* sink = inputSink())
            mScriptPlayer = std::make_unique<InputScriptPlayer>(std::move(*script), sink);
    }
    if (!mConfig.headless && !openWindow()) return 1;
    std::string error;
    mDevice = EglDevice::create(error);
    if (!mDevice) {
        report(error);
        return 1;
    }
    auto first = std::make_shared<GLView>(mDevice, mConfig.screenWidth, mConfig.screenHeight);
    if (!first->setupBuffers()) {
        report("GL view: cannot create the device framebuffer");
        return 1;
    }
    setGLView(first);

    try {
        if (mInitialiseStatics) mInitialiseStatics();
    } catch (const std::exception& e) {
        report(std::string("static set-up failed: ") + e.what());
        return 1;
    }
    mStartThread = Thread::start("start", [this] { startThreadBody(); });

    try {
        didFinishLaunching();
    } catch (const std::exception& e) {
        fail(std::string("launch failed: ") + e.what());
    }
    if (InputSink* sink = inputSink()) {
        if (mWindow) mSdlInput = std::make_unique<SdlInput>(sink);
    }
    if (mScriptPlayer && !mScriptPlayer->isStarted()) startInputScript();
    if (!mQuit.load()) eventLoop();
    terminate();
    return mFailed.load() ? 1 : 0;
}

void AppDelegate::startThreadBody() {
    std::shared_ptr<Lifecycle> lc;
    try {
        lc = mCreateLifecycle ? mCreateLifecycle() : nullptr;
        {
            std::lock_guard<std::mutex> lock(mLifecycleLock);
            mLifecycle = lc;
        }
        if (!lc) throw std::runtime_error("no lifecycle object");
        lc->setFailureHandler([this](const std::string& message) { fail(message); });
        lc->startApp();
    } catch (const std::exception& e) {
        fail(std::string("start-up failed: ") + e.what());
        lc.reset();
    }
    {
        std::lock_guard<std::mutex> lock(mLifecycleLock);
        mStartDone = true;
        mLifecycleCond.notify_all();
    }
    MainQueue::wake();
    // destroyApp always ends in notifyDestroyed: from the game thread's exit, or directly when
    // there is no game thread.
    if (lc) lc->waitDestroyed(-1);
    if (!Thread::joinAllOthers(mConfig.shutdownTimeoutMs)) {
        report("shutdown: a thread of the game did not end; statics left in place");
        return;
    }
    try {
        if (mDestroyStatics) mDestroyStatics();
    } catch (const std::exception& e) {
        report(std::string("static tear-down failed: ") + e.what());
    }
}

bool AppDelegate::waitForLifecycleStarted() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mConfig.startTimeoutMs);
    for (;;) {
        // Window events first: a close during start-up must be seen before the game starts.
        if (mWindow) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) handleEvent(e, false);
        }
        if (gSignalled.load()) requestQuit();
        if (mQuit.load()) return false;
        {
            std::unique_lock<std::mutex> lock(mLifecycleLock);
            if (mStartDone) return mLifecycle != nullptr;
            mLifecycleCond.wait_for(lock, std::chrono::milliseconds(10), [&] { return mStartDone; });
        }
        if (std::chrono::steady_clock::now() > deadline) {
            fail("start-up: the game object was not created within " +
                 std::to_string(mConfig.startTimeoutMs) + " ms");
            return false;
        }
    }
}

void AppDelegate::addViewToWindow() { mShowing = true; }

bool AppDelegate::openWindow() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if ((!display || !*display) && (!wayland || !*wayland) && (!driver || !*driver)) {
        report("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless");
        return false;
    }
    // Our GL is EGL on the device screen; SDL must not make a GL context of its own current.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SdlInput::configureHints();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        report(std::string("SDL: cannot start video: ") + SDL_GetError() +
               "; without a display run with --headless");
        return false;
    }
    mSdlStarted = true;
    // The device screen is shown upright: landscape for the default orientation.
    int w = mConfig.screenHeight, h = mConfig.screenWidth;
    mWindow =
        SDL_CreateWindow("Vortana", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    if (!mWindow) {
        report(std::string("SDL: cannot create the window: ") + SDL_GetError());
        return false;
    }
    mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!mRenderer) {
        report(std::string("SDL: cannot create the window's renderer: ") + SDL_GetError());
        return false;
    }
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    SDL_RenderClear(mRenderer);
    SDL_RenderPresent(mRenderer);
    mWakeEvent = SDL_RegisterEvents(1);
    uint32_t wake = mWakeEvent;
    MainQueue::setWakeup([wake] {
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);
    });
    return true;
}

void AppDelegate::closeWindow() {
    MainQueue::setWakeup(nullptr);
    if (mTexture) SDL_DestroyTexture(mTexture);
    if (mRenderer) SDL_DestroyRenderer(mRenderer);
    if (mWindow) SDL_DestroyWindow(mWindow);
    mTexture = nullptr;
    mRenderer = nullptr;
    mWindow = nullptr;
    if (mSdlStarted) SDL_Quit();
    mSdlStarted = false;
}

bool AppDelegate::handleEvent(const SDL_Event& e, bool started) {
    switch (e.type) {
        case SDL_QUIT:
            requestQuit();
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                requestQuit();
            } else if (started && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Fingers and the mouse button held when the focus goes would never end.
                if (mSdlInput) mSdlInput->cancelAll();
                applicationWillResignActive();
            } else if (started && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                applicationDidBecomeActive();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                std::lock_guard<std::mutex> lock(mFrameLock);
                mFrameNew = mHaveFrame;
            }
            return true;
        default:
            if (started && mSdlInput) {
                SdlInput::Geometry g;
                SDL_GetWindowSize(mWindow, &g.windowWidth, &g.windowHeight);
                g.deviceWidth = mConfig.screenWidth;
                g.deviceHeight = mConfig.screenHeight;
                g.orientation = orientation();
                return mSdlInput->handleEvent(e, g);
            }
            return false;
    }
}

void AppDelegate::eventLoop() {
    while (!mQuit.load()) {
        if (auto lc = lifecycle(); lc && lc->isDestroyed()) break;  // the application ended itself
        if (gSignalled.load()) requestQuit();
        mainTick();
        if (mQuit.load()) break;
        if (mWindow) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 20)) {
                handleEvent(e, true);
                while (SDL_PollEvent(&e)) handleEvent(e, true);
            }
        } else {
            MainQueue::waitForWork(20);
        }
        if (mQuit.load()) break;
        MainQueue::drain();
        showLatestFrame();
    }
}

void AppDelegate::startInputScript() {
    if (mScriptPlayer) mScriptPlayer->start(Clock::currentTimeMillis());
}

void AppDelegate::mainTick(bool step) {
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
        report(std::string("destroyApp failed: ") + e.what());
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
        MainQueue::drain();
        if (mWindow) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            report("shutdown did not finish within " + std::to_string(mConfig.shutdownTimeoutMs) +
                   " ms; ending the process");
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
}

void AppDelegate::terminate() {
    mQuit.store(true);
    waitForStartThread();
    Thread::joinAllOthers(0);
    MainQueue::close();
    cleanup();
    if (!mConfig.screenshot.empty() && !mFailed.load()) writeScreenshot();
    setGLView(nullptr);
    mView.reset();
    mDevice.reset();
    closeWindow();
}

void AppDelegate::onFrame(Frame&& frame) {
    {
        std::lock_guard<std::mutex> lock(mFrameLock);
        mLatestFrame = std::move(frame);
        mFrameNew = true;
        mHaveFrame = true;
    }
    if (mWindow) MainQueue::wake();
}

void AppDelegate::showLatestFrame() {
    if (!mRenderer || !mShowing) return;
    std::lock_guard<std::mutex> lock(mFrameLock);
    if (!mFrameNew) return;
    mFrameNew = false;
    const Frame& f = mLatestFrame;
    if (!mTexture || mTextureW != f.width || mTextureH != f.height) {
        if (mTexture) SDL_DestroyTexture(mTexture);
        mTexture = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, f.width,
                                     f.height);
        mTextureW = f.width;
        mTextureH = f.height;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(mWindow, &ww, &wh);
        if (ww != f.width || wh != f.height) SDL_SetWindowSize(mWindow, f.width, f.height);
    }
    if (!mTexture) return;
    SDL_UpdateTexture(mTexture, nullptr, f.rgba.data(), f.width * 4);
    SDL_RenderClear(mRenderer);
    SDL_RenderCopy(mRenderer, mTexture, nullptr, nullptr);
    SDL_RenderPresent(mRenderer);
}

void AppDelegate::writeScreenshot() {
    Frame frame;
    {
        std::lock_guard<std::mutex> lock(mFrameLock);
        if (mHaveFrame) frame = mLatestFrame;
    }
    if (frame.rgba.empty()) {
        // Nothing presented: the framebuffer as the launch left it.
        if (auto v = glView()) {
            frame = v->readUpright();
            v->releaseCurrent();
        }
    }
    std::string error;
    if (!PngWriter::write(mConfig.screenshot, frame, error)) {
        report(error);
        mFailed.store(true);
    }
}

}  // namespace platform
