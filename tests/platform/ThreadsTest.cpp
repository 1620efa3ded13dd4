/*
 * Checks how work and locks pass between threads, with the test thread standing in for the main
 * thread. Workers post tasks, the test thread drains them, and results come back through atomics
 * or through locals read after the worker has finished. The queue, the clock, the sleep hook and
 * the log sink are shared by the whole process, so a test that closes or replaces one puts it back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/nativewrappers/NativeCallHandler.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Thread.h"

using namespace platform;

namespace {
// The test thread plays the main thread: it drains the queue until done is set.
void pumpUntil(const std::atomic<bool>& done) {
    while (!done.load()) {
        // The wait needs its limit: done is set after the last task, with no new post to wake the
        // queue.
        MainQueue::waitForWork(50);
        MainQueue::drain();
    }
}
}  // namespace

TEST(MainQueue, PostAndWaitReturnsAfterTheMainThreadRanTheTask) {
    Thread::markMainThread();
    MainQueue::reopen();
    std::atomic<bool> done{false};
    std::vector<int> order;
    // No lock is needed for order: the main thread adds 1 and 2 while the worker waits in
    // postAndWait, and the worker adds 3 only after that returns.
    auto worker = Thread::start("poster", [&] {
        MainQueue::post([&] { order.push_back(1); });
        bool ran = MainQueue::postAndWait([&] { order.push_back(2); });
        order.push_back(ran ? 3 : -3);
        done = true;
    });
    pumpUntil(done);
    ASSERT_TRUE(worker->waitFinished(5000));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // On the main thread itself the task runs at once.
    bool inline_ran = false;
    EXPECT_TRUE(MainQueue::postAndWait([&] { inline_ran = true; }));
    EXPECT_TRUE(inline_ran);
}

TEST(MainQueue, ClosingReleasesWaitersAndRefusesNewWork) {
    Thread::markMainThread();
    MainQueue::reopen();
    std::atomic<int> result{0};
    // The result stays 0 while the worker waits, then becomes 1 if the task ran or 2 if it was
    // given up.
    auto worker = Thread::start("waiter", [&] { result = MainQueue::postAndWait([] {}) ? 1 : 2; });
    while (true) {  // close only once the task is queued, so the waiter is really waiting
        MainQueue::waitForWork(50);
        if (result.load() == 0) {
            MainQueue::close();
            break;
        }
    }
    ASSERT_TRUE(worker->waitFinished(5000));
    // Nothing drains the queue here, so the waiter can only be let go by the close, and it learns
    // that its task did not run.
    EXPECT_EQ(result.load(), 2);
    EXPECT_FALSE(MainQueue::post([] {}));
    MainQueue::reopen();
}

TEST(Thread, JoinAllOthersWaitsForEveryStartedThread) {
    std::atomic<bool> release{false};
    std::atomic<int> ended{0};
    for (int i = 0; i < 3; ++i)
        Thread::start("t", [&] {
            while (!release.load()) std::this_thread::yield();
            ++ended;
        });
    // All three threads spin until release is set, so a join with no time to wait must fail. They
    // use this test's locals, so the later join has to succeed before the test returns.
    EXPECT_FALSE(Thread::joinAllOthers(0));
    release = true;
    EXPECT_TRUE(Thread::joinAllOthers(5000));
    EXPECT_EQ(ended.load(), 3);
    EXPECT_EQ(Thread::liveCount(), 0);
}

TEST(Thread, AnExceptionEndsOnlyItsThreadAndIsReportedOnceThroughThePlatformLog) {
    std::mutex lock;
    std::vector<std::string> lines;
    // The sink is called on the throwing thread, hence the lock around lines. Both waits below
    // come before the old sink returns, so the report is collected here.
    log::Sink old = log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(line);
    });
    auto t = Thread::start("thrower", [] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(t->waitFinished(5000));
    EXPECT_TRUE(Thread::joinAllOthers(5000));
    log::setSink(std::move(old));
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(lines, std::vector<std::string>{"thread thrower ended by exception: boom"});
}

TEST(Thread, SleepOnTheManualClockAdvancesItWithoutWaiting) {
    ManualClock clock(1'700'000'000'000);
    Clock::setManual(&clock);
    Thread::sleepMillis(100);
    Thread::sleepMillis(0);
    Thread::sleepMillis(-5);
    // Only the 100 ms sleep moved the clock; zero and negative sleeps add nothing.
    EXPECT_EQ(clock.now(), 1'700'000'000'100);

    std::vector<int64_t> asked;
    auto old = Thread::setSleepHook([&](int64_t ms) { asked.push_back(ms); });
    Thread::sleepMillis(33);
    Thread::setSleepHook(old);
    EXPECT_EQ(asked, (std::vector<int64_t>{33}));
    // The hook takes the place of the sleep: it is told 33 ms, and the manual clock stays where it
    // was.
    EXPECT_EQ(clock.now(), 1'700'000'000'100);
    // The clock is a local of this test, so it must be detached before it goes out of scope.
    Clock::setManual(nullptr);
}

TEST(NativeCallHandler, LocksAreRecursiveAndExclusiveAcrossThreads) {
    using core::nativewrappers::NativeCallHandler;
    NativeCallHandler::prepareForNativeCalls();
    NativeCallHandler::lockGameThread();
    NativeCallHandler::lockGameThread();
    std::atomic<bool> gotIt{false};
    // The attempt comes from another thread because the owner's own would succeed on a recursive
    // lock. It is joined before the unlocks, so it surely meets the lock held.
    std::thread other([&] { gotIt = NativeCallHandler::gameThreadLock().try_lock(); });
    other.join();
    EXPECT_FALSE(gotIt.load());
    NativeCallHandler::unlockGameThread();
    NativeCallHandler::unlockGameThread();
    NativeCallHandler::doneWithNativeCalls();
    std::thread again([&] {
        gotIt = NativeCallHandler::gameThreadLock().try_lock();
        // The thread that took the lock must also release it.
        if (gotIt) NativeCallHandler::unlockGameThread();
    });
    again.join();
    EXPECT_TRUE(gotIt.load());
}
