// The level screen's own overlays over level 0's intro on the built data, through a recording
// graphics: the info text centred over the dimmed screen, the battle overlay while it is shown,
// and the opponent's picture beside the stage while his own move plays, and not otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/graphics/IntGraphics.h"
#include "core/resources/RM.h"
#include "game/Game.h"
#include "game3d/Game3d.h"
#include "layout/Region.h"
#include "support/GameOnData.h"
#include "support/RecordingGraphics.h"

namespace {

using core::ActionHandler;
using game::Game;

int32_t A(int32_t id, int32_t p = 0) { return ActionHandler::createAction(id, p); }

class OverlayGame : public game3d::Game3d {
  public:
    using game::Game::mBattleOverlayShown;
    using game::Game::mBattleResultOverlay;
    using game::Game::mCurrentAnimation;
    using game::Game::mHudLayout;
    using game::Game::mInfoTextId;
    using game::Game::mMenuMargin;
    using game::Game::mResultMedal;
    using game::Game::mViewPort;
    // The base overlays alone, without the stage under them.
    std::vector<std::string> overlays() {
        auto g = std::make_shared<RecordingGraphics>();
        game::Game::drawGame(g);
        return g->calls;
    }
};

class LevelOverlays : public testsupport::GameOnDataTest<OverlayGame> {
  protected:
    LevelOverlays() : GameOnDataTest("overlays") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createGame();
        game->onGameloopStart();
        ASSERT_TRUE(bootToMenus([this] { runFrame(screen); }, 2000));
        // The screen the layouts are made for; the heads-up tree is built again for it.
        game->setViewPort(0, 0, 480, 320);
        game->initHud();
    }
    // Frames until the level clock reaches `t`.
    void runTo(int32_t t) {
        ASSERT_TRUE(
            framesUntil([this] { runFrame(screen, true); }, [&] { return game->getLevelTime() >= t; }));
    }
    std::shared_ptr<core::graphics::IGXGraphics> screen =
        std::make_shared<core::graphics::IntGraphics>(480, 320);
};

bool has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace

TEST_F(LevelOverlays, Level0sIntroNamesTheLevelShowsTheBattleAndTheOpponentPerforming) {
    game->executeAction(A(43, 1));
    game->executeAction(A(25, 0));
    game->doStartGame();
    ASSERT_EQ(game->getState(), Game::STATE_LEVEL);
    runTo(100);

    const core::Rect v = *game->mViewPort;
    const int32_t opponent = game->getOpponentCharacter();
    ASSERT_GE(opponent, 0);
    ASSERT_NE(opponent, game->getPlayerCharacter());
    const int32_t picture = core::RM::getValue(Game::DANCERS, opponent, 19);
    ASSERT_GE(picture, 0) << "the opponent has a performing picture";
    const game::Game::RegionRef place = game->mHudLayout->getRegion(5);
    ASSERT_TRUE(place);
    // The picture stands beside the stage, off the dancer in its middle.
    EXPECT_GT(place->getBounds()->left, v.getCenterX() + v.getWidth() / 4);

    // The first 500 ms: the name over the dimmed screen, both portraits, the opponent's move.
    EXPECT_EQ(game->mCurrentAnimation, opponent);
    std::vector<std::string> calls = game->overlays();
    const std::vector<std::string> named = {
        "setColor 80000000",
        "fillRect " + std::to_string(v.left) + "," + std::to_string(v.top) + "," +
            std::to_string(v.getWidth()) + "," + std::to_string(v.getHeight()),
        "setColor FFFFFFFF", "setFont 6",
        "drawText " + std::to_string(game->mInfoTextId) + "," + std::to_string(v.getCenterX()) + "," +
            std::to_string(v.getCenterY() - 2 * game->mMenuMargin) + ",3"};
    ASSERT_GE(calls.size(), named.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(named.size())),
              named);
    // The battle overlay at full alpha, drawing the portraits between the alpha and its restore.
    const auto first = std::find(calls.begin(), calls.end(), "setAlpha 255");
    ASSERT_NE(first, calls.end());
    const auto restore = std::find(first + 1, calls.end(), "setAlpha 255");
    ASSERT_NE(restore, calls.end());
    EXPECT_TRUE(std::any_of(first, restore, [](const std::string& c) {
        return c.rfind("drawSprite", 0) == 0;
    })) << "the overlay draws the portraits";
    const std::string performing = "drawImage " + std::to_string(picture) + "," +
                                   std::to_string(place->getBounds()->left) + "," +
                                   std::to_string(place->getBounds()->top);
    EXPECT_TRUE(has(calls, performing));
    EXPECT_GT(std::find(calls.begin(), calls.end(), performing) - calls.begin(), restore - calls.begin())
        << "over the battle overlay";

    // From 500 ms the player's dancer dances: no performing picture; the name goes at 600.
    runTo(700);
    EXPECT_EQ(game->mCurrentAnimation, -1);
    calls = game->overlays();
    EXPECT_FALSE(has(calls, performing));
    EXPECT_FALSE(has(calls, "setColor 80000000"));
    EXPECT_TRUE(has(calls, "setAlpha 255")) << "the battle overlay stays until the taps";

    // The taps: none of the three.
    runTo(1100);
    EXPECT_TRUE(game->isTaplineActive());
    EXPECT_TRUE(game->overlays().empty());
}

// The performing branch on its own: any dancer's picture at region 5 while its move plays, none
// for an animation-track move or a dancer outside the table.
TEST_F(LevelOverlays, EachDancersPictureWhileItsMovePlays) {
    const game::Game::RegionRef place = game->mHudLayout->getRegion(5);
    ASSERT_TRUE(place);
    game->mInfoTextId = -1;
    game->mBattleOverlayShown = false;
    for (int32_t dancer = 0; dancer < core::RM::getHeight(Game::DANCERS); ++dancer) {
        SCOPED_TRACE(dancer);
        game->mCurrentAnimation = dancer;
        const int32_t picture = core::RM::getValue(Game::DANCERS, dancer, 19);
        EXPECT_GE(picture, 0);
        const std::vector<std::string> calls = game->overlays();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], "setColor FFFFFFFF");
        EXPECT_EQ(calls[1], "drawImage " + std::to_string(picture) + "," +
                                std::to_string(place->getBounds()->left) + "," +
                                std::to_string(place->getBounds()->top));
    }
    game->mCurrentAnimation = -1;
    EXPECT_TRUE(game->overlays().empty());
    // A dancer outside the table has no picture at region 5 (the battle result overlay may
    // still draw its own).
    game->mCurrentAnimation = core::RM::getHeight(Game::DANCERS);
    const std::string at =
        "," + std::to_string(place->getBounds()->left) + "," + std::to_string(place->getBounds()->top);
    for (const std::string& call : game->overlays())
        EXPECT_FALSE(call.rfind("drawImage ", 0) == 0 && call.size() > at.size() &&
                     call.compare(call.size() - at.size(), at.size(), at) == 0)
            << call;
}
