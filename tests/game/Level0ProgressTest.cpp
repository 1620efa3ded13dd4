// Level 0 played by autoplay on normal through the real game object (built demo data, manual clock,
// fake audio): what the won level leaves in the progress, the stores on disk as storedump reads
// them, and a stale "paused" record coming back after the win.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "base/Format.h"
#include "core/app/ActionHandler.h"
#include "core/graphics/IntGraphics.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "support/GameOnData.h"

namespace {

using core::ActionHandler;
using core::RM;
using game::Game;

class ProgressGame : public game3d::Game3d {
  public:
    using Game::mAchieved;
    using Game::mAchievementsToPost;
    using Game::mAchievementsToShow;
    using Game::mHeldTimeTotal;
    using Game::mLevelMask;
    using Game::mLocation;
    using Game::mResultScore;
    using Game::mTapsHitTotal;
    using Game::mUnlockNotices;
    // The transition's end runs the queued actions at once: the screens are not part of this test.
    std::vector<int32_t> posted;
    void postMenuTransitionAction(int32_t action) override { posted.push_back(action); }
    void onMenuTransitionFinished(int32_t, int32_t) override {
        std::vector<int32_t> due;
        due.swap(posted);
        for (int32_t a : due) executeAction(a);
    }
};

int64_t bits(std::initializer_list<int> ids) {
    int64_t b = 0;
    for (int id : ids) b |= int64_t{1} << id;
    return b;
}

class Level0Progress : public testsupport::GameOnDataTest<ProgressGame> {
  protected:
    Level0Progress() : GameOnDataTest("level0progress") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start();
    }
    // A new process on the same data folder, booted to the menus.
    void start() {
        createGame();
        game->onGameloopStart();
        ASSERT_TRUE(bootToMenus([this] { frame(); }));
    }
    void stop() { exitGame(); }
    // A frame as the canvas runs it, with the heads-up display's step of the play state.
    void frame() { runFrame(screen, true); }
    template <typename F>
    bool runUntil(F done, int limit = 3000) {
        return framesUntil([this] { frame(); }, done, limit);
    }
    std::string storedump(const std::string& stores) {
        std::string out;
        FILE* p =
            popen((std::string(VORTANA_BINARY_DIR) + "/storedump " + dataDir + " " + stores).c_str(), "r");
        if (!p) return out;
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
        return out;
    }
    std::vector<int8_t> storeBytes(int store) {
        core::ByteArray b = RM::getRMSBytes((*RM::storeNames)[store]);
        return b ? b->vec() : std::vector<int8_t>{};
    }
    bool outcomeLogged() {
        for (const std::string& l : logLines())
            if (l.rfind("outcome ", 0) == 0) return true;
        return false;
    }

    std::shared_ptr<core::graphics::IGXGraphics> screen =
        std::make_shared<core::graphics::IntGraphics>(480, 320);
};

}  // namespace

