// The binding over the local game service, made by name and driven as the game drives it: the
// callbacks of every operation, the values reaching the platform, and the mends around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BindingSupport.h"
#include "connected/gamecenter/PlayerChangeHandler.h"
#include "platform/Log.h"
#include "platform/gameservice/Support.h"

using namespace bindingtest;
using connected::Achievement;
using connected::Highscore;
using connected::makeString;

namespace {
// A null player or table stays a null string in the Highscore instead of becoming an empty one,
// which is how a test posts a score that lacks either. Left out, the table is the leaderboard that
// the other tests fill and read back.
std::shared_ptr<Highscore> scoreOf(const char16_t* player, float value,
                                   const char16_t* table = u"vortana.global") {
    return std::make_shared<Highscore>(player ? makeString(player) : nullptr,
                                       table ? makeString(table) : nullptr, value, -1);
}
// As with scoreOf, a null desc reaches the Achievement as a null string. The desc is what the
// platform gets as the achievement's identifier.
std::shared_ptr<Achievement> achievementOf(const char16_t* desc, float completion) {
    return std::make_shared<Achievement>(3, desc ? makeString(desc) : nullptr, completion);
}
}  // namespace

// Support needs both a present game service and a system version of at least 4.1, compared by
// number: 4.10 passes and 4.0.2 does not. Availability needs a signed-in player on top of that, so
// it is false until signIn and stays false on an unsupported system even after it.
TEST_F(BindingTest, IsMadeByNameAndAnswersForThePlatformsPlayer) {
    const struct {
        bool present;
        const char* version;
        bool supported;
    } cases[] = {{true, "4.1", true}, {true, "4.10", true}, {true, "4.0.2", false}, {false, "4.1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        start([&](LocalGameServiceConfig& cfg) {
            cfg.present = c.present;
            cfg.systemVersion = c.version;
        });
        EXPECT_EQ(service->isSupported(), c.supported);
        EXPECT_FALSE(service->isAvailable());
        EXPECT_EQ(text(service->getPlayerID()), "default");
        // The handler for player changes is static, shared by every service the loop makes. It
        // exists just for a supported service, and shutDown has to clear it, or the next case
        // would find the handler of the one before.
        EXPECT_EQ(GameCenter::playerChangeHandler() != nullptr, c.supported);
        ASSERT_TRUE(platform->local.signIn("G:77"));
        EXPECT_EQ(service->isAvailable(), c.supported);
        EXPECT_EQ(text(service->getPlayerID()), c.supported ? "G:77" : "default");
        service->shutDown();
        EXPECT_FALSE(GameCenter::playerChangeHandler());
        service.reset();
        // Drops the player notice that signIn may have caused, so that it is not counted among the
        // events of the next case.
        game->take();
    }
}

