/*
 * Drives the frame loop on a manual clock, so frame lengths, sleeps and timer deadlines come out
 * as exact numbers without real waiting. LoopProbe overrides the loop's hooks and logs their
 * calls, while the fixture records the sleeps and can shorten them or run code during one. Tests
 * call runOnce for single frames or run for the whole loop, on the test's own thread; run returns
 * because a hook or an earlier call has asked it to stop. Logs are mostly compared as whole lists,
 * so order counts as well as content.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app/Corelet.h"
#include "core/app/MainThread.h"
#include "core/nativewrappers/NativeCallHandler.h"
#include "support/ManualClockFixture.h"

using core::MainThread;
using core::nativewrappers::NativeCallHandler;

namespace {

// Tries the lock from a second thread, since a recursive mutex would let its holder in again and a
// plain one leaves that case undefined. The join makes the result visible before it is returned.
bool gameThreadLockIsFree() {
    bool free = false;
    std::thread probe([&] {
        free = NativeCallHandler::gameThreadLock().try_lock();
        if (free) NativeCallHandler::gameThreadLock().unlock();
    });
    probe.join();
    return free;
}

// A game object that records what the loop asks of it; each frame's work advances the clock.
class LoopProbe : public MainThread {
  public:
    explicit LoopProbe(platform::ManualClock& c) : clock(c) {}
    // The order matters to the tests: the clock has moved and the frame is counted before onTick
    // runs, and onTick runs before the throw flags are read, so a callback can decide by frame
    // number whether this same frame fails.
    void internalTick() override {
        events.push_back("tick");
        clock.advance(work);
        ++frames;
        if (onTick) onTick();
        if (throwCore) throw core::Exception("frame failure");
        if (throwOther) throw std::runtime_error("not the runtime's kind");
    }
    void flashBacklight() override { events.push_back("backlight"); }
    void onGameloopEnd() override { events.push_back("end"); }
    void onTickTimer(int32_t i, int32_t code, int32_t v) override { tickEvents.push_back({i, code, v}); }
    void onTimerElapsed(int32_t i) override { elapsed.push_back(i); }
    // Samples the lock before the base class's exit work, so exitUnderLock tells whether it was
    // held on entry.
    void onExitGame() override {
        exitUnderLock = !gameThreadLockIsFree();
        events.push_back("exit");
        MainThread::onExitGame();
    }

    platform::ManualClock& clock;
    int64_t work = 0;
    int frames = 0;
    bool throwCore = false;
    bool throwOther = false;
    std::function<void()> onTick;
    std::vector<std::string> events;
    std::vector<std::vector<int32_t>> tickEvents;
    std::vector<int32_t> elapsed;
    bool exitUnderLock = false;
};

class MainThreadTest : public testsupport::ManualClockTest {
  protected:
    // The base class supplies the clock and is built before this member, so the probe can take its
    // reference here.
    std::shared_ptr<LoopProbe> probe = std::make_shared<LoopProbe>(clock);
};

}  // namespace

// A frame sleeps 33 ms less its work, but not below 0: work 10 leaves 23, and work 40 still
// records one sleep of 0.
TEST_F(MainThreadTest, FramesSleepWhatTheirWorkLeftOfThePeriod) {
    struct Case {
        int64_t work, sleep;
    } cases[] = {{0, 33}, {10, 23}, {32, 1}, {33, 0}, {40, 0}};
    for (const auto& c : cases) {
        probe->work = c.work;
        // Empties the record, so the comparison below sees this frame's sleep alone.
        takeSleeps();
        probe->runOnce();
        EXPECT_EQ(takeSleeps(), std::vector<int64_t>{c.sleep}) << "work " << c.work;
    }
    EXPECT_EQ(probe->getTicks(), 5);
}

TEST_F(MainThreadTest, StatisticsAverageEveryEighthFrameCarryingThePreviousAverage) {
    shortenSleepsTo = 30;  // eight 30 ms frames (the first measured from a stamp of 0)
    for (int i = 0; i < 8; ++i) probe->runOnce();
    EXPECT_EQ(probe->getAverageFrameTime(), 30);
    EXPECT_EQ(probe->getFPS(), 1024 / 30);
    EXPECT_EQ(probe->getAverageNetFrameTime(), 1);  // an average of 0 is stored as 1
    EXPECT_EQ(probe->getTheoreticalFPS(), 1024);
    shortenSleepsTo = -1;
    // The old average enters the sum as a ninth term while the divisor stays 8: 294 / 8 is 36 in
    // integers, and 1024 / 36 gives 28.
    for (int i = 0; i < 8; ++i) probe->runOnce();
    EXPECT_EQ(probe->getAverageFrameTime(), 36);  // (30 + 8 * 33) / 8
    EXPECT_EQ(probe->getFPS(), 28);
    EXPECT_EQ(probe->getFrameTime(), 33);
}

TEST_F(MainThreadTest, ARuntimeFailureDropsTheRestOfTheFrameOnly) {
    probe->throwCore = true;
    probe->runOnce();
    EXPECT_EQ(probe->events, (std::vector<std::string>{"tick", "end"}));  // no backlight, actions still run
    EXPECT_TRUE(gameThreadLockIsFree());
    probe->throwCore = false;
    probe->events.clear();
    probe->runOnce();
    EXPECT_EQ(probe->events, (std::vector<std::string>{"tick", "backlight", "end"}));
}

// First the exception leaves runOnce, which must still have released the lock; then the same
// failure is raised inside run.
TEST_F(MainThreadTest, AFailureOutsideTheGuardReleasesTheLockAndTheLoopGoesOn) {
    probe->throwOther = true;
    EXPECT_THROW(probe->runOnce(), std::runtime_error);
    EXPECT_TRUE(gameThreadLockIsFree());
    // In the loop such a failure costs its frame; the loop goes on and still exits cleanly.
    probe->onTick = [&] {
        // runOnce already used frame 1, so run begins with frame 2, which fails; frame 3 clears
        // the flag and frame 4 stops the loop.
        probe->throwOther = probe->frames == 2;
        if (probe->frames == 4) probe->stop();
    };
    probe->run();
    EXPECT_EQ(probe->frames, 4);
    EXPECT_TRUE(probe->exitUnderLock);
    EXPECT_TRUE(probe->hasExited());
}

TEST_F(MainThreadTest, WhileSuspendedTheLoopOnlyWakesEvery100ms) {
    probe->externalPause();
    EXPECT_TRUE(probe->isSuspended());
    int wakes = 0;
    onSleep = [&](int64_t ms) {
        // Counts the loop's wake-ups and not the 10 ms pause that stop makes from inside this
        // hook.
        if (ms == 100 && ++wakes == 3) probe->stop();
    };
    probe->run();  // on this thread; stop comes from the third wake-up
    auto s = takeSleeps();
    EXPECT_EQ(s, (std::vector<int64_t>{100, 100, 100, 10}));  // 10: stop's own pause
    EXPECT_EQ(probe->frames, 0);
    EXPECT_TRUE(probe->exitUnderLock);
    probe->externalPauseResume();
    EXPECT_FALSE(probe->isSuspended());
}

// The host counts a suspended loop's waiting toward its frame limit: each 100 ms wake-up is three
// 33 ms frames, the remainder carried, so 33 wake-ups make 100 frames.
TEST_F(MainThreadTest, WhileSuspendedTheLifecycleHearsTheFramePeriodsWaited) {
    auto corelet = std::make_shared<core::Corelet>();
    std::vector<int64_t> reported;
    corelet->setSuspendedFramesHandler([&](int64_t frames) { reported.push_back(frames); });
    probe->start(corelet);
    probe->externalPause();
    int wakes = 0;
    onSleep = [&](int64_t ms) {
        if (ms == 100 && ++wakes == 33) probe->stop();
    };
    probe->run();
    // The remainder grows by 1 ms per wake-up and stands at 32 after 32 reports of 3; the last
    // wait then has 132 ms, which is 4 frames. It is reported although stop was called during that
    // wait.
    std::vector<int64_t> want(32, 3);
    want.push_back(4);
    EXPECT_EQ(reported, want);
    EXPECT_EQ(probe->frames, 0);
}

// The request has to survive the start of run, which then goes to the exit hook without a frame.
TEST_F(MainThreadTest, StopBeforeTheThreadRunsIsNotLost) {
    probe->stop();
    takeSleeps();
    probe->run();
    EXPECT_EQ(probe->frames, 0);
    EXPECT_EQ(probe->events, (std::vector<std::string>{"exit"}));
}

// A report is index, code and value. As traced here, code 0 is a start, 1 a count-down with the
// frames left, 2 the end and 3 a reset.
TEST_F(MainThreadTest, TickTimersCountFramesAndReportEachStep) {
    using V = std::vector<std::vector<int32_t>>;
    probe->runOnce();  // a new object's timers are due: index 1 first
    EXPECT_EQ(probe->tickEvents, (V{{1, 2, 0}, {0, 2, 0}}));
    probe->tickEvents.clear();

    probe->tickTimerStart(0, 3);
    EXPECT_EQ(probe->tickEvents, (V{{0, 0, 3}}));
    // Four of the five frames report: 2, 1 and 0 left, then the end. The fifth shows that an ended
    // timer is silent.
    for (int i = 0; i < 5; ++i) probe->runOnce();
    EXPECT_EQ(probe->tickEvents, (V{{0, 0, 3}, {0, 1, 2}, {0, 1, 1}, {0, 1, 0}, {0, 2, 0}}));
    probe->tickEvents.clear();

    // A reset reports 0 frames left, so the following frame ends the timer; after that it reads
    // -1, as an index without a timer does.
    probe->tickTimerReset(1);
    probe->runOnce();
    EXPECT_EQ(probe->tickEvents, (V{{1, 3, 0}, {1, 2, 0}}));
    EXPECT_EQ(probe->tickTimerGetTicks(1), -1);
    probe->tickTimerStart(5, 3);  // no such timer
    EXPECT_EQ(probe->tickTimerGetTicks(5), -1);
}

TEST_F(MainThreadTest, MillisecondTimersFireOnTheFirstFrameAtOrPastTheirDeadline) {
    const int64_t t = clock.now();
    probe->timerStart(0, 3500);
    // Times are set absolutely, so the length of the frame before cannot shift the check of the
    // deadline.
    clock.set(t + 3499);
    probe->runOnce();
    EXPECT_FALSE(probe->isTimerElapsed(0));
    clock.set(t + 3500);
    probe->runOnce();
    EXPECT_TRUE(probe->isTimerElapsed(0));
    EXPECT_EQ(probe->elapsed, std::vector<int32_t>{0});
    probe->runOnce();
    EXPECT_EQ(probe->elapsed.size(), 1u);  // fires once
    probe->timerReset(0);
    EXPECT_FALSE(probe->isTimerElapsed(0));

    // A reset timer never fires; two due in one frame fire index 1 first; 0 ms fires next frame.
    probe->elapsed.clear();
    probe->timerStart(0, 10);
    probe->timerStart(1, 20);
    // Starting again replaces the deadline: of the three starts of timer 0 the last one, 1 ms,
    // counts, and it fires once.
    probe->timerStart(0, 5);
    probe->timerReset(0);
    probe->timerStart(0, 1);
    // Makes both timers due in one frame. The order follows the index and not the deadline, as
    // timer 0 was due after 1 ms and timer 1 after 20.
    clock.advance(100);
    probe->runOnce();
    EXPECT_EQ(probe->elapsed, (std::vector<int32_t>{1, 0}));
    probe->elapsed.clear();
    probe->timerStart(1, 20);
    probe->timerReset(1);
    probe->timerStart(0, 0);
    probe->runOnce();
    EXPECT_EQ(probe->elapsed, std::vector<int32_t>{0});
    EXPECT_FALSE(probe->isTimerElapsed(7));
    probe->timerStart(-1, 10);  // ignored
}

// onExitGame is called directly, so clearing the instance is shown not to depend on the loop.
TEST_F(MainThreadTest, ExitClearsTheSingletonAndTellsTheLifecycle) {
    MainThread::setInstance(probe);
    EXPECT_EQ(MainThread::getInstance(), probe);
    probe->onExitGame();
    EXPECT_EQ(MainThread::getInstance(), nullptr);
    EXPECT_TRUE(probe->hasExited());
}
