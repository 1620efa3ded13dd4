// The game's screen services on the built demo data: the info message queue and its band, the
// screen regions as buttons (press, slide, release, pressed look, pick tolerance, drags), the
// location popup's slots, and the level screen's cut fade, flashback count, battle result and
// debug display. Also a stress run of callback threads posting messages against the game thread's
// tick and draw, for the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "connected/CallbackLock.h"
#include "connected/HighscoreService.h"
#include "core/graphics/IntGraphics.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "core/util/Queue.h"
#include "debug/Debug.h"
#include "game3d/Game3d.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "mathf/Vector3D.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "support/GameOnData.h"
#include "support/RecordingGraphics.h"

namespace {

using game::Game;

// A score service whose callback lock is a real one, as the platform's is.
class LockedService : public connected::HighscoreService {
  public:
    connected::CallbackLock lock;
    void lockCallbacks() override { lock.lock(); }
    void unlockCallbacks() override { lock.unlock(); }
};

class ScreenGame : public game3d::Game3d {
  public:
    std::vector<int32_t> actions;
    std::vector<int32_t> sounds;
    void executeAction(int32_t word) override {
        actions.push_back(getAction(word));
        game3d::Game3d::executeAction(word);
    }
    void playSound(int32_t id) override {
        sounds.push_back(id);
        game3d::Game3d::playSound(id);
    }
    core::IntArray message(int32_t i) { return mInfoMessages->peek(i).as<core::Array<int32_t>>(); }
    int32_t messageCount() { return mInfoMessages->getCount(); }
    RegionRef& menuLayout() { return mMenuLayout; }
    RegionRef& locationPopup() { return mLocationPopup; }
    RegionRef& battleResult() { return mBattleResultOverlay; }
    RegionRef& hudLayout() { return mHudLayout; }
    int32_t& levelTime() { return mLevelTime; }
    int32_t& cutStart() { return mCutStart; }
    int32_t& cutDuration() { return mCutDuration; }
    int32_t& flashbackStart() { return mFlashbackStart; }
    int32_t& flashbackDuration() { return mFlashbackDuration; }
    int32_t& resultMedal() { return mResultMedal; }
    int32_t& level() { return mLevel; }
    int32_t& debugTextId() { return mDebugTextId; }
    bool& previewMode() { return mPreviewMode; }
    void setCheats(int32_t bits) { mActiveCheats = bits; }
    // The service replaced is shut down, as the exit would: its watchdog must not outlive the test.
    void setOnline(std::shared_ptr<connected::HighscoreService> s) {
        if (mOnlineService && mOnlineService != s) mOnlineService->shutDown();
        mOnlineService = std::move(s);
    }
};

class RegionsMessages : public testsupport::GameOnDataTest<ScreenGame> {
  protected:
    RegionsMessages() : GameOnDataTest("screens") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The screen the demo layouts are made for.
        createGame([](ScreenGame& g) { g.setViewPort(0, 0, 480, 320); });
        game->onGameloopStart();
        ASSERT_TRUE(bootToMenus([this] { frame(); }, 2000));
        game->setOption(2, 1);  // the tutorial has been played: the world map opens as itself
        // The language index outlives the statics of an earlier test: switching forces the load.
        localization::Text::setLocale(1);
        localization::Text::setLocale(0);
        // The notices of the start (the sign-in) go first: the tests begin with an empty queue.
        for (int n = 0; n < 16 && game->messageCount() > 0; ++n) {
            game->confirmInfoMessage(-1);
            for (int i = 0; i < 40; ++i) game->processInfoMessages();
        }
        ASSERT_EQ(game->messageCount(), 0);
    }
    void TearDown() override {
        if (game) game->setOnline(nullptr);
        GameOnDataTest::TearDown();
    }
    void frame() { runFrame(screen); }
    // Into a menu and on until its transition and the camera have settled.
    void settleIn(int32_t menu) {
        if (game->getCurrentMenu() != menu) game->changeMenu(menu, 1);
        for (int i = 0; i < 200 && game->isMenuTransitionActive(); ++i) frame();
        ASSERT_FALSE(game->isMenuTransitionActive());
        ASSERT_EQ(game->getCurrentMenu(), menu);
        frame();
    }
    // A region's screen centre: its layout centre less the camera.
    core::Point onScreen(const layout::Region::Ref& root, int32_t id) {
        core::Point p;
        EXPECT_TRUE(root->getWorldCenter(id, p)) << id;
        const mathf::Vector3D& cam = game->getMenuCameraPos();
        return core::Point(p.x - static_cast<int32_t>(cam.x), p.y - static_cast<int32_t>(cam.y));
    }