// The rows run in order against one platform and build on each other. The page shows local with
// 510 because the first row posted 510.7, truncated, over the 500 reported in the setup; the
// achievement list holds what rows 2 and 3 posted; the retrieval after the reset finds nothing. A
// row's index is also its request id, so moving or inserting a row changes the ids, the digits in
// kinds and the cached ids checked at the end.
TEST_F(BindingTest, EveryOperationAnswersInItsSequence) {
    start();
    auto& local = platform->local;
    // A leaderboard with three players; "local" is third.
    for (auto [player, value] : {std::pair{"a", 900}, {"b", 700}, {"local", 500}}) {
        ASSERT_TRUE(local.signIn(player));
        ASSERT_EQ(gstest::codeOf(gstest::reportScore(local, "vortana.global", value)), "ok");
    }
    // The three sign-ins above each sent a player notice; they are dropped here so that the first
    // case starts with no events.
    game->take();
    // Takes the identifier away from the second achievement whenever the platform lists two or
    // more. The binding must then keep the slot and hand over null for it, which gives
    // "[b.a1:50:-1, null]" and not a shorter list.
    platform->editAchievements = [](std::vector<std::optional<AchievementInfo>>& list) {
        if (list.size() >= 2) list[1]->identifier.reset();
    };
    struct Case {
        const char* what;
        const char* faults;  // of the platform, for this case only
        std::function<void()> request;
        // Progress and failure entries are written without their id, which the loop appends; the
        // result entries are compared as they stand.
        Events answer;  // after the announcement
    };
    const Case cases[] = {
        {"score post",
         "",
         [&] { service->postHighScore(game, scoreOf(u"local", 510.7f)); },
         {"progress 0 100"}},
        {"score post fails",
         "reportScore=fail(Communications)",
         [&] { service->postHighScore(game, scoreOf(u"local", 1.0f)); },
         {"progress 0 100", "failure 2"}},
        {"achievement post",
         "",
         [&] { service->postAchievement(game, achievementOf(u"b.a1", 50.0f)); },
         {"progress 0 100"}},
        {"second achievement",
         "",
         [&] { service->postAchievement(game, achievementOf(u"b.a2", 100.0f)); },
         {"progress 0 100"}},
        {"achievement post fails",
         "reportAchievement=fail(Communications)",
         [&] { service->postAchievement(game, achievementOf(u"b.a1", 60.0f)); },
         {"progress 0 100", "failure 2"}},
        {"page with the local entry",
         "",
         [&] { service->retrieveHighscore(7, game, makeString(u"vortana.global"), 1, 2, 0); },
         {"progress 1 100",
          "scores 7 vortana.global [local:510:3:vortana.global, a:900:1:vortana.global, "
          "b:700:2:vortana.global]"}},
        {"empty page",
         "",
         [&] { service->retrieveHighscore(8, game, makeString(u"vortana.empty"), 1, 10, 1); },
         {"progress 1 100", "scores 8 vortana.empty [null]"}},
        {"scores fail",
         "loadScores=fail(Communications)",
         [&] { service->retrieveHighscore(9, game, makeString(u"vortana.global"), 1, 10, 2); },
         {"progress 1 100", "failure 1"}},
        {"achievements with a null slot",
         "",
         [&] { service->retrieveAchievements(game); },
         {"progress 1 100", "achievements [b.a1:50:-1, null]"}},
        {"achievements fail",
         "loadAchievements=fail(Communications)",
         [&] { service->retrieveAchievements(game); },
         {"progress 1 100", "failure 1"}},
        {"reset", "", [&] { service->reset(game); }, {"progress 3 100", "reset"}},
        {"no achievements: no list", "", [&] { service->retrieveAchievements(game); }, {"progress 1 100"}},
        {"reset fails",
         "resetAchievements=fail(Communications)",
         [&] { service->reset(game); },
         {"progress 3 100", "failure 5"}},
        {"login signed in", "", [&] { service->login(game); }, {"progress 2 100"}},
    };
    // One digit per row, the kind that the row's progress events carry: 0 for posts, 1 for
    // retrievals, 2 for login, 3 for reset. Row 10 is the reset, so kinds[10] is 3 and its
    // announcement reads "progress 3 0 id=10".
    const char* kinds = "00000111113132";
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each row; an empty string clears the fault of the row before, which would
        // otherwise fail this one too.
        local.setFaults(c.faults);
        c.request();
        Events expected{core::msg("progress ", kinds[id], " 0 id=", id)};
        for (const std::string& e : c.answer)
            expected.push_back(
                e.rfind("progress", 0) == 0 || e.rfind("failure", 0) == 0 ? core::msg(e, " id=", id) : e);
        // Answers may come from another thread, so the test waits for the full count before it
        // compares. A missing event fails here, an extra one that has already arrived in the
        // comparison below.
        ASSERT_TRUE(game->waitFor(expected.size()));
        EXPECT_EQ(game->take(), expected);
        id++;
    }
    // Confirmed posts left the cache; the failed ones stay.
    std::vector<int32_t> cached;
    for (auto& e : service->getCacheEntries()) cached.push_back(e->getRequestID());
    // Rows 1 and 4 are the posts that failed. The failed retrievals and the failed reset leave
    // nothing in the cache, since just posts are kept for sending again.
    EXPECT_EQ(cached, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(service->openRequests(), 0);
}

// A login by a signed-out player goes through the platform's sign-in. To the game, declining and
// failing look the same: percent 100 and then failure 4. An accepted sign-in reports the player
// twice, once from the platform's notice and once as the answer to the login.
TEST_F(BindingTest, SignInRunsThroughTheMainThreadQueue) {
    const struct {
        SignInAnswer answer;
        Events expected;
    } cases[] = {
        // The platform's notice of the new player comes first, then the answer with the player.
        {SignInAnswer::Accept, {"progress 2 0 id=0", "player local", "progress 2 100 id=0", "player local"}},
        {SignInAnswer::Decline, {"progress 2 0 id=0", "progress 2 100 id=0", "failure 4 id=0"}},
        {SignInAnswer::Fail, {"progress 2 0 id=0", "progress 2 100 id=0", "failure 4 id=0"}},
    };
    for (const auto& c : cases) {
        // The request counter is static and outlives the service. Without setting it back, the
        // second case would announce id=1 where the table expects id=0.
        connected::HighscoreService::sNumRequests = 0;
        start([&](LocalGameServiceConfig& cfg) { cfg.signIn = c.answer; });
        service->login(game);
        ASSERT_TRUE(game->waitFor(c.expected.size()));
        EXPECT_EQ(game->take(), c.expected);
        EXPECT_EQ(platform->count(R"("op":"authenticate")"), 2u) << "request and completion";
        service->shutDown();
        service.reset();
    }
}

