/*
 * Starts named threads, keeps them in a shared registry and joins them from there at shutdown. A
 * thread's body runs inside a wrapper that logs escaping exceptions, releases its EGL state and
 * then marks the thread finished, which wakes those waiting for it. A finished thread stays
 * registered until joinAllOthers has joined it. Sleeping goes to the hook, the manual clock or the
 * real clock, in that order.
 */
#include "platform/Thread.h"

#include <EGL/egl.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/Format.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace platform {

namespace {
std::mutex gRegistryLock;
std::vector<std::shared_ptr<Thread>> gThreads;
std::mutex gHookLock;
Thread::SleepHook gSleepHook;
// The default id matches no running thread, so isMainThread is false everywhere until
// markMainThread has been called.
std::atomic<std::thread::id> gMainThread{};
}  // namespace

std::shared_ptr<Thread> Thread::start(std::string name, std::function<void()> body) {
    std::shared_ptr<Thread> t(new Thread(std::move(name)));
    Thread* raw = t.get();
    t->mThread = std::thread([raw, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& e) {
            log::write(core::msg("thread ", raw->mName, " ended by exception: ", e.what()));
        } catch (...) {
            log::write(core::msg("thread ", raw->mName, " ended by an unknown exception"));
        }
        // A GL context left current here would stay bound to a dead thread.
        eglReleaseThread();
        // Comes last, so a waiter that sees the thread finished knows its EGL state has been
        // released.
        raw->finish();
    });
    t->mId = t->mThread.get_id();
    std::lock_guard<std::mutex> lock(gRegistryLock);
    gThreads.push_back(t);
    return t;
}

void Thread::finish() {
    // The flag changes under the lock the waiters hold while testing it; otherwise a waiter could
    // miss the notification between its test and its sleep.
    std::lock_guard<std::mutex> lock(mLock);
    mFinished.store(true);
    mDone.notify_all();
}

bool Thread::isCurrent() const { return std::this_thread::get_id() == mId; }

bool Thread::waitFinished(int64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mLock);
    if (timeoutMs < 0) {
        mDone.wait(lock, [&] { return mFinished.load(); });
        return true;
    }
    return mDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mFinished.load(); });
}

Thread::~Thread() {
    if (mThread.joinable()) {
        // A thread cannot join itself, so it is detached if the last reference goes away on the
        // thread itself.
        if (isCurrent())
            mThread.detach();
        else
            mThread.join();
    }
}

// Takes one thread at a time and holds the registry lock just to pick or remove it, so others can
// register during the wait. The loop looks again after each join and so also catches threads
// started meanwhile.
bool Thread::joinAllOthers(int64_t timeoutMs) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        std::shared_ptr<Thread> next;
        {
            std::lock_guard<std::mutex> lock(gRegistryLock);
            for (auto& t : gThreads)
                if (!t->isCurrent()) {
                    next = t;
                    break;
                }
        }
        if (!next) return true;
        // The timeout covers the whole call: with 1000 ms, a first thread that takes 300 leaves
        // 700 for the rest. The clamp to 0 matters, as a negative value would make waitFinished
        // wait forever.
        int64_t left = timeoutMs < 0
                           ? -1
                           : std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now())
                                                      .count());
        if (!next->waitFinished(left)) return false;
        // The finished flag is set shortly before the OS thread ends; the join waits for that end.
        if (next->mThread.joinable()) next->mThread.join();
        std::lock_guard<std::mutex> lock(gRegistryLock);
        gThreads.erase(std::remove(gThreads.begin(), gThreads.end(), next), gThreads.end());
    }
}

int Thread::liveCount() {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    // Ended threads may still be registered, so the flag is counted rather than the size.
    return static_cast<int>(
        std::count_if(gThreads.begin(), gThreads.end(), [](auto& t) { return !t->isFinished(); }));
}

void Thread::sleepMillis(int64_t ms) {
    SleepHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookLock);
        // Copied so the hook runs without the lock; it may block, or set another hook, without
        // holding up other threads.
        hook = gSleepHook;
    }
    if (hook) {
        hook(ms);
        return;
    }
    if (ManualClock* m = Clock::manual()) {
        if (ms > 0) m->advance(ms);
        std::this_thread::yield();
        return;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    else
        std::this_thread::yield();
}

void Thread::yield() { std::this_thread::yield(); }

// Returns the hook that was installed, so a caller can put it back afterwards.
Thread::SleepHook Thread::setSleepHook(SleepHook hook) {
    std::lock_guard<std::mutex> lock(gHookLock);
    SleepHook old = std::move(gSleepHook);
    gSleepHook = std::move(hook);
    return old;
}

void Thread::markMainThread() { gMainThread.store(std::this_thread::get_id()); }
bool Thread::isMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

}  // namespace platform
