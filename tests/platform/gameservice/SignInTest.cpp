/*
 * Covers how a player gets signed in and out and who hears of it. There are two ways in:
 * authenticate, which answers through a completion according to the configured answer, and the
 * direct calls signIn, switchTo and signOut, which notify observers on the calling thread before
 * they return. The other tests look at the session kept in the database, at removing an observer
 * while its notice runs, at a service configured as not present, and at work handed to the main
 * thread's queue.
 */
#include <mutex>
#include <thread>

#include "Support.h"
#include "platform/MainQueue.h"
#include "platform/Thread.h"
#include "support/TempFolder.h"

using namespace gstest;

namespace {
// Counts notices and remembers the threads they ran on.
struct Notices {
    // Guards the list of threads, because notices may arrive on a thread other than the one that
    // counts them.
    std::mutex lock;
    std::vector<std::thread::id> threads;
    // The returned function keeps a plain pointer to this object, so the object has to be alive
    // whenever a notice runs.
    std::function<void()> observer() {
        return [this] {
            std::lock_guard<std::mutex> l(lock);
            threads.push_back(std::this_thread::get_id());
        };
    }
    std::size_t count() {
        std::lock_guard<std::mutex> l(lock);
        return threads.size();
    }
};
}  // namespace

TEST(SignIn, AuthenticateFollowsTheConfiguredAnswer) {
    struct Case {
        SignInAnswer answer;
        const char* expected;
        bool signedIn;
    } cases[] = {
        {SignInAnswer::Accept, "ok", true},
        {SignInAnswer::Decline, "Cancelled", false},
        {SignInAnswer::Fail, "Communications", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TestClock clock;
        LocalGameServiceConfig config = memoryConfig(clock);
        config.signIn = c.answer;
        // An accepted authenticate signs in this configured player; the declined and failed cases
        // must leave no player at all.
        config.playerId = "G:1234";
        LocalGameService service(config);
        Notices notices;
        service.addPlayerChangeObserver(notices.observer());
        EXPECT_FALSE(service.isAuthenticated());
        EXPECT_EQ(codeOf(authenticate(service)), c.expected);
        EXPECT_EQ(service.isAuthenticated(), c.signedIn);
        EXPECT_EQ(service.playerId(), c.signedIn ? std::optional<std::string>("G:1234") : std::nullopt);
        // The notice comes before the completion, from the worker.
        EXPECT_EQ(notices.count(), c.signedIn ? 1u : 0u);
        // Signed in already: no second notice.
        if (c.signedIn) {
            // Asking again while signed in succeeds without a change of player, so the count stays
            // at 1.
            EXPECT_EQ(codeOf(authenticate(service)), "ok");
            EXPECT_EQ(notices.count(), 1u);
        }
    }
}

TEST(SignIn, AHangingSignInCompletesOnlyWhenReleased) {
    TestClock clock;
    LocalGameServiceConfig config = memoryConfig(clock);
    config.signIn = SignInAnswer::Hang;
    LocalGameService service(config);
    std::promise<std::optional<Error>> done;
    auto f = done.get_future();
    service.authenticate([&](const Error* e) { done.set_value(copy(e)); });
    // The completion has not come and nobody is signed in: a hanging request changes nothing until
    // it is released.
    EXPECT_FALSE(service.isAuthenticated());
    // The result is the number of requests let go, here the single authenticate. It then ends as
    // an accepted sign-in, and since no player id was configured the player is "local".
    EXPECT_EQ(service.releaseHung(), 1);
    EXPECT_EQ(codeOf(await(f)), "ok");
    EXPECT_EQ(service.playerId(), std::optional<std::string>("local"));
}

TEST(SignIn, TheControlApiPostsNoticesOnTheCallersThread) {
    TestClock clock;
    LocalGameService service(memoryConfig(clock));
    Notices notices;
    service.addPlayerChangeObserver(notices.observer());
    std::thread::id caller;
    // A separate thread makes the check meaningful: its id differs from the test thread's, so a
    // notice posted from anywhere else would be noticed.
    std::thread t([&] {
        caller = std::this_thread::get_id();
        EXPECT_TRUE(service.signIn("ana", "Ana"));
        EXPECT_TRUE(service.signIn("ana"));  // no change, no notice
        EXPECT_TRUE(service.switchTo("bo"));
        EXPECT_TRUE(service.signOut());
    });
    t.join();
    // Four calls but three notices: signing in ana, switching to bo and signing out each change
    // the player, while the repeated sign-in does not.
    ASSERT_EQ(notices.count(), 3u);
    // The list can be read without the lock here, because the join has ended the thread that
    // posted.
    for (auto id : notices.threads) EXPECT_EQ(id, caller);
    EXPECT_FALSE(service.isAuthenticated());
    EXPECT_EQ(codeOf(reportScore(service, "vortana.usa", 1)), "NotAuthenticated");
    EXPECT_EQ(codeOf(loadScores(service, "vortana.usa", TimeScope::AllTime).error), "NotAuthenticated");
    EXPECT_EQ(codeOf(loadAchievements(service).error), "NotAuthenticated");
    EXPECT_EQ(codeOf(resetAchievements(service)), "NotAuthenticated");
}

TEST(SignIn, TheSessionSurvivesARestart) {
    const std::string dir = testsupport::makeTempFolder("gameservice");
    ASSERT_FALSE(dir.empty());
    TestClock clock;
    LocalGameServiceConfig config = memoryConfig(clock);
    // The test creates only dir, not the data folder below it, so the service has to make that
    // itself.
    config.databasePath = dir + "/data/gameservice.db";
    {
        LocalGameService service(config);
        ASSERT_TRUE(service.signIn("ana"));
        ASSERT_EQ(codeOf(reportScore(service, "vortana.usa", 77)), "ok");
    }
    {
        LocalGameService service(config);
        EXPECT_EQ(service.playerId(), std::optional<std::string>("ana"));
        EXPECT_EQ(loadScores(service, "vortana.usa", TimeScope::AllTime).page,
                  (std::vector<Score>{{"ana", 77, 1}}));
        ASSERT_TRUE(service.signOut());
    }
    {
        LocalGameService service(config);
        // Signing out is kept as well: the third service on the same file finds no session, though
        // ana's was there for the second.
        EXPECT_FALSE(service.isAuthenticated());
    }
    testsupport::removeFolder(dir);
}

// The flags force the overlap. The observer sets entered and waits; only then does the remover
// start, set removing and call removeObserver. The observer lingers and sets finished last, so a
// removal that did not wait would most likely return while finished is still false.
TEST(SignIn, RemoveObserverWaitsForANoticeInProgress) {
    TestClock clock;
    LocalGameService service(memoryConfig(clock));
    std::atomic<bool> entered{false}, removing{false}, finished{false};
    std::atomic<int> calls{0};
    const uint64_t token = service.addPlayerChangeObserver([&] {
        calls++;
        entered = true;
        while (!removing) std::this_thread::yield();
        // Gives removeObserver time to return too early, if it were going to.
        for (int i = 0; i < 1000; i++) std::this_thread::yield();
        finished = true;
    });
    std::thread notifier([&] { service.signIn("ana"); });
    while (!entered) std::this_thread::yield();
    std::thread remover([&] {
        removing = true;
        service.removeObserver(token);
        EXPECT_TRUE(finished.load()) << "removeObserver returned while the notice was still running";
    });
    remover.join();
    notifier.join();
    ASSERT_TRUE(service.switchTo("bo"));
    // Still 1 after another change of player: once removal has returned, the observer is not
    // called again.
    EXPECT_EQ(calls.load(), 1);

    // An observer may remove itself from inside its notice.
    uint64_t self = 0;
    // self is captured by reference because the token is known only after the observer has been
    // added; a copy would hold 0. Here removal must not wait for the running notice, since it
    // would be waiting for itself.
    self = service.addPlayerChangeObserver([&] { service.removeObserver(self); });
    ASSERT_TRUE(service.switchTo("cy"));
    ASSERT_TRUE(service.switchTo("di"));
}

TEST(SignIn, WithoutAGameServiceEverythingIsUnsupported) {
    TestClock clock;
    LocalGameServiceConfig config = memoryConfig(clock);
    config.present = false;
    config.systemVersion = "4.0.2";
    LocalGameService service(config);
    EXPECT_FALSE(service.isPresent());
    EXPECT_EQ(service.systemVersion(), "4.0.2");
    // The call itself returns true, yet no player appears afterwards.
    ASSERT_TRUE(service.signIn("ana"));
    EXPECT_FALSE(service.isAuthenticated());
    EXPECT_EQ(service.playerId(), std::nullopt);
    EXPECT_EQ(codeOf(authenticate(service)), "Unsupported");
    // The missing service is reported ahead of the missing player: the answer is Unsupported, not
    // NotAuthenticated.
    EXPECT_EQ(codeOf(reportScore(service, "vortana.usa", 1)), "Unsupported");
}

TEST(SignIn, DispatchMainRunsOnTheMainThreadQueue) {
    // Makes the test's own thread the main one, so that the drain below counts as running there.
    platform::Thread::markMainThread();
    platform::MainQueue::reopen();
    TestClock clock;
    LocalGameService service(memoryConfig(clock));
    bool ran = false;
    std::thread t([&] { service.dispatchMain([&] { ran = platform::Thread::isMainThread(); }); });
    t.join();
    // The dispatching thread has ended and the work still has not run, so it was queued and not
    // executed in place. Draining then runs that one item on this thread.
    EXPECT_FALSE(ran);
    EXPECT_EQ(platform::MainQueue::drain(), 1);
    EXPECT_TRUE(ran);
}
