// The callback lock against answers on other threads, in the local service's manual release
// mode: answers wait for the game's hold and arrive whole, never interleaved; shutDown with
// answers still out calls no one; the watchdog answers a hung request once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "BindingSupport.h"

using namespace bindingtest;
using connected::Highscore;
using connected::makeString;

namespace {
std::shared_ptr<Highscore> score(float v) {
    return std::make_shared<Highscore>(makeString(u"local"), makeString(u"vortana.global"), v, -1);
}

// A result or failure follows right after the percent 100 of its own request; tags are the ids.
void expectWholeAnswers(const Events& events) {
    for (std::size_t i = 0; i < events.size(); i++) {
        const std::string& e = events[i];
        const bool result = e.rfind("scores ", 0) == 0 || e.rfind("achievements", 0) == 0 || e == "reset" ||
                            e.rfind("failure ", 0) == 0;
        if (!result) continue;
        ASSERT_GT(i, 0u) << e;
        const std::string& before = events[i - 1];
        const auto p = before.find(" 100 id=");
        ASSERT_NE(p, std::string::npos) << e << " after " << before;
        const std::string id = before.substr(p + 8);
        if (e.rfind("failure ", 0) == 0) {
            EXPECT_EQ(e.substr(e.find("id=") + 3), id) << e;
        }
        if (e.rfind("scores ", 0) == 0) {
            EXPECT_EQ(e.substr(7, e.find(' ', 7) - 7), id) << e;
        }
    }
}
}  // namespace

TEST_F(BindingTest, AnAnswerWaitsForTheGamesHoldAndThenArrivesWhole) {
    start([](LocalGameServiceConfig& c) { c.callbackThreads = 2; });
    ASSERT_TRUE(platform->local.signIn("local"));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    platform->local.setFaults("manual; reportScore=fail(Communications)");
    service->postHighScore(game, score(3.0f));
    ASSERT_TRUE(platform->waitForLines(R"("event":"request","op":"reportScore")", 1));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    service->lockCallbacks();  // the game takes in results
    const auto held = platform->waitHeld(1);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(platform->local.release(held[0]));
    // The answer has started on a callback thread and can go no further than the lock.
    ASSERT_TRUE(platform->waitForLines(R"("event":"complete")", 1));
    EXPECT_EQ(game->size(), 0u);
    service->unlockCallbacks();
    ASSERT_TRUE(game->waitFor(2));
    EXPECT_EQ(game->take(), (Events{"progress 0 100 id=0", "failure 2 id=0"}));
}

TEST_F(BindingTest, AnswersReleasedTogetherNeverInterleave) {
    start([](LocalGameServiceConfig& c) { c.callbackThreads = 4; });
    ASSERT_TRUE(platform->local.signIn("local"));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    platform->local.setFaults("manual; reportScore=fail(Communications)");
    const int n = 12;
    for (int i = 0; i < n; i++) {
        if (i % 3 == 0)
            service->postHighScore(game, score(static_cast<float>(i)));
        else if (i % 3 == 1)
            service->retrieveHighscore(i, game, makeString(u"vortana.global"), 1, 5, 0);
        else
            service->reset(game);
    }
    ASSERT_TRUE(platform->waitForLines(R"("event":"request")", n));
    game->take();
    service->lockCallbacks();
    const auto held = platform->waitHeld(n);
    ASSERT_EQ(held.size(), static_cast<std::size_t>(n));
    for (uint64_t seq : held) ASSERT_TRUE(platform->local.release(seq));
    service->unlockCallbacks();
    ASSERT_TRUE(game->waitFor(2 * n));
    const Events events = game->take();
    EXPECT_EQ(events.size(), static_cast<std::size_t>(2 * n));
    expectWholeAnswers(events);
}

TEST_F(BindingTest, ShutDownWithAnswersStillOutCallsNoOne) {
    start([](LocalGameServiceConfig& c) { c.signIn = SignInAnswer::Hang; });
    platform->local.setFaults("all=hang");
    service->login(game);  // signed out: the sign-in hangs on the platform
    ASSERT_TRUE(platform->waitForLines(R"("op":"authenticate")", 1));
    ASSERT_TRUE(platform->local.signIn("local"));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    game->take();
    service->postHighScore(game, score(1.0f));
    service->postAchievement(game, std::make_shared<connected::Achievement>(1, makeString(u"b.a1"), 10.0f));
    service->retrieveHighscore(1, game, makeString(u"vortana.global"), 1, 5, 0);
    service->retrieveAchievements(game);
    service->reset(game);
    ASSERT_TRUE(platform->waitForLines(R"("event":"request")", 6));
    service->login(game);  // its sign-in step stays queued for the main thread until after shutDown
    service->setShutDownWait(20000);
    EXPECT_EQ(game->take().size(), 6u) << "only the announcements";
    auto shut = service;
    shut->shutDown();
    service.reset();
    EXPECT_EQ(platform->local.releaseHung(), 6);
    ASSERT_TRUE(platform->waitForLines(R"("event":"complete")", 6));
    platform::MainQueue::drain();
    EXPECT_TRUE(game->take().empty());
    EXPECT_EQ(shut->openRequests(), 0);
}