    std::shared_ptr<core::graphics::IGXGraphics> screen =
        std::make_shared<core::graphics::IntGraphics>(480, 320);
};

}  // namespace

// ------------------------------------------------------------------------------ messages

// A warning fades in over 16 ticks, starts closing in the 100th tick after it was posted and is
// gone 16 ticks later.
TEST_F(RegionsMessages, AWarningFadesInClosesAtTick100AndIsGone16TicksLater) {
    game->postWarningMessage(356);
    ASSERT_TRUE(game->isInfoMessageShown());
    EXPECT_EQ((*game->message(0))[3], Game::WARNING_ICON);
    const struct {
        int tick, fade, step;
    } rows[] = {{1, 64, 64},      {15, 960, 64},   {16, 1024, 64}, {99, 1024, 64},
                {100, 1024, -64}, {101, 960, -64}, {115, 64, -64}};
    int tick = 0;
    for (const auto& r : rows) {
        while (tick < r.tick) game->processInfoMessages(), ++tick;
        SCOPED_TRACE(r.tick);
        ASSERT_TRUE(game->isInfoMessageShown());
        EXPECT_EQ((*game->message(0))[1], r.fade);
        EXPECT_EQ((*game->message(0))[2], r.step);
    }
    game->processInfoMessages();
    EXPECT_FALSE(game->isInfoMessageShown());
}

TEST_F(RegionsMessages, QueueCapacityOrderAndClosingByIdOrAtTheHead) {
    game->confirmInfoMessage(-1);  // nothing shown: nothing happens
    for (int32_t id = 0; id < 129; ++id) game->postInfoMessage(id, 356);
    EXPECT_EQ(game->messageCount(), 128);
    EXPECT_EQ((*game->message(127))[0], 127);  // the 129th is lost
    while (game->isInfoMessageShown()) game->confirmInfoMessage(-1), game->processInfoMessages();

    // Head 3, then 7 twice: closing 7 drops the first 7 unseen and leaves the head and the last.
    game->postInfoMessage(3, 356);
    game->postInfoMessage(7, 356);
    game->postInfoMessage(7, 357);
    for (int i = 0; i < 4; ++i) game->processInfoMessages();
    game->confirmInfoMessage(7);
    EXPECT_EQ((*game->message(0))[2], 64);
    EXPECT_EQ((*game->message(0))[1], 256);
    EXPECT_EQ((*game->message(1))[1], 0);
    EXPECT_EQ((*game->message(1))[2], -64);
    EXPECT_EQ((*game->message(2))[2], 64);
    game->confirmInfoMessage(-1);
    for (int i = 0; i < 4; ++i) game->processInfoMessages();
    // The head faded out in its 4th tick; the closed 7 was dropped and the last began that tick.
    ASSERT_EQ(game->messageCount(), 1);
    EXPECT_EQ((*game->message(0))[4], 357);
    EXPECT_EQ((*game->message(0))[1], 64);
}

TEST_F(RegionsMessages, TheBandIsHalfSolidAndFadesOutToTheRight) {
    game->postInfoMessage(1, 356);
    for (int i = 0; i < 8; ++i) game->processInfoMessages();
    auto g = std::make_shared<RecordingGraphics>();
    game->drawInfoMessages(g);
    std::vector<std::string> head(g->calls.begin(),
                                  g->calls.begin() + std::min<std::size_t>(6, g->calls.size()));
    ASSERT_GE(head.size(), 6u);
    EXPECT_EQ(head[0], "setAlpha 128");
    EXPECT_EQ(head[1], "setHint 2,3");
    // The left half of the band solid, the right half a quad fading from it to transparent.
    int l = 0, t = 0, w = 0, h = 0, q[8] = {};
    ASSERT_EQ(std::sscanf(head[3].c_str(), "fillRect %d,%d,%d,%d", &l, &t, &w, &h), 4) << head[3];
    ASSERT_EQ(std::sscanf(head[4].c_str(), "fillQuad %d,%d,%d,%d,%d,%d,%d,%d", &q[0], &q[1], &q[2], &q[3],
                          &q[4], &q[5], &q[6], &q[7]),
              8)
        << head[4];
    const int mid = q[2] / 2;
    EXPECT_EQ(q[0], mid);
    EXPECT_EQ(l + w, mid);
    EXPECT_EQ(q[1], t);
    EXPECT_EQ(q[5] - q[3], h);
    EXPECT_NE(head[4].find("A0000000,00000000,00000000,A0000000"), std::string::npos) << head[4];
    EXPECT_EQ(head[5], "setHint 2,1");
}

