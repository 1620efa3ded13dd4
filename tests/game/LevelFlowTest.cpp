// A level played by the real game object on the built demo data, the manual clock and the fake
// audio backend, frame by frame as the canvas does: a paint (in which the test advances the play
// state as the heads-up display does), then a tick. Also the tables of the game's conditions and
// of the actions that change the flow.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "connected/HighscoreService.h"
#include "core/graphics/IntGraphics.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/GetMoreGamesPLUMO.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "sound/IGXSound.h"
#include "sound/avaudio/Sound.h"
#include "support/GameOnData.h"

namespace {

using core::ActionHandler;
using core::math::FM;
using game::Game;

int32_t A(int32_t id, int32_t p = 0) { return ActionHandler::createAction(id, p); }
int32_t C(int32_t id, int32_t p = 0) { return ActionHandler::createCondition(id, p); }

struct ActionRun {
    int32_t id, param, levelTime;
};

// The game object with what the screens and the heads-up display will give it: the queue of
// actions for the end of a menu transition, and the buttons' touch rectangles.
class LevelGame : public game3d::Game3d {
  public:
    std::vector<ActionRun> runs;
    std::vector<int32_t> posted;

    void executeAction(int32_t word) override {
        runs.push_back({getAction(word), getActionParam(word), mLevelTime});
        game3d::Game3d::executeAction(word);
    }
    void postMenuTransitionAction(int32_t action) override { posted.push_back(action); }
    void onMenuTransitionFinished(int32_t oldMenu, int32_t direction) override {
        std::vector<int32_t> due;
        due.swap(posted);
        for (int32_t a : due) executeAction(a);
    }
    void placeButtons() {
        for (int32_t b = 0; b < BUTTONS; ++b) {
            mButtonRects[static_cast<std::size_t>(b)] = core::Rect(20 + 110 * b, 240, 100, 70);
            mButtonCentres[static_cast<std::size_t>(b)] = core::Point(70 + 110 * b, 275);
        }
    }
    // The world map's search for a child by its visible condition.
    RegionRef findRegionByVisibleCondition(const RegionRef& region, int32_t condition) override {
        for (int32_t i = 0; region && i < region->getNumChildren(); ++i)
            if (region->getChild(i)->getVisibleCondition() == condition) return region->getChild(i);
        return nullptr;
    }
    RegionRef& locationPopup() { return mLocationPopup; }
    RegionRef& hudLayout() { return mHudLayout; }
    std::shared_ptr<std::array<RegionRef, 2>>& difficultyRegions() { return mDifficultyRegions; }
    // The fields the tables change, kept and put back between cases.
    struct Fields {
        int32_t level, location, levelSlot, selectedSlot, detailCharacter, selectedAchievement, tutorialStep,
            state, character, previewCharacter;
        bool tutorialPassed, preview, previewPaused, tutorial, onlineResetRunning;
    };
    Fields fields() const {
        return {mLevel,
                mLocation,
                mLevelSlot,
                mSelectedSlot,
                mDetailCharacter,
                mSelectedAchievement,
                mTutorialStep,
                mState,
                mCharacter,
                mPreviewCharacter,
                mTutorialPassed,
                mPreviewMode,
                mPreviewPaused,
                mTutorial,
                mOnlineResetRunning};
    }
    void setFields(const Fields& f) {
        mLevel = f.level, mLocation = f.location, mLevelSlot = f.levelSlot, mSelectedSlot = f.selectedSlot;
        mDetailCharacter = f.detailCharacter, mSelectedAchievement = f.selectedAchievement;
        mTutorialStep = f.tutorialStep, mState = f.state, mCharacter = f.character;
        mPreviewCharacter = f.previewCharacter, mTutorialPassed = f.tutorialPassed, mPreviewMode = f.preview;
        mPreviewPaused = f.previewPaused, mTutorial = f.tutorial, mOnlineResetRunning = f.onlineResetRunning;
    }
    // Field access for the condition and action tables.
    int32_t& level() { return mLevel; }
    int32_t& location() { return mLocation; }
    int32_t& levelSlot() { return mLevelSlot; }
    int32_t& selectedSlot() { return mSelectedSlot; }
    int32_t& detailCharacter() { return mDetailCharacter; }
    int32_t& selectedAchievement() { return mSelectedAchievement; }
    int32_t& tutorialStep() { return mTutorialStep; }
    bool& tutorialPassed() { return mTutorialPassed; }
    bool& preview() { return mPreviewMode; }
    bool& previewPaused() { return mPreviewPaused; }
    bool& tutorial() { return mTutorial; }
    bool& onlineResetRunning() { return mOnlineResetRunning; }
    int32_t& state() { return mState; }
    int32_t& character() { return mCharacter; }
    int32_t& previewCharacter() { return mPreviewCharacter; }
    int32_t& levelTime() { return mLevelTime; }
    int32_t& trackStartTime() { return mTrackStartTime; }
    int32_t& trackResumeOffset() { return mTrackResumeOffset; }
    int32_t& introMusicOffset() { return mIntroMusicOffset; }
    int32_t& introMusicStart() { return mIntroMusicStart; }
    int32_t& introMusicSound() { return mIntroMusicSound; }
    int32_t getCutStartTime() const { return mCutStart; }
    int32_t& skipUntil() { return mSkipUntil; }
    std::shared_ptr<core::util::Heap> scheduled() { return mScheduledActions; }
    int64_t achieved() const { return mAchieved; }
    void setAchievedBits(int64_t bits) { mAchieved = bits; }
    int32_t resultMedal() const { return mResultMedal; }
    int32_t& hintCountdown() { return mHintCountdown; }
    RegionRef hintPanel() const { return mHintPanel; }
    core::Rect hintTouchArea() const { return mHintTouchArea; }
};

class LevelFlow : public testsupport::GameOnDataTest<LevelGame> {
  protected:
    LevelFlow() : GameOnDataTest("levelflow") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createGame();
        game->onGameloopStart();
        ASSERT_TRUE(bootToMenus([this] { frame(); }, 2000));
        game->placeButtons();
    }
    void frame() { runFrame(screen, true); }
    // Level 0 from the world map's side: difficulty, level choice, then the start the end of the
    // transition into menu 18 brings.
    void startLevel0(int32_t difficulty) {
        game->executeAction(A(43, difficulty));
        game->executeAction(A(25, 0));
        game->doStartGame();
        ASSERT_EQ(game->getState(), Game::STATE_LEVEL);
    }
    // Frames until the predicate holds; false after the limit.
    template <typename F>
    bool runUntil(F done, int limit = 3000) {
        return framesUntil([this] { frame(); }, done, limit);
    }
    const ActionRun* find(int32_t id, std::size_t from = 0) {
        for (std::size_t i = from; i < game->runs.size(); ++i)
            if (game->runs[i].id == id) return &game->runs[i];
        return nullptr;
    }
    std::size_t indexOf(int32_t id) {
        for (std::size_t i = 0; i < game->runs.size(); ++i)
            if (game->runs[i].id == id) return i;
        return game->runs.size();
    }
    std::vector<std::string> linesWith(const std::string& part) {
        std::lock_guard<std::mutex> lock(logLock);
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
    std::string musicFile(int32_t track = 0) {
        return sound::avaudio::Sound::soundFileName(core::RM::getValue(game::PlayState::TRACKS, track, 0));
    }

    std::shared_ptr<core::graphics::IGXGraphics> screen =
        std::make_shared<core::graphics::IntGraphics>(480, 320);
};

}  // namespace