TEST_F(BindingTest, TheWatchdogAnswersAHungRequestOnceAndLateRepliesAreIgnored) {
    start();
    ASSERT_TRUE(platform->local.signIn("local"));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    platform->local.setFaults("manual");
    service->postHighScore(game, score(8.0f));
    ASSERT_TRUE(platform->waitForLines(R"("event":"request","op":"reportScore")", 1));
    ASSERT_TRUE(game->waitFor(1));
    watchdogClock += GameCenter::WATCHDOG_MS - 1;
    EXPECT_EQ(service->expireOverdueRequests(), 0);
    watchdogClock += 1;
    service->expireOverdueRequests();  // or the watchdog's own thread does it first
    ASSERT_TRUE(game->waitFor(3));
    EXPECT_EQ(service->expireOverdueRequests(), 0);
    EXPECT_EQ(game->take(), (Events{"progress 0 0 id=0", "progress 0 100 id=0", "failure 2 id=0"}));
    EXPECT_EQ(service->getCacheEntries().size(), 1u);
    // The real answer comes late: a success, which must not confirm anything any more.
    const auto held = platform->waitHeld(1);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(platform->local.release(held[0], LocalGameService::On::Caller));
    EXPECT_TRUE(game->take().empty());
    EXPECT_EQ(service->getCacheEntries().size(), 1u);
}

TEST_F(BindingTest, ShutDownWhileAPlayerNoticeWaitsForTheLock) {
    start();
    std::atomic<bool> holding{false}, release{false};
    std::thread takeIn([&] {
        service->lockCallbacks();
        holding = true;
        while (!release) std::this_thread::yield();
        service->unlockCallbacks();
    });
    while (!holding) std::this_thread::yield();
    // The notice is posted on this thread and waits for the lock in another.
    std::thread notice([&] { EXPECT_TRUE(platform->local.signIn("q")); });
    ASSERT_TRUE(platform->waitForLines(R"("event":"player")", 1));
    std::thread shut([&] { service->shutDown(); });
    release = true;
    takeIn.join();
    notice.join();
    shut.join();
    // The notice either came before the service closed or not at all.
    const Events events = game->take();
    EXPECT_TRUE(events.empty() || events == Events{"player q"});
}

TEST_F(BindingTest, ManyRequestsAgainstAnswersOnSeveralCallbackThreads) {
    start([](LocalGameServiceConfig& c) { c.callbackThreads = 4; });
    ASSERT_TRUE(platform->local.signIn("local"));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    platform->local.setFaults("seed=3; reportScore=fail(Communications)/rate(0.5)");
    const int n = 120;
    for (int i = 0; i < n; i++) {
        // The game takes in results now and then, holding the lock while it requests more.
        const bool hold = i % 5 == 0;
        if (hold) service->lockCallbacks();
        switch (i % 4) {
            case 0:
                service->postHighScore(game, score(static_cast<float>(i)));
                break;
            case 1:
                service->postAchievement(
                    game, std::make_shared<connected::Achievement>(
                              1, makeString(u"b.a" + std::u16string(1, u'0' + i % 10)), 50.0f));
                break;
            case 2:
                service->retrieveHighscore(i, game, makeString(u"vortana.global"), 1, 3, i % 3);
                break;
            case 3:
                service->retrieveAchievements(game);
                break;
        }
        if (i % 7 == 0) service->hasCachedEntries();
        if (hold) service->unlockCallbacks();
    }
    // Every request announced and answered: percent 0 and 100 for each, plus results.
    auto answered = [](const Events& events) {
        return std::count_if(events.begin(), events.end(),
                             [](const std::string& e) { return e.find(" 100 id=") != std::string::npos; });
    };
    EXPECT_TRUE(game->waitUntil([&](const Events& events) { return answered(events) >= n; }));
    const Events seen = game->take();
    EXPECT_EQ(answered(seen), n);
    expectWholeAnswers(seen);
}
