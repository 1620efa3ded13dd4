// The heads-up display on the built data: the number formats, the HUD tree and geometry that
// initHud makes, one frame of level 0 through a recording graphics (golden calls) and through a
// pixel graphics read back at probe points, and the respect bar's steps and danger blink.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/StaticProxy.h"
#include "core/graphics/TexturePixels.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "support/GameOnData.h"
#include "support/RecordingGraphics.h"

namespace {

using core::RM;
using core::math::FM;
using game::PlayState;

constexpr int kLevel0Taps = 2613;

class HudGame : public game3d::Game3d {
  public:
    using game::Game::mAdrenalineRegion;
    using game::Game::mButtonRects;
    using game::Game::mDisplayedRespect;
    using game::Game::mHudLayout;
    using game::Game::mLaneHitPoints;
    using game::Game::mLaneOrigins;
    using game::Game::mLastMultiplier;
    using game::Game::mMultiplierBadge;
    using game::Game::mPlayState;
    using game::Game::mRespectBar;
    using game::Game::mRespectBarWidth;
    using game::Game::mTutorial;
};

// The recording graphics drawing into ARGB pixels as well: sprites from their sheets (the frame
// box at the reference point, nearest sampling), filled rectangles and quads in their first
// colour, everything moved by the translation and kept inside the screen.
class PixelRecorder : public RecordingGraphics {
  public:
    static constexpr int W = 480, H = 320;
    std::vector<uint32_t> px = std::vector<uint32_t>(W * H, 0xFF000000u);
    int tx = 0, ty = 0;
    std::vector<std::pair<int, int>> savedT;

    uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y * W + x)]; }
    void plot(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < W && y < H && (c >> 24) != 0) px[static_cast<std::size_t>(y * W + x)] = c;
    }
    void pushTranslation() override { savedT.push_back({tx, ty}); }
    void popTranslation() override {
        std::tie(tx, ty) = savedT.back();
        savedT.pop_back();
    }
    void translate(int32_t dx, int32_t dy) override { tx += dx, ty += dy; }
    void sprite(int32_t s, int32_t x, int32_t y, int32_t f, int32_t scale) {
        const int image = RM::getSpriteImage(s), fw = RM::getSpriteWidth(s), fh = RM::getSpriteHeight(s);
        const int perRow = std::max(1, RM::getValue(game::Game::SPRITES, s, 6));
        const int rx = RM::getValue(game::Game::SPRITES, s, 2), ry = RM::getValue(game::Game::SPRITES, s, 3);
        int iw = 0, ih = 0;
        auto cells = core::graphics::imagePixels(image, iw, ih);
        if (!cells) return;
        const int w = (fw * scale) >> 10, h = (fh * scale) >> 10;
        const int ox = (f % perRow) * fw, oy = (f / perRow) * fh;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                plot(tx + x - rx + i, ty + y - ry + j,
                     static_cast<uint32_t>((*cells)[(oy + j * fh / h) * iw + ox + i * fw / w]));
    }
    void drawSprite(int32_t s, int32_t x, int32_t y, int32_t f) override {
        RecordingGraphics::drawSprite(s, x, y, f);
        sprite(s, x, y, f, FM::ONE);
    }
    void drawSpriteScaled(int32_t s, int32_t x, int32_t y, int32_t f, int32_t a, int32_t sc) override {
        RecordingGraphics::drawSpriteScaled(s, x, y, f, a, sc);
        if (a == 20) sprite(s, x, y, f, sc);
    }
    void fillQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                  int32_t y3, int32_t c0, int32_t c1, int32_t c2, int32_t c3) override {
        RecordingGraphics::fillQuad(x0, y0, x1, y1, x2, y2, x3, y3, c0, c1, c2, c3);
        // A trapezoid with a horizontal top (0, 1) and bottom (3, 2), in opaque colour c0.
        for (int y = y0; y < y3; ++y) {
            const int l = x0 + (x3 - x0) * (y - y0) / (y3 - y0), r = x1 + (x2 - x1) * (y - y0) / (y3 - y0);
            for (int x = l; x < r; ++x) plot(tx + x, ty + y, static_cast<uint32_t>(c0) | 0xFF000000u);
        }
    }
};