// Autoplay on normal: the intro music plays from 12000 ms; at the section's start the tick idles
// until the paint starts the track from 0 and the level clock at 1000; the end trigger runs at
// 1000 + 2000 + 14500; gold on normal; the outro's trigger at its end leaves the level.
TEST_F(LevelFlow, Level0WithAutoplayOnNormalWinsGoldAndLeaves) {
    game->executeAction(A(core::GCanvas::ACTION_CHEAT_ON, 3));
    startLevel0(1);
    EXPECT_EQ(game->getLevelTime(), 0);
    EXPECT_GE(game->getCrowdSound(), 14);
    EXPECT_LE(game->getCrowdSound(), 15);
    EXPECT_EQ(game->getLowRespectWarnTime(), -15000);
    EXPECT_EQ(game->getNextCrowdShout(), 1000);
    const auto intro = backend->calls("setCurrentTime", musicFile());
    ASSERT_FALSE(intro.empty());
    EXPECT_DOUBLE_EQ(intro.back().value, 12.0) << "the intro music starts 12 s into the track";

    ASSERT_TRUE(runUntil([&] { return game->getTrackRestartTime() >= 0; }));
    EXPECT_EQ(game->getTrackRestartTime(), 1000);
    EXPECT_EQ(game->getLevelTime(), 1000) << "the overshoot of the tick is dropped";
    EXPECT_TRUE(game->isTrackRestartPending());
    backend->clearCalls();
    // The paint starts the music; this frame's tick adds nothing.
    frame();
    EXPECT_FALSE(game->isTrackRestartPending());
    EXPECT_EQ(game->getTrackRestartTime(), -1);
    EXPECT_EQ(game->getLevelTime(), 1000);
    const auto start = backend->calls("setCurrentTime", musicFile());
    ASSERT_FALSE(start.empty());
    EXPECT_DOUBLE_EQ(start.back().value, 0.0);

    ASSERT_TRUE(runUntil([&] { return find(29) != nullptr; }, 1500));
    const ActionRun* end = find(59);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->levelTime, 17500);
    const auto outcome = linesWith("outcome ");
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0].rfind("outcome 1 grade=5 ", 0), 0u) << outcome[0];
    const ActionRun* outro = find(57);
    ASSERT_NE(outro, nullptr);
    EXPECT_EQ(outro->param, 1);
    const ActionRun* ended = find(58);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->levelTime, game->getLevelEndTime()) << "the level clock stops at the outro's end";
    EXPECT_EQ(game->getLevelEndTime(), outro->levelTime + 4000);
    const ActionRun* leave = find(29);
    EXPECT_EQ(leave->param, 2);
    EXPECT_EQ(indexOf(57) < indexOf(58), true);
    EXPECT_EQ(game->getState(), Game::STATE_MENUS);
    EXPECT_EQ(linesWith("tapline start").size(), 1u);
    EXPECT_EQ(linesWith("tapline end").size(), 1u);
}