// Autoplay on normal hits each of level 0's taps perfectly: gold on normal. Halfway through, a
// focus loss saves "paused"; the win deletes it, and the game exits. That record is then put back,
// as a kill before the deletion reached storage would leave it: older than the win's result, it is
// deleted and not restored, or the level's end would be graded a second time.
TEST_F(Level0Progress, AWonLevel0OnNormalEarnsItsRecordsUnlocksAndAchievements) {
    game->executeAction(ActionHandler::createAction(core::GCanvas::ACTION_CHEAT_ON, 3));
    game->executeAction(ActionHandler::createAction(43, 1));
    // Location 0 as the world map opens it, then its slot 0 from the location popup.
    game->mLocation = 0;
    game->executeAction(ActionHandler::createAction2(37, 0, 0));
    ASSERT_EQ(game->getCurrentMenu(), Game::MENU_LEVEL_START);
    game->doStartGame();
    ASSERT_EQ(game->getState(), Game::STATE_LEVEL);

    // Focus loss once half the taps are hit, then the pause menu's resume.
    ASSERT_TRUE(runUntil([&] {
        return game->isTaplineActive() && game->getPlayState()->mHits * 2 >= game->getPlayState()->mTapCount;
    }));
    game->externalPause();
    game->externalPauseResume();
    ASSERT_EQ(game->getState(), Game::STATE_PAUSED);
    const std::vector<int8_t> stale = storeBytes(Game::STORE_PAUSED);
    ASSERT_FALSE(stale.empty());
    const int64_t staleAchieved = game->mAchieved;
    const int64_t staleTaps = game->mTapsHitTotal;
    game->executeAction(ActionHandler::createAction(28, 0));
    ASSERT_EQ(game->getState(), Game::STATE_LEVEL);

    ASSERT_TRUE(runUntil([&] { return outcomeLogged(); }));
    game::PlayState& p = *game->getPlayState();
    ASSERT_GT(p.mTapCount, 0);
    EXPECT_EQ(p.mHits, p.mTapCount);
    EXPECT_EQ(p.mMisses + p.mFalseTaps, 0);
    const int32_t accuracy = p.getAverageAccuracy();
    ASSERT_GE(accuracy, 0);
    ASSERT_LT(accuracy, 9) << "autoplay taps on the beat";

    // The rules on this record: a perfect streak over 9 (10, 11), every tap hit on normal (14, and
    // 15 silently), an accuracy below 9 ms on normal (55, and 56 silently). Nothing else: the
    // other levels are unplayed, location 0's other slots have no medal, 24 taps give no 100-run.
    const int64_t earned = bits({10, 11, 14, 15, 55, 56});
    EXPECT_EQ(game->mAchieved, earned);
    EXPECT_EQ(game->mAchievementsToPost, 0) << "earned with autoplay: never posted";
    EXPECT_EQ(game->mAchievementsToShow | bits({15, 56}), earned) << "silent ones are not shown";
    EXPECT_EQ(game->mAchievementsToShow & bits({15, 56}), 0);
    EXPECT_EQ(game->mTapsHitTotal, p.mTapCount);
    // The medal on slot 0 opens slot 1 with the new-level notice.
    EXPECT_TRUE(game->isLevelUnlocked(game->getLevelID(0, 1)));
    EXPECT_FALSE(game->isLevelUnlocked(game->getLevelID(0, 2)));
    EXPECT_FALSE(game->isLocationUnlocked(1));
    EXPECT_EQ(game->mUnlockNotices, int64_t{1} << 6);
    const int64_t tapCount = p.mTapCount;
    char levels[32];
    std::snprintf(levels, sizeof levels, "levels 0x%x\n", static_cast<unsigned>(game->mLevelMask));
    EXPECT_EQ(game->mLevelMask, 1 | 1 << game->getLevelID(0, 1));

    const std::string row0 = "\nrow 0 5 -1 " + std::to_string(game->mResultScore) +
                             " 10000 10000 4 1 1 0 0 " + std::to_string(accuracy) + " " +
                             std::to_string(accuracy) + " 0\n";
    const std::string achieved = "achieved 0x" + [&] {
        char b[32];
        std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(earned));
        return std::string(b);
    }() + ": 10 11 14 15 55 56\n";
    char cheated[80];
    std::snprintf(cheated, sizeof cheated, "\ncheated levels 0x1 achievements 0x%llx\n",
                  static_cast<unsigned long long>(earned));
    // The result saved "progress" at once and deleted "paused".
    {
        const std::string out = storedump("progress paused");
        // The first 1682 bytes as before, then what the cheat earned (level 0 and the achievements), the
        // count of results and location 0 as waiting for its online post.
        EXPECT_NE(out.find("progress: 1 records, 1714 bytes"), std::string::npos) << out;
        EXPECT_NE(out.find("\nlevel ends 1\npending posts 0x1\n"), std::string::npos) << out;
        EXPECT_NE(out.find(cheated), std::string::npos) << out;
        EXPECT_NE(out.find(row0), std::string::npos) << out;
        EXPECT_NE(out.find(achieved), std::string::npos) << out;
    }

    ASSERT_TRUE(runUntil([&] { return game->getState() == Game::STATE_MENUS; }));
    stop();
    {
        const std::string out = storedump("progress paused");
        EXPECT_NE(out.find(row0), std::string::npos) << out;
        EXPECT_NE(out.find(achieved), std::string::npos) << out;
        EXPECT_NE(out.find(levels), std::string::npos) << out;
        EXPECT_NE(out.find("paused: none"), std::string::npos) << out;
    }

    // The stale record: it was saved with less than the win gave, and before the win's result.
    // As this game saves it, it is not restored; as an older game saved it (without the count of
    // results behind it), it is, and the achievements and lifetime counters the win earned stay.
    ASSERT_NE(staleAchieved, earned);
    ASSERT_LT(staleTaps, tapCount);
    static const int8_t kEnds[] = {'E', 'N', 'D', 'S', 0, 0, 0, 0};
    ASSERT_GE(stale.size(), 8u);
    ASSERT_TRUE(std::equal(std::begin(kEnds), std::end(kEnds), stale.end() - 8)) << "saved before any result";
    const std::vector<int8_t> older(stale.begin(), stale.end() - 8);
    struct Case {
        const char* name;
        const std::vector<int8_t>& record;
        bool restored;
    };
    for (const Case& c :
         {Case{"saved by this game", stale, false}, Case{"saved by an older game", older, true}}) {
        SCOPED_TRACE(c.name);
        start();
        clearLog();
        RM::writeRMSBytes((*RM::storeNames)[Game::STORE_PAUSED], core::newArray<int8_t>(c.record));
        ASSERT_EQ(RM::getRMSError(), 0);
        ASSERT_EQ(game->loadLostGame(), c.restored);
        EXPECT_EQ(logged("store paused older than the last result (level ends 0 of 1); deleted"),
                  !c.restored);
        EXPECT_EQ(game->mAchieved, earned);
        EXPECT_EQ(game->mTapsHitTotal, tapCount);
        EXPECT_EQ(game->getRecord(0, 1), 5);
        EXPECT_EQ(game->getRecord(0, 7), 1) << "one play";
        if (c.restored) game->executeAction(ActionHandler::createAction(29, 0));
        stop();
        const std::string out = storedump("progress paused");
        EXPECT_NE(out.find(achieved), std::string::npos) << out;
        EXPECT_NE(out.find(row0), std::string::npos) << out;
        EXPECT_NE(out.find(cheated), std::string::npos) << out << "what the cheat earned stays its own";
        EXPECT_NE(out.find("level ends 1\n"), std::string::npos) << out;
        EXPECT_NE(out.find("paused: none"), std::string::npos) << out;
    }
}