class Hud : public testsupport::GameOnDataTest<HudGame> {
  protected:
    Hud() : GameOnDataTest("hud") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createGame([](HudGame& g) { g.initRMS(); });
        ASSERT_TRUE(bootToMenus([this] { runFrame(nullptr); }));
        // The screen the layout is made for; the tree is built again for it.
        game->setViewPort(0, 0, 480, 320);
        game->initHud();
        game->setOption(5, 0);  // the beat clock follows the game clock
        // The language index outlives the statics of an earlier test: switching forces the load.
        localization::Text::setLocale(1);
        localization::Text::setLocale(0);
    }
    // Level 0's section with its track time `at` now, misses of earlier taps already counted.
    std::shared_ptr<PlayState> section(int64_t at) {
        auto play = std::make_shared<PlayState>(0, kLevel0Taps, false, 512);
        // Frame by frame up to `at`, as the paints before would have advanced it.
        play->mTrackStart = clock.now();
        for (int64_t t = 33; t < at; t += 33) {
            clock.advance(33);
            play->update(nullptr, clock.now(), false);
        }
        play->mTrackStart = clock.now() - at;
        play->update(nullptr, clock.now(), false);
        game->mPlayState = play;
        return play;
    }
};

std::string str(const core::String& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST_F(Hud, NumberFormats) {
    struct Case {
        int64_t value;
        const char* score;
    } scores[] = {{0, "0"},
                  {100, "100"},
                  {999, "999"},
                  {1000, "1.000"},
                  {123456, "123.456"},
                  {1000000, "1.000.000"},
                  {2500000, "2.500.000"}};
    for (const auto& c : scores) EXPECT_EQ(str(game->formatScore(c.value)), c.score) << c.value;
    struct Pct {
        int32_t value;
        const char* text;
    } pcts[] = {{0, "0.00"}, {5, "0.05"}, {50, "0.50"}, {123, "1.23"}, {987, "9.87"}, {10000, "100.00"}};
    for (const auto& c : pcts) EXPECT_EQ(str(game->formatPercentage(c.value)), c.text) << c.value;
    ASSERT_NE(localization::Text::t(347), nullptr);
    const std::string none = str(*localization::Text::t(347));
    struct Prec {
        int32_t error;
        std::string text;
    } precs[] = {{0, "100%"}, {1, "100%"}, {35, "80%"}, {174, "1%"}, {175, none}, {400, none}};
    for (const auto& c : precs) EXPECT_EQ(str(game->formatPrecision(c.error)), c.text) << c.error;
    struct Step {
        int current, target, step, result;
    } steps[] = {{10, 20, 5, 15}, {18, 20, 5, 20}, {20, 10, 5, 10},
                 {12, 10, 5, 10}, {30, 10, 5, 20}, {7, 7, 5, 7}};
    for (const auto& c : steps)
        EXPECT_EQ(game->approachValue(c.current, c.target, c.step), c.result)
            << c.current << "->" << c.target;
}

TEST_F(Hud, TheTreeAndItsGeometry) {
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        const core::Point hit = game->mLaneHitPoints[static_cast<std::size_t>(lane)];
        const core::Point origin = game->mLaneOrigins[static_cast<std::size_t>(lane)];
        EXPECT_EQ(hit.x, 120 + 80 * lane);
        EXPECT_EQ(hit.y, 272);
        EXPECT_EQ(origin.x, 240 + (hit.x - 240) / 2);
        EXPECT_EQ(origin.y, (160 * 750) >> 10);
        EXPECT_LT(origin.y, hit.y);
    }
    // Button 0's 56 x 56 rectangle grown by 56 on every side.
    const core::Rect& b0 = game->mButtonRects[0];
    EXPECT_EQ(b0.left, 92 - 56);
    EXPECT_EQ(b0.top, 244 - 56);
    EXPECT_EQ(b0.getWidth(), 56 * 3);
    // Regions 3 and 9 are taken out of the tree; the buttons start hidden.
    EXPECT_EQ(game->mHudLayout->getRegion(3), nullptr);
    EXPECT_EQ(game->mHudLayout->getRegion(9), nullptr);
    EXPECT_FALSE(game->getButtonRegion(2)->isVisible());
    EXPECT_EQ(game->getButtonRegion(2)->getId(), 65);
    EXPECT_EQ(game->mRespectBarWidth, 140);
    // On a wider screen the layout is centred and the band's corners keep to the screen edges.
    game->setViewPort(0, 0, 640, 320);
    game->initHud();
    EXPECT_EQ(game->mLaneHitPoints[0].x, 120 + 80);
    core::Rect right;
    ASSERT_TRUE(game->mHudLayout->getWorldBounds(18, right));
    EXPECT_EQ(right.right, 640 - 4);
}