// Without presses: on normal respect (256) runs out at the 21st miss, which comes with the 22nd
// (two lanes at once), and the very tick after it starts the lost outro; on easy (512) it lasts
// to the 28th miss.
TEST_F(LevelFlow, NoPressesLoseOnNormalAndLaterOnEasy) {
    struct Case {
        int32_t difficulty, outcome, misses;
    } cases[] = {{1, 3, 22}, {0, 3, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        if (c.difficulty == 0) {
            TearDown();
            SetUp();
        }
        startLevel0(c.difficulty);
        int frameNo = 0, missFrame = -1, endFrame = -1;
        ASSERT_TRUE(runUntil([&] {
            ++frameNo;
            if (game->getPlayState() && missFrame < 0 && game->getPlayState()->mMisses == c.misses)
                missFrame = frameNo;
            if (endFrame < 0 && find(57)) endFrame = frameNo;
            return find(57) != nullptr;
        }));
        EXPECT_EQ(game->getPlayState()->mMisses, c.misses);
        // The tick after the paint that finds the last miss loses: the same frame.
        EXPECT_EQ(endFrame, missFrame);
        EXPECT_EQ(find(57)->param, c.outcome);
        if (c.outcome == 3) {
            EXPECT_EQ(find(59), nullptr) << "the loss comes before the section's end";
            EXPECT_LT(game->getPlayState()->mRespect, 1);
        }
    }
}

// A pause inside the section winds the level clock back by the play state's restart distance; the
// clock stands still under the pause menu; the resume makes the first paint restart the music from
// the restart position without touching the level clock. A pause in the first four beats restarts
// from 0.
TEST_F(LevelFlow, PauseAndResumeRestartTheMusicAtTheRestartPosition) {
    struct Case {
        int32_t pauseAt;  // level time
        int64_t restartPos;
    } cases[] = {{2500, 0}, {7200, 4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pauseAt);
        if (c.pauseAt != cases[0].pauseAt) {
            TearDown();
            SetUp();
        }
        startLevel0(1);
        ASSERT_TRUE(runUntil([&] { return game->isTaplineActive() && game->getLevelTime() >= c.pauseAt; }));
        const int32_t before = game->getLevelTime();
        game->executeAction(A(26, 0));
        EXPECT_EQ(game->getState(), Game::STATE_PAUSED);
        EXPECT_EQ(game->getPlayState()->mRestartPos, c.restartPos);
        EXPECT_EQ(game->getLevelTime(), before - (game->getPlayState()->mTrackTime - c.restartPos));
        const int32_t paused = game->getLevelTime();
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_EQ(game->getLevelTime(), paused) << "no time passes under the pause menu";
        EXPECT_FALSE(game->getSound()->isPlaying(0));

        game->executeAction(A(28));
        EXPECT_EQ(game->getState(), Game::STATE_LEVEL);
        EXPECT_TRUE(game->isTrackRestartPending());
        EXPECT_EQ(game->getTrackRestartTime(), -1);
        backend->clearCalls();
        frame();
        EXPECT_FALSE(game->isTrackRestartPending());
        const auto seek = backend->calls("setCurrentTime", musicFile());
        ASSERT_FALSE(seek.empty());
        EXPECT_DOUBLE_EQ(seek.back().value, static_cast<double>(c.restartPos) / 1000.0);
        EXPECT_TRUE(game->getSound()->isPlaying(0));
        EXPECT_EQ(game->getLevelTime(), paused + 33) << "the clock runs on from where it was wound back";
    }
}

// Level 1 runs on track 1. A focus loss in its tap section saves it, the process is killed, and
// the next start restores it paused: resuming plays level 1's own music from the restart position,
// never the table's default track.
TEST_F(LevelFlow, AKilledLevelOnAnotherTrackResumesWithItsOwnMusic) {
    game->executeAction(A(43, 1));
    game->executeAction(A(25, 1));
    game->doStartGame();
    ASSERT_EQ(game->getState(), Game::STATE_LEVEL);
    ASSERT_TRUE(runUntil([&] { return game->isTaplineActive() && game->getLevelTime() >= 9000; }));
    ASSERT_EQ(game->getPlayState()->mTrack, 1);
    ASSERT_NE(musicFile(1), musicFile(0));
    game->externalPause();
    ASSERT_EQ(game->getState(), Game::STATE_PAUSED);
    const int64_t restartPos = game->getPlayState()->mRestartPos;
    ASSERT_GT(restartPos, 0);

    exitGame(false);
    createGame();
    game->onGameloopStart();
    ASSERT_TRUE(runUntil([&] { return game->getState() == Game::STATE_PAUSED; }));
    ASSERT_EQ(game->getLevel(), 1);
    ASSERT_EQ(game->getCurrentMenu(), Game::MENU_PAUSE);
    backend->clearCalls();
    game->executeAction(A(28));
    frame();
    const auto seek = backend->calls("setCurrentTime", musicFile(1));
    ASSERT_FALSE(seek.empty()) << "level 1's music is started";
    EXPECT_DOUBLE_EQ(seek.back().value, static_cast<double>(restartPos) / 1000.0);
    EXPECT_TRUE(backend->calls("play", musicFile(0)).empty()) << "track 0's music stays silent";
    EXPECT_TRUE(game->getSound()->isPlaying(0));
}

// A press in the hint touch area during a tap section starts the hint panel's fade and presses no
// button; a press while it runs does not restart it. The panel's children fade in and out over
// 64 paints along half a sine wave, and the panel is hidden again after.
TEST_F(LevelFlow, APressInTheHintAreaFadesTheHintPanelInAndOut) {
    startLevel0(0);  // on easy the respect outlasts the missed taps
    ASSERT_TRUE(runUntil([&] { return game->isTaplineActive() && game->getLevelTime() >= 2000; }));
    const core::Rect area = game->hintTouchArea();
    ASSERT_GT(area.getWidth(), 0);
    ASSERT_GT(game->hintPanel()->getNumChildren(), 0);
    const int64_t now = game->currentTimeMillis();
    EXPECT_TRUE(game->handleMultitapEvent(7, Game::MULTITAP_DOWN, area.getCenterX(), area.getCenterY(), now));
    EXPECT_EQ(game->hintCountdown(), Game::HINT_PAINTS);
    for (int b = 0; b < Game::BUTTONS; ++b) EXPECT_FALSE(game->isButtonActive(b)) << b;
    EXPECT_FALSE(game->handleMultitapEvent(7, Game::MULTITAP_UP, area.getCenterX(), area.getCenterY(), now))
        << "the touch holds no button";

    std::vector<int> alphas;
    std::vector<bool> shown;
    for (int i = 0; i < Game::HINT_PAINTS + 2; ++i) {
        if (i == 10) {
            EXPECT_TRUE(game->handleMultitapEvent(8, Game::MULTITAP_DOWN, area.left + 1, area.top + 1,
                                                  game->currentTimeMillis()));
            EXPECT_EQ(game->hintCountdown(), Game::HINT_PAINTS - 10) << "a running fade goes on";
        }
        frame();
        ASSERT_TRUE(game->isTaplineActive());
        alphas.push_back(
            static_cast<int>(static_cast<uint32_t>(game->hintPanel()->getChild(0)->getColor()) >> 24));
        shown.push_back(game->hintPanel()->isVisible());
    }
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[32], 255) << "half way, fully in";
    EXPECT_GT(alphas[16], alphas[8]);
    EXPECT_LT(alphas[56], alphas[48]);
    for (int i = 0; i < Game::HINT_PAINTS - 1; ++i) EXPECT_TRUE(shown[static_cast<std::size_t>(i)]) << i;
    for (int i = Game::HINT_PAINTS - 1; i < Game::HINT_PAINTS + 2; ++i)
        EXPECT_FALSE(shown[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(game->hintCountdown(), 0);
    // Again once it is over; outside the area a press takes a button as before.
    EXPECT_TRUE(game->handleMultitapEvent(9, Game::MULTITAP_DOWN, area.getCenterX(), area.getCenterY(),
                                          game->currentTimeMillis()));
    EXPECT_EQ(game->hintCountdown(), Game::HINT_PAINTS);
    EXPECT_TRUE(game->handleMultitapEvent(10, Game::MULTITAP_DOWN, 70, 275, game->currentTimeMillis()));
    EXPECT_TRUE(game->isButtonActive(0));
}

// Every condition id 10 to 39, each with a case true and a case false where it can be either.
TEST_F(LevelFlow, ConditionTable) {
    struct Case {
        const char* name;
        std::function<void(LevelGame&)> set;
        int32_t word;
        bool want;
    };
    ASSERT_TRUE(runUntil([&] { return !game->isMenuTransitionActive(); }));
    const int32_t menu = game->getCurrentMenu();
    const Case cases[] = {
        {"10 current menu", {}, C(10, menu), true},
        {"10 another menu", {}, C(10, 99), false},
        {"11 current menu", {}, C(11, menu), true},
        {"12 current menu", {}, C(12, menu), true},
        {"12 another menu", {}, C(12, 99), false},
        {"13 loaded", {}, C(13), true},
        {"14 language", {}, C(14, localization::Text::sLanguageIndex), true},
        {"14 other language", {}, C(14, localization::Text::sLanguageIndex + 1), false},
        {"15 location 0", {}, C(15, 0), true},
        {"15 location 3", {}, C(15, 3), false},
        {"16 location", [](LevelGame& g) { g.location() = 4; }, C(16, 4), true},
        {"16 other location", [](LevelGame& g) { g.location() = 4; }, C(16, 3), false},
        {"17 dancer 2", {}, C(17, 2), true},
        {"18 detail dancer", [](LevelGame& g) { g.detailCharacter() = 1; }, C(18, 1), true},
        {"18 other detail dancer", [](LevelGame& g) { g.detailCharacter() = 1; }, C(18, 2), false},
        {"19 slot 0", [](LevelGame& g) { g.location() = 0; }, C(19, 0), true},
        {"19 slot 1", [](LevelGame& g) { g.location() = 0; }, C(19, 1), false},
        {"20 player", [](LevelGame& g) { g.character() = 2; }, C(20, 2), true},
        {"20 tutorial player", [](LevelGame& g) { g.character() = 2, g.tutorial() = true; }, C(20, 0), true},
        {"20 preview player",
         [](LevelGame& g) { g.character() = 2, g.preview() = true, g.previewCharacter() = 1; }, C(20, 1),
         true},
        {"21 opponent", [](LevelGame& g) { g.level() = 0, g.character() = 2; }, C(21, 1), true},
        {"21 opponent against itself", [](LevelGame& g) { g.level() = 0, g.character() = 1; }, C(21, 0),
         true},
        {"22 preview", [](LevelGame& g) { g.preview() = true; }, C(22), true},
        {"22 no preview", {}, C(22), false},
        {"23 paused preview", [](LevelGame& g) { g.previewPaused() = true; }, C(23), true},
        {"23 running preview", {}, C(23), false},
        {"24 paused preview", [](LevelGame& g) { g.previewPaused() = true; }, C(24), false},
        {"24 running preview", {}, C(24), true},
        {"25 no replay", [](LevelGame& g) { g.location() = 0; }, C(25, 0), false},
        {"26 no replay for the dancer", [](LevelGame& g) { g.location() = 0, g.selectedSlot() = 0; },
         C(26, 1), false},
        {"27 no replay of the level", [](LevelGame& g) { g.level() = 0; }, C(27), false},
        {"28 slot 3", [](LevelGame& g) { g.location() = 0, g.levelSlot() = 3; }, C(28), false},
        {"28 slot 1 locked", [](LevelGame& g) { g.location() = 0, g.levelSlot() = 0; }, C(28), false},
        {"29 achievement", [](LevelGame& g) { g.selectedAchievement() = 7; }, C(29, 7), true},
        {"29 other achievement", [](LevelGame& g) { g.selectedAchievement() = 7; }, C(29, 8), false},
        {"30 tutorial step", [](LevelGame& g) { g.tutorialStep() = 0; }, C(30), true},
        {"30 no tutorial step", [](LevelGame& g) { g.tutorialStep() = -1; }, C(30), false},
        {"31 level", [](LevelGame& g) { g.state() = Game::STATE_LEVEL; }, C(31), true},
        {"31 preview", [](LevelGame& g) { g.state() = Game::STATE_LEVEL, g.preview() = true; }, C(31), false},
        {"31 menus", {}, C(31), false},
        {"32 never", [](LevelGame& g) { g.state() = Game::STATE_LEVEL; }, C(32), false},
        {"33 passed", [](LevelGame& g) { g.tutorialPassed() = true; }, C(33), true},
        {"33 not passed", {}, C(33), false},
        {"34 passed", [](LevelGame& g) { g.tutorialPassed() = true; }, C(34), false},
        {"34 not passed", {}, C(34), true},
        {"35 service supported",
         {},
         C(35),
         game->getOnlineService() && game->getOnlineService()->isSupported()},
        {"36 no reset running", {}, C(36), true},
        {"36 reset running", [](LevelGame& g) { g.onlineResetRunning() = true; }, C(36), false},
        {"37 low profile", {}, C(37), true},
        {"38 more games", {}, C(38), game::GetMoreGamesPLUMO::hasMoreGames()},
        {"39 never", [](LevelGame& g) { g.tutorialPassed() = true; }, C(39), false},
    };
    LevelGame& g = *game;
    const LevelGame::Fields fresh = g.fields();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.set) c.set(g);
        EXPECT_EQ(g.evaluateCondition(c.word), c.want);
        g.setFields(fresh);
    }

    // Conditions 10 to 12 while the push of menu 18 runs its transition, and after it.
    g.pushMenu(Game::MENU_LEVEL_START);
    ASSERT_TRUE(g.isMenuTransitionActive());
    EXPECT_TRUE(g.evaluateCondition(C(10, menu)));
    EXPECT_TRUE(g.evaluateCondition(C(11, menu)));
    EXPECT_TRUE(g.evaluateCondition(C(11, Game::MENU_LEVEL_START)));
    EXPECT_FALSE(g.evaluateCondition(C(12, Game::MENU_LEVEL_START)));
    ASSERT_TRUE(runUntil([&] { return !g.isMenuTransitionActive(); }));
    EXPECT_TRUE(g.evaluateCondition(C(10, menu)));
    EXPECT_FALSE(g.evaluateCondition(C(11, menu)));
    EXPECT_TRUE(g.evaluateCondition(C(12, Game::MENU_LEVEL_START)));
}

