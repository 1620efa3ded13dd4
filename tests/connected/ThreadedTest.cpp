// Request threads: ids, announcements before completions, the tasks' own copies, thread-start
// failures, the callback lock around announcements, and shutDown's bounded wait.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "connected/CallbackLock.h"
#include "connected/HighscoreServiceThreaded.h"
#include "connected/OnlineFakes.h"
#include "debug/Debug.h"

using connected::Achievement;
using connected::CallbackLock;
using connected::Highscore;
using connected::HighscoreListener;
using connected::HighscoreService;
using connected::HighscoreServiceThreaded;
using connected::makeString;
using connected::StringRef;
using onlinetest::RecordingListener;
using Events = std::vector<std::string>;
using ListenerRef = std::shared_ptr<HighscoreListener>;

namespace {

// Do-operations that write down what reached them and, unless held, answer at once on the
// request thread under the owner-checking lock, as the binding's completions do.
class ThreadedService : public HighscoreServiceThreaded {
  public:
    // The arguments of one do-operation. Kind is the number its progress reports; both posts use
    // 0, so the score or achievement pointer tells them apart. Whatever an operation does not have
    // stays null or 0.
    struct Call {
        int32_t kind = 0;
        int32_t id = 0;
        std::shared_ptr<Highscore> score = nullptr;
        std::shared_ptr<Achievement> achievement = nullptr;
        StringRef table = nullptr;
        int32_t tag = 0, first = 0, count = 0, scope = 0;
    };
    CallbackLock lock;
    bool answer = true;
    std::function<void()> block;  // run in every do-operation before it answers

    void lockCallbacks() override { lock.lock(); }
    void unlockCallbacks() override { lock.unlock(); }
    // Lets a caller that may already be inside the lock find out before taking it, since a second
    // lock() on the same thread counts as a re-entry.
    bool callbacksHeldHere() override { return lock.heldByThisThread(); }

    void doPostHighScore(const ListenerRef& l, const std::shared_ptr<Highscore>& s, int32_t id) override {
        // The values fill Call in declaration order: kind, id, score, achievement, table, tag,
        // first, count, scope. Reordering the struct's fields would silently shift them.
        done(l, {0, id, s, nullptr, nullptr, 0, 0, 0, 0});
    }
    void doRetrieveHighscore(int32_t tag, const ListenerRef& l, const StringRef& table, int32_t first,
                             int32_t count, int32_t scope, int32_t id) override {
        done(l, {1, id, nullptr, nullptr, table, tag, first, count, scope});
    }
    void doPostAchievement(const ListenerRef& l, const std::shared_ptr<Achievement>& a, int32_t id) override {
        done(l, {0, id, nullptr, a, nullptr, 0, 0, 0, 0});
    }
    void doRetrieveAchievements(const ListenerRef& l, int32_t id) override { done(l, {1, id}); }
    void doLogin(const ListenerRef& l, int32_t id) override { done(l, {2, id}); }
    void doReset(const ListenerRef& l, int32_t id) override { done(l, {3, id}); }

    // Returns a copy made under the mutex, because request threads may still be appending.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> hold(mCallsLock);
        return mCalls;
    }

  private:
    void done(const ListenerRef& l, Call c) {
        {
            // The call is recorded before block runs, and the mutex is released first, so a
            // request stuck in block is already visible and does not stop calls() or other
            // requests.
            std::lock_guard<std::mutex> hold(mCallsLock);
            mCalls.push_back(c);
        }
        if (block) block();
        if (!answer) return;
        // Taken only after block has returned, so a stalled request never keeps other callbacks
        // waiting.
        lock.lock();
        l->onProgress(c.kind, 100, nullptr, c.id);
        lock.unlock();
    }
    std::mutex mCallsLock;
    std::vector<Call> mCalls;
};

// Keeps the thread bodies so a test runs them when it chooses.
struct HeldThreads {
    std::vector<std::function<void()>> bodies;
    HighscoreServiceThreaded::ThreadStarter starter() {
        // The starter keeps a pointer to this object, which must therefore outlive every request
        // started through it.
        return [this](const std::string&, std::function<void()> body) { bodies.push_back(std::move(body)); };
    }
    void runAll() {
        // The bodies are moved out first, so one that starts another request appends to the
        // emptied list and not to the one being walked. They are destroyed on return, which also
        // drops the references they captured.
        auto run = std::move(bodies);
        bodies.clear();
        for (auto& b : run) b();
    }
};

class ThreadedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HighscoreService::sNumRequests = 0;
        service->init(game);
    }
    void TearDown() override {
        // Replaces whatever wait the test left, such as 0, so that threads still running get time
        // to end. Some tests have already shut the service down, so shutDown must bear a second
        // call.
        service->setShutDownWait(20000);
        service->shutDown();
    }
    // One request of each kind, in the order of the service's interface.
    void requestEveryKind(const ListenerRef& listener) {
        // Ids follow the order of these calls. From a counter at 0, ids 0 to 5 get the kinds 0, 1,
        // 0, 1, 3, 2; reset comes before login.
        service->postHighScore(listener, std::make_shared<Highscore>(makeString(u"p"), table, 12.0f, -1));
        service->retrieveHighscore(7, listener, table, 1, 10, 0);
        service->postAchievement(listener, std::make_shared<Achievement>(3, makeString(u"b.a3"), 50.0f));
        service->retrieveAchievements(listener);
        service->reset(listener);
        service->login(listener);
    }
    StringRef table = makeString(u"vortana.global");
    std::shared_ptr<RecordingListener> game = std::make_shared<RecordingListener>();
    std::shared_ptr<ThreadedService> service = std::make_shared<ThreadedService>();
};

// Records whether each callback ran under the callback lock.
class LockWatchingListener : public RecordingListener {
  public:
    explicit LockWatchingListener(CallbackLock& lock) : mLock(lock) {}
    void onProgress(int32_t kind, int32_t percent, const StringRef& message, int32_t id) override {
        RecordingListener::onProgress(kind, percent, message, id);
        if (!mLock.heldByThisThread()) unlocked++;
    }
    // A plain int is enough because the tests using this listener run their callbacks on the test
    // thread.
    int unlocked = 0;

  private:
    CallbackLock& mLock;
};

// Replaces the debug sink for as long as the object lives and then puts the old one back. Lines
// may come from request threads, so the mutex guards the list for both writing and searching.
struct LogCapture {
    std::mutex lock;
    std::vector<std::string> lines;
    debug::Debug::Sink old;
    LogCapture() {
        old = debug::Debug::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> hold(lock);
            lines.push_back(line);
        });
    }
    ~LogCapture() { debug::Debug::setSink(old); }
    // The pattern must match a whole line, so a line with extra words in the middle or at the end
    // is not counted.
    std::vector<std::string> matching(const std::string& pattern) {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        for (auto& l : lines)
            if (std::regex_match(l, std::regex(pattern))) out.push_back(l);
        return out;
    }
};

}  // namespace

TEST_F(ThreadedTest, RequestsTakeConsecutiveIDsAndAreAnnouncedBeforeTheirAnswers) {
    requestEveryKind(game);
    // The long wait lets all six answers arrive before the events are read; the check after
    // shutDown catches a wait that ran out.
    service->setShutDownWait(20000);
    service->shutDown();
    ASSERT_EQ(service->liveRequestThreads(), 0);
    const Events events = game->take();
    ASSERT_EQ(events.size(), 12u);
    const int kinds[] = {0, 1, 0, 1, 3, 2};
    for (int id = 0; id < 6; id++) {
        SCOPED_TRACE(id);
        const std::string announced = "progress " + std::to_string(kinds[id]) + " 0 id=" + std::to_string(id);
        const std::string answered =
            "progress " + std::to_string(kinds[id]) + " 100 id=" + std::to_string(id);
        // Answers of different requests may interleave in any order, so only the positions within
        // one request are compared.
        auto a = std::find(events.begin(), events.end(), announced);
        auto b = std::find(events.begin(), events.end(), answered);
        ASSERT_NE(a, events.end());
        ASSERT_NE(b, events.end());
        EXPECT_LT(a, b);
    }
    EXPECT_EQ(service->lock.reentries(), 0);
}

