/*
 * Passes tasks from any thread to the main thread through one locked queue. A post appends a task,
 * signals the condition and then calls the wake-up hook; drain takes tasks in order and runs them
 * unlocked. A waiting poster shares a Waiter with its queue entry, and either drain or close marks
 * it done.
 */
#include "platform/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/Thread.h"

namespace platform {

namespace {
struct Pending {
    MainQueue::Task task;
    std::shared_ptr<struct Waiter> waiter;
};
struct Waiter {
    bool done = false;
    bool ran = false;
};
std::mutex gLock;
std::condition_variable gCond;  // tasks arrived (main) or a waiter finished (posters)
std::deque<Pending> gQueue;
bool gClosed = false;
bool gWoken = false;
std::function<void()> gWakeup;

void notifyWakeup() {
    std::function<void()> w;
    {
        // The hook is copied and run unlocked, so it may use the queue.
        std::lock_guard<std::mutex> lock(gLock);
        w = gWakeup;
    }
    if (w) w();
}
}  // namespace

bool MainQueue::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (gClosed) return false;
        gQueue.push_back({std::move(task), nullptr});
        gCond.notify_all();
    }
    notifyWakeup();
    return true;
}

bool MainQueue::postAndWait(Task task) {
    // Queueing here would deadlock, as this is the thread that drains. The task runs even when the
    // queue is closed, and its exceptions reach the caller.
    if (Thread::isMainThread()) {
        task();
        return true;
    }
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (gClosed) return false;
        gQueue.push_back({std::move(task), waiter});
        gCond.notify_all();
    }
    notifyWakeup();
    std::unique_lock<std::mutex> lock(gLock);
    gCond.wait(lock, [&] { return waiter->done; });
    return waiter->ran;
}

int MainQueue::drain() {
    int count = 0;
    for (;;) {
        Pending p;
        {
            // The lock covers only the removal, so a task may post more; those run in this same
            // call.
            std::lock_guard<std::mutex> lock(gLock);
            if (gQueue.empty()) return count;
            p = std::move(gQueue.front());
            gQueue.pop_front();
        }
        bool ran = false;
        try {
            p.task();
            ran = true;
        } catch (...) {
            // A failing task must not strand its poster nor end the event loop.
        }
        // Tasks that threw count too, though their poster gets false.
        ++count;
        if (p.waiter) {
            std::lock_guard<std::mutex> lock(gLock);
            p.waiter->done = true;
            p.waiter->ran = ran;
            gCond.notify_all();
        }
    }
}

void MainQueue::waitForWork(int64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(gLock);
    // gWoken remembers a wake that came before the wait. The predicate also filters signals meant
    // for posters, which share gCond.
    gCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return !gQueue.empty() || gWoken; });
    gWoken = false;
}

void MainQueue::wake() {
    {
        std::lock_guard<std::mutex> lock(gLock);
        gWoken = true;
        gCond.notify_all();
    }
    notifyWakeup();
}

void MainQueue::setWakeup(std::function<void()> wakeup) {
    std::lock_guard<std::mutex> lock(gLock);
    gWakeup = std::move(wakeup);
}

void MainQueue::close() {
    // Declared outside the locked block so the dropped tasks are destroyed after the lock is
    // released.
    std::deque<Pending> dropped;
    {
        std::lock_guard<std::mutex> lock(gLock);
        gClosed = true;
        dropped.swap(gQueue);
        // ran stays false, so these posters return false. A task drain has already taken is not
        // here and still finishes normally.
        for (auto& p : dropped)
            if (p.waiter) p.waiter->done = true;
        gCond.notify_all();
    }
}

void MainQueue::reopen() {
    std::lock_guard<std::mutex> lock(gLock);
    gClosed = false;
}

bool MainQueue::isClosed() {
    std::lock_guard<std::mutex> lock(gLock);
    return gClosed;
}

}  // namespace platform