TEST_F(Hud, AFrameOfLevelZeroThroughARecordingGraphics) {
    auto play = section(11750);  // beat 23.5: the taps of 22 and 23 missed, the hold 24 to 26 coming
    play->mScore = 1000;
    play->mHits = 2;
    play->mMisses = 1;
    play->mCombo = 20;
    play->mRespect = 600;
    game->mDisplayedRespect = 600;
    auto g = std::make_shared<RecordingGraphics>();
    game->drawHud(g);
    const auto& c = g->calls;
    auto from = std::find(c.begin(), c.end(), "setFont 13");
    auto to = std::find(from, c.end(), "setHint 2,1");
    ASSERT_NE(to, c.end());
    const std::vector<std::string> frame(from, to + 1);
    // Taps 22 and 23 missed (sprite 103, past the buttons, fading three times as fast), tap 24 the
    // start of the hold (sprite 101, half a beat ahead) and the hold's end 26 (sprite 102), each
    // scaled by ONE - (d << 10) / 3382; the trail runs from the end's point down to the start's.
    const std::vector<std::string> expected = {
        "setFont 13",
        "drawString 138,240,16,3",
        "drawString 139,470,16,10",
        "drawString 140,366,56,3",
        "setHint 1,2",
        "setHint 2,3",
        "setColor 00FFFFFF",
        "setHint 3,1",
        "drawSpriteScaled 103,290,354,2,20,1189",
        "setColor FFFFFFFF",
        "setColor 00FFFFFF",
        "setHint 3,1",
        "drawSpriteScaled 103,87,354,0,20,1189",
        "setColor FFFFFFFF",
        "setColor AFFFFFFF",
        "setHint 3,1",
        "drawSpriteScaled 103,370,299,3,20,1079",
        "setColor FFFFFFFF",
        "setColor AFFFFFFF",
        "setHint 3,1",
        "drawSpriteScaled 103,196,299,1,20,1079",
        "setColor FFFFFFFF",
        "setColor FFFFFFFF",
        "setHint 3,1",
        "drawSpriteScaled 101,130,244,0,20,969",
        "setHint 3,0",
        "fillQuad 168,133,176,133,134,244,124,244 28E91202,28E91202,FFE91202,FFE91202",
        "setColor FFFFFFFF",
        "setColor 28FFFFFF",
        "setHint 3,1",
        "drawSpriteScaled 102,173,133,0,20,748",
        "setColor FFFFFFFF",
        "setHint 1,0",
        "setHint 2,1",
    };
    EXPECT_EQ(frame, expected);
    // No danger fill at respect 600, and the HUD tree is drawn before the texts.
    EXPECT_EQ(
        std::count_if(c.begin(), from, [](const std::string& l) { return l.rfind("fillRect", 0) == 0; }), 0);
    EXPECT_NE(std::find(c.begin(), from, "drawSprite 90,10,12,0"), from);  // the respect bar
    ASSERT_NE(localization::Text::t(138), nullptr);
    EXPECT_EQ(str(*localization::Text::t(138)), "1.000");
    EXPECT_EQ(str(*localization::Text::t(139)), "66%");
    EXPECT_EQ(str(*localization::Text::t(140)), "X 3");
}

