// The score service base: message ids, and its listener role for posts sent again from the cache.
#include <gtest/gtest.h>

#include <memory>

#include "connected/HighscoreService.h"
#include "connected/OnlineFakes.h"

using connected::Achievement;
using connected::Highscore;
using connected::HighscoreService;
using connected::makeString;
using onlinetest::FakeService;
using onlinetest::RecordingListener;
using Events = std::vector<std::string>;

namespace {
// Runs a fake service against a recording listener and compares the complete, ordered event list.
// Each test starts with the id counter at 0 and the service initialised with the listener; posts
// are then finished by hand through completePost. The service can also be given as the listener of
// its own request, in which case its callbacks pass progress and failures on to the listener from
// init. Forwarding therefore needs init first and ends with shutDown.
class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter is static and outlives each service, so without this the ids in the expected
        // events would depend on which tests ran before.
        HighscoreService::sNumRequests = 0;
        service->init(game);
    }
    std::shared_ptr<RecordingListener> game = std::make_shared<RecordingListener>();
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    std::shared_ptr<Achievement> achievement = std::make_shared<Achievement>(4, makeString(u"b.a4"), 100.0f);
};
}  // namespace

TEST(HighscoreServiceBase, AnswersNothingAndCountsMessageIDs) {
    // A plain TEST does not run the fixture's SetUp, so the counter is set here.
    HighscoreService::sNumRequests = 0;
    auto service = std::make_shared<HighscoreService>();
    auto game = std::make_shared<RecordingListener>();
    EXPECT_FALSE(service->isSupported());
    EXPECT_FALSE(service->isAvailable());
    EXPECT_EQ(service->getPlayerID(), nullptr);
    service->init(game);
    service->postHighScore(game, std::make_shared<Highscore>());
    service->postAchievement(game, std::make_shared<Achievement>());
    service->retrieveHighscore(0, game, makeString(u"vortana.global"), 1, 1, 0);
    service->retrieveAchievements(game);
    service->login(game);
    service->reset(game);
    service->lockCallbacks();
    service->unlockCallbacks();
    EXPECT_TRUE(game->take().empty());
    // The first id is still 0, so none of the base requests above took one. The method returns the
    // value from before the increment: 0, then 1, leaving the counter at 2.
    EXPECT_EQ(service->generateMessageID(), 0);
    EXPECT_EQ(service->generateMessageID(), 1);
    EXPECT_EQ(HighscoreService::sNumRequests, 2);
    // At the top of the range the id wraps to INT32_MIN. A plain signed increment would be
    // undefined there, so the increment has to be done in a way that defines the wrap.
    HighscoreService::sNumRequests = INT32_MAX;
    EXPECT_EQ(service->generateMessageID(), INT32_MAX);
    EXPECT_EQ(service->generateMessageID(), INT32_MIN);
}

TEST_F(ServiceTest, RequestsOfEveryKindTakeConsecutiveIDs) {
    service->postHighScore(game, std::make_shared<Highscore>(makeString(u"p"), makeString(u"t"), 1.0f, -1));
    service->retrieveHighscore(2, game, makeString(u"vortana.global"), 1, 1, 0);
    service->login(game);
    service->postAchievement(game, achievement);
    service->reset(game);
    service->retrieveAchievements(game);
    // The first number is the kind: both sorts of post report 0, both retrievals 1, login 2 and
    // reset 3.
    EXPECT_EQ(game->take(), (Events{"progress 0 0 id=0", "progress 1 0 id=1", "progress 2 0 id=2",
                                    "progress 0 0 id=3", "progress 3 0 id=4", "progress 1 0 id=5"}));
}

TEST_F(ServiceTest, ForwardsItsOwnPostsToTheCacheListenerWithEveryFailureAsCode3) {
    // The game's own post fails with code 2; the same post made with the service as listener
    // reaches the game with code 3.
    service->postAchievement(game, achievement);
    service->postAchievement(service, achievement);
    service->postAchievement(service, achievement);
    // A failed post gives progress 100 and then a failure; a successful one, like the last here,
    // ends with progress 100 alone.
    service->completePost(0, false);
    service->completePost(1, false);
    service->completePost(2, true);
    EXPECT_EQ(game->take(),
              (Events{"progress 0 0 id=0", "progress 0 0 id=1", "progress 0 0 id=2", "progress 0 100 id=0",
                      "failure 2 id=0", "progress 0 100 id=1", "failure 3 id=1", "progress 0 100 id=2"}));
}

TEST_F(ServiceTest, ListenerRoleKeepsArgumentsAndDropsResults) {
    const auto message = makeString(u"m");
    // Every code, even the unknown 99, becomes 3 while the id passes unchanged: code 5 arrives as
    // "failure 3 id=15".
    for (int code : {1, 2, 3, 4, 5, 99}) service->onFailure(code, nullptr, 10 + code);
    service->onProgress(3, 100, message, 7);
    // These four callbacks leave no event with the game.
    service->onHighscoreRetrieved(1, makeString(u"t"), core::newArray<std::shared_ptr<Highscore>>(1));
    service->onAchievementsRetrieved(core::newArray<std::shared_ptr<Achievement>>(0));
    service->onPlayerIDChanged(makeString(u"p"));
    service->onReset();
    EXPECT_EQ(game->take(),
              (Events{"failure 3 id=11", "failure 3 id=12", "failure 3 id=13", "failure 3 id=14",
                      "failure 3 id=15", "failure 3 id=109", "progress 3 100 id=7 with message"}));
}

TEST_F(ServiceTest, NothingReachesTheGameBeforeInitOrAfterShutDown) {
    service->postAchievement(service, achievement);
    service->shutDown();
    EXPECT_EQ(service->getCacheListener(), nullptr);
    // The post was made with the service as listener, so its completion arrives there and finds no
    // cache listener to pass it to. Only the announcement from before shutDown remains.
    service->completePost(0, false);
    service->onProgress(0, 0, nullptr, 5);
    EXPECT_EQ(game->take(), (Events{"progress 0 0 id=0"}));

    // This service never had init, so it must take callbacks without a listener behind it.
    auto fresh = std::make_shared<FakeService>();
    fresh->onFailure(2, nullptr, 1);
    fresh->onProgress(0, 100, nullptr, 1);
    EXPECT_TRUE(game->take().empty());
}