namespace {

// The menu changes of the log from a position on: (from, to, direction).
struct MenuChange {
    int from, to, dir;
};

}  // namespace

// Action 26 pushes the pause menu sliding in for p 0 and at once for p 1 (the focus loss); 28
// resumes into menu 19; 27 retries from the pause menu through menu 18 and from the results by
// queueing action 25 for the end of the transition.
TEST_F(LevelFlow, PauseResumeAndRetry) {
    const auto changes = [&](std::size_t from) {
        std::vector<MenuChange> out;
        const std::vector<std::string> all = linesWith("menu ");
        for (std::size_t i = from; i < all.size(); ++i) {
            MenuChange c{};
            if (std::sscanf(all[i].c_str(), "menu %d -> %d dir=%d", &c.from, &c.to, &c.dir) == 3)
                out.push_back(c);
        }
        return out;
    };
    startLevel0(1);
    for (int32_t p : {0, 1}) {
        SCOPED_TRACE(p);
        const std::size_t mark = linesWith("menu ").size();
        game->executeAction(A(26, p));
        EXPECT_EQ(game->getState(), Game::STATE_PAUSED);
        const auto pushed = changes(mark);
        ASSERT_EQ(pushed.size(), 1u);
        EXPECT_EQ(pushed[0].from, Game::MENU_IN_LEVEL);
        EXPECT_EQ(pushed[0].to, Game::MENU_PAUSE);
        EXPECT_EQ(pushed[0].dir, p == 0 ? 1 : 0);
        // Stopped sounds fade out over their rows' fade-out ticks.
        for (int i = 0; i < 15; ++i) frame();
        EXPECT_FALSE(game->getSound()->isPlaying(1)) << "all sounds stop";
        game->executeAction(A(28));
        EXPECT_EQ(game->getState(), Game::STATE_LEVEL);
        EXPECT_EQ(game->getCurrentMenu(), Game::MENU_IN_LEVEL);
        for (int i = 0; i < 5; ++i) frame();
    }
    // Outside a section the resume starts the intro music again at the level time of the pause.
    const int32_t at = game->getLevelTime();
    ASSERT_LT(at, 1000);
    game->executeAction(A(26, 1));
    backend->clearCalls();
    game->executeAction(A(28));
    const auto seek = backend->calls("setCurrentTime", musicFile());
    ASSERT_FALSE(seek.empty());
    EXPECT_DOUBLE_EQ(seek.back().value, at / 1000.0);
    EXPECT_EQ(game->introMusicOffset(), -1);

    // Retry from the pause menu: pop it and change to menu 18.
    game->executeAction(A(26, 1));
    game->executeAction(A(27));
    EXPECT_EQ(game->getCurrentMenu(), Game::MENU_LEVEL_START);
    EXPECT_TRUE(game->posted.empty());

    // Retry from the results: pop them and run action 25 once the transition has ended.
    game->level() = 0;
    game->pushMenu(13, 0);
    game->executeAction(A(27));
    ASSERT_EQ(game->posted.size(), 1u);
    EXPECT_EQ(game->posted[0], A(25, 0));
    ASSERT_TRUE(runUntil([&] { return game->posted.empty(); }, 100));
    EXPECT_EQ(game->getCurrentMenu(), Game::MENU_LEVEL_START);
}

