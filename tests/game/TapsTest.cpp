// The tap buttons and drag controls, the tap evaluation, autoplay and the level result: on a game
// object with fixture button geometry and small taps tables, and over level 0 of the built data.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/StaticProxy.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "support/GameOnData.h"
#include "support/ManualClockFixture.h"
#include "support/TempFolder.h"

namespace {

using core::RM;
using core::math::FM;
using game::PlayState;

// Resource number under which section() stores its taps table. Each call puts a new table under
// the same number, so a test can run several cases one after another.
constexpr int kTaps = 900;
// 120 times 2^20 (1048576), so the track table holds the tempo with 20 fractional bits.
constexpr int kBpm120 = 125829120;  // 500 ms a beat
// Taps are placed in 1/64 beats. At 500 ms a beat, 8 * kBeat is 4000 ms, 32 is 250 ms and 16 is
// 125 ms.
constexpr int kBeat = 64;
constexpr int kDown = 1, kMoved = 3, kUp = 4;

// Makes inherited game members reachable for the tests and records the actions the game executes.
// Base is the plain game for the fixture tests and the 3D game for those on the built data, so
// both kinds share one set of accessors.
template <class Base>
class Probe : public Base {
  public:
    using game::Game::mActiveCheats;
    using game::Game::mActiveDrags;
    using game::Game::mButtonCentres;
    using game::Game::mButtonHighlightAlpha;
    using game::Game::mButtonHighlightShown;
    using game::Game::mButtonRects;
    using game::Game::mCharacter;
    using game::Game::mCheatedLevels;
    using game::Game::mDifficulty;
    using game::Game::mEffectFrames;
    using game::Game::mHeldTimeTotal;
    using game::Game::mLaneHitPoints;
    using game::Game::mLaneOrigins;
    using game::Game::mLevel;
    using game::Game::mLevelSlot;
    using game::Game::mLocation;
    using game::Game::mPlayState;
    using game::Game::mPointsToNextMedal;
    using game::Game::mPreviewMode;
    using game::Game::mResultHitRatio;
    using game::Game::mResultMedal;
    using game::Game::mResultNewBest;
    using game::Game::mResultScore;
    using game::Game::mResultTitle;
    using game::Game::mState;
    using game::Game::mTapsHitTotal;
    using game::Game::mTickDelta;
    std::vector<int32_t> actions;
    void executeAction(int32_t word) override {
        // Recorded before the base runs it, so an action started from within another one stands
        // after it in the list and back() is the one started last.
        actions.push_back(word);
        Base::executeAction(word);
    }
};

// Four buttons of 100 x 100 side by side; lanes from the hit line (y 400) up to y 0.
template <class G>
void fixtureGeometry(G& g) {
    // Button b spans x 100b to 100b + 100 and y 350 to 450. Its centre is also the lane's hit
    // point, so button 2 has both at (250, 400).
    for (int b = 0; b < 4; ++b) {
        const auto i = static_cast<std::size_t>(b);
        g.mButtonRects[i] = core::Rect(100 * b, 350, 100, 100);
        g.mButtonCentres[i] = core::Point(100 * b + 50, 400);
        g.mLaneHitPoints[i] = core::Point(100 * b + 50, 400);
        g.mLaneOrigins[i] = core::Point(100 * b + 50, 0);
    }
}
// Must agree with fixtureGeometry(): tests press and slide at these points and expect to land on
// button b.
core::Point centre(int b) { return {100 * b + 50, 400}; }

// One row of the taps table. dragEnd is the row index of the tap that ends a hold or slide begun
// here, and -1 makes it a plain tap.
struct Tap {
    int beat64, lane, dragEnd = -1;
};

// Runs the tap logic without drawing and without a real clock. fresh() builds the game, section()
// gives it a taps table and starts the track, and frame() then moves the time and runs one tick.
// section() has to come after fresh(), since it hands its play state to the current game.
class TapsTest : public testsupport::ManualClockTest {
  protected:
    using TestGame = Probe<game::Game>;

