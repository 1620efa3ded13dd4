#pragma once
// Work handed to the main thread (the thread of the event loop): post returns at once,
// postAndWait returns after the main thread has run the task. The main thread drains the queue
// from its event loop and while it waits at shutdown, so a waiting poster is never stranded.
#include <cstdint>
#include <functional>

namespace platform {

class MainQueue {
  public:
    using Task = std::function<void()>;
    // Queues task for the main thread. False (task dropped) once the queue is closed.
    static bool post(Task task);
    // Runs task on the main thread and waits for it; on the main thread it runs at once. False
    // when the queue is closed before the task ran.
    static bool postAndWait(Task task);
    // Main thread: runs every queued task; returns how many ran.
    static int drain();
    // Main thread: waits up to timeoutMs for a task to arrive (or a wake-up).
    static void waitForWork(int64_t timeoutMs);
    static void wake();
    // Called whenever a task arrives, e.g. to wake an SDL event wait. Empty: none.
    static void setWakeup(std::function<void()> wakeup);
    // Drops what is queued and refuses more; waiters return false. reopen() starts again.
    static void close();
    static void reopen();
    static bool isClosed();
};

}  // namespace platform