// Action 29 from a preview counts it in the records (column 9), marks the dancer as watched
// (column 10) and raises achievement 48 only when the outro ended it (p 1); leaving pops menu 19
// and every menu above it.
TEST_F(LevelFlow, LeavingAPreviewCountsItInTheRecords) {
    for (int32_t p : {1, 2, 3}) {
        SCOPED_TRACE(p);
        if (p != 1) {
            TearDown();
            SetUp();
        }
        EXPECT_EQ(game->getRecord(0, 9), 0);
        game->preparePreviewStart(1);
        game->executeAction(A(25, 0));
        game->doStartGame();
        game->executeAction(A(70));
        game->pushMenu(Game::MENU_PAUSE, 0);
        game->executeAction(A(29, p));
        EXPECT_EQ(game->getState(), Game::STATE_MENUS);
        EXPECT_FALSE(game->isMenuOnStack(Game::MENU_IN_LEVEL));
        EXPECT_EQ(game->getRecord(0, 9), 1);
        EXPECT_EQ(game->getRecord(0, 10), 1 << 1);
        EXPECT_EQ(game->isAchieved(48), p == 1);
    }
}

// Action 70 keeps the preview's track position and stops the sounds, 71 plays the track on from
// there (once), 72 resumes and leaves the level 500 ms later under a cut.
TEST_F(LevelFlow, PreviewPauseResumeAndSkipToTheEnd) {
    game->preparePreviewStart(1);
    game->executeAction(A(25, 0));
    game->doStartGame();
    ASSERT_TRUE(runUntil([&] { return game->trackStartTime() >= 0; }));
    EXPECT_EQ(game->getPlayState(), nullptr) << "a preview takes no taps";
    for (int i = 0; i < 30; ++i) frame();
    const int32_t offset = game->getLevelTime() - game->trackStartTime();
    game->executeAction(A(70));
    EXPECT_TRUE(game->isPreviewPaused());
    EXPECT_EQ(game->trackResumeOffset(), offset);
    const int32_t pausedAt = game->getLevelTime();
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_FALSE(game->getSound()->isPlaying(0));
    EXPECT_EQ(game->getLevelTime(), pausedAt) << "a paused preview's clock stands";
    backend->clearCalls();
    game->executeAction(A(71));
    EXPECT_FALSE(game->isPreviewPaused());
    EXPECT_EQ(game->trackResumeOffset(), -1);
    const auto seek = backend->calls("setCurrentTime", musicFile());
    ASSERT_EQ(seek.size(), 1u);
    EXPECT_DOUBLE_EQ(seek[0].value, offset / 1000.0);
    game->executeAction(A(71));
    EXPECT_EQ(backend->calls("setCurrentTime", musicFile()).size(), 1u) << "71 without a pause does nothing";

    const int32_t skipAt = game->getLevelTime();
    game->executeAction(A(72));
    EXPECT_EQ(game->getCutStartTime(), skipAt);
    ASSERT_TRUE(runUntil([&] { return find(29) != nullptr; }, 40));
    EXPECT_EQ(find(29)->param, 3);
    EXPECT_GT(find(29)->levelTime, skipAt + 500);
    EXPECT_LE(find(29)->levelTime, skipAt + 533);
    EXPECT_FALSE(game->isAchieved(48));
}