    void SetUp() override {
        ManualClockTest::SetUp();
        StaticProxy::initialiseAllStatics();
        // The previous sink is kept because this one captures the fixture; TearDown() has to put
        // the old one back before the fixture is gone.
        oldSink = debug::Debug::setSink([this](const std::string& line) { log.push_back(line); });
        fresh();
    }
    // A new game object in a running level, with the fixture geometry and a 120 BPM track.
    void fresh() {
        game = std::make_shared<TestGame>();
        core::MainThread::setInstance(game);
        game->ZELTinvokeconstructor();
        fixtureGeometry(*game);
        // Set directly instead of through the menus: buttons refuse touches in any state but a
        // running level.
        game->mState = game::Game::STATE_LEVEL;
        // One row of four columns, read as track 0, which is the track section() passes to its
        // play state.
        RM::setResource(core::newArray<int32_t>({2240, kBpm120, 0, -1}), PlayState::TRACKS, 4, 4, 1);
        // Drops the lines written while the game was set up, so count() sees what the case itself
        // logs.
        log.clear();
    }
    void TearDown() override {
        debug::Debug::setSink(oldSink);
        game.reset();
        core::MainThread::setInstance(nullptr);
        StaticProxy::destroyAllStatics();
        ManualClockTest::TearDown();
    }
    // A section over the taps, its track time 0 now.
    void section(const std::vector<Tap>& rows) {
        std::vector<int32_t> cells;
        // Nine cells a row, matching the 9 passed to setResource() below: beat first, lane second,
        // the drag's end row fourth. An empty list gives a table of no rows.
        for (const Tap& t : rows) cells.insert(cells.end(), {t.beat64, t.lane, 0, t.dragEnd, -1, 0, 0, 0, 0});
        RM::setResource(core::newArray<int32_t>(cells), kTaps, 4, 9, static_cast<int32_t>(rows.size()));
        play = std::make_shared<PlayState>(0, kTaps, false, 512);
        // Track time is the clock minus this value, so it must be set to the present moment
        // together with track = 0, or the two would drift apart.
        play->mTrackStart = clock.now();
        game->mPlayState = play;
        track = 0;
    }
    // Frames of 33 ms up to track time `until`: touches, then the paint's clock, then the tick.
    void runTo(int64_t until) {
        while (track + 33 <= until) frame(track + 33);
    }
    // One frame at track time `at`: the touch, the paint's clock, then the tick.
    void frame(int64_t at, const std::function<void()>& touches = {}) {
        // The manual clock moves by the same step as the track, which keeps clock.now() equal to
        // mTrackStart + at. The time asked for must not lie before the current one; the same time
        // again is a step of 0.
        clock.advance(at - track);
        track = at;
        // Touches come before the evaluation, so a press is judged in the very frame it arrives
        // in.
        if (touches) touches();
        play->update(nullptr, clock.now(), false);
        // Fixed at 33 even when touch() makes a shorter step to land on its exact time. Held time
        // is credited from this value, not from the clock.
        game->mTickDelta = 33;
        if (autoplay) game->simulatePerfectGame();
        game->evaluateTaps();
        // There are two drag controls: 0 runs between buttons 0 and 1, and 1 between buttons 2 and
        // 3. The target moves before the control decays, as in the autoplay loop further down.
        for (int d = 0; d < 2; ++d) {
            game->updateTargetDrag(d);
            game->decayDrag(d);
        }
    }
    // A touch at track time `at`, on a frame that lands there.
    bool touch(int id, int type, core::Point p, int64_t at) {
        while (track + 33 < at) frame(track + 33);
        bool handled = false;
        // Whole frames of 33 ms lead up to this one, which may be shorter. For a press at 4000 on
        // a fresh section the last whole frame is at 3993, and this one adds 7 ms, so the press
        // offset is exact.
        frame(at, [&] { handled = game->handleMultitapEvent(id, type, p.x, p.y, play->mTrackStart + at); });
        return handled;
    }
    int tapState(int row) { return play->getTapInfo(row, PlayState::TAP_STATE); }
    // Counts lines that contain the text, not occurrences within a line.
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }

    std::shared_ptr<TestGame> game;
    std::shared_ptr<PlayState> play;
    int64_t track = 0;
    bool autoplay = false;
    std::vector<std::string> log;
    debug::Debug::Sink oldSink;
};

