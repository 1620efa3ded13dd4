// The game's side of the score service on the game object with the built demo data and the manual
// clock, against a service that records every request and answers only when the test says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/StaticProxy.h"
#include "connected/Connected.h"
#include "connected/OnlineFakes.h"
#include "core/app/ClassRegistry.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "platform/AudioBackend.h"
#include "platform/Bundle.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "support/GameOnData.h"
#include "support/RecordingGraphics.h"

namespace {

using connected::Achievement;
using connected::Highscore;
using connected::makeString;
using core::RM;

// Registered as the game's service class, so the game makes it itself at boot.
class Service : public onlinetest::FakeService, public core::Object {
  public:
    const char* getClassTypeName() const override { return connected::Connected::SERVICE_CLASS; }
    bool supported = true;
    bool available = true;
    bool cached = false;
    bool isSupported() override { return supported; }
    bool isAvailable() override { return available; }
    bool hasCachedEntries() override { return cached || HighscoreService::hasCachedEntries(); }
    int boards[8] = {};
    void retrieveHighscore(int32_t tag, const std::shared_ptr<connected::HighscoreListener>& listener,
                           const connected::StringRef& table, int32_t first, int32_t count,
                           int32_t scope) override {
        if (tag >= 0 && tag < 8) ++boards[tag];
        FakeService::retrieveHighscore(tag, listener, table, first, count, scope);
    }
    int count(int kind) const {
        int n = 0;
        for (const Request& r : requests) n += r.kind == kind;
        return n;
    }
};

class ProbeGame : public game3d::Game3d {
  public:
    using Game::mAchieved;
    using Game::mAchievementsToPost;
    using Game::mAchievementsToShow;
    using Game::mActiveCheats;
    using Game::mCharacterMask;
    using Game::mCheatedAchievements;
    using Game::mCheatedLevels;
    using Game::mConfirmedPosts;
    using Game::mCountryStatsWidget;
    using Game::mDifficulty;
    using Game::mLevel;
    using Game::mLevelMask;
    using Game::mLevelSlot;
    using Game::mLevelStatsPopup;
    using Game::mLocalScores;
    using Game::mLocation;
    using Game::mLocationMask;
    using Game::mMedalRevealTimes;
    using Game::mMedalStates;
    using Game::mOnlineAchievements;
    using Game::mOnlineResetRunning;
    using Game::mOnlineService;
    using Game::mPendingPlayerId;
    using Game::mPlayerId;
    using Game::mPointsToNextMedal;
    using Game::mResultAccuracy;
    using Game::mResultMedal;
    using Game::mResultScore;
    using Game::mResultsPopup;
    using Game::mResultsPosted;
    using Game::mRetrievedHighscores;
    using Game::mStatsRequestTimes;
    using Game::mWorldStatsWidget;
    using Game::resultMarkerScale;
    using Game::resultsRegion;
    using Game::simulatePerfectGame;
    using Game::updateResultMarkers;
    std::vector<int32_t> warnings;
    std::vector<int32_t> notices;
    std::vector<int32_t> actions;
    void executeAction(int32_t word) override {
        actions.push_back(getAction(word));
        game3d::Game3d::executeAction(word);
    }
    bool ran(int32_t id) const { return std::find(actions.begin(), actions.end(), id) != actions.end(); }
    int saves = 0;
    void postWarningMessage(int32_t text) override { warnings.push_back(text); }
    void postInfoMessage(int32_t id, int32_t text) override { notices.push_back(text); }
    void saveProgress() override {
        ++saves;
        Game3d::saveProgress();
    }
};

std::string narrow(const core::String& s) { return std::string(s.begin(), s.end()); }

class Online : public testsupport::GameOnDataTest<ProbeGame> {
  protected:
    Online() : GameOnDataTest("online") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start(std::make_shared<Service>());
        service->requests.clear();
        game->notices.clear();
        game->warnings.clear();
    }
    // A new game object on the data folder, booted to the main menu with the service given.
    void start(std::shared_ptr<Service> next) {
        service = std::move(next);
        if (!service->player) service->player = makeString(u"p1");
        createGame([s = service](ProbeGame& g) {
            core::ClassRegistry::add(connected::Connected::SERVICE_CLASS, [s] { return s; });
            g.initRMS();
            g.setInitialOptions(true);
        });
        for (int i = 0;
             i < 3000 && (game->getState() != game::Game::STATE_MENUS || game->isMenuTransitionActive()); ++i)
            frame();
        ASSERT_EQ(game->getState(), game::Game::STATE_MENUS);
        ASSERT_EQ(game->mOnlineService, service);
    }
    void stop() { exitGame(); }
    void frame() { runFrame(nullptr); }
    std::string id(const char* key) { return std::string(platform::Bundle::DEFAULT_BUNDLE_ID) + "." + key; }
    // Answers the next retrieval with the player's own entry on a leaderboard.
    void retrieved(int tag, float score, int rank) {
        auto list = core::newArray<std::shared_ptr<Highscore>>(1);
        (*list)[0] = std::make_shared<Highscore>(makeString(u"p1"), makeString(u"t"), score, rank);
        service->lockCallbacks();
        game->onHighscoreRetrieved(tag, nullptr, list);
        service->unlockCallbacks();
    }
    void arrive(std::vector<std::pair<std::string, float>> items) {
        auto list = core::newArray<std::shared_ptr<Achievement>>(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            (*list)[i] = std::make_shared<Achievement>(
                -1, makeString(core::String(items[i].first.begin(), items[i].first.end())), items[i].second);
        service->lockCallbacks();
        game->onAchievementsRetrieved(list);
        service->unlockCallbacks();
        frame();
    }

    std::shared_ptr<Service> service;
};

}  // namespace

