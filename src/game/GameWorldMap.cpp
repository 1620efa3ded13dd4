// The screen regions as buttons (press, slide, release and the pressed look, drags of scrollable
// menus), the region handler's state hook, and the screens around the world map: the location
// popup's slots, the popups opened out of a button, and the new-item marker.
#include <algorithm>
#include <array>
#include <vector>

#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "game/Game.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "mathf/Vector3D.h"

namespace game {

namespace {

constexpr int32_t BUTTON = 3;
constexpr int32_t TOUCH_DOWN = 1, TOUCH_MOVED = 3, TOUCH_UP = 4, TOUCH_CANCELLED = 5;
constexpr int32_t SOUND_CLICK = 3;
constexpr int32_t PRESS_OFFSET = 5;
constexpr int32_t HUD_PREVIEW_CONTROLS = 7;
constexpr int32_t MENU_CHARACTER = 9;
constexpr int32_t MENU_REPLAY = 10;
constexpr int32_t SLOT_MEDALS = 88;
constexpr int32_t IMAGE_NEW_ITEM = 2708;
constexpr int32_t REGION_NEW_ITEM = 64;
constexpr int32_t TEXT_NEW_ITEM = 355;
constexpr int32_t FONT_NEW_ITEM = 7;
constexpr int32_t REGION_SLOTS = 228;
constexpr int32_t REGION_FIRST_SCORE = 229;
constexpr int32_t REGION_FIRST_REPLAY_DANCER = 67;
constexpr int32_t REPLAY_DANCERS = 3;
constexpr int32_t TEXT_FIRST_SCORE = 11;
constexpr int32_t NEVER_PLAYED = -2;

// Frames of a region's sprite visual; 1 for images and regions without a visual.
int32_t frames(layout::Region& r) { return r.getVisual() < -1 ? r.getNumFrames() : 1; }

// A press without a pressed frame moves the region; its words go with it, or the clip of the
// moved bounds would cut their left and top edges where they stood.
void pressBy(layout::Region& r, int32_t offset) {
    r.getBounds()->move(offset, offset);
    r.revalidateWidget();
}

}  // namespace

// ------------------------------------------------------------------------ press and click

bool Game::handleUIClick(int32_t touchId, int32_t type, int32_t x, int32_t y) {
    const int32_t wx = x + static_cast<int32_t>(mMenuCameraPos->x);
    const int32_t wy = y + static_cast<int32_t>(mMenuCameraPos->y);
    if (mUITouchId < 0) {
        if (type != TOUCH_DOWN || isMenuTransitionActive()) return false;
        if (const RegionRef region = pickRegion(wx, wy, BUTTON)) {
            activateRegion(region);
            mUITouchId = touchId;
            return true;
        }
        if (!isScrollableMenu(getCurrentMenu())) return false;
        mMenuScrollVelocity->set(0.0f, 0.0f, 0.0f);
        mMenuDragLast->set(static_cast<float>(x), static_cast<float>(y), 0.0f);
        mMenuDragging = true;
        mUITouchId = touchId;
        return true;
    }
    if (touchId != mUITouchId) return false;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    switch (type) {
        case TOUCH_MOVED:
            if (mMenuDragging) {
                mMenuScrollVelocity->set(fx - mMenuDragLast->x, fy - mMenuDragLast->y, 0.0f);
                mMenuScroll->x += mMenuDragLast->x - fx;
                mMenuScroll->y += mMenuDragLast->y - fy;
                mMenuDragLast->set(fx, fy, 0.0f);
            } else if (const RegionRef region = pickRegion(wx, wy, BUTTON)) {
                activateRegion(region);
            } else {
                deactivateRegion(mPressedRegion);
            }
            return true;
        case TOUCH_UP:
        case TOUCH_CANCELLED:
            if (!mMenuDragging) {
                const RegionRef region = pickRegion(wx, wy, BUTTON);
                if (region && region == mPressedRegion) {
                    deactivateRegion(mPressedRegion);
                    const int32_t click = region->getClickAction();
                    executeAction(click);
                    if (click != 0) playSound(SOUND_CLICK);
                }
            } else {
                mMenuDragging = false;
            }
            deactivateRegion(mPressedRegion);
            mUITouchId = -1;
            return true;
        default:
            return false;
    }
}

Game::RegionRef Game::pickRegion(int32_t x, int32_t y, int32_t type) {
    RegionRef root;
    if (mState == STATE_LEVEL) {
        // Controls a cut has blacked out are not there to press: the outro's black second takes
        // every tap as a skip.
        if (cutAlpha() == 255) return nullptr;
        x -= static_cast<int32_t>(mMenuCameraPos->x);
        y -= static_cast<int32_t>(mMenuCameraPos->y);
        root = mPreviewMode ? (mHudLayout ? mHudLayout->getRegion(HUD_PREVIEW_CONTROLS) : nullptr)
                            : mLevelControls;
    } else {
        root = getPopupRegion(getCurrentMenu());
        if (!root) root = getLayoutForMenu(getCurrentMenu());
    }
    if (!root) return nullptr;
    return root->pickNearest(x, y, type, mViewPort->getWidth() / 24);
}

void Game::activateRegion(const RegionRef& region) {
    if (!region || region == mPressedRegion) return;
    deactivateRegion(mPressedRegion);
    const int32_t n = frames(*region);
    if ((n == 2 || n == 3) && region->getFrame() == 0)
        region->setFrame(1);
    else
        pressBy(*region, PRESS_OFFSET);
    mPressedRegion = region;
}

void Game::deactivateRegion(const RegionRef& region) {
    if (!region || region != mPressedRegion) return;
    const int32_t n = frames(*region);
    if ((n == 2 || n == 3) && region->getFrame() > 0)
        region->setFrame(0);
    else
        pressBy(*region, -PRESS_OFFSET);
    mPressedRegion = nullptr;
}

void Game::onRegionStateChanged(const RegionRef& region) {
    if (!region || frames(*region) != 3) return;
    if (!region->isEnabled())
        region->setFrame(2);
    else if (region->getFrame() == 2)
        region->setFrame(0);
}

Game::RegionRef Game::findRegionByVisibleCondition(const RegionRef& region, int32_t condition) {
    for (int32_t i = 0; region && i < region->getNumChildren(); ++i)
        if (const RegionRef child = region->getChild(i); child && child->getVisibleCondition() == condition)
            return child;
    return nullptr;
}

// ------------------------------------------------------------------------------- popups

namespace {

// Pushes the centre of a button as the next popup's origin; a full stack keeps its last one.
void pushOrigin(const Game::RegionRef& layout, int32_t id,
                std::array<std::shared_ptr<core::Point>, 8>* origins, int32_t& ptr, const core::Rect& view) {
    if (ptr < 0) ptr = 0;
    if (!origins || ptr >= static_cast<int32_t>(origins->size())) return;
    core::Point& origin = *(*origins)[static_cast<std::size_t>(ptr)];
    if (!layout || !layout->getWorldCenter(id, origin)) origin.set(view.getCenterX(), view.getCenterY());
    ++ptr;
}

// The portraits of the replay selection that `shown` keeps stand side by side about the popup's
// middle, each as far from the next as the layout puts them: one or two are not left where the
// third one's place would be. The spacing and the row's height are read from the layout table,
// not from the portraits, which the last selection moved.
template <class Shown>
void centreReplayPortraits(const Game::RegionRef& popup, Shown&& shown) {
    if (!popup) return;
    std::array<Game::RegionRef, REPLAY_DANCERS> all;
    for (int32_t d = 0; d < REPLAY_DANCERS; ++d)
        if (!(all[static_cast<std::size_t>(d)] = popup->getRegion(REGION_FIRST_REPLAY_DANCER + d))) return;
    const auto laidOut = [](int32_t d, int32_t column) {
        return core::RM::getValue(Game::MENU_LAYOUT, REGION_FIRST_REPLAY_DANCER + d, column);
    };
    const int32_t step = laidOut(1, 0) - laidOut(0, 0);
    std::vector<Game::RegionRef> row;
    for (int32_t d = 0; d < REPLAY_DANCERS; ++d)
        if (shown(d)) row.push_back(all[static_cast<std::size_t>(d)]);
    if (row.empty()) return;
    const int32_t width = row.front()->getBounds()->getWidth() + step * static_cast<int32_t>(row.size() - 1);
    int32_t x = (popup->getBounds()->getWidth() - width) / 2;
    for (const Game::RegionRef& r : row) {
        r->setPosition(core::Point(x, laidOut(r->getId() - REGION_FIRST_REPLAY_DANCER, 1)));
        x += step;
    }
}

}  // namespace

void Game::openReplaySelection(int32_t word) {
    mSelectedSlot = getActionParam1(word);
    centreReplayPortraits(
        mReplayPopup, [&](int32_t d) { return isReplayAvailableForCharacter(mLocation, mSelectedSlot, d); });
    pushOrigin(mLocationPopup, getActionParam0(word), mPopupOrigins.get(), mPopupPtr, *mViewPort);
    pushMenu(MENU_REPLAY);
}

void Game::openCharacterDetail(int32_t word) {
    mDetailCharacter = getActionParam1(word);
    pushOrigin(mMenuLayout, getActionParam0(word), mPopupOrigins.get(), mPopupPtr, *mViewPort);
    pushMenu(MENU_CHARACTER);
    setCharacter(getActionParam1(word));
}

void Game::updateCountryDetails(int32_t location) {
    if (!mLocationPopup || location < 0 || location >= core::RM::getHeight(LOCATIONS)) return;
    const RegionRef slots = mLocationPopup->getRegion(REGION_SLOTS);
    if (!slots) return;
    int32_t text = TEXT_FIRST_SCORE, place = REGION_FIRST_SCORE;
    for (int32_t i = 0; i < 4 && i < slots->getNumChildren(); ++i) {
        const RegionRef slot = slots->getChild(i);
        const int32_t level = core::RM::getValue(LOCATIONS, location, i);
        if (level < 0) {
            slot->setVisible(false);
            continue;
        }
        const RegionRef at = mLocationPopup->getRegion(place);
        const int32_t medal = getRecord(level, 1);
        const int32_t score = getRecord(level, 3);
        slot->setVisible(true);
        // A level open but never played (-2), or unlocked by a win before it, must stay
        // choosable: it shows the no-medal frame. Only a locked one without a score is hidden.
        if (medal >= 0)
            slot->setFrame(medal);
        else if (score == 0 && medal != NEVER_PLAYED && !isLevelUnlocked(level))
            slot->setVisible(false);
        else
            slot->setVisual(core::RM::encodeSprite(SLOT_MEDALS, core::RM::getSpriteFrames(SLOT_MEDALS) - 1));
        localization::Text::prepareVarText(text, formatScore(score));
        // A locked slot shows no score under it. A region keeps its widget (a null one is not
        // taken), so the place is hidden rather than emptied: else the score widget of the
        // location shown before stays there, reading the text just filled.
        if (at) {
            at->setVisible(slot->isVisible());
            if (slot->isVisible()) at->setWidget(createHighscoreWidget(text));
        }
        ++text;
        ++place;
    }
    // The places no slot took this time (slots without a level) show nothing of the last popup.
    for (; place < REGION_FIRST_SCORE + 4; ++place)
        if (const RegionRef at = mLocationPopup->getRegion(place)) at->setVisible(false);
}

void Game::drawForceCountryDetail(const GraphicsRef& g) {
    if (!g || !mLocationPopup) return;
    const core::Rect& b = *mLocationPopup->getBounds();
    g->pushTranslation();
    g->setTranslation((mViewPort->getWidth() - b.getWidth()) / 2 - b.left, -b.top);
    if (mMenuLayout) mMenuLayout->draw(g);
    mLocationPopup->draw(g);
    g->popTranslation();
}

void Game::drawCharacterBlink(const GraphicsRef& g) {
    if (!g || mNewItemFlag == 0 || !mLocationPopup) return;
    const RegionRef marker = mLocationPopup->getRegion(REGION_NEW_ITEM);
    if (!marker) return;
    const core::Rect& rb = *marker->getBounds();
    const int32_t dx = (mViewPort->getWidth() - mLocationPopup->getBounds()->getWidth()) / 2;
    const int32_t t = getTicks();
    const int32_t s = core::math::FM::sin(t * 30);
    // The tag pulses between half and full strength, never dark, and stands upright with its
    // word on it: a turning star of a few pixels read as a dot. It lies on the portrait, so it
    // is drawn over it as it is, not added onto it: on the yellow face a red added read as
    // white under its white word.
    const int32_t c = 128 + std::clamp((s + 1024) >> 4, 0, 127);
    g->setColor(static_cast<int32_t>(0xff000000u | static_cast<uint32_t>(c) << 16 |
                                     static_cast<uint32_t>(c) << 8 | static_cast<uint32_t>(c)));
    g->drawImageAligned(IMAGE_NEW_ITEM, rb.getCenterX() + dx, rb.getCenterY(), 3);
    g->setColor(static_cast<int32_t>(0xffffffffu));
    g->setFont(FONT_NEW_ITEM);
    g->drawString(TEXT_NEW_ITEM, rb.getCenterX() + dx, rb.getCenterY(), 3);
}

void Game::updateUIStateFromProgress() {
    for (int32_t row = 0; row < core::RM::getHeight(LOCATIONS); ++row) updateWorldMedalForLocation(row);
    setDifficulty(mDifficulty);
}

}  // namespace game