TEST_F(Hud, RespectBarStepsAndTheDangerBlink) {
    auto play = section(2000);
    auto g = std::make_shared<RecordingGraphics>();
    auto width = [&] { return game->mRespectBar->getBounds()->getWidth(); };
    // Shown respect 100 towards 200 rises by 5, towards 50 falls by 10, never past the target.
    struct Case {
        int respect, shown;
        std::vector<int> widths;  // of the bar after each paint, full width 140
    } cases[] = {
        {200, 100, {140 * 105 >> 10, 140 * 110 >> 10, 140 * 115 >> 10}},
        {50, 100, {}},  // at 152 or less the blink decides the width; the shown values are checked below
        {153, 150, {140 * 153 >> 10, 140 * 153 >> 10}},
    };
    for (const auto& c : cases) {
        play->mRespect = c.respect;
        game->mDisplayedRespect = c.shown;
        for (int w : c.widths) {
            game->drawHud(g);
            EXPECT_EQ(width(), w) << c.respect;
        }
    }
    play->mRespect = 50;
    game->mDisplayedRespect = 100;
    std::vector<int> shown;
    for (int i = 0; i < 6; ++i) {
        game->drawHud(g);
        shown.push_back(game->mDisplayedRespect);
    }
    EXPECT_EQ(shown, (std::vector<int>{90, 80, 70, 60, 50, 50}));

    // At 152 outside the tutorial: a red fill over the view, and the bar blinks by the game clock.
    play->mRespect = 152;
    game->mDisplayedRespect = 152;
    const int64_t phase = game->currentTimeMillis() % 500;
    clock.advance(500 - phase + 100);  // 100 ms into a period: shown
    g->calls.clear();
    game->drawHud(g);
    EXPECT_EQ(width(), 140 * 152 >> 10);
    auto fill = std::find(g->calls.begin(), g->calls.end(), "fillRect 0,0,480,320");
    ASSERT_NE(fill, g->calls.end());
    EXPECT_EQ((fill - 1)->substr(0, 9), "setColor ");
    EXPECT_EQ((fill - 1)->substr(11, 6), "800000");  // dark red, the alpha pulsing 0 to 128
    clock.advance(200);                              // 300 ms: hidden
    game->drawHud(g);
    EXPECT_EQ(width(), 0);
    // In the tutorial neither: no fill, and the bar keeps its width.
    game->mTutorial = true;
    clock.advance(300);
    game->drawHud(g);
    const int kept = width();
    g->calls.clear();
    clock.advance(250);
    game->drawHud(g);
    EXPECT_EQ(width(), kept);
    EXPECT_EQ(std::find(g->calls.begin(), g->calls.end(), "fillRect 0,0,480,320"), g->calls.end());
}