TEST_F(Online, NamesOfLeaderboardsAndAchievements) {
    const std::pair<int, const char*> tables[] = {{-1, "vortana.global"},     {0, "vortana.switzerland"},
                                                  {3, "vortana.southafrica"}, {6, "vortana.japan"},
                                                  {7, "vortana.global"},      {8, "vortana.global"}};
    for (auto [tag, name] : tables) EXPECT_EQ(narrow(*game->getHighscoreTableName(tag)), name) << tag;
    EXPECT_EQ(narrow(*game->getAchievementStringID(47)), id("supportingrole"));
    EXPECT_EQ(narrow(*game->getAchievementStringID(58)), id("getalife.easy"));
    EXPECT_FALSE(game->getAchievementStringID(59));
    const std::string s = id("supportingrole");
    EXPECT_EQ(game->getAchievementIDFromString(core::String(s.begin(), s.end())), 47);
    EXPECT_EQ(game->getAchievementIDFromString(u"supportingrole"), -1);
    EXPECT_EQ(game->getAchievementIDFromString(u"other.app.supportingrole"), -1);
    EXPECT_EQ(narrow(game->formatRank(0)), "?");
    EXPECT_EQ(narrow(game->formatRank(-1)), "?");
    EXPECT_EQ(narrow(game->formatRank(12)), "12");
}

