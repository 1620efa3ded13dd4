// The heads-up display: its region tree from the HUD layout table adapted once to the view, the
// geometry the taps use, and one frame of it per paint (which also advances the beat clock).
#include <algorithm>
#include <string>

#include "base/Format.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "core/util/Queue.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/PlayState.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "platform/Clock.h"
#include "render3d/opengles/OGLGraphics.h"

namespace game {

using core::math::FM;
using Col = PlayState;

namespace {

// Indexed by button number. The ids are not in rising order, so a button's region must be looked
// up here and not computed.
constexpr int32_t kButtonRegions[4] = {56, 57, 65, 64};
constexpr int32_t kTextScore = 138;
constexpr int32_t kTextRatio = 139;
constexpr int32_t kTextMultiplier = 140;
constexpr int32_t kHudFont = 13;
constexpr int32_t kSpritePending = 101;
constexpr int32_t kSpriteHoldEnd = 102;
constexpr int32_t kSpriteMissed = 103;
constexpr int32_t kSpriteSpark = 112;
constexpr int32_t kSpriteBadge = 140;
// A beat-line walk that never reaches the hit line (a layout whose lane origins lie below the hit
// points) stops after this many lines.
constexpr int32_t kMaxBeatLines = 16;

// The parent of a region in a tree, or null.
layout::Region::Ref parentOf(const layout::Region::Ref& tree, const layout::Region::Ref& region) {
    // Depth-first search that compares regions by identity, not by id. The tree must not be null,
    // and its own root has no parent here.
    for (int32_t i = 0; i < tree->getNumChildren(); ++i) {
        auto c = tree->getChild(i);
        if (c == region) return tree;
        if (auto p = parentOf(c, region)) return p;
    }
    return nullptr;
}

// Turns a trail colour into white at about a quarter of its alpha. The top alpha bit is masked off
// first, so alpha 0x7F and 0xFF both give 0x1F.
int32_t faded(int32_t c) {
    return static_cast<int32_t>((static_cast<uint32_t>(c) & 0x7F000000u) >> 2) | 0xFFFFFF;
}

}  // namespace

// A missing id yields a new empty region that is not part of the layout. Callers can use the
// result without a null test, and whatever they set on it does not show in the drawn tree.
Game::RegionRef Game::hudRegion(int32_t id) {
    RegionRef r = mHudLayout ? mHudLayout->getRegion(id) : nullptr;
    if (r) return r;
    debug::Debug::logOnce(
        core::msg("hud region ", id),
        core::msg("HUD layout ", HUD_LAYOUT, " has no region ", id, "; it stands in empty"));
    return layout::Region::createEmpty(id);
}

// Adapts the layout to the view first and measures afterwards: the rectangles, hit points and text
// positions stored below would be off by the shift if they were taken earlier. Subtrees that are
// drawn apart are detached along the way.
void Game::initHud() {
    core::RM::load(HUD_LAYOUT);
    mHudLayout = layout::Region::create(HUD_LAYOUT, 0);
    const core::Rect view = mViewPort ? *mViewPort : core::Rect();

    core::Rect world;
    mHudLayout->getWorldBounds(0, world);
    // Half the width the view has to spare: a layout 320 wide in a view of 480 gives 80.
    const int32_t dx = (view.getWidth() - world.getWidth()) / 2;
    // Stretches a region to the view's width and moves its children by dx, so that its content
    // stays centred.
    auto widen = [&](const RegionRef& r) {
        auto b = r->getBounds();
        b->set(view.left, b->top, view.getWidth(), b->getHeight());
        r->moveChildren(dx, 0);
    };
    widen(mHudLayout);
    RegionRef band = hudRegion(2);
    widen(band);
    // Region 17 gives back the shift and region 18 takes it twice, which puts them at the two
    // sides. With dx at 80 their net moves are 0 and 160.
    if (auto left = band->getRegion(17)) left->getBounds()->move(-dx, 0);
    if (auto right = band->getRegion(18)) right->getBounds()->move(dx, 0);

    // Once removed, the region is no longer painted by mHudLayout->draw or found through the
    // layout, so the reference returned here has to be kept.
    auto detach = [&](int32_t id) {
        RegionRef r = hudRegion(id);
        if (auto p = parentOf(mHudLayout, r)) p->removeChild(r);
        return r;
    };
    mLevelControls = detach(9);
    mBattleResultOverlay = hudRegion(8);

    initTapButtons();
    for (int32_t b = 0; b < BUTTONS; ++b) resetButtonDrag(b);
    // A frame of -1 marks an effect that is not running; drawHud skips it.
    for (auto& kind : mEffectFrames) kind.fill(-1);

    const int32_t cx = view.getCenterX(), cy = view.getCenterY();
    for (int32_t i = 0; i < 4; ++i) {
        core::Rect r;
        // The call on failure is made for its log message; its result is not used.
        if (!mHudLayout->getWorldBounds(76 + i, r)) hudRegion(76 + i);
        mLaneHitPoints[i].set(r.getCenterX(), r.getCenterY());
        // Taps come from a point halfway between the view's centre and the lane's hit point, a
        // little above the middle. With cx 240, cy 160 and a hit point at x 400, the origin is
        // (320, 117).
        mLaneOrigins[i].set(cx + (mLaneHitPoints[i].x - cx) / 2, (cy * 750) >> 10);
    }

    for (int32_t i = 0; i < 4; ++i)
        if (!mHudLayout->getWorldBounds(kButtonRegions[i], mButtonRects[i])) hudRegion(kButtonRegions[i]);
    // Read before the loop inflates the first rectangle, so that the four touch areas grow by the
    // same amount.
    const int32_t grow = mButtonRects[0].getWidth();
    for (auto& r : mButtonRects) r.inflate(grow);

    // The buttons start hidden; the sweep in drawHud brings them in one after another.
    for (int32_t id : {56, 57, 65, 64, 54, 55, 62, 63}) hudRegion(id)->setVisible(false);

    // Taken out of the layout so that drawHud can paint the effects last, over the taps and texts.
    mHudEffects = detach(3);
    for (int32_t k = 0; k < 7; ++k) {
        // The groups are looked up in the detached tree first, because mHudLayout no longer
        // reaches it.
        RegionRef g = mHudEffects->getRegion(20 + k);
        if (!g) g = hudRegion(20 + k);
        g->setChildrenVisible(false);
        mEffectGroups[k] = g;
    }
    mAdrenalineRegion = hudRegion(35);
    mAdrenalineRegion->setChildrenVisible(false);

    for (int32_t i = 0; i < 4; ++i) mHudLayout->getWorldCenter(kButtonRegions[i], mButtonCentres[i]);
    for (int32_t d = 0; d < DRAGS; ++d) {
        // mDragStates is a flat array with five entries for a drag. Entries 3 and 4 hold the pair
        // 2d and 2d + 1, so drag 1 has 2 and 3 at indexes 8 and 9.
        mDragStates[static_cast<std::size_t>(5 * d + 3)] = 2 * d;
        mDragStates[static_cast<std::size_t>(5 * d + 4)] = 2 * d + 1;
    }

    const int32_t knobEnds[2][2] = {{59, 60}, {67, 68}}, markerEnds[2][2] = {{71, 72}, {74, 75}};
    for (int32_t d = 0; d < 2; ++d)
        for (int32_t e = 0; e < 2; ++e) {
            // The positions of these regions are the two ends of travel; drawHud blends between
            // them.
            hudRegion(knobEnds[d][e])->getPosition(mDragKnobEnds[d][e]);
            hudRegion(markerEnds[d][e])->getPosition(mDragMarkerEnds[d][e]);
        }
    mDragKnobs = {hudRegion(58), hudRegion(66)};
    mDragMarkers = {hudRegion(70), hudRegion(73)};

    mTapColours = {static_cast<int32_t>(0xFFE91202), static_cast<int32_t>(0xFF0079D6),
                   static_cast<int32_t>(0xFFD6A100), static_cast<int32_t>(0xFF25B603)};
    mMultiplierBadge = hudRegion(83);
    mMultiplierBadge->setVisible(false);
    mHudLayout->getWorldBounds(83, mMultiplierBadgeRect);
    mFlowIcons = {hudRegion(33), hudRegion(34)};
    mComboBar = hudRegion(82);
    // The full width must be taken now. drawHud moves the bar's right edge, so a later measurement
    // would return the shortened bar.
    mComboBarWidth = mComboBar->getBounds()->getWidth();
    mRespectBar = hudRegion(30);
    mRespectBarWidth = mRespectBar->getBounds()->getWidth();
    mHudLayout->getWorldBounds(31, mScoreTextRect);
    mHudLayout->getWorldBounds(32, mRatioTextRect);
    mHudLayout->getWorldBounds(84, mMultiplierTextRect);
    mHintPanel = hudRegion(1);
    mHudLayout->getWorldBounds(16, mHintTouchArea);
}

Game::RegionRef Game::getButtonRegion(int32_t button) {
    return hudRegion(button >= 0 && button < BUTTONS ? kButtonRegions[button] : 0);
}

// The fraction is in 1024ths: a full width of 200 at 512 gives 100. The product is formed in 64
// bits.
void Game::setRegionWidth(const RegionRef& region, int32_t fullWidth, int32_t fraction) {
    setRegionWidthAbs(region, static_cast<int32_t>((static_cast<int64_t>(fullWidth) * fraction) >> 10));
}

// Moves just the right edge, so a bar grows and shrinks from its left end.
void Game::setRegionWidthAbs(const RegionRef& region, int32_t width) {
    if (!region) return;
    auto b = region->getBounds();
    b->right = b->left + width;
}

// A negative frame hides the medal and leaves its visual untouched.
void Game::updateMedalRegion(const RegionRef& region, int32_t childId, int32_t frame) {
    RegionRef r = region ? region->getRegion(childId) : nullptr;
    if (!r) {
        debug::Debug::logOnce(core::msg("medal region ", childId),
                              core::msg("no medal region ", childId, " under the region given"));
        return;
    }
    r->setVisible(frame >= 0);
    if (frame >= 0) r->setVisualFrame(frame);
}

// Writes the numbers into texts 138 to 140, which drawHud draws by id straight afterwards. The
// ratio is cut to a whole number, so 2 hits and 1 miss show 66%, and it is 0 before the first tap
// is counted. The multiplier is stored from zero, so 0 reads X 1.
void Game::updateIngameScore() {
    mScoreBuffer = formatScore(mPlayState->mScore);
    localization::Text::setString(kTextScore, mScoreBuffer);
    const int32_t hits = mPlayState->mHits, misses = mPlayState->mMisses;
    const int32_t ratio =
        hits + misses < 1
            ? 0
            : static_cast<int32_t>(static_cast<float>(hits) * 100.0f / static_cast<float>(hits + misses));
    mScoreBuffer = core::toString16(std::to_string(ratio) + "%");
    localization::Text::setString(kTextRatio, mScoreBuffer);
    mScoreBuffer = core::toString16("X " + std::to_string(mPlayState->getMultiplier() + 1));
    localization::Text::setString(kTextMultiplier, mScoreBuffer);
}

void Game::drawBeatLines(const GraphicsRef& g) {
    const int32_t beat = mPlayState->getTapPos();
    int32_t line = (beat & ~63) + 3 * 64;
    const int32_t top = mLaneOrigins[0].y, baseline = mLaneHitPoints[0].y;
    const int32_t w = core::RM::getSpriteWidth(kSpritePending);
    core::Point l, r;
    for (int32_t n = 0; n < kMaxBeatLines; ++n) {
        // Lanes 0 and 3 give the two ends of the line, and the distance found for lane 0 also sets
        // its colour.
        const int32_t d = calculateTapPosition(l, beat, line, 0);
        calculateTapPosition(r, beat, line, 3);
        if (r.y > top) {
            const int32_t c = calculateTapColor(d, static_cast<int32_t>(0xFFFFFFFF), true);
            int32_t a = (c >> 25) & 0xFF;
            l.x -= w;
            r.x += w;
            // Lines that are not multiples of 128 get half the alpha, so one in four stands out.
            if (line % 128 != 0) a >>= 1;
            g->setColor((c & 0xFFFFFF) | (a << 24));
            g->drawLine(l.x, l.y, r.x - 5, r.y);
        }
        // The first line at or below the hit points is the last one needed.
        if (l.y >= baseline) break;
        line -= 32;
    }
}

// Painting also moves state: countdowns, shown values and effect frames advance one step per call,
// so their speed follows the paint rate. Regions are changed before the layout is drawn, and the
// beat clock is updated before the taps are placed by it.
void Game::drawHud(const GraphicsRef& g) {
    const int64_t now = currentTimeMillis();
    const core::Rect view = mViewPort ? *mViewPort : core::Rect();

    // 1. The hint panel fades along half a sine wave over 64 paints.
    if (mHintCountdown > 0) {
        // With 32 paints left the phase is halfway and the sine peaks at 1024; shifted by 2 that
        // is 256, which the clamp brings to 255.
        const int32_t a =
            FM::clamp(FM::sin((FM::HALF / HINT_PAINTS) * (HINT_PAINTS - mHintCountdown)) >> 2, 0, 255);
        for (int32_t i = 0; i < mHintPanel->getNumChildren(); ++i)
            mHintPanel->getChild(i)->setColor((a << 24) | 0xFFFFFF);
        --mHintCountdown;
        // The countdown runs on while the panel is held back by a missed tutorial button or by
        // feedback given within the last 1000 ms.
        mHintPanel->setVisible(mHintCountdown > 0 && mTutorialMissedButton < 0 &&
                               mLevelTime > mTutorialFeedbackTime + 1000);
    } else {
        mHintPanel->setVisible(false);
    }

    // 2. Drag knobs and markers along their travel.
    for (int32_t d = 0; d < 2; ++d) {
        // The same drawn position moves both the knob and its marker, each between its own stored
        // ends.
        const int32_t f = getDragPositionDraw(d);
        core::Point p;
        p.setBlend(mDragKnobEnds[d][0], mDragKnobEnds[d][1], f);
        mDragKnobs[d]->setPosition(p);
        p.setBlend(mDragMarkerEnds[d][0], mDragMarkerEnds[d][1], f);
        mDragMarkers[d]->setPosition(p);
    }

    // 3. Respect, with the danger pulse and blink at 152 or less.
    const int32_t respect = mPlayState->mRespect;
    // The bar follows the real value by 5 per paint upwards and 10 downwards, as approachValue
    // does. A negative respect counts as 0.
    mDisplayedRespect = approachValue(mDisplayedRespect, std::max(0, respect), 5);
    if (respect >= 153) {
        setRegionWidth(mRespectBar, mRespectBarWidth, mDisplayedRespect);
    } else if (!mTutorial) {
        // The mask acts as a remainder, which needs FM::PI to be a power of two. The red overlay
        // peaks at 1024 >> 3 = 128, about half opaque.
        const auto pulse = static_cast<int32_t>(platform::Clock::currentTimeMillis() & (FM::PI - 1));
        const int32_t alpha = FM::sin(pulse) >> 3;
        const int32_t previous = g->setColor((alpha << 24) | 0x800000);
        g->fillRect(view.left, view.top, view.getWidth(), view.getHeight());
        g->setColor(previous);
        // The bar is shown for the first 251 ms of each half second and has zero width for the
        // rest, while the eased value keeps moving underneath.
        setRegionWidth(mRespectBar, mRespectBarWidth, now % 500 <= 250 ? mDisplayedRespect : 0);
    }

    // 4. Flow indicator.
    const int32_t p =
        FM::clamp(((FM::sin(static_cast<int32_t>(static_cast<uint64_t>(now) * 2)) << 7) >> 10) + 128, 0, 255);
    for (auto& icon : mFlowIcons) icon->setColor((p << 24) | 0xFFFFFF);
    const int32_t flow = mPlayState->mFlow;
    // Up to 20479 the icons show frame 0, from 61441 up frame 2, and in between they are hidden.
    if (flow <= 0x4fff) {
        mFlowIcons[0]->setVisualFrame(0);
        mFlowIcons[0]->setVisible(true);
    } else if (flow >= 61441) {
        mFlowIcons[0]->setVisualFrame(2);
        mFlowIcons[0]->setVisible(true);
    } else {
        mFlowIcons[0]->setVisible(false);
    }
    // The second icon copies the first, so a change to the choice above applies to both.
    mFlowIcons[1]->setColor(mFlowIcons[0]->getColor());
    mFlowIcons[1]->setVisualFrame(mFlowIcons[0]->getFrame());
    mFlowIcons[1]->setVisible(mFlowIcons[0]->isVisible());

    // 5. Combo bar: a tenth per combo step.
    if (mTutorial) {
        setRegionWidthAbs(mComboBar, 0);
    } else {
        // A fraction of 3 gives 3072 / 10 = 307, which is 307/1024 of the full width.
        setRegionWidth(mComboBar, mComboBarWidth, (mPlayState->getMultiplierFraction() << 10) / 10);
        updateAdrenalineIntensity();
    }

    // 6, 7.
    updateButtonDrags();
    // A colour of 0 means no spark. The trails below refill these entries in the same paint if a
    // hold is still being cut.
    for (auto& s : mSparks) s[0] = 0;

    // 8. Effects play their frames once, one per paint.
    for (int32_t k = 0; k < 7; ++k)
        for (int32_t b = 0; b < 4; ++b) {
            const int32_t f = mEffectFrames[k][b];
            if (f < 0) continue;
            RegionRef child = mEffectGroups[k]->getChild(b);
            if (!child) {
                mEffectFrames[k][b] = -1;
                continue;
            }
            child->setVisualFrame(f);
            // The paint that reaches the last frame also ends the effect and hides its child: with
            // four frames, 0 to 2 are seen.
            mEffectFrames[k][b] = f + 1 < child->getNumFrames() ? f + 1 : -1;
            child->setVisible(mEffectFrames[k][b] >= 0);
        }

    // 9. The beat clock.
    mPlayState->update(getSound(), now, getOption(5) == 1);

    // 10.
    if (getOption(0) != 0) drawBeatLines(g);

    // 11. The opening sweep over the buttons, five paints each after a pause of six.
    if (mButtonSweep > 0) {
        const int32_t s = mButtonSweep;
        // startTapline sets the counter to 25. Values 25 to 20 are the pause, 19 to 15 show button
        // 0, 14 to 10 button 1, 9 to 5 button 2, and the rest button 3.
        const int32_t b = s >= 20 ? -1 : s >= 15 ? 0 : s >= 10 ? 1 : s >= 5 ? 2 : 3;
        if (b >= 0) {
            setButtonVisible(b, true);
            if (RegionRef r = getButtonRegion(b)) r->setColor(static_cast<int32_t>(0xFFFFFFFF));
        }
        --mButtonSweep;
    }

    // 12.
    mHudLayout->draw(g);

    // 13. Multiplier pop and the three texts.
    if (!mTutorial) {
        if (mMultiplierPop > 0) {
            g->setColor(static_cast<int32_t>(0xFFFFFFFF));
            g->drawSpriteScaled(kSpriteBadge, mMultiplierBadgeRect.left, mMultiplierBadgeRect.getCenterY(),
                                mMultiplierBadge->getFrame(), 6, mMultiplierPop + mMultiplierPopBase);
        }
        // Must come before the three drawString calls, which draw the texts it fills.
        updateIngameScore();
        g->setFont(kHudFont);
        g->drawString(kTextScore, mScoreTextRect.getCenterX(), mScoreTextRect.getCenterY(), 3);
        g->drawString(kTextRatio, mRatioTextRect.right, mRatioTextRect.getCenterY(), 10);
        g->drawString(kTextMultiplier, mMultiplierTextRect.getCenterX(), mMultiplierTextRect.getCenterY(), 3);
    }

    // 14. Pending taps and hold trails.
    const int32_t beatNow = mPlayState->getTapPos();
    const int32_t baseline = mLaneHitPoints[0].y;
    // Trails need fillQuad of the OpenGL graphics. With another implementation gl is null and the
    // trails are left out, while the tap sprites are still drawn.
    auto* gl = dynamic_cast<render3d::opengles::OGLGraphics*>(g.get());
    g->setHint(1, 2);
    g->setHint(2, 3);
    const auto& queue = mPlayState->getPendingTaps();
    const int32_t count = queue ? queue->getCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const core::IntArray tap = queue->peek(i).as<core::Array<int32_t>>();
        if (!tap) continue;
        const int32_t button = (*tap)[Col::TAP_LANE], state = (*tap)[Col::TAP_STATE];
        core::Point pt;
        const int32_t d = calculateTapPosition(pt, beatNow, (*tap)[Col::TAP_BEAT], button);
        // The previous colour is kept and put back at the end of the pass, so one tap's tint does
        // not reach the next.
        const int32_t saved = g->setColor(calculateTapColor(d, static_cast<int32_t>(0xFFFFFFFF), true));
        // Perspective scale: 1024 when d is 0, and 512 when d is half of TAP_PERSPECTIVE.
        const int32_t s = FM::ONE - (d << 10) / TAP_PERSPECTIVE;
        const int32_t di = getButtonDragIndex(button);
        const bool good = checkIfDragIsValid(state, di);
        g->setHint(3, 1);
        // A tap already hit loses its sprite, but the code below still draws its trail, since the
        // hold goes on.
        if (state != Col::STATE_HIT) {
            int32_t sprite = kSpritePending;
            if (state == Col::STATE_MISSED)
                sprite = kSpriteMissed;
            else if ((*tap)[Col::TAP_DRAG_START] >= 0 &&
                     checkIfDragIsValid(mPlayState->getTapInfo((*tap)[Col::TAP_DRAG_START], Col::TAP_STATE),
                                        di))
                sprite = kSpriteHoldEnd;
            g->drawSpriteScaled(sprite, pt.x, pt.y, button, 20, s);
        }
        const int32_t endRow = (*tap)[Col::TAP_DRAG_END];
        // A negative row means the tap starts no hold. Otherwise the row leads to the beat and
        // lane where the hold ends.
        if (endRow >= 0) {
            g->setHint(3, 0);
            const int32_t endBeat = mPlayState->getTapInfo(endRow, Col::TAP_BEAT);
            const int32_t endButton = mPlayState->getTapInfo(endRow, Col::TAP_LANE) & 3;
            core::Point q;
            const int32_t dE = calculateTapPosition(q, beatNow, endBeat, endButton);
            int32_t cE = calculateTapColor(dE, mTapColours[endButton], false);
            int32_t cS = calculateTapColor(d, mTapColours[button & 3], false);
            const int32_t sE = FM::ONE - (dE << 10) / TAP_PERSPECTIVE;
            const int32_t w = core::RM::getSpriteWidth(kSpritePending) / 6;
            // A hold that is no longer valid keeps its shape but pales to faint white at both
            // ends.
            if (!good) cE = faded(cE), cS = faded(cS);
            // A hold whose end has passed the buttons draws no trail.
            if (q.y < baseline) {
                // Half-widths of the trail at its far and near ends, each scaled by its own
                // perspective: with w at 10 and a scale of 512 the half-width is 5.
                const int32_t hE = (sE * w) >> 10, hS = (s * w) >> 10;
                const int32_t tlx = q.x - hE - 1, trx = q.x - 1 + hE;
                int32_t brx = pt.x - 1 + hS, blx = pt.x - hS - 1, yB = pt.y;
                if (pt.y > baseline) {
                    // Cuts the trail at the buttons' line. With the far end at y 100, the near end
                    // at 300 and the line at 250, t is 0.75, so the lower corners move to three
                    // quarters of the way along the trail's sides.
                    const float t = static_cast<float>(baseline - q.y) / static_cast<float>(pt.y - q.y);
                    blx = tlx + static_cast<int32_t>((blx - tlx) * t);
                    brx = trx + static_cast<int32_t>((brx - trx) * t);
                    yB = baseline;
                    // A spark needs a valid hold that was hit, and di must fit the two spark
                    // slots. It sits in the middle of the cut edge.
                    if (good && state == Col::STATE_HIT && di >= 0 && di < 2)
                        mSparks[di] = {FM::blendColors(cE, cS, static_cast<int32_t>(FM::ONE * t)),
                                       (blx + brx) / 2, baseline};
                }
                if (gl) gl->fillQuad(tlx, q.y, trx, q.y, brx, yB, blx, yB, cE, cE, cS, cS);
            }
        }
        g->setColor(saved);
    }
    g->setHint(1, 0);
    g->setHint(2, 1);

    // 15. Sparks where held trails are cut at the buttons' line.
    for (const auto& s : mSparks) {
        if (s[0] == 0) continue;
        // Adds 0x4F to the colour channels, so the spark stands out brighter than the trail it
        // sits on.
        g->setColor(FM::addColors(s[0], static_cast<int32_t>(0xFF4F4F4F)));
        g->drawSpriteAligned(kSpriteSpark, s[1], s[2], FM::getRandom(2, 4), 3);
    }

    // 16.
    drawTutorialFeedback(g);

    // 17. The effects over everything else.
    mHudEffects->draw(g);
}

}  // namespace game