// ------------------------------------------------------------------------------- regions

TEST_F(RegionsMessages, PressedLookByFrameCountAndTheDisabledFrame) {
    const struct {
        int32_t visual;
        int32_t frameWhilePressed, dx;
    } rows[] = {
        {2748, 0, 5},                           // an image: moved
        {core::RM::encodeSprite(86, 0), 1, 0},  // 3 frames (a location: up, pressed, locked): frame 1
        {core::RM::encodeSprite(92, 0), 1, 0},  // 3 frames: frame 1
        {core::RM::encodeSprite(88, 0), 0, 5},  // 7 frames: moved
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.visual);
        auto region = layout::Region::createEmpty(900);
        region->getBounds()->set(10, 10, 40, 40);
        region->setType(3);
        region->setVisible(true);
        region->setVisual(r.visual);
        game->activateRegion(region);
        EXPECT_EQ(region->getFrame(), r.frameWhilePressed);
        EXPECT_EQ(region->getBounds()->left, 10 + r.dx);
        EXPECT_EQ(game->getPressedRegion(), region);
        game->deactivateRegion(region);
        EXPECT_EQ(region->getBounds()->left, 10);
        EXPECT_EQ(region->getFrame(), 0);
        EXPECT_EQ(game->getPressedRegion(), nullptr);
        // Disabled, only a 3-frame sprite shows frame 2; enabled again, frame 0.
        region->setEnabled(false);
        game->onRegionStateChanged(region);
        const bool threeFrames =
            r.visual == core::RM::encodeSprite(92, 0) || r.visual == core::RM::encodeSprite(86, 0);
        EXPECT_EQ(region->getFrame(), threeFrames ? 2 : 0);
        region->setEnabled(true);
        game->onRegionStateChanged(region);
        EXPECT_EQ(region->getFrame(), 0);
    }
}

// The world map: the nearest button within a 24th of the view width; press, slide off and on,
// release over it opens the location popup with the click sound; a second finger is ignored.
TEST_F(RegionsMessages, WorldMapButtonsPickWithinAToleranceAndClickOnRelease) {
    settleIn(Game::MENU_WORLD_MAP);
    const layout::Region::Ref map = game->getLayoutForMenu(Game::MENU_WORLD_MAP);
    ASSERT_TRUE(map);
    core::Rect r;
    ASSERT_TRUE(game->menuLayout()->getWorldBounds(23, r));
    const int32_t tolerance = 480 / 24;
    for (const auto& [d, picked] :
         std::vector<std::pair<int32_t, bool>>{{0, true}, {tolerance - 1, true}, {tolerance, false}}) {
        SCOPED_TRACE(d);
        const layout::Region::Ref p = game->pickRegion(r.left - d, r.getCenterY(), 3);
        EXPECT_EQ(p && p->getId() == 23, picked);
    }

    const core::Point c = onScreen(game->menuLayout(), 23);
    const layout::Region::Ref button = game->menuLayout()->getRegion(23);
    EXPECT_TRUE(game->handleUIClick(1, 1, c.x, c.y));
    EXPECT_EQ(button->getFrame(), 1);
    EXPECT_FALSE(game->handleUIClick(2, 1, c.x + 100, c.y));  // another finger
    EXPECT_TRUE(game->handleUIClick(1, 3, c.x, c.y - 80));    // slid off
    EXPECT_EQ(button->getFrame(), 0);
    EXPECT_TRUE(game->handleUIClick(1, 3, c.x, c.y));  // back on
    EXPECT_EQ(button->getFrame(), 1);
    game->actions.clear();
    game->sounds.clear();
    EXPECT_TRUE(game->handleUIClick(1, 4, c.x, c.y));
    EXPECT_EQ(button->getFrame(), 0);
    EXPECT_EQ(game->getUITouchId(), -1);
    ASSERT_FALSE(game->actions.empty());
    EXPECT_EQ(game->actions.front(), 36);
    EXPECT_EQ(game->sounds, std::vector<int32_t>{3});
    EXPECT_EQ(game->getCurrentMenu(), Game::MENU_LOCATION);
    EXPECT_EQ(Game::mPopupPtr, 1);

    // Lifting outside after sliding off runs nothing.
    settleIn(Game::MENU_LOCATION);
    game->popMenu();
    settleIn(Game::MENU_WORLD_MAP);
    EXPECT_EQ(Game::mPopupPtr, 0);
    game->actions.clear();
    EXPECT_TRUE(game->handleUIClick(1, 1, c.x, c.y));
    EXPECT_TRUE(game->handleUIClick(1, 3, c.x, c.y - 80));
    EXPECT_TRUE(game->handleUIClick(1, 4, c.x, c.y - 80));
    EXPECT_TRUE(game->actions.empty());
}