// Action 34 with p 0 resets only the local progress and closes the confirm-reset menu.
TEST_F(LevelFlow, ResetProgressLocally) {
    game->setRecord(0, 3, 4321);
    game->setAchievedBits(1LL << 5);
    game->pushMenu(17, 0);
    game->executeAction(A(34, 0));
    EXPECT_EQ(game->getRecord(0, 3), 0);
    EXPECT_EQ(game->getRecord(0, 1), -2);
    EXPECT_EQ(game->achieved(), 0);
    EXPECT_NE(game->getCurrentMenu(), 17);
    EXPECT_FALSE(game->onlineResetRunning()) << "p 0 leaves the online side alone";
}

// Action 44 pops one menu per finished transition until the world map is current.
TEST_F(LevelFlow, BackToTheWorldMapOneMenuAtATime) {
    game->changeMenu(Game::MENU_WORLD_MAP, 0);
    for (int32_t m : {Game::MENU_LOCATION, 9, 10}) game->pushMenu(m, 0);
    const std::size_t mark = linesWith("dir=-1").size();
    game->executeAction(A(44));
    ASSERT_TRUE(runUntil(
        [&] { return game->getCurrentMenu() == Game::MENU_WORLD_MAP && game->posted.empty(); }, 200));
    EXPECT_EQ(linesWith("dir=-1").size() - mark, 3u);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(game->getCurrentMenu(), Game::MENU_WORLD_MAP);
}