// Values are cut toward zero, so 1234.9 is posted as 1234 and -1.5 as -1. NaN and 3e19, which is
// beyond the range of int64_t, are refused. A refused post still announces itself and reaches
// percent 100, then adds failure 2, so the game sees the same sequence as for a post that the
// platform failed.
TEST_F(BindingTest, PostedValuesReachThePlatformTruncatedAndBadOnesNever) {
    start();
    ASSERT_TRUE(platform->local.signIn("local"));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    const struct {
        float score;
        const char* posted;  // the platform's request line; null: refused before the platform
    } cases[] = {
        {1234.9f, R"("value":1234)"}, {-1.5f, R"("value":-1)"}, {std::nanf(""), nullptr}, {3e19f, nullptr}};
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        // The platform's request number before the post. It must grow by one for a posted value
        // and stay put for a refused one, which shows that the refusal happened before the
        // platform was asked.
        const uint64_t before = platform->local.lastRequest();
        service->postHighScore(game, scoreOf(u"local", c.score));
        ASSERT_TRUE(game->waitFor(c.posted ? 2 : 3));
        Events expected{core::msg("progress 0 0 id=", id), core::msg("progress 0 100 id=", id)};
        if (!c.posted) expected.push_back(core::msg("failure 2 id=", id));
        EXPECT_EQ(game->take(), expected);
        EXPECT_EQ(platform->local.lastRequest(), before + (c.posted ? 1 : 0));
        if (c.posted) {
            EXPECT_EQ(platform->count(c.posted), 1u);
        }
        id++;
    }
}

// Every post goes to the platform with its cached entry's id. Applied but answered as failed, it
// stays cached; sent again from the cache it carries the same id, and the platform takes it as
// done without a second row.
TEST_F(BindingTest, APostGoesWithItsIdAndItsResendIsTakenOnce) {
    start();
    // The age of a cached post is measured on this clock, so the test can make the entries old
    // enough to resend without waiting.
    service->setWallClock([this] { return wallClock.load(); });
    ASSERT_TRUE(platform->local.signIn("local"));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    // Each operation is applied and yet answered as failed, once. The platform then holds both
    // posts while the cache still counts them as unconfirmed, the state in which a resend could
    // double a score.
    platform->local.setFaults(
        "reportScore=failAfterApply(Communications)/failNext(1); "
        "reportAchievement=failAfterApply(Communications)/failNext(1)");
    service->postHighScore(game, scoreOf(u"local", 77.0f));
    service->postAchievement(game, achievementOf(u"b.a1", 40.0f));
    // Two posts with three events each: the announcement, percent 100 and the failure.
    ASSERT_TRUE(game->waitFor(6));
    game->take();
    const std::vector<uint64_t> ids = service->getCachePostIDs();
    ASSERT_EQ(ids.size(), 2u);
    for (uint64_t id : ids) {
        const std::string post = R"("post":")" + connected::HighscoreService::postIDText(id) + "\"";
        EXPECT_EQ(platform->count(post), 1u) << post;
    }
    EXPECT_EQ(platform->count(R"("event":"repeat")"), 0u);

    // One past RESEND_AGE, so that both entries are due when processCache looks at them. The
    // faults are cleared first, or the resend would run under the old setting.
    wallClock += connected::HighscoreService::RESEND_AGE + 1;
    platform->local.setFaults("");
    service->processCache();
    ASSERT_TRUE(game->waitFor(4));
    Events answered = game->take();
    std::sort(answered.begin(), answered.end());  // the two request threads race to the platform
    // The resends are new requests with the ids 2 and 3, though the posts keep the ids they were
    // cached with. No failure follows, because the platform answers a repeated post as a success.
    EXPECT_EQ(answered, (Events{"progress 0 0 id=2", "progress 0 0 id=3", "progress 0 100 id=2",
                                "progress 0 100 id=3"}));
    // The last answer takes its post out of the cache after its progress, under the same lock.
    service->lockCallbacks();
    service->unlockCallbacks();
    EXPECT_FALSE(service->hasCachedEntries());
    for (uint64_t id : ids) {
        const std::string post = R"("post":")" + connected::HighscoreService::postIDText(id) + "\"";
        // The count was 1 after the first sending. The second request adds a line, and so does the
        // platform's note that the post is a repeat, which makes 3.
        EXPECT_EQ(platform->count(post), 3u) << "sent twice, taken once: " << post;
    }
    EXPECT_EQ(platform->count(R"("event":"repeat")"), 2u);
    const auto board = gstest::loadScores(platform->local, "vortana.global", TimeScope::AllTime);
    ASSERT_EQ(board.page.size(), 1u);
    EXPECT_EQ(board.page[0].value, 77);
}