TEST_F(RegionsMessages, ADownOutsideTheButtonsDragsOnlyAScrollableMenu) {
    settleIn(Game::MENU_MAIN);
    EXPECT_FALSE(game->handleUIClick(1, 1, 2, 300));
    settleIn(15);
    EXPECT_TRUE(game->handleUIClick(1, 1, 2, 300));
    EXPECT_TRUE(game->handleUIClick(1, 3, 2, 280));
    EXPECT_TRUE(game->handleUIClick(1, 4, 2, 280));
    EXPECT_EQ(game->getUITouchId(), -1);
    EXPECT_TRUE(game->actions.empty() || game->actions.back() != 36);
}

// The location popup: slot medals, played without a medal, never played, no level.
TEST_F(RegionsMessages, LocationSlotsShowMedalsAndHideWhatWasNotPlayed) {
    const layout::Region::Ref slots = game->locationPopup()->getRegion(228);
    ASSERT_TRUE(slots);
    const int32_t l0 = core::RM::getValue(Game::LOCATIONS, 0, 0),
                  l1 = core::RM::getValue(Game::LOCATIONS, 0, 1);
    ASSERT_GE(l0, 0);
    ASSERT_GE(l1, 0);
    game->setRecord(l0, 1, 4);
    game->setRecord(l1, 1, -1);
    game->setRecord(l1, 3, 1200);
    game->updateCountryDetails(0);
    EXPECT_TRUE(slots->getChild(0)->isVisible());
    EXPECT_EQ(slots->getChild(0)->getFrame(), 4);
    EXPECT_TRUE(slots->getChild(1)->isVisible());
    EXPECT_EQ(slots->getChild(1)->getFrame(), core::RM::getSpriteFrames(88) - 1);
    game->setRecord(l1, 3, 0);
    game->updateCountryDetails(0);
    EXPECT_FALSE(slots->getChild(1)->isVisible()) << "locked";
    // Unlocked by the win on slot 0, its row still without medal and score: choosable.
    game->unlockLevelInLocation(0, 1, false);
    game->updateCountryDetails(0);
    EXPECT_TRUE(slots->getChild(1)->isVisible());
    EXPECT_EQ(slots->getChild(1)->getFrame(), core::RM::getSpriteFrames(88) - 1);
    // Open and never played: choosable, with the no-medal frame.
    game->setRecord(l1, 1, -2);
    game->updateCountryDetails(0);
    EXPECT_TRUE(slots->getChild(1)->isVisible());
    EXPECT_EQ(slots->getChild(1)->getFrame(), core::RM::getSpriteFrames(88) - 1);
    for (int32_t s = 2; s < 4; ++s) {
        if (core::RM::getValue(Game::LOCATIONS, 0, s) < 0) {
            EXPECT_FALSE(slots->getChild(s)->isVisible()) << s;
        }
    }
    game->updateCountryDetails(-1);  // no location: nothing read
}

// ------------------------------------------------------------------------------ overlays

TEST_F(RegionsMessages, CutAlphaTable) {
    const struct {
        int32_t duration, elapsed, alpha;
    } rows[] = {{800, 0, 0},       {800, 200, 181},   {800, 400, 255},  {800, 800, 0},
                {3000, 0, 0},      {3000, 250, 181},  {3000, 500, 255}, {3000, 1500, 255},
                {3000, 2500, 255}, {3000, 2750, 181}, {3000, 3000, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.duration) + " " + std::to_string(r.elapsed));
        game->cutStart() = 1000;
        game->cutDuration() = r.duration;
        game->levelTime() = 1000 + r.elapsed;
        auto g = std::make_shared<RecordingGraphics>();
        game->drawCuts(g);
        ASSERT_GE(g->calls.size(), 2u);
        EXPECT_EQ(g->calls[1], "setAlpha " + std::to_string(r.alpha));
        EXPECT_EQ(g->calls[2], "fillRect 0,0,480,320");
    }
    // A cut without length never starts.
    game->cutStart() = -1;
    game->startCut(500, 0);
    EXPECT_EQ(game->getCutStart(), -1);
}