// Pins both edges of the timing windows. A press counts when it is less than 200 ms off, so 199
// hits and 200 does not; it is perfect up to and including 25 ms off. Between the two it is a
// plain hit, marked early or late by its sign.
TEST_F(TapsTest, PressOffsetsAgainstOneTap) {
    struct Case {
        int offset;  // press time minus tap time
        bool hit, perfect, early, late, falseTap;
    };
    const Case cases[] = {
        {-201, false, false, false, false, true}, {-200, false, false, false, false, true},
        {-199, true, false, true, false, false},  {-26, true, false, true, false, false},
        {-25, true, true, false, false, false},   {0, true, true, false, false, false},
        {25, true, true, false, false, false},    {26, true, false, false, true, false},
        {199, true, false, false, true, false},   {200, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        fresh();
        section({{8 * kBeat, 0}});  // 4000 ms
        // Handled even when the press turns out false: taking the touch depends on the button, not
        // on the taps.
        EXPECT_TRUE(touch(1, kDown, centre(0), 4000 + c.offset));
        // The tap's window closes at 4200 ms, so by now an unhit tap has been counted as missed.
        runTo(4600);
        EXPECT_EQ(play->mHits, c.hit ? 1 : 0);
        EXPECT_EQ(play->mPerfects, c.perfect ? 1 : 0);
        EXPECT_EQ(play->mFalseTaps, c.falseTap ? 1 : 0);
        // A press outside the window costs twice: it is a false tap, and the tap it was meant for
        // is still missed.
        EXPECT_EQ(play->mMisses, c.hit ? 0 : 1);
        EXPECT_EQ(tapState(0), c.hit ? PlayState::STATE_HIT : PlayState::STATE_MISSED);
        // For lane 0, effect 4 stands at frame 0 exactly for an early hit, effect 5 for a late one
        // and effect 6 for a false tap. A perfect hit starts none of the three.
        EXPECT_EQ(game->mEffectFrames[4][0] == 0, c.early);
        EXPECT_EQ(game->mEffectFrames[5][0] == 0, c.late);
        EXPECT_EQ(game->mEffectFrames[6][0] == 0, c.falseTap);
        if (c.hit) {
            EXPECT_EQ(
                count("tap lane=0 offset=" + std::to_string(c.offset) + (c.perfect ? " perfect" : " hit")),
                1);
            EXPECT_EQ(game->mTapsHitTotal, 1);
        }
    }
}

TEST_F(TapsTest, AnEarlyPressCountsWhenTheTrackReachesTheTap) {
    section({{8 * kBeat, 0}});
    touch(1, kDown, centre(0), 3850);
    EXPECT_EQ(tapState(0), PlayState::STATE_EARLY);
    EXPECT_EQ(play->mHits, 0);
    // Frames fall at 3883, 3916, 3949 and 3982, and this stops there because 4015 would pass 3999.
    // The call after it runs that one frame at 4015, the first past the tap's time, and the hit is
    // credited with the offset of the press, 3850 - 4000 = -150.
    runTo(3999);
    EXPECT_EQ(play->mHits, 0);
    runTo(4032);
    EXPECT_EQ(play->mHits, 1);
    EXPECT_EQ(count("tap lane=0 offset=-150 hit"), 1);
}

// The nearer tap gets the press. At 4100 the distances are 100 and 150, so the first row wins; at
// 4150 they are 150 and 100, so the second does; at 4125 both are 125 and the tie goes to the
// earlier row.
TEST_F(TapsTest, OnePressNearTwoTapsOfItsLane) {
    struct Case {
        int press, hitRow;
    };
    // Taps at 4000 and 4250 ms on lane 0.
    for (const Case c : {Case{4100, 0}, Case{4150, 1}, Case{4125, 0}}) {
        SCOPED_TRACE(c.press);
        fresh();
        section({{8 * kBeat, 0}, {8 * kBeat + 32, 0}});
        touch(1, kDown, centre(0), c.press);
        // Only "no longer pending" is checked, because a press ahead of its tap leaves it in the
        // early state and one at or after it makes it a hit.
        EXPECT_NE(tapState(c.hitRow), PlayState::STATE_PENDING);
        EXPECT_EQ(tapState(1 - c.hitRow), PlayState::STATE_PENDING);
        runTo(4600);
        EXPECT_EQ(play->mHits, 1);
        EXPECT_EQ(play->mMisses, 1);
        EXPECT_EQ(play->mFalseTaps, 0);
    }
}

// A tap on another lane at the same moment does not rescue the press: the press is false and the
// tap on lane 1 is missed as well.
TEST_F(TapsTest, APressOnTheWrongLaneIsFalse) {
    section({{8 * kBeat, 1}});
    touch(1, kDown, centre(0), 4000);
    runTo(4600);
    EXPECT_EQ(play->mHits, 0);
    EXPECT_EQ(play->mFalseTaps, 1);
    EXPECT_EQ(play->mMisses, 1);
    EXPECT_EQ(count("tap lane=0 offset=0 false"), 1);
}

TEST_F(TapsTest, AUsedPressHitsNothingMoreUntilItsFingerLifts) {
    section({{8 * kBeat, 0}, {8 * kBeat + 16, 0}, {12 * kBeat, 0}});  // 4000, 4125, 6000 ms
    touch(1, kDown, centre(0), 4000);
    // The hit uses the press up. The finger stays down across the second tap at 4125, which would
    // otherwise be 125 ms away and within the window.
    EXPECT_TRUE(game->isButtonConsumed(0));
    runTo(5000);
    EXPECT_EQ(play->mHits, 1);
    EXPECT_EQ(tapState(1), PlayState::STATE_MISSED);
    EXPECT_EQ(play->mFalseTaps, 0);
    // A second finger cannot press the held button again.
    EXPECT_FALSE(touch(2, kDown, centre(0), 5500));
    // Finger 1 still holds the button, so its lift is handled and frees the button for the press
    // at 6000.
    EXPECT_TRUE(touch(1, kUp, centre(0), 5600));
    EXPECT_FALSE(game->isButtonActive(0));
    EXPECT_TRUE(touch(1, kDown, centre(0), 6000));
    EXPECT_EQ(play->mHits, 2);
    // A touch that holds nothing is not handled.
    EXPECT_FALSE(touch(7, kUp, centre(0), 6100));
    EXPECT_FALSE(touch(7, kMoved, centre(1), 6100));
}

TEST_F(TapsTest, ButtonsTakeTouchesOnlyInARunningLevel) {
    // An empty table is enough here: the touches are checked for being taken, not for hitting
    // anything.
    section({});
    game->mState = game::Game::STATE_MENUS;
    EXPECT_FALSE(game->handleMultitapEvent(1, kDown, 50, 400, 0));
    game->mState = game::Game::STATE_LEVEL;
    game->mPreviewMode = true;
    EXPECT_FALSE(game->handleMultitapEvent(1, kDown, 50, 400, 0));
    EXPECT_FALSE(game->isButtonActive(0));
    game->mPreviewMode = false;
    EXPECT_TRUE(game->handleMultitapEvent(1, kDown, 50, 400, 0));
    EXPECT_EQ(game->getButtonActivatedBy(0), 1);
    // Leaving the running level frees every button.
    game->changeState(game::Game::STATE_PAUSED);
    EXPECT_FALSE(game->isButtonActive(0));
}

TEST_F(TapsTest, FingersOnOneSpotTakeTheNearestFreeButtons) {
    section({});
    // Buttons 0 and 1 overlap; 2 and 3 lie elsewhere.
    game->mButtonRects[0] = core::Rect(0, 0, 100, 100);
    // The rectangles share x 40 to 100, and their middles are at 50 and 90. So x 60 is 10 and 30
    // away from them, x 70 is 20 from both, and x 120 lies in the second alone.
    game->mButtonRects[1] = core::Rect(40, 0, 100, 100);
    struct Case {
        core::Point at;
        std::vector<int> buttons;  // taken by fingers 1, 2, 3 in turn; -1 none
    };
    const Case cases[] = {
        {{60, 50}, {0, 1, -1}},    // nearer button 0, then the other one holding the point
        {{70, 50}, {0, 1, -1}},    // equal distance: the lower button first
        {{120, 50}, {1, -1, -1}},  // only button 1 holds the point
        {{500, 50}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        // Frees what the previous case's fingers took; a button already held is skipped in the
        // search for the nearest one.
        game->resetAllButtons();
        for (int f = 0; f < 3; ++f) {
            // Finger ids start at 1 because 0 as the holder means that nobody holds the control.
            const bool pressed = game->activateNearestButton(f + 1, c.at.x, c.at.y, clock.now());
            EXPECT_EQ(pressed, c.buttons[f] >= 0) << c.at.x << " finger " << f + 1;
            if (c.buttons[f] >= 0) {
                EXPECT_EQ(game->getButtonActivatedBy(c.buttons[f]), f + 1) << c.at.x;
            }
        }
    }
}

// Button 3 is the far end of control 1, so pressing it puts the control at FM::ONE under the same
// finger.
TEST_F(TapsTest, AButtonPressTakesAndItsReleaseFreesTheDragControl) {
    section({});
    EXPECT_TRUE(game->activateNearestButton(3, 350, 400, 10));
    EXPECT_EQ(game->getDragActivatedBy(1), 3);
    EXPECT_EQ(game->getDragPositionReal(1), FM::ONE);
    EXPECT_TRUE(game->mButtonHighlightShown[3]);
    // The finger slides half way to button 2; the control follows its projection.
    game->setDragPosition(1, 300, 380, 20);
    // The axis runs from x 250 to x 350 at y 400. The finger at (300, 380) projects onto its
    // middle; the 20 pixels above the axis make no difference.
    EXPECT_EQ(game->getDragPositionReal(1), FM::HALF);
    game->setButtonState(3, 0, 30);
    EXPECT_EQ(game->getDragActivatedBy(1), 0);
    // The release puts the control back at the end of the released button, although the finger had
    // slid it to the middle.
    EXPECT_EQ(game->getDragPositionReal(1), FM::ONE);
    EXPECT_FALSE(game->mButtonHighlightShown[3]);
    // A free control drifts an eighth of the way to the middle per tick.
    game->decayDrag(1);
    // The distance to the middle is 1024 - 512 = 512, and an eighth of it is 64.
    EXPECT_EQ(game->getDragPositionReal(1), FM::ONE - 64);
}

// With both centres on one point the axis has no length and nothing can be projected onto it, so
// the previous position of 300 has to survive.
TEST_F(TapsTest, CoincidingButtonCentresKeepTheDragPosition) {
    section({});
    game->mButtonCentres[1] = game->mButtonCentres[0];
    game->setDragPositionReal(0, 300);
    game->setDragPosition(0, 90, 10, 5);
    EXPECT_EQ(game->getDragPositionReal(0), 300);
}

// A hold on lane 0 from beat 8 (4000 ms) to beat 10 (5000 ms).
const std::vector<Tap> kHold = {{8 * kBeat, 0, 1}, {10 * kBeat, 0}};

TEST_F(TapsTest, AHoldKeptToTheEndIsCreditedEveryTickAndEndsPerfect) {
    section(kHold);
    touch(1, kDown, centre(0), 4000);
    EXPECT_TRUE(game->isButtonDragActive(0));
    // Unlike a plain tap, the start of a hold does not use the press up, since the drag still
    // depends on it.
    EXPECT_FALSE(game->isButtonConsumed(0));
    int ticks = 0;
    int last = 0;
    while (track < 4800) {
        frame(track + 33);
        // Counts the ticks that raise the held time. The comparison below holds only if each of
        // them adds exactly 33 and the frame of the press itself adds nothing.
        if (play->mHeldTime > last) ++ticks, last = play->mHeldTime;
    }
    EXPECT_EQ(play->mHeldTime, ticks * 33);
    EXPECT_GE(ticks, 23);  // every tick from the start's hit until the end is within 200 ms
    runTo(5300);
    EXPECT_EQ(play->mHeldTime, last);
    // The start and the end each count as a hit. The finger is never lifted: holding on through
    // the end is what earns the second, logged as held with offset 0.
    EXPECT_EQ(play->mHits, 2);
    EXPECT_EQ(play->mPerfects, 2);
    EXPECT_EQ(play->mFalseTaps, 0);
    EXPECT_EQ(count("tap lane=0 offset=0 held"), 1);
    EXPECT_EQ(game->mHeldTimeTotal, play->mHeldTime);
}

// Once the drag is broken or was never started, its end is judged like an ordinary tap. It needs a
// new press, and no more held time is credited whatever happens to it.
TEST_F(TapsTest, ABrokenOrMissedStartLeavesTheEndToItsOwnPress) {
    struct Case {
        const char* name;
        bool pressStart, lift, stray, pressEnd;
        int hits, misses, falseTaps;
    };
    const Case cases[] = {
        {"lift early, no end press", true, true, false, false, 1, 1, 0},
        {"lift early, end pressed", true, true, false, true, 2, 0, 0},
        // The broken drag leaves its press unused: a false tap.
        {"stray past half the axis", true, false, true, false, 1, 1, 1},
        {"start missed, end pressed", false, false, false, true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        section(kHold);
        if (c.pressStart) touch(1, kDown, centre(0), 4000);
        if (c.lift) touch(1, kUp, centre(0), 4400);
        if (c.stray) {
            // The finger moves the full way to button 1, past the half that a hold on button 0
            // tolerates. The drag is checked after one more frame.
            touch(1, kMoved, centre(1), 4400);
            frame(track + 33);
            EXPECT_FALSE(game->isDragValid(0));
        }
        // Taken after the drag has ended, so the comparison at the end shows that even a good
        // press on the end tap adds no held time.
        const int held = play->mHeldTime;
        // A different finger, which can press the button because it was lifted at 4400 or was not
        // pressed at all.
        if (c.pressEnd) touch(2, kDown, centre(0), 5000);
        runTo(5400);
        EXPECT_EQ(play->mHits, c.hits);
        EXPECT_EQ(play->mMisses, c.misses);
        EXPECT_EQ(play->mFalseTaps, c.falseTaps);
        EXPECT_EQ(play->mHeldTime, held);
    }
}

// The slide runs from 4000 to 4500 ms. The finger stays on button 2 throughout, so the growing
// factor is the target's own movement; at the last frame, 4396, it has not yet reached the end
// button.
TEST_F(TapsTest, ASlideTargetFollowsItsEndTapToTheEndButton) {
    section({{8 * kBeat, 2, 1}, {9 * kBeat, 3}});
    touch(3, kDown, centre(2), 4000);
    ASSERT_TRUE(game->isDragValid(1));
    frame(4033);
    const int early = game->getActiveDragFactor(1);
    runTo(4400);
    const int later = game->getActiveDragFactor(1);
    EXPECT_GT(later, early);
    EXPECT_LT(later, FM::ONE);
}

TEST_F(TapsTest, TapPlacementColourAndHighlights) {
    section({});
    core::Point p;
    struct Case {
        int ahead;  // 1/64 beat
        int d;
        int y;
    };
    // The distance is scaled so that 1024 is the whole lane and is clamped there: 179 ahead gives
    // 1022, 400 ahead gives 1024. The same scale continues below the hit line, where y for -1022
    // is 400 + 399.2, cut to 799.
    for (const Case c : {Case{0, 0, 400}, Case{179, 1022, 0}, Case{-179, -1022, 799}, Case{400, 1024, 0},
                         Case{-400, -1024, 800}}) {
        EXPECT_EQ(game->calculateTapPosition(p, 1000, 1000 + c.ahead, 2), c.d) << c.ahead;
        EXPECT_EQ(p.x, 250);
        EXPECT_EQ(p.y, c.y) << c.ahead;
    }
    // Opaque up to about a third of the lane; past the hit line three times as fast.
    EXPECT_EQ(static_cast<uint32_t>(game->calculateTapColor(0, 0x12345678, true)), 0xFF345678u);
    EXPECT_EQ(static_cast<uint32_t>(game->calculateTapColor(FM::ONE, 0x00FFFFFF, true)) >> 24, 0u);
    EXPECT_EQ(static_cast<uint32_t>(game->calculateTapColor(512, 0, true)) >> 24, 187u);
    // At three times the speed, -200 fades like a tap 600 ahead, so it is fainter than the one at
    // 512 (155 against 187). With the last argument false the same tap stays opaque.
    EXPECT_EQ(static_cast<uint32_t>(game->calculateTapColor(-200, 0, true)) >> 24, 155u);
    EXPECT_EQ(static_cast<uint32_t>(game->calculateTapColor(-200, 0, false)) >> 24, 255u);
    game->setDragPositionDraw(0, 0);
    game->setDragPositionDraw(1, FM::HALF);
    game->updateButtonDrags();
    EXPECT_EQ(game->mButtonHighlightAlpha[0], 255);
    EXPECT_TRUE(game->mButtonHighlightShown[0]);
    EXPECT_EQ(game->mButtonHighlightAlpha[1], 0);
    EXPECT_FALSE(game->mButtonHighlightShown[1]);
    // Half way, each of the two buttons gets 64, about a quarter of 255 and not half, so the
    // highlight falls off faster than the distance grows.
    EXPECT_EQ(game->mButtonHighlightAlpha[2], 64);
    EXPECT_EQ(game->mButtonHighlightAlpha[3], 64);
}

TEST_F(TapsTest, ResultWithoutASectionOrWithoutTaps) {
    // No play state: nothing was played, so no medal, zeroed results and no record.
    game->mPlayState = nullptr;
    game->evaluateGameResult();
    EXPECT_EQ(game->mResultMedal, -1);
    EXPECT_EQ(game->mResultScore, 0);
    EXPECT_EQ(game->mResultTitle, 340);
    ASSERT_FALSE(game->actions.empty());
    // An action word carries a number and a parameter. Action 57 reports the result, and its
    // parameter is the outcome: 1 for a passed level, 2 for too low a score, 3 for exhausted
    // respect.
    EXPECT_EQ(game->getAction(game->actions.back()), 57);
    EXPECT_EQ(game->getActionParam(game->actions.back()), 2);
    // A section without taps has a hit ratio of 0.
    section({});
    game->evaluateGameResult();
    // With no taps there is nothing to divide by, so the ratio must come out as 0.
    EXPECT_EQ(game->mResultHitRatio, 0);
}

// ---------------------------------------------------------------------------- on the built data

class TapsOnData : public testsupport::GameOnDataTest<Probe<game3d::Game3d>> {
  protected:
    using DataGame = Probe<game3d::Game3d>;
    static constexpr int kLevel0Taps = 2613;

    TapsOnData() : GameOnDataTest("taps") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        // A skip or failure in the base returns only from the base's function, so it has to be
        // checked here before a game is created.
        if (IsSkipped() || HasFatalFailure()) return;
        createGame([](DataGame& g) { g.initRMS(); });
        ASSERT_TRUE(bootToMenus([this] { runFrame(nullptr); }));
        // Replaces the button positions with the fixture's, so autoplay on real levels works on
        // the same known geometry as the small tables.
        fixtureGeometry(*game);
        game->mLevel = 0;
        game->mLocation = 0;
        game->mLevelSlot = 0;
    }
    // A level's tap section played by autoplay, frame by frame, to 2 s after its last tap.
    void autoplay(int level, int difficulty) {
        const int timeline = RM::getValue(game::Game::LEVELS, level, 1);
        int taps = -1, track = -1;
        // Takes the first timeline row whose column 1 is 0; its column 4 names the taps table and
        // column 5 the track. The loop ends as soon as a table is found.
        for (int e = 0; e < RM::getHeight(timeline) && taps < 0; ++e)
            if (RM::getValue(timeline, e, 1) == 0)
                taps = RM::getValue(timeline, e, 4), track = RM::getValue(timeline, e, 5);
        ASSERT_GE(taps, 0) << "level " << level;
        game->mLevel = level;
        game->mDifficulty = difficulty;
        // The last argument is the starting respect: 256 on normal difficulty (1), 512 on easy
        // (0).
        auto play = std::make_shared<PlayState>(track, taps, false, difficulty == 1 ? 256 : 512);
        play->mTrackStart = clock.now();
        game->mPlayState = play;
        const int end = PlayState::calculateDurationMS(track, taps) + 2000;
        for (int64_t t = 0; t < end; t += 33) {
            clock.advance(33);
            play->update(nullptr, clock.now(), false);
            game->mTickDelta = 33;
            // Autoplay presses before the evaluation, so each press is judged in its own tick.
            game->simulatePerfectGame();
            game->evaluateTaps();
            for (int d = 0; d < 2; ++d) {
                game->updateTargetDrag(d);
                game->decayDrag(d);
            }
        }
        // Buttons autoplay still holds would refuse the first presses of the next run.
        game->resetAllButtons();
    }
    void autoplayLevel0(int difficulty) { autoplay(0, difficulty); }
    // A finished section with the given score, every tap hit.
    void finish(int difficulty, int score, int respect) {
        game->mDifficulty = difficulty;
        auto play = std::make_shared<PlayState>(0, kLevel0Taps, false, respect);
        // Every tap counts as hit, which makes the hit ratio 10000, while the score is set freely.
        // Grades can thus be tested at exact scores without playing; a respect of 0 makes the
        // section a loss.
        play->mHits = play->mTapCount;
        play->mScore = score;
        game->mPlayState = play;
        game->evaluateGameResult();
    }
    int count(const std::string& part) {
        int n = 0;
        for (const auto& l : logLines())
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }
    int threshold(int column) { return threshold(0, column); }
    // Score columns of the level table: 4 to 6 are easy bronze, silver and gold, 7 to 9 the normal
    // ones. The grades run in the same order, 0 to 5, so column 7 reached exactly gives grade 3.
    int threshold(int level, int column) { return RM::getValue(game::Game::LEVELS, level, column); }
    int lastOutcome() {
        const int32_t w = game->actions.back();
        // -99 is no outcome, so a last action other than 57 fails the comparison.
        return game->getAction(w) == 57 ? game->getActionParam(w) : -99;
    }
};

TEST_F(TapsOnData, AutoplayPlaysLevel0Perfectly) {
    autoplayLevel0(1);
    const PlayState& p = *game->mPlayState;
    EXPECT_EQ(p.mTapCount, 42);
    EXPECT_EQ(p.mHits, 42);
    EXPECT_EQ(p.mPerfects, 42);
    EXPECT_EQ(p.mMisses, 0);
    EXPECT_EQ(p.mFalseTaps, 0);
    EXPECT_GT(p.mHeldTime, 0);
    EXPECT_GE(p.mScore, threshold(9));
    game->evaluateGameResult();
    EXPECT_EQ(game->mResultMedal, 5);
    EXPECT_EQ(game->mResultTitle, 337);
    EXPECT_EQ(game->mResultHitRatio, 10000);
    // -1 means there is no higher medal left to reach.
    EXPECT_EQ(game->mPointsToNextMedal, -1);
    EXPECT_TRUE(game->mResultNewBest);
    EXPECT_EQ(lastOutcome(), 1);
    // Record columns used in these tests: 1 is the best grade, 3 the best score, 4 the hit ratio
    // and 7 the number of plays. Column 8 rises for a passed level but not for a loss.
    EXPECT_EQ(game->getRecord(0, 1), 5);
    EXPECT_EQ(game->getRecord(0, 3), p.mScore);
    EXPECT_EQ(game->getRecord(0, 7), 1);
    EXPECT_EQ(game->getRecord(0, 8), 1);
    EXPECT_EQ(game->getRecord(0, 13), 0);
    // The easy gold of a replay never beats the normal one.
    autoplayLevel0(0);
    game->evaluateGameResult();
    // Easy gold is grade 2, below the normal gold's 5, so the best grade stays and only the number
    // of plays goes up.
    EXPECT_EQ(game->mResultMedal, 2);
    EXPECT_FALSE(game->mResultNewBest);
    EXPECT_EQ(game->getRecord(0, 1), 5);
    EXPECT_EQ(game->getRecord(0, 7), 2);
}

// Autoplay and respack's maximum score are two independent answers: every level's perfect run
// reaches its normal gold score and never passes the maximum that score is a share of.
TEST_F(TapsOnData, AutoplayOfEveryLevelLiesBetweenGoldAndTheMaximum) {
    for (int level = 0; level < 28; ++level) {
        SCOPED_TRACE(level);
        autoplay(level, 1);
        const PlayState& p = *game->mPlayState;
        EXPECT_EQ(p.mHits, p.mTapCount);
        EXPECT_EQ(p.mPerfects, p.mTapCount);
        EXPECT_EQ(p.mMisses + p.mFalseTaps, 0);
        const int gold = threshold(level, 9), share = level == 0 ? 90 : 85;
        EXPECT_GE(p.mScore, gold);
        // Gold is 90 percent of the maximum on level 0 and 85 on the others, with ten points of
        // slack. A gold of 85000 allows up to 85010 * 100 / 85, about 100011. The products are 64
        // bits wide so that large scores cannot overflow.
        EXPECT_LE(int64_t{p.mScore} * share, (int64_t{gold} + 10) * 100);
    }
}

TEST_F(TapsOnData, ThresholdsAreInclusiveAndALossGradesNothing) {
    struct Case {
        int difficulty, column, delta, respect;
        int grade, outcome, toNext;
    };
    const Case cases[] = {
        {1, 7, 0, 256, 3, 1, -2},  {1, 8, 0, 256, 4, 1, -2}, {1, 9, 0, 256, 5, 1, -1},
        {1, 7, -1, 256, -1, 2, 1}, {0, 4, 0, 512, 0, 1, -2}, {0, 6, 0, 512, 2, 1, -1},
        {1, 9, 0, 0, -1, 3, -1},  // respect exhausted after passing gold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column * 10 + c.delta);
        const int plays = game->getRecord(0, 7);
        const int score = threshold(c.column) + c.delta;
        finish(c.difficulty, score, c.respect);
        EXPECT_EQ(game->mResultMedal, c.grade);
        EXPECT_EQ(lastOutcome(), c.outcome);
        // -2 marks the cases whose distance is not given in the table; they are bronze or silver
        // and are checked against the next column below.
        if (c.toNext != -2) {
            EXPECT_EQ(game->mPointsToNextMedal, c.toNext);
        }
        if (c.grade >= 0 && c.grade % 3 < 2) {
            EXPECT_EQ(game->mPointsToNextMedal, threshold(c.column + 1) - score);
        }
        // Losses count as plays too.
        EXPECT_EQ(game->getRecord(0, 7), plays + 1);
        EXPECT_GE(game->getRecord(0, 3), score);
        EXPECT_EQ(game->getRecord(0, 4), 10000);
    }
    // The later, lower results and the losses have not pulled down the best grade from the normal
    // gold.
    EXPECT_EQ(game->getRecord(0, 1), 5);
}

TEST_F(TapsOnData, ALossWritesScoreRatioAndPlaysOnly) {
    // The score is above gold, so the exhausted respect alone decides that this is a loss.
    finish(1, threshold(9) + 5, 0);
    EXPECT_EQ(lastOutcome(), 3);
    EXPECT_EQ(game->mResultMedal, -1);
    EXPECT_EQ(game->mResultTitle, game::Game::TITLE_LOST) << "a loss has its own title";
    EXPECT_EQ(game->getRecord(0, 3), threshold(9) + 5);
    EXPECT_EQ(game->getRecord(0, 4), 10000);
    EXPECT_EQ(game->getRecord(0, 5), 10000);
    EXPECT_EQ(game->getRecord(0, 7), 1);
    // Still the value of a level never played: a loss leaves no grade behind, although its score
    // is recorded.
    EXPECT_EQ(game->getRecord(0, 1), -2);
    EXPECT_EQ(game->getRecord(0, 8), 0);
    EXPECT_EQ(count("outcome 3 grade=-1 score="), 1);
}

TEST_F(TapsOnData, AnEasyBronzeAfterANormalMedalChangesNoGrade) {
    finish(1, threshold(7), 256);
    EXPECT_EQ(game->getRecord(0, 1), 3);
    // The easy result must leave column 2 alone as well, so its value is kept for the comparison
    // after the second run.
    const int easy = game->getRecord(0, 2);
    finish(0, threshold(4), 512);
    EXPECT_EQ(game->mResultMedal, 0);
    EXPECT_FALSE(game->mResultNewBest);
    EXPECT_EQ(game->getRecord(0, 1), 3);
    EXPECT_EQ(game->getRecord(0, 2), easy);
}

// The same grade again is no new best; the flag goes into a level saved during the outro.
TEST_F(TapsOnData, TheSameGradeAgainIsNoNewBest) {
    finish(1, threshold(8), 256);
    EXPECT_TRUE(game->mResultNewBest);
    // One point more improves the score but not the grade, and the new best flag follows the grade
    // alone.
    finish(1, threshold(8) + 1, 256);
    EXPECT_EQ(game->mResultMedal, 4);
    EXPECT_FALSE(game->mResultNewBest);
}

// A cheat that raises a played level's best score or its medal makes the record the cheat's (its
// score stays out of the posted sums); an honest result at least as good in both takes it back.
TEST_F(TapsOnData, ACheatOwnsTheRecordItRaisesUntilAnHonestResultAsGood) {
    struct Play {
        // A play scores the threshold of the column plus delta, on its own difficulty. An easy run
        // with column 9 and delta 100 gets grade 2 with a score above normal gold, so a normal
        // bronze after it raises the medal but not the score.
        bool cheat;
        int difficulty, column, delta;
    };
    struct Case {
        const char* what;
        std::vector<Play> plays;
        bool lastRaisesScore, lastRaisesMedal, cheated;
    };
    const Case cases[] = {
        {"a cheat raising only the score", {{false, 1, 7, 0}, {true, 1, 7, 1}}, true, false, true},
        {"a cheat raising only the medal", {{false, 0, 9, 100}, {true, 1, 7, 0}}, false, true, true},
        {"a cheat raising neither", {{false, 1, 9, 100}, {true, 1, 7, 0}}, false, false, false},
        {"an honest result equal to the cheat's", {{true, 1, 8, 1}, {false, 1, 8, 1}}, false, false, false},
        {"an honest result a point below the cheat's",
         {{true, 1, 8, 1}, {false, 1, 8, 0}},
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Level 0 as a fresh installation has it: open and never played.
        game->setRecord(0, 1, -2);
        game->setRecord(0, 2, -1);
        game->setRecord(0, 3, 0);
        game->mCheatedLevels = 0;
        int bestScore = 0;
        for (const Play& p : c.plays) {
            // Read before each play, so after the loop it holds the best score as it stood before
            // the last one.
            bestScore = game->getRecord(0, 3);
            game->mActiveCheats = p.cheat ? 1 << 3 : 0;
            finish(p.difficulty, threshold(p.column) + p.delta, p.difficulty == 1 ? 256 : 512);
        }
        game->mActiveCheats = 0;
        EXPECT_EQ(game->getRecord(0, 3) > bestScore, c.lastRaisesScore);
        EXPECT_EQ(game->mResultNewBest, c.lastRaisesMedal);
        // In the last case both runs earn grade 4, but the honest score is one point short, so the
        // record remains the cheat's.
        EXPECT_EQ(game->mCheatedLevels, c.cheated ? 1 : 0);
    }
}

TEST_F(TapsOnData, TheResultDropsALevelSavedWhileItRan) {
    RM::setRMS(game::Game::STORE_PAUSED, core::newArray<int8_t>({1, 2, 3}));
    finish(1, threshold(9), 256);
    const core::ByteArray paused = RM::getRMS(game::Game::STORE_PAUSED, false);
    // A missing store and an empty one both count as dropped.
    EXPECT_TRUE(!paused || paused->length() == 0);
}

}  // namespace