// Action 83 (the win cheat) in a section: grade 0 exhausts respect, grade g from 1 scores the
// medal threshold g - 1, and gold also makes every tap a hit; outside a section and in the
// tutorial it does nothing.
TEST_F(LevelFlow, WinCheat) {
    // The scores are the levels table's normal thresholds (columns 7 to 9).
    const auto threshold = [](int32_t medal) { return core::RM::getValue(Game::LEVELS, 0, 7 + medal); };
    struct Case {
        int32_t grade;
        std::function<std::string()> outcome;
    } cases[] = {{0, [] { return std::string("outcome 3 grade=-1 "); }},
                 {1, [&] { return "outcome 1 grade=3 score=" + std::to_string(threshold(0)) + " "; }},
                 {3, [&] { return "outcome 1 grade=5 score=" + std::to_string(threshold(2)) + " "; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grade);
        if (c.grade != 0) {
            TearDown();
            SetUp();
        }
        startLevel0(1);
        game->executeAction(A(83, c.grade));
        EXPECT_TRUE(linesWith("outcome ").empty()) << "no section yet";
        ASSERT_TRUE(runUntil([&] { return game->isTaplineActive() && game->getLevelTime() > 3000; }));
        game->executeAction(A(83, c.grade));
        const auto outcome = linesWith("outcome ");
        ASSERT_EQ(outcome.size(), 1u);
        EXPECT_EQ(outcome[0].rfind(c.outcome(), 0), 0u) << outcome[0];
        if (c.grade == 3) {
            EXPECT_EQ(game->getPlayState()->mHits, game->getPlayState()->mTapCount);
            EXPECT_EQ(game->getPlayState()->mMisses, 0);
        }
    }
    TearDown();
    SetUp();
    startLevel0(1);
    ASSERT_TRUE(runUntil([&] { return game->isTaplineActive() && game->getLevelTime() > 3000; }));
    game->tutorial() = true;
    game->executeAction(A(83, 3));
    EXPECT_TRUE(game->isTaplineActive()) << "the tutorial ignores the cheat";
}

// A skippable span over a running section takes no presses as skips; the outro is skippable from
// its second second on.
TEST_F(LevelFlow, NoSkipDuringASection) {
    startLevel0(1);
    ASSERT_TRUE(runUntil([&] { return game->isTaplineActive() && game->getLevelTime() > 3000; }));
    game->skipUntil() = game->getLevelTime() + 5000;
    EXPECT_FALSE(game->isSkippable());
    game->executeAction(A(83, 3));
    const int32_t outro = find(57)->levelTime;
    ASSERT_TRUE(runUntil([&] { return game->getLevelTime() > outro + 1000; }, 100));
    EXPECT_TRUE(game->isSkippable());
    EXPECT_EQ(game->skipUntil(), game->getLevelEndTime());
}

namespace {

// A layout table registered at run time: rows of 12 ints; the rows not given are empty leaves.
int32_t layoutTable(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& rows, int32_t height) {
    core::IntArray cells = core::newArray<int32_t>(static_cast<std::size_t>(height) * 12);
    for (const auto& [row, values] : rows)
        for (std::size_t c = 0; c < values.size(); ++c)
            (*cells)[static_cast<std::size_t>(row) * 12 + c] = values[c];
    return core::RM::addResource(cells, 4, 12, height);
}

std::vector<int32_t> childIds(const std::shared_ptr<layout::Region>& r) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < r->getNumChildren(); ++i) ids.push_back(r->getChild(i)->getId());
    return ids;
}

}  // namespace

