/*
 * Takes each request from the caller's thread to a thread of its own. A request method checks its
 * arguments, announces a new message id to the listener, queues a post in the offline cache, and
 * wraps the work in a task. The base's send then calls start, at once or when held requests are
 * released, and start runs the task on a new thread. A shared tracker counts those threads, and
 * shutDown waits on it for a limited time.
 */
#include "connected/HighscoreServiceThreaded.h"

#include <chrono>

#include "base/Format.h"
#include "connected/RequestTasks.h"
#include "debug/Debug.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace connected {

// The tracker is held by shared pointer because each request thread keeps a reference too: a
// thread that outlasts the shut-down wait can still count itself out after the service is gone.
HighscoreServiceThreaded::HighscoreServiceThreaded()
    : mTracker(std::make_shared<Tracker>()),
      mStarter([](const std::string& name, std::function<void()> body) {
          platform::Thread::start(name, std::move(body));
      }) {}

HighscoreServiceThreaded::~HighscoreServiceThreaded() = default;

const char* HighscoreServiceThreaded::kindWord(int32_t kind) {
    switch (kind) {
        case 0:
            return "post";
        case 1:
            return "retrieve";
        case 2:
            return "login";
        case 3:
            return "reset";
    }
    return "request";
}

int32_t HighscoreServiceThreaded::failureCode(int32_t kind) {
    switch (kind) {
        case 0:
            return 2;
        case 1:
            return 1;
        case 2:
            return 4;
        case 3:
            return 5;
    }
    // An unknown kind is reported like a post. Code 3 is not used here; the base gives it to
    // failures of posts sent again from the cache.
    return 2;
}

// The starter is read when start runs, so a request made while requests are held uses the one set
// by the time of release.
void HighscoreServiceThreaded::setThreadStarter(ThreadStarter starter) {
    std::lock_guard<std::mutex> hold(mHookLock);
    mStarter = std::move(starter);
}

void HighscoreServiceThreaded::setShutDownWait(int64_t ms) {
    std::lock_guard<std::mutex> hold(mHookLock);
    mShutDownWait = ms;
}

int HighscoreServiceThreaded::liveRequestThreads() const {
    std::lock_guard<std::mutex> hold(mTracker->lock);
    return mTracker->live;
}

// Throws when no shared pointer owns the service. The request methods call it before announce, so
// in that case no id is used up and the listener hears nothing.
std::shared_ptr<HighscoreServiceThreaded> HighscoreServiceThreaded::self() {
    const auto me = weak_from_this().lock();
    if (!me) throw core::NullPointerException("score service not held by a counted reference");
    return std::static_pointer_cast<HighscoreServiceThreaded>(me);
}

// The guard unlocks even when fn throws, and only if the lock was taken here, so a nested call
// leaves the outer holder's lock in place.
void HighscoreServiceThreaded::underCallbackLock(const std::function<void()>& fn) {
    const bool take = !callbacksHeldHere();
    if (take) lockCallbacks();
    struct Unlock {
        HighscoreServiceThreaded* service;
        bool taken;
        ~Unlock() {
            if (taken) service->unlockCallbacks();
        }
    } unlock{this, take};
    fn();
}

// The request methods return nothing, so this progress call at 0 percent is how the listener
// learns its message id. It runs on the caller's thread, before the request goes out.
int32_t HighscoreServiceThreaded::announce(int32_t kind, const std::shared_ptr<HighscoreListener>& listener) {
    const int32_t id = generateMessageID();
    underCallbackLock([&] { listener->onProgress(kind, 0, nullptr, id); });
    return id;
}

void HighscoreServiceThreaded::start(int32_t kind, int32_t messageID,
                                     const std::shared_ptr<HighscoreListener>& listener,
                                     std::function<void()> run) {
    debug::Debug::log(
        core::msg("online ", kindWord(kind), " id=", messageID, " t=", platform::Clock::currentTimeMillis()));
    ThreadStarter starter;
    {
        // Copied out so that the starter runs without mHookLock.
        std::lock_guard<std::mutex> hold(mHookLock);
        starter = mStarter;
    }
    const std::shared_ptr<Tracker> tracker = mTracker;
    {
        // Counted before the thread exists: a quick thread could otherwise count itself out first,
        // and shutDown could see 0 with a request about to start.
        std::lock_guard<std::mutex> hold(tracker->lock);
        tracker->live++;
    }
    auto ended = [tracker] {
        std::lock_guard<std::mutex> hold(tracker->lock);
        tracker->live--;
        tracker->ended.notify_all();
    };
    try {
        starter("online-request", [run = std::move(run), ended] {
            // The destructor counts the thread out however run ends. The count covers the
            // do-operation only, not an answer the platform delivers later.
            struct End {
                std::function<void()> fn;
                ~End() { fn(); }
            } end{ended};
            run();
        });
    } catch (const std::exception& e) {
        // No thread will count this request out, so it is done here, before the listener is
        // called.
        ended();
        // The request was announced and, for a post, cached: it is closed as failed, and a
        // cached post stays for a later re-send.
        debug::Debug::log(
            core::msg("online: no request thread for ", kindWord(kind), " id=", messageID, ": ", e.what()));
        const int32_t code = failureCode(kind);
        // Both calls share one hold of the callback lock, so no other completion comes between
        // them. A sign-in with id 7 gets onProgress(2, 100, null, 7), then onFailure(4, null, 7).
        underCallbackLock([&] {
            listener->onProgress(kind, 100, nullptr, messageID);
            listener->onFailure(code, nullptr, messageID);
        });
        debug::Debug::log(core::msg("online ", kindWord(kind), " id=", messageID, " done ", code,
                                    " t=", platform::Clock::currentTimeMillis()));
    }
}