TEST_F(RegionsMessages, FlashbackCountsUpToTheBronzeThresholdAndHolds) {
    game->level() = 0;
    game->setDifficulty(1);
    const int32_t target = core::RM::getValue(Game::LEVELS, 0, 7);
    const struct {
        int32_t duration, at;
        int64_t value;  // -1: nothing drawn
    } rows[] = {{5000, 0, -1},        {5000, 1500, target / 2}, {5000, 3000, target},
                {5000, 4999, target}, {5000, 5000, -1},         {2000, 1, target}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.duration) + " " + std::to_string(r.at));
        game->flashbackStart() = 10000;
        game->flashbackDuration() = r.duration;
        game->levelTime() = 10000 + r.at;
        auto g = std::make_shared<RecordingGraphics>();
        game->drawGame(g);
        bool drawn = false;
        for (const std::string& c : g->calls) drawn |= c.rfind("drawString 19,", 0) == 0;
        EXPECT_EQ(drawn, r.value >= 0);
        if (r.value < 0) continue;
        ASSERT_TRUE(localization::Text::t(19));
        EXPECT_EQ(*localization::Text::t(19), game->formatScore(r.value));
    }
    game->previewMode() = true;
    game->levelTime() = 11500;
    auto g = std::make_shared<RecordingGraphics>();
    game->drawGame(g);
    for (const std::string& c : g->calls) EXPECT_NE(c.rfind("drawString 19,", 0), 0u);
}

TEST_F(RegionsMessages, BattleResultShowsTheMedalOrTheNoMedalRegion) {
    for (const int32_t medal : {-1, 0, 5}) {
        game->resultMedal() = medal;
        game->updateBattleResultOverlays();
        EXPECT_TRUE(game->battleResult()->isVisible());
        EXPECT_EQ(game->battleResult()->getRegion(51)->isVisible(), medal != -1) << medal;
        EXPECT_EQ(game->battleResult()->getRegion(52)->isVisible(), medal == -1) << medal;
    }
}

TEST_F(RegionsMessages, DebugDisplayAndDebugMessage) {
    auto g = std::make_shared<RecordingGraphics>();
    game->drawDebugHud(g);
    EXPECT_TRUE(g->calls.empty());
    game->setCheats(1);
    game->drawDebugHud(g);
    ASSERT_FALSE(g->calls.empty());
    EXPECT_EQ(g->calls.back(), "drawString 144,4,4,20");
    ASSERT_TRUE(localization::Text::t(144));
    EXPECT_EQ(*localization::Text::t(144), core::toString16(std::to_string(game->getFPS()) + "/" +
                                                            std::to_string(game->getTheoreticalFPS())));

    game->setDebugMessage(core::toString16("one"));
    const int32_t id = game->debugTextId();
    ASSERT_GE(id, 0);
    game->setDebugMessage(core::toString16("two"));
    EXPECT_EQ(game->debugTextId(), id);
    ASSERT_TRUE(localization::Text::t(id));
    EXPECT_EQ(*localization::Text::t(id), core::toString16("two"));
    game->setDebugMessage(std::nullopt);
    EXPECT_EQ(game->debugTextId(), -1);
}

// ------------------------------------------------------------------------------- threads

// Callback threads post and close messages under the callback lock while the game thread ticks
// and draws; run under the thread sanitizer this must be clean.
TEST_F(RegionsMessages, CallbackThreadsPostMessagesWhileTheGameTicksAndDraws) {
    auto service = std::make_shared<LockedService>();
    game->setOnline(service);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300 && !stop.load(); ++i) {
                service->lockCallbacks();
                if (i % 3 == 0)
                    game->confirmInfoMessage(t);
                else if (i % 3 == 1)
                    game->postWarningMessage(356);
                else
                    game->postInfoMessage(t, 357);
                service->unlockCallbacks();
                std::this_thread::yield();
            }
        });
    auto g = std::make_shared<RecordingGraphics>();
    for (int i = 0; i < 300; ++i) {
        game->tick();
        game->draw(g);
    }
    stop = true;
    for (auto& th : threads) th.join();
    service->lockCallbacks();
    EXPECT_LE(game->messageCount(), 128);
    service->unlockCallbacks();
}