TEST_F(ThreadedTest, TasksCarryTheirArgumentsAndPostTheirOwnCopies) {
    HeldThreads threads;
    service->setThreadStarter(threads.starter());
    auto score = std::make_shared<Highscore>(makeString(u"p"), table, 1234.5f, -1);
    auto achievement = std::make_shared<Achievement>(3, makeString(u"b.a3"), 50.0f);
    service->postHighScore(game, score);
    service->retrieveHighscore(7, game, table, 11, 25, 2);
    service->postAchievement(game, achievement);
    // Kept as addresses to compare with and never dereferenced, since the test gives up its own
    // references just below.
    const Highscore* givenScore = score.get();
    const Achievement* givenAchievement = achievement.get();
    score.reset();
    achievement.reset();
    // Nothing has run yet: the cache entries exist before the requests can complete.
    EXPECT_EQ(service->getCacheEntries().size(), 2u);
    const long heldByTasks = service.use_count();
    // One reference is the fixture's and each of the three waiting tasks holds another, so a
    // service cannot disappear under a pending request.
    EXPECT_EQ(heldByTasks, 1 + 3);
    // Runs the bodies one after another on this thread, which makes the indexes into calls()
    // follow the order of the requests.
    threads.runAll();
    EXPECT_EQ(service.use_count(), 1) << "the tasks let go of the service after their call";
    const auto calls = service->calls();
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_TRUE(calls[0].score);
    EXPECT_NE(calls[0].score.get(), givenScore);
    EXPECT_EQ(*calls[0].score->getPlayer(), u"p");
    EXPECT_EQ(calls[0].score->getScore(), 1234.5f);
    EXPECT_EQ(calls[0].score->getRank(), -1);
    EXPECT_EQ(calls[1].table, table);
    EXPECT_EQ(std::vector<int32_t>({calls[1].tag, calls[1].first, calls[1].count, calls[1].scope}),
              std::vector<int32_t>({7, 11, 25, 2}));
    ASSERT_TRUE(calls[2].achievement);
    EXPECT_NE(calls[2].achievement.get(), givenAchievement);
    EXPECT_EQ(*calls[2].achievement->getDesc(), u"b.a3");
    EXPECT_EQ(calls[2].achievement->getCompletion(), 50.0f);
}

// The cache writer sees each post's entry before its thread starts; while requests are held none
// starts, and the last release writes once and then starts them in order.
TEST_F(ThreadedTest, PostsAreWrittenDownBeforeTheyGoOutAndHeldRequestsWaitForTheRelease) {
    // Writer and starter append to the same list, so it shows their order relative to each other.
    std::vector<std::string> seen;
    HeldThreads threads;
    service->setThreadStarter([&](const std::string&, std::function<void()> body) {
        seen.push_back("start");
        threads.bodies.push_back(std::move(body));
    });
    service->setCacheWriter(
        [&] { seen.push_back("write " + std::to_string(service->getCacheEntries().size())); });
    service->postAchievement(game, std::make_shared<Achievement>(3, makeString(u"b.a3"), 50.0f));
    service->retrieveAchievements(game);
    // The post writes first, with its own entry already counted, and then starts; the retrieval
    // only starts.
    EXPECT_EQ(seen, (std::vector<std::string>{"write 1", "start", "start"}));
    seen.clear();
    {
        HighscoreService::RequestHold outer(service.get());
        service->postHighScore(game, std::make_shared<Highscore>(makeString(u"p"), table, 5.0f, -1));
        {
            // Holds nest: the end of this inner one must not let anything out while the outer one
            // lasts.
            HighscoreService::RequestHold inner(service.get());
            service->retrieveAchievements(game);
            service->postAchievement(game, std::make_shared<Achievement>(4, makeString(u"b.a4"), 100.0f));
        }
        EXPECT_TRUE(seen.empty()) << "held until the last release";
    }
    // One entry from before the hold plus the two posts made inside it give 3. Both posts share a
    // single write, and the retrieval accounts for the third start.
    EXPECT_EQ(seen, (std::vector<std::string>{"write 3", "start", "start", "start"}));
    seen.clear();
    // Runs the five kept bodies, two from before the hold and three from its release, so that no
    // request is pending at shutDown.
    threads.runAll();
    service->shutDown();
    service->postAchievement(game, std::make_shared<Achievement>(5, makeString(u"b.a5"), 100.0f));
    EXPECT_EQ(seen, (std::vector<std::string>{"start"})) << "shutDown drops the writer";
    threads.runAll();
}

