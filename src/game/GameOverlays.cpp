// The level screen's own 2D layers over the 3D picture: the info text, the battle overlay, the
// performing dancer with the battle result, the flashback count-up and the fade of camera cuts;
// also the debug frame rate and the debug message.
#include <algorithm>
#include <string>

#include "core/app/MainThread.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "game/Game.h"
#include "layout/Region.h"
#include "localization/Text.h"

namespace game {

namespace {

using core::math::FM;

constexpr int32_t FONT_INFO = 6;
constexpr int32_t FONT_FLASHBACK = 13;
constexpr int32_t FONT_DEBUG = 14;
constexpr int32_t TEXT_FLASHBACK = 19;
constexpr int32_t TEXT_DEBUG = 144;
constexpr int32_t IMAGE_FLASHBACK = 2808;
constexpr int32_t DANCER_PICTURE = 19;
constexpr int32_t HUD_DANCER = 5;
constexpr int32_t HUD_FLASHBACK_IMAGE = 45;
constexpr int32_t HUD_FLASHBACK_SCORE = 46;
constexpr int32_t HUD_MEDAL_RESULT = 51;
constexpr int32_t HUD_NO_MEDAL_RESULT = 52;
// The flashback holds its count for its last two seconds.
constexpr int32_t FLASHBACK_HOLD = 2000;

// A rise and fall from 0 to 255 and back as p runs from 0 to FM::ONE, in fixed point with 10
// fraction bits. At p 512 the sine is 1024, which becomes 256 and is clamped to 255. Clamping p
// keeps times outside the span at the ends of the curve.
int32_t halfSine(int32_t p) {
    p = std::clamp(p, 0, FM::ONE);
    return std::clamp(FM::sin((FM::PI * p) >> 10) >> 2, 0, 255);
}

}  // namespace

// Leaves its colour set on g, so a caller has to choose its own before drawing on.
void Game::fillScreen(const GraphicsRef& g, int32_t colour) {
    if (!g) return;
    g->setColor(colour);
    const core::Rect& v = *mViewPort;
    g->fillRect(v.left, v.top, v.getWidth(), v.getHeight());
}

void Game::drawGame(const GraphicsRef& g) {
    if (!g) return;
    // The pause menu's box stands alone over the paused level, as the heads-up display goes: the
    // opening's title and panel would cross its words while it fades in or out.
    const bool paused =
        mState == STATE_PAUSED || (isMenuTransitionActive() && getPreviousMenu() == MENU_PAUSE);
    if (mInfoTextId >= 0 && !paused) {
        fillScreen(g, static_cast<int32_t>(0x80000000u));
        g->setColor(static_cast<int32_t>(0xffffffffu));
        g->setFont(FONT_INFO);
        g->drawText(mInfoTextId, mInfoTextLines, mViewPort->getCenterX(),
                    mViewPort->getCenterY() - 2 * mMenuMargin, 3);
    }
    if (mBattleOverlayShown && mLevelPanelRegion && !paused) {
        // The panel is drawn fully opaque whatever fade is in progress, and the old alpha is put
        // back for what follows.
        const int32_t alpha = g->getAlpha();
        g->setAlpha(255);
        mLevelPanelRegion->updateConditions(*this, *this);
        mLevelPanelRegion->draw(g);
        g->setAlpha(alpha);
    }
    // With -1 there is no dancer and no battle result. A number outside the dancer table draws no
    // picture, but the result overlay still appears.
    if (mCurrentAnimation != -1) {
        const int32_t image = mCurrentAnimation >= 0 && mCurrentAnimation < core::RM::getHeight(DANCERS)
                                  ? core::RM::getValue(DANCERS, mCurrentAnimation, DANCER_PICTURE)
                                  : -1;
        const RegionRef place = mHudLayout ? mHudLayout->getRegion(HUD_DANCER) : nullptr;
        if (image != -1 && place) {
            g->setColor(static_cast<int32_t>(0xffffffffu));
            g->drawImage(image, place->getBounds()->left, place->getBounds()->top);
        }
        if (mHudLayout && mBattleResultOverlay) {
            g->pushTranslation();
            // Shifts the overlay to the corner of the heads-up display; the pop afterwards keeps
            // the shift from reaching later drawing.
            g->translate(mHudLayout->getBounds()->left, mHudLayout->getBounds()->top);
            mBattleResultOverlay->draw(g);
            g->popTranslation();
        }
    }
    const int32_t t = mLevelTime;
    if (mFlashbackDuration > 0 && !mPreviewMode && t > mFlashbackStart &&
        t < mFlashbackStart + mFlashbackDuration && mHudLayout) {
        core::Rect r;
        g->setColor(static_cast<int32_t>(0xffffffffu));
        if (mHudLayout->getWorldBounds(HUD_FLASHBACK_IMAGE, r)) g->drawImage(IMAGE_FLASHBACK, r.left, r.top);
        const int32_t target = core::RM::getValue(LEVELS, mLevel, getDifficulty() == 0 ? 4 : 7);
        // A flashback of two seconds or less has no time to count: it shows the target.
        const int32_t count = mFlashbackDuration - FLASHBACK_HOLD;
        // Progress in 1024ths. With a duration of 5000 the count takes 3000, so 1500 after the
        // start p is 512 and a target of 8000 shows 4000. From 3000 on, p stays at FM::ONE and the
        // target stands still. The 64-bit step keeps the shift by 10 from overflowing.
        const int32_t p =
            count <= 0
                ? FM::ONE
                : std::min(FM::ONE,
                           static_cast<int32_t>((static_cast<int64_t>(t - mFlashbackStart) << 10) / count));
        // Widened because a target above about two million times 1024 no longer fits in 32 bits.
        const auto value = static_cast<int32_t>((static_cast<int64_t>(target) * p) >> 10);
        localization::Text::prepareVarText(TEXT_FLASHBACK, formatScore(value));
        g->setFont(FONT_FLASHBACK);
        if (mHudLayout->getWorldBounds(HUD_FLASHBACK_SCORE, r))
            g->drawString(TEXT_FLASHBACK, r.getCenterX(), r.getCenterY(), 3);
    }
}

// The black layer's opacity at the current level time, 0 without a cut. Before the start and after
// the end the clamp in halfSine brings it to about 0.
int32_t Game::cutAlpha() {
    if (mCutStart < 0 || mCutDuration <= 0) return 0;
    const int32_t e = mLevelTime - mCutStart;
    // A short cut has no plateau: one of 800 is darkest at 400 and clears straight away.
    if (mCutDuration <= 1000) return halfSine((e << 10) / mCutDuration);
    // A longer cut uses the rising half of a curve of length 1000, reaching full black at 500.
    if (e < 500) return halfSine((e << 10) / 1000);
    // The falling half of the same curve: with a duration of 3000, time 2500 gives p 512, fully
    // black, and 3000 gives 1024, clear again.
    if (e > mCutDuration - 500) return halfSine(((e + 1000 - mCutDuration) << 10) / 1000);
    return 255;
}

void Game::drawCuts(const GraphicsRef& g) {
    if (!g || mCutStart < 0 || mCutDuration <= 0) return;
    g->setColor(static_cast<int32_t>(0xff000000u));
    const int32_t alpha = g->getAlpha();
    g->setAlpha(cutAlpha());
    const core::Rect& v = *mViewPort;
    g->fillRect(v.left, v.top, v.getWidth(), v.getHeight());
    g->setAlpha(alpha);
}

void Game::updateBattleResultOverlays() {
    if (!mBattleResultOverlay) return;
    // Runs before the visibility calls below, so that those have the last word on the medal
    // regions. Exactly one of the two conditions holds, depending on whether mResultMedal is -1.
    mBattleResultOverlay->updateConditions(*this, *this);
    mBattleResultOverlay->setVisible(true);
    if (const RegionRef medal = mBattleResultOverlay->getRegion(HUD_MEDAL_RESULT))
        medal->setVisible(mResultMedal != -1);
    if (const RegionRef none = mBattleResultOverlay->getRegion(HUD_NO_MEDAL_RESULT))
        none->setVisible(mResultMedal == -1);
}

void Game::drawDebugHud(const GraphicsRef& g) {
    if (!g || !isCheatActive(0)) return;
    g->setFont(FONT_DEBUG);
    // drawString takes a text number, so the frame rates are written into a reserved text first.
    localization::Text::setString(
        TEXT_DEBUG, core::toString16(std::to_string(getFPS()) + "/" + std::to_string(getTheoreticalFPS())));
    g->drawString(TEXT_DEBUG, 4, 4, 20);
}

// One runtime string is created at the first message and reused for later ones. Passing nothing
// frees it and sets the ID to -1, so a second clear frees nothing and the next message creates a
// new string.
void Game::setDebugMessage(const std::optional<core::String>& text) {
    if (!text) {
        if (mDebugTextId >= 0) localization::Text::freeRuntimeString(mDebugTextId);
        mDebugTextId = -1;
        return;
    }
    if (mDebugTextId < 0)
        mDebugTextId = localization::Text::createRuntimeString(*text);
    else
        localization::Text::setString(mDebugTextId, *text);
}

}  // namespace game
