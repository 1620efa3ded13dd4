#include "core/app/MainThread.h"

#include <mutex>

#include "base/Arith.h"
#include "core/app/ClassRegistry.h"
#include "core/app/Corelet.h"
#include "core/nativewrappers/NativeCallHandler.h"
#include "debug/Debug.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "platform/Thread.h"

namespace core {

using nativewrappers::NativeCallHandler;

std::atomic<std::shared_ptr<MainThread>> MainThread::mInstance;

MainThread::MainThread() : mTickTimers(newArray<int32_t>(2)), mTimers(newArray<int64_t>(2)) {}

MainThread::~MainThread() = default;

std::shared_ptr<MainThread> MainThread::getInstance() { return mInstance.load(); }
void MainThread::setInstance(std::shared_ptr<MainThread> instance) { mInstance.store(std::move(instance)); }

void MainThread::sleep(int64_t ms) { platform::Thread::sleepMillis(ms); }

std::shared_ptr<Object> MainThread::createClass(std::string_view name) {
    // Only the registered names, exactly; array names ("[I") are never registered, so they end
    // here too.
    return ClassRegistry::create(name);
}

std::shared_ptr<Object> MainThread::createClass(const String& name) {
    if (name.find(u'\0') != String::npos) return nullptr;
    return createClass(toUtf8(name));
}

std::shared_ptr<platform::InputStream> MainThread::getResourceStream(const String& name) {
    return platform::Files::openResource(name);
}

int64_t MainThread::currentTimeMillis() { return platform::Clock::currentTimeMillis(); }
int64_t MainThread::getUpTimeMillis() { return currentTimeMillis(); }

void MainThread::start(std::shared_ptr<Corelet> corelet) { mCorelet = std::move(corelet); }
std::shared_ptr<Corelet> MainThread::getCorelet() { return mCorelet; }

void MainThread::doStart() {
    {
        NativeCallHandler::Bracket bracket;
        init();
    }
    // The thread holds the object: the lifecycle may drop its reference while frames still run.
    std::shared_ptr<MainThread> self = shared_from_this();
    // The monitor keeps a loop that ends at once (a failed start) from dropping the thread before
    // it is stored here.
    std::lock_guard<platform::Monitor> lock(mMonitor);
    mGameThread = platform::Thread::start("game", [self] { self->run(); });
    mGameThreadStarted.store(true);
}

void MainThread::run() {
    { std::lock_guard<platform::Monitor> stored(mMonitor); }
    // A stop that came before this thread got going must not be undone here.
    mRunning.store(!mStopRequested.load());
    try {
        NativeCallHandler::Bracket bracket;
        onGameloopEntered();
    } catch (const std::exception& e) {
        debug::Debug::log(e);
    }
    while (isRunning()) {
        if (mSuspended.load()) {
            sleep(SUSPENDED_SLEEP);
            // The host's frame limit counts the frames the suspended loop waited through.
            mSuspendedTime += SUSPENDED_SLEEP;
            const int32_t frames = mSuspendedTime / FRAME_PERIOD;
            mSuspendedTime %= FRAME_PERIOD;
            if (std::shared_ptr<Corelet> c = mCorelet; c && frames > 0) c->notifySuspendedFrames(frames);
            continue;
        }
        try {
            runOnce();
        } catch (const std::exception& e) {
            // Outside the frame's guard (frame start, queued actions, or not the runtime's kind):
            // the rest of the frame is lost, the loop goes on at the frame pace.
            debug::Debug::log(e);
            sleep(FRAME_PERIOD);
        }
    }
    try {
        NativeCallHandler::Bracket bracket;
        onExitGame();
    } catch (const std::exception& e) {
        debug::Debug::log(e);
        // The lifecycle must still hear of the end, or shutdown would wait for ever.
        if (auto c = mCorelet) c->notifyDestroyed();
    }
}

void MainThread::runOnce() {
    {
        NativeCallHandler::Bracket bracket;
        int64_t startStamp = currentTimeMillis();
        onGameloopStart();
        try {
            timerTick();
            internalTick();
            flashBacklight();
        } catch (const Exception&) {
            // The runtime's ordinary failures are dropped; the frame goes on with its queued actions.
        }
        onGameloopEnd();
        int64_t endStamp = currentTimeMillis();
        mTicks.fetch_add(1);
        int64_t diff = endStamp - startStamp;
        mLastWorkTime = arith::toInt(diff < 0 ? -diff : diff);
        mWorkTimeSum = arith::add(mWorkTimeSum, mLastWorkTime);
    }
    sleep(mLastWorkTime < FRAME_PERIOD ? FRAME_PERIOD - mLastWorkTime : 0);
    int64_t now = currentTimeMillis();
    int32_t frameTime = arith::sub(arith::toInt(now), arith::toInt(mEndStamp));
    mFrameTime.store(frameTime);
    mEndStamp = now;
    mFrameTimeSum = arith::add(mFrameTimeSum, frameTime);
    if (mTicks.load() % 8 == 0) {
        mFrameTimeSum /= 8;
        mWorkTimeSum /= 8;
        if (mFrameTimeSum < 1) mFrameTimeSum = 1;
        if (mWorkTimeSum < 1) mWorkTimeSum = 1;
        mFPS.store(1024 / mFrameTimeSum);
        mTheoreticalFPS.store(1024 / mWorkTimeSum);
        mAverageFrameTime.store(mFrameTimeSum);
        mAverageWorkTime.store(mWorkTimeSum);
    }
}

void MainThread::stop() {
    mStopRequested.store(true);
    mRunning.store(false);
    sleep(10);
}

void MainThread::onExitGame() {
    debug::Debug::log("onExitGame after frames:", mTicks.load());
    mExited.store(true);
    mGameThread.reset();
    mTimer.reset();
    if (mInstance.load().get() == this) mInstance.store(nullptr);
    if (std::shared_ptr<Corelet> c = std::move(mCorelet)) c->notifyDestroyed();
}

void MainThread::suspend() {
    std::lock_guard<platform::Monitor> lock(mMonitor);
    mSuspended.store(true);
}

void MainThread::externalPause() {
    std::lock_guard<platform::Monitor> lock(mMonitor);
    mSuspended.store(true);
}

void MainThread::externalPauseResume() { resume(); }

int64_t MainThread::getFreeMemory() { return platform::System::freeMemory(); }

void MainThread::tickTimerStart(int32_t index, int32_t frames) {
    if (!validIndex(index)) return;
    (*mTickTimers)[index] = frames;
    onTickTimer(index, 0, frames);
}

void MainThread::tickTimerReset(int32_t index) {
    if (!validIndex(index)) return;
    (*mTickTimers)[index] = 0;
    onTickTimer(index, 3, 0);
}

int32_t MainThread::tickTimerGetTicks(int32_t index) {
    return validIndex(index) ? (*mTickTimers)[index] : -1;
}

void MainThread::timerStart(int32_t index, int32_t millis) {
    if (!validIndex(index)) return;
    (*mTimers)[index] = getUpTimeMillis() + static_cast<int64_t>(millis);
}

void MainThread::timerReset(int32_t index) {
    if (!validIndex(index)) return;
    (*mTimers)[index] = 0;
}

bool MainThread::isTimerElapsed(int32_t index) { return validIndex(index) && (*mTimers)[index] < 0; }

void MainThread::timerTick() {
    for (int32_t i = 1; i >= 0; --i) {
        int32_t& t = (*mTickTimers)[i];
        if (t > 0) {
            --t;
            onTickTimer(i, 1, t);
        } else if (t == 0) {
            t = -1;
            onTickTimer(i, 2, 0);
        }
    }
    int64_t now = getUpTimeMillis();
    for (int32_t i = 1; i >= 0; --i) {
        int64_t& deadline = (*mTimers)[i];
        if (deadline > 0 && now >= deadline) {
            deadline = -1;
            onTimerElapsed(i);
        }
    }
}

void MainThread::MainThread_globalStaticDestroy() { mInstance.store(nullptr); }

}  // namespace core