// Autoplay plays every scored level perfectly, pressing where the heads-up display puts the
// buttons: gold on normal in each, also where a drag ends exactly on a frame's track time (its
// finger must be let go before a later tap of that lane, or that press takes another button).
TEST_F(Level0Progress, AutoplayWinsGoldOnNormalInEveryLevel) {
    game->executeAction(ActionHandler::createAction(core::GCanvas::ACTION_CHEAT_ON, 3));
    game->executeAction(ActionHandler::createAction(43, 1));
    const int32_t levels = core::RM::getHeight(Game::LEVELS) - 1;  // the tutorial is last
    ASSERT_GT(levels, 1);
    std::string below;
    for (int32_t level = 0; level < levels; ++level) {
        SCOPED_TRACE(level);
        clearLog();
        game->executeAction(ActionHandler::createAction(25, level));
        game->doStartGame();
        ASSERT_EQ(game->getState(), Game::STATE_LEVEL);
        ASSERT_TRUE(runUntil([&] { return outcomeLogged(); }, 4000));
        std::string outcome;
        for (const std::string& l : logLines())
            if (l.rfind("outcome ", 0) == 0) outcome = l;
        if (outcome.rfind("outcome 1 grade=5 ", 0) != 0) below += core::msg(" ", level, ": ", outcome);
        const game::PlayState& p = *game->getPlayState();
        EXPECT_EQ(p.mHits, p.mTapCount);
        EXPECT_EQ(p.mMisses + p.mFalseTaps, 0);
        ASSERT_TRUE(runUntil([&] { return game->getState() == Game::STATE_MENUS; }, 1000));
    }
    EXPECT_EQ(below, "") << "levels below gold";
}