// Scores go out only when they beat the known entry, compared as whole numbers even where a
// float cannot tell them apart.
TEST_F(Online, ScoresPostOnlyWhenBetter) {
    struct Row {
        const char* what;
        bool retrieve;
        float known;
        int64_t score;
        bool posts;
    } rows[] = {
        {"nothing known", false, 0, 10, true},
        {"equal to a retrieved entry", true, 100, 100, false},
        {"one above a retrieved entry", true, 100, 101, true},
        {"below a retrieved entry", true, 100, 99, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        (*game->mRetrievedHighscores)[2] = nullptr;
        if (r.retrieve) retrieved(2, r.known, 5);
        const std::size_t before = service->requests.size();
        (*game->mStatsRequestTimes)[2] = 1234;
        game->postHighscore(2, r.score);
        ASSERT_EQ(service->requests.size(), before + (r.posts ? 1 : 0));
        if (r.posts) {
            EXPECT_EQ(service->requests.back().score->getScore(), static_cast<float>(r.score));
            EXPECT_EQ(narrow(*service->requests.back().score->getTable()), "vortana.brazil");
            EXPECT_EQ((*game->mStatsRequestTimes)[2], 0) << "a post makes its statistics due";
            EXPECT_EQ((*(*game->mRetrievedHighscores)[2])[0]->getRank(), -1);
        }
    }
    // Above 2^24 a float rounds 16777217 and 16777218 alike; the own post is known exactly.
    game->postHighscore(7, 16777217);
    const std::size_t before = service->requests.size();
    game->postHighscore(7, 16777217);
    EXPECT_EQ(service->requests.size(), before);
    game->postHighscore(7, 16777218);
    EXPECT_EQ(service->requests.size(), before + 1);
}

TEST_F(Online, AchievementsPostOnlyWhenHigher) {
    const float steps[][2] = {{50, 1}, {50, 0}, {25, 0}, {99.5f, 1}, {100, 1}, {100, 0}};
    for (auto [completion, posts] : steps) {
        const std::size_t before = service->requests.size();
        game->postAchievement(26, completion);
        EXPECT_EQ(service->requests.size() - before, static_cast<std::size_t>(posts)) << completion;
    }
    EXPECT_EQ(service->count(0), 3);
    // Earned achievements go out once each, lowest first, and leave the queue.
    game->mAchievementsToPost = (int64_t{1} << 3) | (int64_t{1} << 40);
    game->postAchievements();
    EXPECT_EQ(game->mAchievementsToPost, 0);
    ASSERT_EQ(service->count(0), 5);
    EXPECT_EQ(narrow(*service->requests[3].achievement->getDesc()), id("champion.easy"));
    EXPECT_EQ(service->requests[4].achievement->getCompletion(), 100.0f);
}

// Each slot with a medal or open to play counts 25, on the 0 to 100 scale the reader uses.
TEST_F(Online, CountryProgressAndTheResultsPostOnce) {
    EXPECT_EQ(game->encodeCountryProgress(0), 25.0f) << "level 0 is open";
    game->setRecord(game->getLevelID(0, 0), 1, 4);
    game->setRecord(game->getLevelID(0, 1), 1, -2);
    EXPECT_EQ(game->encodeCountryProgress(0), 50.0f);
    game->setRecord(game->getLevelID(0, 0), 3, 900);
    game->mLocation = 0;
    game->updateLocalScore();
    EXPECT_EQ(game->getCountryScore(0), 900);
    game->mAchievementsToPost = int64_t{1} << 26;
    game->postResultsOnline();
    game->postResultsOnline();
    EXPECT_EQ(game->saves, 1);
    // achievement 26, the location's score, the world's, and the country progress (index 26 known
    // at 100 now, so not sent).
    ASSERT_EQ(service->count(0), 3);
    EXPECT_EQ(service->requests[1].score->getScore(), 900.0f);
    EXPECT_EQ(narrow(*service->requests[2].score->getTable()), "vortana.global");
    game->mResultsPosted = false;
    game->postResultsOnline();
    EXPECT_EQ(service->count(0), 3) << "nothing better to post";
    EXPECT_EQ(game->saves, 2);
    game->setOption(3, 0);
    game->mResultsPosted = false;
    game->postResultsOnline();
    EXPECT_EQ(game->saves, 3) << "the progress is saved with the online switch off too";
}

TEST_F(Online, NoPostsWhileACheatIsOn) {
    game->mActiveCheats = 1 << 3;
    game->mAchievementsToPost = 1;
    game->mLocation = 0;
    game->postOnlineProgress();
    game->postHighscore(7, 5);
    EXPECT_EQ(service->count(0), 0);
}

TEST_F(Online, SyncMergesWithoutNoticesOrPosts) {
    const int32_t levels = game->mLevelMask, locations = game->mLocationMask, dancers = game->mCharacterMask;
    arrive({{id("holdtheline"), 100.0f}, {"another.game.holdtheline", 100.0f}, {id("bboy"), 40.0f}});
    EXPECT_TRUE(game->isAchieved(5));
    EXPECT_FALSE(game->isAchieved(0));
    EXPECT_EQ(game->mAchievementsToShow, 0);
    EXPECT_EQ(game->mAchievementsToPost, 0);
    EXPECT_EQ(service->count(0), 0);
    EXPECT_EQ(game->warnings, std::vector<int32_t>{358});
    EXPECT_EQ(game->mOnlineAchievements->size(), 3u) << "unknown identifiers are kept too";
    EXPECT_EQ(game->mLevelMask, levels);
    EXPECT_EQ(game->mLocationMask, locations);
    EXPECT_EQ(game->mCharacterMask, dancers);

    // Nothing new, and local masks beyond the service's add nothing: no warning.
    game->warnings.clear();
    game->mLocationMask |= 0x6;
    arrive({{id("holdtheline"), 100.0f}});
    EXPECT_TRUE(game->warnings.empty());

    // A country progress of 50 opens levels 1 and 2 of the location.
    arrive({{id("salu"), 50.0f}});
    EXPECT_EQ(game->warnings, std::vector<int32_t>{358});
    EXPECT_TRUE(game->isLevelUnlocked(game->getLevelID(0, 2)));
    EXPECT_EQ(game->getRecord(game->getLevelID(0, 2), 1), -2);
    EXPECT_FALSE(game->isLevelUnlocked(game->getLevelID(0, 3)));
}

TEST_F(Online, SyncPostsWhatTheServiceLacksUnlessPostsWait) {
    game->mAchieved = (int64_t{1} << 5) | (int64_t{1} << 9);
    service->cached = true;
    arrive({{id("holdtheline"), 100.0f}, {id("supercombo"), 30.0f}});
    EXPECT_EQ(service->count(0), 0);
    service->cached = false;
    arrive({{id("holdtheline"), 100.0f}, {id("supercombo"), 30.0f}});
    ASSERT_EQ(service->count(0), 1);
    EXPECT_EQ(narrow(*service->requests.back().achievement->getDesc()), id("supercombo"));
    EXPECT_TRUE(game->warnings.empty()) << "a re-post adds nothing to the local progress";
}

// Statistics are asked for at most once per 300000 ms per leaderboard; a language change, a
// player change or a score post make them due at once.
TEST_F(Online, StatisticsRequestRule) {
    struct Row {
        const char* what;
        int64_t wait;
        std::function<void(ProbeGame&)> between;
        int total;
    } rows[] = {
        {"299999 ms later", 299999, nullptr, 1},
        {"300001 ms later", 300001, nullptr, 2},
        {"a language change", 10, [](ProbeGame& g) { g.languageChanged(); }, 2},
        {"a player change", 10, [](ProbeGame& g) { g.switchPlayer(core::String(u"p2")); }, 2},
        {"a world score post", 10, [](ProbeGame& g) { g.postHighscore(7, 123456); }, 2},
        {"a location score post", 10, [](ProbeGame& g) { g.postHighscore(1, 123456); }, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        game->mStatsRequestTimes->fill(0);
        service->boards[7] = 0;
        game->updateConnectedWorldStats();
        clock.advance(r.wait);
        if (r.between) r.between(*game);
        game->updateConnectedWorldStats();
        EXPECT_EQ(service->boards[7], r.total);
    }
    ASSERT_TRUE(game->mWorldStatsWidget);
    EXPECT_EQ(game->mWorldStatsWidget->getNumChildren(), 2) << "score and rank";
    // Without a location there are no location statistics.
    game->updateConnectedCountryStats(-1);
    EXPECT_FALSE(game->mCountryStatsWidget);
    game->updateConnectedCountryStats(3);
    game->updateConnectedCountryStats(3);
    ASSERT_TRUE(game->mCountryStatsWidget);
    EXPECT_EQ(game->mCountryStatsWidget->getNumChildren(), 3);
    EXPECT_EQ(service->boards[3], 1);
}

TEST_F(Online, ScoresAndRanksFromTheService) {
    game->setRecord(0, 3, 700);
    game->updateLocalScore();
    EXPECT_EQ(game->getCountryScore(0), 700);
    EXPECT_EQ(game->getConnectedCountryRank(0), -1);
    retrieved(0, 0.0f, 4);
    EXPECT_EQ(game->getCountryScore(0), 700) << "an online 0 shows the local score";
    retrieved(0, 1500.0f, 4);
    EXPECT_EQ(game->getCountryScore(0), 1500);
    EXPECT_EQ(game->getConnectedCountryRank(0), 4);
    retrieved(0, 500.0f, 4);
    EXPECT_EQ(game->getCountryScore(0), 700) << "a board behind the recorded bests, whose post is to come";
    game->mCheatedLevels = 1;  // level 0
    EXPECT_EQ(game->getCountryScore(0), 500) << "a best a cheat set is never the board's";
    game->mCheatedLevels = 0;
    service->available = false;
    EXPECT_EQ(game->getCountryScore(0), 700);
    EXPECT_EQ(game->getConnectedCountryRank(0), -1);
    game->onHighscoreRetrieved(8, nullptr, core::newArray<std::shared_ptr<Highscore>>(1));
    EXPECT_EQ(game->getCountryScore(7), (*game->mLocalScores)[7]);
}

// With the player signed in, the world map shows the world score and rank in region 184: the
// local score at once, the service's entry once the retrieval arrives, laid out in the region and
// drawn with the map.
TEST_F(Online, TheWorldMapShowsTheWorldScoreAndRank) {
    game->setOption(2, 1);  // the tutorial was played: it does not start on the world map
    // The language index outlives the statics of an earlier test: switching forces the load.
    localization::Text::setLocale(1);
    localization::Text::setLocale(0);
    game->setRecord(0, 3, 1234);
    game->updateLocalScore();
    ASSERT_EQ(game->getWorldScore(), 1234);
    game->executeAction(game->createAction(18, game::Game::MENU_WORLD_MAP));
    for (int i = 0; i < 200 && game->isMenuTransitionActive(); ++i) frame();
    ASSERT_EQ(game->getCurrentMenu(), game::Game::MENU_WORLD_MAP);
    const game::Game::RegionRef region = game->getMenuLayout()->getRegion(184);
    ASSERT_TRUE(region);
    ASSERT_TRUE(game->mWorldStatsWidget);
    EXPECT_EQ(region->getWidget(), game->mWorldStatsWidget);
    EXPECT_EQ(game->mWorldStatsWidget->getNumChildren(), 2) << "score and rank";
    EXPECT_EQ(narrow(*localization::Text::t(35)), "Online world score: 1.234");
    EXPECT_EQ(narrow(*localization::Text::t(36)), "Rank: ?");
    EXPECT_EQ(service->boards[7], 1) << "the world board is asked for";

    retrieved(7, 148203.0f, 1234);  // about the most the demo's levels give
    auto g = std::make_shared<RecordingGraphics>();
    runFrame(g);
    EXPECT_EQ(region->getWidget(), game->mWorldStatsWidget) << "the new widget";
    EXPECT_EQ(narrow(*localization::Text::t(35)), "Online world score: 148.203");
    EXPECT_EQ(narrow(*localization::Text::t(36)), "Rank: 1234");
    // Laid out side by side inside the region, then drawn: both texts.
    runFrame(g = std::make_shared<RecordingGraphics>());
    const core::Rect bounds = *region->getBounds();
    for (int i = 0; i < 2; ++i) {
        const auto b = game->mWorldStatsWidget->getChild(i)->getBounds();
        EXPECT_TRUE(bounds.contains(*b))
            << i << ": " << b->left << "," << b->top << " " << b->getWidth() << "x" << b->getHeight();
    }
    EXPECT_EQ(game->mWorldStatsWidget->getChild(0)->getBounds()->top,
              game->mWorldStatsWidget->getChild(1)->getBounds()->top);
    for (const std::string text : {" 35,", " 36,"}) {
        const bool drawn = std::any_of(g->calls.begin(), g->calls.end(), [&](const std::string& c) {
            return c.rfind("drawString" + text, 0) == 0 || c.rfind("drawText" + text, 0) == 0;
        });
        EXPECT_TRUE(drawn) << text;
    }
}

TEST_F(Online, PlayerChangesAndTheTakeIn) {
    game->onPlayerIDChanged(makeString(u"p1"));
    EXPECT_FALSE(game->mPendingPlayerId) << "the current player";
    service->lockCallbacks();
    game->onPlayerIDChanged(makeString(u"p2"));
    service->unlockCallbacks();
    EXPECT_EQ(narrow(*game->mPlayerId), "p1") << "taken at the next tick";
    frame();
    EXPECT_EQ(narrow(*game->mPlayerId), "p2");
    EXPECT_FALSE(game->mPendingPlayerId);
    EXPECT_EQ(service->count(1), 2) << "the achievements and the world statistics";
    for (const auto& r : service->requests) EXPECT_TRUE(r.underCallbackLock) << "asked during the take-in";
}

// A post counts as confirmed only when no failure follows its answer.
TEST_F(Online, NoticesWarningsAndConfirmedPosts) {
    game->postHighscore(7, 10);
    game->postHighscore(6, 10);
    EXPECT_EQ(game->notices, (std::vector<int32_t>{359, 359}));
    service->completePost(service->requests[0].id, true);
    service->completePost(service->requests[1].id, false);
    EXPECT_EQ(game->mConfirmedPosts, std::vector<int32_t>{service->requests[0].id});
    EXPECT_EQ(game->warnings, std::vector<int32_t>{356});
    const std::pair<int, int32_t> failures[] = {{1, 357}, {3, 356}, {4, 378}, {5, 356}, {6, -1}};
    for (auto [code, text] : failures) {
        game->warnings.clear();
        game->onFailure(code, nullptr, 99);
        EXPECT_EQ(game->warnings, text < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{text}) << code;
    }
    game->notices.clear();
    for (int kind : {1, 2, 3, 4}) game->onProgress(kind, 0, nullptr, 50 + kind);
    EXPECT_EQ(game->notices, (std::vector<int32_t>{360, 377, 359}));
}

// Action 35 resets the service only; action 34 resets the local progress once, and the service's
// confirmation leaves alone what was earned since.
TEST_F(Online, TheTwoResetActions) {
    game->mAchieved = int64_t{1} << 7;
    game->executeAction(game->createAction(35, 0));
    ASSERT_EQ(service->count(3), 1);
    service->lockCallbacks();
    game->onProgress(3, 100, nullptr, service->requests.back().id);
    game->onReset();
    service->unlockCallbacks();
    frame();
    frame();
    EXPECT_TRUE(game->isAchieved(7)) << "online only";

    game->postAchievement(3, 100.0f);
    ASSERT_FALSE(game->mOnlineAchievements->empty());
    game->executeAction(game->createAction(34, 1));
    EXPECT_TRUE(game->mOnlineResetRunning);
    EXPECT_FALSE(game->isAchieved(7)) << "the local progress at once";
    EXPECT_TRUE(game->mOnlineAchievements->empty());
    EXPECT_FALSE(service->hasCachedEntries());
    ASSERT_EQ(service->count(3), 2);
    game->mAchieved = int64_t{1} << 8;
    service->lockCallbacks();
    game->onProgress(3, 100, nullptr, service->requests.back().id);
    game->onReset();
    service->unlockCallbacks();
    frame();
    frame();
    EXPECT_FALSE(game->mOnlineResetRunning);
    EXPECT_TRUE(game->isAchieved(8)) << "reset once, not again at the confirmation";
}

// After a failed online reset the achievements are still online: no sync brings them back until
// a reset succeeds.
TEST_F(Online, AFailedResetStopsTheSyncUntilAResetSucceeds) {
    game->executeAction(game->createAction(34, 1));
    game->onFailure(5, nullptr, service->requests.back().id);
    arrive({{id("holdtheline"), 100.0f}});
    EXPECT_FALSE(game->isAchieved(5));
    game->executeAction(game->createAction(35, 0));
    game->onReset();
    arrive({{id("holdtheline"), 100.0f}});
    EXPECT_TRUE(game->isAchieved(5));
}

// Callback-thread answers against the game thread's frames: every shared field goes through the
// callback lock (run under a thread sanitizer to check).
TEST_F(Online, CallbackAnswersAgainstFrames) {
    std::atomic<bool> stop{false};
    std::thread callbacks([&] {
        for (int i = 0; i < 400 && !stop; ++i) {
            auto scores = core::newArray<std::shared_ptr<Highscore>>(1);
            (*scores)[0] = std::make_shared<Highscore>(makeString(u"p1"), makeString(u"t"), float(i), i + 1);
            auto list = core::newArray<std::shared_ptr<Achievement>>(1);
            (*list)[0] = std::make_shared<Achievement>(-1, makeString(u"x"), 100.0f);
            service->lockCallbacks();
            game->onHighscoreRetrieved(i % 8, nullptr, scores);
            game->onAchievementsRetrieved(list);
            game->onProgress(0, 100, nullptr, i);
            game->onFailure(2, nullptr, i);
            game->onPlayerIDChanged(makeString(i % 2 ? u"p1" : u"p2"));
            service->unlockCallbacks();
        }
    });
    for (int i = 0; i < 200; ++i) {
        frame();
        game->postHighscore(i % 8, 1000 + i);
        game->getCountryScore(i % 8);
    }
    stop = true;
    callbacks.join();
    frame();
    SUCCEED();
}

// ---------------------------------------------------------------------------- results screen

namespace {

class Results : public Online {
  protected:
    // Opens the results of level 0 on normal with a score and medal; the bar is not yet drawn.
    void open(int32_t score, int32_t medal, int32_t difficulty = 1) {
        game->mLevel = 0;
        game->mDifficulty = difficulty;
        game->mResultScore = score;
        game->mResultMedal = medal;
        game->mPointsToNextMedal = -1;
        game->mResultsPosted = false;
        game->changeMenu(game::Game::MENU_RESULTS, 0);
        ASSERT_EQ(game->getCurrentMenu(), game::Game::MENU_RESULTS);
        ASSERT_TRUE(game->mResultsPopup);
    }
    // A threshold of level 0: levels table columns 4 to 6 on easy, 7 to 9 on normal.
    int32_t threshold(int32_t column) { return RM::getValue(game::Game::LEVELS, 0, column); }
    int barWidth() { return game->resultsRegion(364)->getRegion(410)->getBounds()->getWidth(); }
    // Steps the bar once per 33 ms until the count is complete; the number of steps.
    int countUp(int limit = 400) {
        int steps = 0;
        while (steps < limit && game->getResultsShownScore() < static_cast<float>(game->mResultScore)) {
            clock.advance(33);
            game->tickResultsBar();
            game->updateResultMarkers(game->currentTimeMillis());
            ++steps;
        }
        return steps;
    }
};

}  // namespace

TEST_F(Results, ABarOf200PixelsFillsInAbout86FramesAndPostsOnce) {
    // The frame is 360 px wide, so the bar is 270 px at the gold threshold: 200 px is a score of
    // gold * 200 / 270.
    const int32_t gold = threshold(9), silver = threshold(8);
    open(static_cast<int32_t>(std::ceil(200.0 * gold / 270.0)), 3);
    ASSERT_EQ(game->getResultsBarTarget(), 200);
    EXPECT_EQ(barWidth(), 0);
    const int steps = countUp();
    EXPECT_GE(steps, 84);
    EXPECT_LE(steps, 88);
    EXPECT_EQ(barWidth(), 200);
    EXPECT_EQ(game->saves, 1) << "posted when the count completed";
    game->tickResultsBar();
    EXPECT_EQ(barWidth(), 200) << "stops at the target";
    game->onMenuTransitionFinished(game::Game::MENU_RESULTS, -1);
    EXPECT_EQ(game->saves, 1) << "leaving afterwards posts nothing more";
    // The markers sit at their thresholds along the frame.
    const int32_t frameLeft = game->resultsRegion(364)->getBounds()->left;
    core::Point c;
    game->resultsRegion(366)->getCenter(c);
    EXPECT_EQ(c.x, frameLeft + static_cast<int32_t>(static_cast<float>(silver) *
                                                    (270.0f / static_cast<float>(gold))));
}

TEST_F(Results, LeavingBeforeTheCountCompletesPostsThen) {
    open(3000, 4);
    countUp(10);
    EXPECT_EQ(game->saves, 0);
    game->changeMenu(game::Game::MENU_LOCATION, 0);
    game->onMenuTransitionFinished(game::Game::MENU_RESULTS, -1);
    EXPECT_EQ(game->saves, 1);
    game->tickResultsBar();
    EXPECT_EQ(game->saves, 1);
}

TEST_F(Results, AScoreOfZeroCompletesInTheFirstFrame) {
    open(0, -1);
    EXPECT_EQ(countUp(), 0);
    game->tickResultsBar();
    EXPECT_EQ(game->saves, 1);
}

// A silver on normal lights markers 0 and 1 (frames 3 and 4): the first settles when the second is
// reached, the second wobbles 512 ms and ends at full size, the gold one stays pending even past
// its threshold.
TEST_F(Results, TheMarkersFollowTheMedal) {
    const int32_t one = 1024, half = 512;
    const int32_t score = threshold(9) + 100;
    open(score, 4);
    int32_t reached[3] = {-1, -1, -1};
    for (int step = 0; step < 200 && game->getResultsShownScore() < static_cast<float>(score); ++step) {
        clock.advance(33);
        game->tickResultsBar();
        game->updateResultMarkers(game->currentTimeMillis());
        for (int k = 0; k < 3; ++k)
            if (reached[k] < 0 && (*game->mMedalStates)[k] != 0) reached[k] = step;
    }
    EXPECT_GE(reached[0], 0);
    EXPECT_GT(reached[1], reached[0]);
    EXPECT_EQ(reached[2], -1);
    EXPECT_EQ((*game->mMedalStates)[0], 2);
    EXPECT_EQ((*game->mMedalStates)[2], 0);
    const int64_t now = game->currentTimeMillis();
    const int64_t settled = (*game->mMedalRevealTimes)[0];
    EXPECT_EQ(game->resultMarkerScale(0, settled + 257), half);
    EXPECT_EQ(game->resultMarkerScale(0, settled + 128), one - half / 2);
    EXPECT_EQ(game->resultMarkerScale(2, now), half);
    const int64_t wobble = (*game->mMedalRevealTimes)[1];
    EXPECT_EQ(game->resultMarkerScale(1, wobble + 513), one);
    EXPECT_NE(game->resultMarkerScale(1, wobble + 64), one) << "wobbling";
    for (int64_t t = 0; t <= 512; t += 16) {
        const int32_t s = game->resultMarkerScale(1, wobble + t);
        EXPECT_LE(std::abs(s - one), one / 8 + 1) << t;
    }
}

TEST_F(Results, AMedalOnEasyUsesTheEasyThresholds) {
    open(threshold(4), 0, 0);
    countUp();
    EXPECT_EQ((*game->mMedalStates)[0], 1);
    EXPECT_EQ((*game->mMedalStates)[1], 0) << "a bronze only";
}

// The accuracy row of the results shows text 347 when the level gave no accuracy (no play state,
// or no tap hit), never "100%".
TEST_F(Results, NoAccuracyShowsTheNoValueText) {
    for (const auto& [accuracy, text] : {std::pair{-1, 347}, std::pair{0, 23}, std::pair{40, 23}}) {
        game->mResultAccuracy = accuracy;
        open(1000, -1);
        auto list = game->resultsRegion(254)->getWidget();
        ASSERT_TRUE(list);
        auto found = core::newArray<std::shared_ptr<gui::Widget>>(5);
        ASSERT_EQ(list->findWidgetsByWidgetType(41, found, 0), 5);
        EXPECT_EQ((*found)[4]->getChild(0)->getText(), 346);
        EXPECT_EQ((*found)[4]->getChild(1)->getText(), text) << accuracy;
        game->changeMenu(game::Game::MENU_LOCATION, 0);
    }
}

// The level statistics show text 347 for a value that does not exist yet; the accuracy row looks
// at the accuracy itself.
TEST_F(Results, LevelStatisticsRows) {
    struct Row {
        int32_t ratio, accuracy, errors;
        int32_t accuracyText, errorsText;
    } rows[] = {{5000, 300, 2, 32, 34}, {-1, 300, -1, 32, 347}, {5000, -1, 0, 347, 34}};
    for (const Row& r : rows) {
        game->mLocation = 0;
        game->mLevelSlot = 1;
        const int32_t level = game->getLevelID(0, 1);
        game->setRecord(level, 4, r.ratio);
        game->setRecord(level, 11, r.accuracy);
        game->setRecord(level, 13, r.errors);
        game->createLevelStatsMenu(nullptr);
        ASSERT_TRUE(game->mLevelStatsPopup);
        auto list = game->mLevelStatsPopup->getRegion(264)->getWidget();
        ASSERT_TRUE(list);
        auto found = core::newArray<std::shared_ptr<gui::Widget>>(5);
        ASSERT_EQ(list->findWidgetsByWidgetType(41, found, 0), 5);
        EXPECT_EQ((*found)[0]->getChild(1)->getText(), 31);
        EXPECT_EQ((*found)[1]->getChild(1)->getText(), 33);
        EXPECT_EQ((*found)[2]->getChild(0)->getText(), 365);
        EXPECT_EQ((*found)[2]->getChild(1)->getText(), r.accuracyText) << r.ratio << " " << r.accuracy;
        EXPECT_EQ((*found)[3]->getChild(1)->getText(), r.errorsText);
    }
}

// An autoplay win earns its results locally but sends nothing online.
TEST_F(Online, AnAutoplayWinPostsNothing) {
    game->executeAction(game->createAction(core::GCanvas::ACTION_CHEAT_ON, 3));
    game->executeAction(game->createAction(43, 1));
    game->executeAction(game->createAction(25, 0));
    game->doStartGame();
    ASSERT_EQ(game->getState(), game::Game::STATE_LEVEL);
    for (int i = 0; i < 3000 && !game->ran(57); ++i) {
        frame();
        if (game->getState() == game::Game::STATE_LEVEL && game->isTaplineActive())
            game->getPlayState()->update(game->getSound(), game->currentTimeMillis(), true);
    }
    ASSERT_TRUE(game->ran(57)) << "the level ended";
    EXPECT_EQ(game->mResultMedal, 5);
    EXPECT_GT(game->getRecord(0, 3), 0) << "the score is recorded locally";
    game->mResultsPosted = false;
    game->postResultsOnline();
    EXPECT_EQ(service->count(0), 0);
    EXPECT_EQ(game->saves > 0, true);
}

// What a cheat earned stays off the service after a restart too: the achievements queued again at
// the start and after the service's list, and the score sums, which leave out the cheat's record.
// An honest win afterwards posts its own score and the achievements it earns itself.
TEST_F(Online, ACheatsResultsNeverPostAfterARestartButHonestOnesDo) {
    auto play = [&](int32_t level, bool ownFingers) {
        game->executeAction(game->createAction(43, 1));
        game->executeAction(game->createAction(25, level));
        game->doStartGame();
        ASSERT_EQ(game->getState(), game::Game::STATE_LEVEL);
        game->actions.clear();
        for (int i = 0; i < 4000 && !game->ran(57); ++i) {
            // The test's own perfect fingers, with no cheat on: an honest player as far as the game sees.
            if (ownFingers && game->isTaplineActive()) game->simulatePerfectGame();
            frame();
            if (game->getState() == game::Game::STATE_LEVEL && game->isTaplineActive())
                game->getPlayState()->update(game->getSound(), game->currentTimeMillis(), true);
        }
        ASSERT_TRUE(game->ran(57)) << "level " << level << " ended";
        for (int i = 0; i < 400 && game->getState() != game::Game::STATE_MENUS; ++i) frame();
        game->mLocation = 0;
        game->mResultsPosted = false;
        game->postResultsOnline();
    };
    auto postedScores = [&] {
        std::vector<float> out;
        for (const auto& r : service->requests)
            if (r.score) out.push_back(r.score->getScore());
        return out;
    };
    auto postedAchievements = [&] {
        int64_t bits = 0;
        for (const auto& r : service->requests)
            if (r.achievement && r.achievement->getCompletion() >= 100.0f)
                bits |= int64_t{1} << game->getAchievementIDFromString(*r.achievement->getDesc());
        return bits;
    };

    game->executeAction(game->createAction(core::GCanvas::ACTION_CHEAT_ON, 3));
    play(0, false);
    const int64_t cheated = game->mAchieved;
    ASSERT_NE(cheated, 0);
    EXPECT_EQ(game->mCheatedAchievements, cheated);
    EXPECT_EQ(service->count(0), 0) << "nothing posted while the cheat is on";
    game->executeAction(game->createAction(core::GCanvas::ACTION_CHEAT_OFF, 3));
    stop();

    start(std::make_shared<Service>());
    EXPECT_EQ(game->mAchieved, cheated);
    EXPECT_EQ(game->mCheatedAchievements, cheated) << "kept with the progress";
    arrive({});  // the service knows none of them
    game->mLocation = 0;
    game->mResultsPosted = false;
    game->postResultsOnline();
    for (float score : postedScores()) EXPECT_EQ(score, 0.0f) << "the cheat's score is in no sum";
    EXPECT_EQ(postedAchievements() & cheated, 0);

    service->requests.clear();
    play(1, true);
    const int32_t honest = game->getRecord(1, 3);
    ASSERT_GT(honest, 0);
    EXPECT_EQ(game->mCheatedLevels, 1) << "level 0 stays the cheat's";
    EXPECT_EQ(postedScores(), (std::vector<float>{static_cast<float>(honest), static_cast<float>(honest)}))
        << "location 0 and the world, level 1 alone";
    const int64_t reEarned = postedAchievements();
    EXPECT_NE(reEarned, 0) << "the in-level achievements earned honestly now";
    EXPECT_EQ(reEarned & game->mCheatedAchievements, 0);
    EXPECT_EQ(game->mCheatedAchievements | reEarned, cheated);
}

// Confirmed posts leave the file at the next frame, not some frames later: a stop in between would
// send them again. The frame that takes in answers writes what is left, or removes the file.
TEST_F(Online, ConfirmedPostsLeaveTheFileAtTheNextFrame) {
    game->mLocation = 0;
    game->setRecord(0, 3, 1200);
    game->updateLocalScore();
    game->mAchievementsToPost = int64_t{1} << 9;
    game->postResultsOnline();
    const auto posts = service->requests;
    ASSERT_EQ(posts.size(), 4u);
    const std::string file = dataDir + "/onlinecache.rms";
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto full = std::filesystem::file_size(file);
    service->completePost(posts[0].id, true);
    service->completePost(posts[1].id, false);
    frame();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_LT(std::filesystem::file_size(file), full) << "written without the confirmed post";
    for (std::size_t i = 1; i < posts.size(); ++i) service->completePost(posts[i].id, true);
    frame();
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Posts that fail stay in the offline post cache, which outlives the exit in "onlinecache"; a
// start more than 300 s later sends them again once the main menu is reached, each once, and the
// store is gone when they are confirmed.
TEST_F(Online, FailedPostsAreSentAgainAfterARestart) {
    int64_t wall = 1000000;
    service->setWallClock([&wall] { return wall; });
    game->mLocation = 0;
    game->setRecord(0, 3, 1200);
    game->updateLocalScore();
    game->mAchievementsToPost = int64_t{1} << 9;
    clearLog();
    game->postResultsOnline();
    ASSERT_EQ(service->count(0), 4)
        << "achievement 9, the location's and the world's score, the country progress";
    // The posts reach the disk before the progress that holds their results: a kill between the
    // two writes leaves posts to send again, never results whose posts are lost.
    const std::vector<std::string> lines = logLines();
    auto firstSaved = [&lines](const std::string& store) {
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.starts_with("store " + store + " saved ");
        });
        return at - lines.begin();
    };
    const auto cacheSaved = firstSaved("onlinecache"), progressSaved = firstSaved("progress");
    ASSERT_LT(progressSaved, std::ssize(lines)) << "the progress is saved";
    EXPECT_LT(cacheSaved, progressSaved) << "the cache first";
    for (const auto& r : std::vector<Service::Request>(service->requests)) service->completePost(r.id, false);
    EXPECT_EQ(game->warnings, (std::vector<int32_t>{356, 356, 356, 356}));
    ASSERT_TRUE(service->hasCachedEntries());
    stop();
    EXPECT_TRUE(std::filesystem::exists(dataDir + "/onlinecache.rms"));

    auto next = std::make_shared<Service>();
    wall += 301000;
    next->setWallClock([&wall] { return wall; });
    start(next);
    std::vector<Service::Request> resent;
    for (const auto& r : service->requests)
        if (r.kind == 0) resent.push_back(r);
    ASSERT_EQ(resent.size(), 4u) << "sent again when the main menu was reached";
    int scores = 0, achievements = 0;
    for (const auto& r : resent) {
        scores += r.score != nullptr;
        achievements += r.achievement != nullptr;
    }
    EXPECT_EQ(scores, 2);
    EXPECT_EQ(achievements, 2);
    for (const auto& r : resent) service->completePost(r.id, true);
    EXPECT_FALSE(service->hasCachedEntries());
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/onlinecache.rms"));
    int after = 0;
    for (const auto& r : service->requests) after += r.kind == 0;
    EXPECT_EQ(after, 4) << "nothing is sent twice";
}