// Each of these posts lacks something the platform needs: a table, an identifier, a number as
// completion, or the player who is signed in. All four end in failure 2 after the usual two
// progress events.
TEST_F(BindingTest, PostsWithoutTableIdentifierOrTheirPlayerFailBeforeThePlatform) {
    start();
    ASSERT_TRUE(platform->local.signIn("local"));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    const std::function<void()> posts[] = {
        [&] { service->postHighScore(game, scoreOf(u"local", 5.0f, nullptr)); },
        [&] { service->postAchievement(game, achievementOf(nullptr, 5.0f)); },
        [&] { service->postAchievement(game, achievementOf(u"b.a1", std::nanf(""))); },
        // Signed in is "local": the platform would credit this score to the wrong player.
        [&] { service->postHighScore(game, scoreOf(u"other", 5.0f)); },
    };
    int id = 0;
    for (const auto& post : posts) {
        SCOPED_TRACE(id);
        post();
        ASSERT_TRUE(game->waitFor(3));
        EXPECT_EQ(game->take(),
                  (Events{core::msg("progress 0 0 id=", id), core::msg("progress 0 100 id=", id),
                          core::msg("failure 2 id=", id)}));
        id++;
    }
    // A retrieval without a table fails as a retrieval.
    service->retrieveHighscore(1, game, nullptr, 1, 10, 0);
    ASSERT_TRUE(game->waitFor(3));
    EXPECT_EQ(game->take(), (Events{"progress 1 0 id=4", "progress 1 100 id=4", "failure 1 id=4"}));
    // Still zero after four posts and a retrieval, so none of the five became a request on the
    // platform. The sign-in does not count as one.
    EXPECT_EQ(platform->local.lastRequest(), 0u);
    EXPECT_EQ(service->getCacheEntries().size(), 4u) << "the failed posts stay cached";
}

// The device log must hold exactly these two lines in this order. It is read after the third
// event, the failure, has arrived.
TEST_F(BindingTest, AFailedAchievementPostLogsTheIdentifierThenTheError) {
    start();
    ASSERT_TRUE(platform->local.signIn("local"));
    ASSERT_TRUE(game->waitFor(1));
    game->take();
    platform->local.setFaults("reportAchievement=fail(Communications)");
    service->postAchievement(game, achievementOf(u"example.ombrix.vortana.a3", 50.0f));
    ASSERT_TRUE(game->waitFor(3));
    EXPECT_EQ(platform->deviceLog(),
              (std::vector<std::string>{"example.ombrix.vortana.a3", "Communications: injected failure"}));
}

// An absent game service gives the login the same events as a declined sign-in, so the game needs
// no case of its own for it.
TEST_F(BindingTest, ALoginWithoutTheGameServiceFails) {
    start([](LocalGameServiceConfig& c) { c.present = false; });
    service->login(game);
    ASSERT_TRUE(game->waitFor(3));
    EXPECT_EQ(game->take(), (Events{"progress 2 0 id=0", "progress 2 100 id=0", "failure 4 id=0"}));
}

TEST_F(BindingTest, APlayerChangeReachesTheInitListenerUntilShutDown) {
    start();
    ASSERT_TRUE(platform->local.signIn("p1"));
    ASSERT_TRUE(platform->local.switchTo("p2"));
    // Taken without waiting: both notices must have reached the game by the time signIn and
    // switchTo return.
    EXPECT_EQ(game->take(), (Events{"player p1", "player p2"}));
    // Kept across shutDown, which clears the static pointer. The two calls below then reach the
    // handler as late callbacks would, and must neither crash nor send the game an event.
    auto handler = GameCenter::playerChangeHandler();
    service->shutDown();
    ASSERT_TRUE(platform->local.switchTo("p3"));
    // A sign-in step still queued on the main thread finds the handler emptied (no service).
    handler->authenticateLocalUser(std::make_shared<GameCenter::Request>());
    handler->authenticationChanged();
    EXPECT_TRUE(game->take().empty());
}