void HighscoreServiceThreaded::postHighScore(const std::shared_ptr<HighscoreListener>& listener,
                                             const std::shared_ptr<Highscore>& score) {
    if (!listener || !score) throw core::NullPointerException("score post without listener or score");
    auto me = self();
    const int32_t id = announce(0, listener);
    // Must come before send, which writes the cache before a post goes out. The first request of a
    // run has id 0: it is announced as 0, cached under 0 and started with 0.
    queueHighscorePost(score, id);
    auto task = std::make_shared<HighscorePost>(std::move(me), listener, *score, id);
    // The bare this stays valid while the closure waits, because the task in it holds a counted
    // reference to the service.
    send(true, [this, id, listener, task] { start(0, id, listener, [task] { task->run(); }); });
}

void HighscoreServiceThreaded::retrieveHighscore(int32_t tag,
                                                 const std::shared_ptr<HighscoreListener>& listener,
                                                 const StringRef& table, int32_t first, int32_t count,
                                                 int32_t scope) {
    if (!listener) throw core::NullPointerException("score retrieval without listener");
    auto me = self();
    const int32_t id = announce(1, listener);
    auto task =
        std::make_shared<HighscoreRetrieval>(std::move(me), listener, tag, table, first, count, scope, id);
    // With false, send writes no cache first: a retrieval is not queued, so it is not repeated
    // after a failure.
    send(false, [this, id, listener, task] { start(1, id, listener, [task] { task->run(); }); });
}

void HighscoreServiceThreaded::postAchievement(const std::shared_ptr<HighscoreListener>& listener,
                                               const std::shared_ptr<Achievement>& achievement) {
    if (!listener || !achievement)
        throw core::NullPointerException("achievement post without listener or achievement");
    auto me = self();
    const int32_t id = announce(0, listener);
    // Same order as for a score: the entry needs the announced id and must be in the cache before
    // send.
    queueAchievementPost(achievement, id);
    auto task = std::make_shared<AchievementPost>(std::move(me), listener, *achievement, id);
    send(true, [this, id, listener, task] { start(0, id, listener, [task] { task->run(); }); });
}

void HighscoreServiceThreaded::retrieveAchievements(const std::shared_ptr<HighscoreListener>& listener) {
    if (!listener) throw core::NullPointerException("achievement retrieval without listener");
    auto me = self();
    const int32_t id = announce(1, listener);
    auto task = std::make_shared<AchievementRetrieval>(std::move(me), listener, id);
    send(false, [this, id, listener, task] { start(1, id, listener, [task] { task->run(); }); });
}

void HighscoreServiceThreaded::login(const std::shared_ptr<HighscoreListener>& listener) {
    if (!listener) throw core::NullPointerException("login without listener");
    auto me = self();
    const int32_t id = announce(2, listener);
    auto task = std::make_shared<Login>(std::move(me), listener, id);
    send(false, [this, id, listener, task] { start(2, id, listener, [task] { task->run(); }); });
}

void HighscoreServiceThreaded::reset(const std::shared_ptr<HighscoreListener>& listener) {
    if (!listener) throw core::NullPointerException("reset without listener");
    auto me = self();
    const int32_t id = announce(3, listener);
    auto task = std::make_shared<Reset>(std::move(me), listener, id);
    send(false, [this, id, listener, task] { start(3, id, listener, [task] { task->run(); }); });
}

// The base goes first, so the cache listener is already cleared while the last threads finish.
void HighscoreServiceThreaded::shutDown() {
    HighscoreService::shutDown();
    int64_t wait;
    {
        std::lock_guard<std::mutex> hold(mHookLock);
        wait = mShutDownWait;
    }
    std::unique_lock<std::mutex> hold(mTracker->lock);
    // Waiting releases the tracker's lock, which the threads need to count themselves out. With 2
    // live threads it returns when the second ends, or logs 2 once the time is up; those threads
    // run on.
    if (!mTracker->ended.wait_for(hold, std::chrono::milliseconds(wait), [&] { return mTracker->live == 0; }))
        debug::Debug::log(core::msg("online: ", mTracker->live,
                                    " request threads still running at shut-down; not waited for"));
}

}  // namespace connected