TEST_F(Hud, AFrameOfLevelZeroReadBack) {
    auto play = section(11750);
    play->mRespect = 600;
    game->mDisplayedRespect = 600;
    auto g = std::make_shared<PixelRecorder>();
    game->drawHud(g);
    // The hold's start (lane 0, d = 182) and end (d = 914): points of the lane formula, hit point
    // (120, 272) blended towards the lane origin (180, 117) by d / 1024.
    auto lanePoint = [&](int lane, int d) {
        core::Point p;
        p.setBlend(game->mLaneHitPoints[static_cast<std::size_t>(lane)],
                   game->mLaneOrigins[static_cast<std::size_t>(lane)], d);
        return p;
    };
    const core::Point start = lanePoint(0, 182), end = lanePoint(0, 914);
    EXPECT_EQ(start.x, 130);
    EXPECT_EQ(start.y, 244);
    // A sprite pixel of frame f (the lane) at (x, y) of its 40 x 40 frame.
    auto sheet = [](int sprite, int frame, int x, int y) {
        int iw = 0, ih = 0;
        auto cells = core::graphics::imagePixels(RM::getSpriteImage(sprite), iw, ih);
        return cells ? static_cast<uint32_t>((*cells)[y * iw + frame * 40 + x]) : 0u;
    };
    // A tap sprite's box starts at its point less the reference (20, 20) and is scaled; (dx, dy)
    // inside the box shows the frame's pixel at (dx, dy) scaled back.
    auto tapPixel = [&](const core::Point& p, int scale, int dx, int dy) {
        const int w = (40 * scale) >> 10;
        return std::make_pair(g->at(p.x - 20 + dx, p.y - 20 + dy), std::make_pair(dx * 40 / w, dy * 40 / w));
    };
    // Below the trail, which covers the upper half of the hold's start.
    auto [onStart, fromStart] = tapPixel(start, 969, 16, 26);
    EXPECT_EQ(onStart, sheet(101, 0, fromStart.first, fromStart.second));
    // The missed tap of lane 3 lies in lane 3, past the hit line (d = -182).
    const core::Point missed = lanePoint(3, -182);
    auto [onMissed, fromMissed] = tapPixel(missed, 1079, 21, 21);
    EXPECT_EQ(onMissed, sheet(103, 3, fromMissed.first, fromMissed.second));
    EXPECT_GT(missed.y, game->mLaneHitPoints[3].y);
    // The trail between the two taps is lane 0's colour; outside it, beside the lane, it is not.
    const int midY = (end.y + start.y) / 2;
    const int midX = (end.x + start.x) / 2;
    EXPECT_EQ(g->at(midX, midY), 0xFFE91202u);
    EXPECT_NE(g->at(midX + 12, midY), 0xFFE91202u);
    EXPECT_NE(g->at(midX - 12, midY), 0xFFE91202u);
    // Lane 1 has no tap at this time: its point half a beat ahead is background.
    const core::Point empty = lanePoint(1, 182);
    EXPECT_NE(g->at(empty.x, empty.y) & 0xFFFFFFu, sheet(101, 1, 20, 20) & 0xFFFFFFu);
}

// The badge shows the multiplier less one, in the tree and in the pop drawn at double size; it keeps
// its frame when the multiplier drops to 0. The adrenaline group shows one child by the flow in
// levels of a third: none below two thirds, child 1 from two thirds, child 2 at full flow.
TEST_F(Hud, TheMultiplierBadgeAndTheAdrenalineFollowThePlay) {
    auto play = section(2000);
    ASSERT_EQ(game->mAdrenalineRegion->getNumChildren(), 3);
    struct Case {
        int combo, flowPercent, frame, child;  // child -1: all hidden
    } cases[] = {
        {10, 0, 0, -1},  {50, 66, 4, -1}, {50, 67, 4, 1}, {90, 99, 8, 1},
        {90, 100, 8, 2}, {20, 100, 1, 2}, {0, 50, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo * 1000 + c.flowPercent);
        play->mCombo = c.combo;
        play->mFlow = c.flowPercent << 10;
        auto g = std::make_shared<RecordingGraphics>();
        game->drawHud(g);
        EXPECT_EQ(game->mMultiplierBadge->getFrame(), c.frame);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(game->mAdrenalineRegion->getChild(i)->isVisible(), i == c.child) << i;
        const auto pop = std::find_if(g->calls.begin(), g->calls.end(), [](const std::string& l) {
            return l.rfind("drawSpriteScaled 140,", 0) == 0;
        });
        if (c.combo >= 10) {
            ASSERT_NE(pop, g->calls.end());
            EXPECT_EQ(pop->rfind("drawSpriteScaled 140,300,56," + std::to_string(c.frame) + ",6,", 0), 0u)
                << *pop;
        } else {
            EXPECT_EQ(pop, g->calls.end()) << "no pop at multiplier 0";
        }
    }
}