// The chosen dancer's portrait moves into the place before region 63, so that it is drawn on top;
// a popup without region 63 keeps its order. The difficulty is clamped to 0..1 and its region
// shows the odd frame.
TEST_F(LevelFlow, DancerAndDifficultyChoiceInTheLocationPopup) {
    const auto portrait = [](int32_t dancer) {
        return std::vector<int32_t>{0, 0, 10, 10, 0, 0, 1, -1, C(17, dancer), 0, 0, 0};
    };
    const int32_t popup = layoutTable({{0, {0, 0, 100, 100, 5, 60, 1, -1, 0, 0, 0, 0}},
                                       {60, portrait(0)},
                                       {61, portrait(1)},
                                       {62, portrait(2)},
                                       {63, {0, 0, 10, 10, 0, 0, 1, -1, 0, 0, 0, 0}},
                                       {64, {0, 0, 10, 10, 0, 0, 1, -1, 0, 0, 0, 0}}},
                                      65);
    ASSERT_GE(popup, 0);
    game->locationPopup() = layout::Region::create(popup, 0);
    game->setCharacter(0);
    EXPECT_EQ(childIds(game->locationPopup()), (std::vector<int32_t>{62, 61, 60, 63, 64}));
    EXPECT_EQ(game->getCharacter(), 0);
    game->setCharacter(0);
    EXPECT_EQ(childIds(game->locationPopup()), (std::vector<int32_t>{62, 61, 60, 63, 64}))
        << "already on top";
    game->setCharacter(1);
    EXPECT_EQ(childIds(game->locationPopup()), (std::vector<int32_t>{62, 60, 61, 63, 64}));
    // Without region 63 the top place would be index -2.
    game->locationPopup() = layout::Region::create(popup, 60);
    game->setCharacter(2);
    EXPECT_EQ(game->getCharacter(), 2);

    const int32_t choice = core::RM::encodeSprite(5, 0);
    const int32_t difficulty = layoutTable(
        {{0, {0, 0, 10, 10, 0, 0, 1, choice, 0, 0, 0, 0}}, {1, {0, 0, 10, 10, 0, 0, 1, choice, 0, 0, 0, 0}}},
        2);
    game->difficultyRegions() = std::make_shared<std::array<std::shared_ptr<layout::Region>, 2>>(
        std::array<std::shared_ptr<layout::Region>, 2>{layout::Region::create(difficulty, 0),
                                                       layout::Region::create(difficulty, 1)});
    struct Case {
        int32_t asked, stored, frame0, frame1;
    } cases[] = {{5, 1, 0, 3}, {-3, 0, 1, 2}, {1, 1, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        game->setDifficulty(c.asked);
        EXPECT_EQ(game->getDifficulty(), c.stored);
        EXPECT_EQ((*game->difficultyRegions())[0]->getFrame(), c.frame0);
        EXPECT_EQ((*game->difficultyRegions())[1]->getFrame(), c.frame1);
    }
}

// The level start shows the battle region 4 of the heads-up display outside the tutorial and
// reports a missing portrait region once, whatever the number of starts.
TEST_F(LevelFlow, LevelStartReadsTheHeadsUpRegionsSafely) {
    const int32_t hud = layoutTable(
        {{0, {0, 0, 480, 320, 1, 4, 1, -1, 0, 0, 0, 0}}, {4, {0, 0, 480, 40, 0, 0, 1, -1, 0, 0, 0, 0}}}, 5);
    ASSERT_GE(hud, 0);
    game->hudLayout() = layout::Region::create(hud, 0);
    const auto battle = [&] { return game->hudLayout()->getRegion(4); };
    for (int32_t level : {28, 0, 0}) {
        SCOPED_TRACE(level);
        game->startGame(level, true);
        EXPECT_EQ(battle()->isVisible(), level != 28);
    }
    EXPECT_EQ(linesWith("has no region 36").size(), 1u);
    EXPECT_EQ(linesWith("has no region 37").size(), 1u);
}

// Content gaps and stray actions: an empty crowd shouts table skips the shout, the end of a
// section that never started grades nothing and goes on to the outro, action 82 does nothing.
TEST_F(LevelFlow, GapsInTheContentAndStrayActions) {
    core::RM::setResource(core::newArray<int32_t>(0), 1566, 4, 1, 0);
    startLevel0(1);
    game->executeAction(A(82));
    EXPECT_EQ(game->getCurrentMenu(), Game::MENU_IN_LEVEL);
    ASSERT_TRUE(runUntil([&] { return game->getLevelTime() > 500; }));
    game->executeAction(A(59));
    const auto outcome = linesWith("outcome ");
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0].rfind("outcome 2 grade=-1 score=0 ", 0), 0u) << outcome[0];
    ASSERT_TRUE(runUntil([&] { return find(29) != nullptr; }, 400));
    EXPECT_EQ(linesWith("crowd shouts table 1566 is empty").size(), 1u);
}