TEST_F(ThreadedTest, AFailedThreadStartClosesTheRequestWithItsFailureAndKeepsTheCacheEntry) {
    LogCapture log;
    // Throws the exception type that std::thread itself throws when the system cannot start a
    // thread.
    service->setThreadStarter([](const std::string&, std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    auto watcher = std::make_shared<LockWatchingListener>(service->lock);
    requestEveryKind(watcher);
    // Each request still gets its announcement and progress 100, then a failure whose code depends
    // on the operation: 2 for posts, 1 for retrievals, 5 for reset and 4 for login. All of it
    // happens inside the request call.
    EXPECT_EQ(watcher->take(), (Events{"progress 0 0 id=0", "progress 0 100 id=0", "failure 2 id=0",  //
                                       "progress 1 0 id=1", "progress 1 100 id=1", "failure 1 id=1",  //
                                       "progress 0 0 id=2", "progress 0 100 id=2", "failure 2 id=2",  //
                                       "progress 1 0 id=3", "progress 1 100 id=3", "failure 1 id=3",  //
                                       "progress 3 0 id=4", "progress 3 100 id=4", "failure 5 id=4",  //
                                       "progress 2 0 id=5", "progress 2 100 id=5", "failure 4 id=5"}));
    EXPECT_EQ(watcher->unlocked, 0);
    // Only the two posts have entries, and both survive the failure.
    EXPECT_EQ(service->getCacheEntries().size(), 2u);
    EXPECT_EQ(service->liveRequestThreads(), 0);
    // One start line per request. The "done" lines do not match here, because the pattern allows
    // nothing between the id and the time.
    EXPECT_EQ(log.matching(R"(online (post|retrieve|login|reset) id=\d+ t=-?\d+)").size(), 6u);
    EXPECT_EQ(log.matching(R"(online post id=0 done 2 t=-?\d+)").size(), 1u);
    EXPECT_EQ(log.matching(R"(online login id=5 done 4 t=-?\d+)").size(), 1u);
}

TEST_F(ThreadedTest, AnnouncementsRunUnderTheCallbackLockWithoutTakingItTwice) {
    HeldThreads threads;
    service->setThreadStarter(threads.starter());
    auto watcher = std::make_shared<LockWatchingListener>(service->lock);
    // Without the lock held by the caller, and with it (as during the game's take-in).
    requestEveryKind(watcher);
    service->lockCallbacks();
    requestEveryKind(watcher);
    service->unlockCallbacks();
    // Two rounds of six announcements. The bodies are still waiting, so no answers are among them.
    EXPECT_EQ(watcher->take().size(), 12u);
    EXPECT_EQ(watcher->unlocked, 0);
    EXPECT_EQ(service->lock.reentries(), 0);
    EXPECT_FALSE(service->lock.heldByThisThread());
    // Must come after unlockCallbacks: the bodies answer on this same thread and take the lock
    // themselves, which would otherwise be a re-entry.
    threads.runAll();
}

TEST_F(ThreadedTest, ShutDownWaitsForRequestThreadsOnlyUpToItsBound) {
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    // The predicate covers the case where go is set before the request thread reaches the wait,
    // when the notification alone would be missed.
    service->block = [&] {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return go; });
    };
    service->login(game);
    // With a bound of 0, shutDown returns although the login is still blocked, and the thread
    // stays counted as live.
    service->setShutDownWait(0);
    service->shutDown();
    EXPECT_EQ(service->liveRequestThreads(), 1);
    {
        std::lock_guard<std::mutex> hold(m);
        go = true;
    }
    cv.notify_all();
    // This wait must see the thread end, because block refers to the mutex, condition and flag on
    // this test's stack.
    service->setShutDownWait(20000);
    service->shutDown();
    EXPECT_EQ(service->liveRequestThreads(), 0);
}

TEST(CallbackLock, ReentryIsCaughtInsteadOfDeadlocking) {
    CallbackLock lock;
    EXPECT_FALSE(lock.heldByThisThread());
    lock.lock();
    EXPECT_TRUE(lock.heldByThisThread());
    bool otherSawIt = true;
    // Ownership belongs to the thread, so another thread sees false even while the lock is taken.
    std::thread([&] { otherSawIt = lock.heldByThisThread(); }).join();
    EXPECT_FALSE(otherSawIt);
#ifdef NDEBUG
    // With NDEBUG a second lock() is counted and returns; without it the process dies with a
    // message. The death test runs in a child process, so the parent holds the lock just once and
    // the unlock after the #endif fits both builds.
    lock.lock();
    EXPECT_EQ(lock.reentries(), 1);
    lock.unlock();
    EXPECT_TRUE(lock.heldByThisThread()) << "the inner unlock undoes only the re-entry";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(lock.lock(), "taken again");
#endif
    lock.unlock();
    EXPECT_FALSE(lock.heldByThisThread());
    // A release from a thread that does not hold it changes nothing.
    lock.lock();
    // The joined thread was not the owner, so its unlock leaves this thread holding the lock.
    std::thread([&] { lock.unlock(); }).join();
    EXPECT_TRUE(lock.heldByThisThread());
    lock.unlock();
    bool taken = false;
    // Shows that the lock is really free for others after all the steps above; if one hold were
    // left over, this thread would block.
    std::thread([&] {
        lock.lock();
        taken = lock.heldByThisThread();
        lock.unlock();
    }).join();
    EXPECT_TRUE(taken);
}
