// The game's screens: the 2D frame of game::Game and the menu hooks that shape the menus of the
// tables into the game's screens (transitions, pre- and post-drawing, the post-transition action
// queue, the pinned back button, item borders).
#include <any>
#include <cstddef>

#include "base/Format.h"
#include "connected/HighscoreService.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "mathf/SplineCatmulRom.h"
#include "mathf/Vector3D.h"

namespace game {

namespace {

constexpr int32_t MENU_LANGUAGE = 3;
constexpr int32_t MENU_NEW_ITEMS = 8;
constexpr int32_t MENU_CHARACTER = 9;
constexpr int32_t MENU_REPLAYS = 10;
constexpr int32_t MENU_ACHIEVEMENT = 14;
constexpr int32_t MENU_UNLOCK = 16;
constexpr int32_t MENU_CONFIRM_RESET = 17;
constexpr int32_t ACHIEVEMENTS = 2142;
constexpr int32_t UNLOCKS = 2123;
constexpr int32_t LOADING_IMAGE = 2695;
constexpr int32_t TEXT_SKIP = 48;
constexpr int32_t TEXT_LOADING = 50;
constexpr int32_t FONT_LOADING = 6;
constexpr int32_t FONT_SKIP = 17;
constexpr int32_t TYPE_SOFTKEY_AREA = 7;
constexpr int32_t TYPE_ITEM_LIST = 19;
constexpr int32_t TYPE_DANCER_LIST = 8;
constexpr int32_t TYPE_ITEM_BORDER = 21;
constexpr int32_t TYPE_BUTTON = 3;
constexpr int32_t FONT_NORMAL = 1;
constexpr int32_t FONT_ACTIVE = 2;
constexpr int32_t FONT_DISABLED = 3;
constexpr int32_t OPTION_TUTORIAL_PLAYED = 2;
constexpr int32_t CLICK_SOUND = 3;
constexpr int32_t HINT_PROJECTION = 4;
// A condition id no class of the chain answers: every condition update hides the region.
constexpr int32_t CONDITION_NEVER = 1;
// Layout mode of widgets laid out in place, each at its smallest.
constexpr int32_t LAYOUT_INPLACE_MINIMIZE = 7;
constexpr int32_t POPUP_ORIGINS = 8;

// A widget-type row of a detail screen's table image (column 2), or -1 without the row.
int32_t detailImage(int32_t table, int32_t row) {
    if (row < 0 || row >= core::RM::getHeight(table)) return -1;
    return core::RM::getValue(table, row, 2);
}

}  // namespace

// ------------------------------------------------------------------------------ the frame

void Game::draw(const GraphicsRef& g) {
    if (mLostGameCheckPending) {
        mLostGameCheckPending = false;
        checkForLostGame();
    }
    // The music waits for the paint of its frame, so the HUD drawn next sees its clock.
    if (mState == STATE_LEVEL) startPendingTrack();
    mGameDrawsThisPaint = 0;
    if (g) {
        g->setAlpha(255);
        // Black under the boot screens, and under every menu that has no level beneath it: the
        // menus' pictures do not cover the whole view, and the frame is not cleared otherwise.
        if (mState < STATE_MENUS || (getCurrentMenu() != MENU_IN_LEVEL && !isMenuOnStack(MENU_IN_LEVEL)))
            fillScreen(g, static_cast<int32_t>(0xff000000u));
        if (getCurrentMenu() == MENU_ACHIEVEMENT || getCurrentMenu() == MENU_UNLOCK)
            drawForceCountryDetail(g);
    }
    menu::Menu::draw(g);
    if (g) {
        if (isSkippable()) {
            g->setFont(FONT_SKIP);
            g->drawString(TEXT_SKIP, mViewPort->getCenterX(),
                          mViewPort->bottom - localization::Text::getFontHeight(FONT_SKIP) / 2, 33);
        }
        if (mBackRegion && !isMenuTransitionActive()) {
            const std::shared_ptr<core::Rect> bounds = mBackRegion->getBounds();
            const core::Rect saved = *bounds;
            bounds->setPosition(*mBackRegionPos);
            if (mPressedRegion == mBackRegion) bounds->move(5, 5);
            mBackRegion->setVisible(true);
            mBackRegion->draw(g);
            bounds->set(saved);
        }
    }
    if (mOnlineService) withCallbacks([&] { drawInfoMessages(g); });
    startPendingTrack();
}

// ------------------------------------------------------------------------- drawing hooks

void Game::predrawMenu(const GraphicsRef& g, const WidgetRef& root, int32_t menu) {
    if (menu == getCurrentMenu() && root) {
        if (const WidgetRef list = root->findByWidgetType(TYPE_ITEM_LIST))
            for (int32_t i = 0; i < list->getNumChildren(); ++i)
                setItemBorder(list->getChild(i), menu == MENU_LANGUAGE && i == getLanguage(), false);
        // The dancers' list marks the dancer who dances the next level, as the languages' list
        // marks the language: each row opens its dancer's card, whose action names him.
        if (menu == MENU_NEW_ITEMS)
            if (const WidgetRef list = root->findByWidgetType(TYPE_DANCER_LIST))
                for (int32_t i = 0; i < list->getNumChildren(); ++i) {
                    const WidgetRef row = list->getChild(i);
                    if (row && row->getClickAction() != 0)
                        setItemBorder(row, getActionParam1(row->getClickAction()) == getPlayerCharacter(),
                                      false);
                }
    }

    const int32_t current = getCurrentMenu();
    const bool transition = isMenuTransitionActive();
    if (menu == MENU_IN_LEVEL || isMenuOnStack(MENU_IN_LEVEL)) {
        drawGame(g);
        ++mGameDrawsThisPaint;
        if (mTutorialStep >= 0) fillScreen(g, static_cast<int32_t>(0x80000000u));
        drawCuts(g);
        if (mState == STATE_LEVEL) {
            if (isTaplineActive()) drawHud(g);
            const RegionRef controls =
                mPreviewMode ? (mHudLayout ? mHudLayout->getRegion(7) : nullptr) : mLevelControls;
            if (controls) {
                controls->updateConditions(*this, *this);
                // The controls go dark with the stage under a cut: the outro's black second shows
                // its skip hint alone.
                const int32_t alpha = g->getAlpha();
                g->setAlpha(alpha * (255 - cutAlpha()) / 255);
                controls->draw(g);
                g->setAlpha(alpha);
            }
        }
    } else {
        drawMenuLayout(g, menu);
        const bool fromDetail =
            getPreviousMenu() == MENU_ACHIEVEMENT && current == MENU_REPLAYS && transition;
        const bool overReplays = (menu == MENU_REPLAYS || isMenuOnStack(MENU_REPLAYS)) &&
                                 (!transition || current == MENU_LEVEL_START || menu == MENU_ACHIEVEMENT);
        if (fromDetail) drawForceCountryDetail(g);
        if ((fromDetail || overReplays) && mLocationPopup) {
            const int32_t alpha = g->getAlpha();
            g->setAlpha(255);
            mLocationPopup->setVisibleCondition(createCondition(2, 0));
            const core::Rect& b = *mLocationPopup->getBounds();
            g->pushTranslation();
            g->setTranslation((mViewPort->getWidth() - b.getWidth()) / 2 - b.left, -b.top);
            mLocationPopup->draw(g);
            if (mReplayPopup) {
                mReplayPopup->updateConditions(*this, *this);
                mReplayPopup->draw(g);
            }
            g->popTranslation();
            g->setAlpha(alpha);
        }
    }

    const core::Rect& view = *mViewPort;
    switch (menu) {
        case MENU_PAUSE:
            g->setColor(static_cast<int32_t>(0x80000000u));
            g->fillRect(view.left, view.top, view.getWidth(), view.getHeight());
            break;
        case MENU_ACHIEVEMENT:
        case MENU_UNLOCK: {
            g->setColor(static_cast<int32_t>(0xa0000000u));
            g->fillRect(view.left, view.top, view.getWidth(), view.getHeight());
            g->setColor(static_cast<int32_t>(0xffffffffu));
            const int32_t image = menu == MENU_ACHIEVEMENT ? detailImage(ACHIEVEMENTS, mSelectedAchievement)
                                                           : detailImage(UNLOCKS, mSelectedUnlock);
            if (image >= 0) g->drawImageAligned(image, view.getCenterX(), (view.getCenterY() * 980) >> 10, 3);
            break;
        }
        case MENU_LEVEL_START:
            fillScreen(g, static_cast<int32_t>(0xff000000u));
            break;
        case MENU_RESULTS:
            if (!transition) {
                tickResultsBar();
                handleResultScreenDynamicStuff(g);
            }
            break;
        default:
            break;
    }
    if (menu == MENU_LOCATION) drawCharacterBlink(g);
    drawDebugHud(g);
}

void Game::postDrawMenu(const GraphicsRef& g, const WidgetRef& root, int32_t menu) {
    for (; mTransformDepth > 0; --mTransformDepth) g->setHint(HINT_PROJECTION, std::any());
    // Without a publisher its splash shows the boot screen's picture as the title fades in over
    // it, and keeps the boot screen's line with it, so both go with that fade.
    if (menu != MENU_BOOT && (menu != MENU_PUBLISHER || hasPublisher())) return;
    g->setColor(static_cast<int32_t>(0xffffffffu));
    core::RM::load(LOADING_IMAGE);
    const int32_t h = core::RM::getImgSprHeight(LOADING_IMAGE);
    const int32_t gap = h / 4;
    const int32_t tw = localization::Text::getStringWidth(TEXT_LOADING, FONT_LOADING);
    const int32_t x = mViewPort->getCenterX() - (tw + h + gap) / 2;
    const int32_t y = static_cast<int32_t>(static_cast<float>(mViewPort->getCenterY()) * 1.6f) + h / 2;
    g->drawImageAligned(LOADING_IMAGE, x, y, 6);
    g->setFont(FONT_LOADING);
    g->drawString(TEXT_LOADING, x + core::RM::getImgSprWidth(LOADING_IMAGE) + gap, y, 6);
}

// ------------------------------------------------------------------------- building hooks

void Game::onMenuCreated(const WidgetRef& root, int32_t menu) {
    menu::Menu::onMenuCreated(root, menu);
    switch (menu) {
        case MENU_LOCATION:
            updateCountryDetails(mLocation);
            break;
        case 9:
            createCharacterDetailMenu();
            break;
        case 11:
            createLevelStatsMenu(root);
            break;
        case MENU_RESULTS:
            createResultsMenu();
            break;
        case MENU_ACHIEVEMENT:
            createAchievementMenu(root);
            break;
        case 15:
            createAchievementsMenu(root);
            break;
        case MENU_UNLOCK:
            createUnlocksMenu(root);
            break;
        case MENU_CONFIRM_RESET:
            createConfirmResetMenu(root);
            if (root) root->setLayout(LAYOUT_INPLACE_MINIMIZE);
            break;
        case MENU_IN_LEVEL:
            if (mTutorialStep >= 0) showTutorial(mTutorialStep);
            break;
        default:
            break;
    }
    if (mMenuScroll) *mMenuScroll = mathf::Vector3D();
    if (mMenuScrollVelocity) *mMenuScrollVelocity = mathf::Vector3D();
    mTransitionTicks = 0;
}

void Game::onPreMenuChanged(int32_t from, int32_t to) {
    menu::Menu::onPreMenuChanged(from, to);
    mMenuCameraPath = nullptr;
    mPopupZoomPath = nullptr;
    // Opening a dancer's card, from the popup's portrait too, is looking at the new dancer.
    if (from == MENU_NEW_ITEMS || to == MENU_CHARACTER)
        mNewItemFlag = 0;
    else if (to == MENU_WORLD_MAP)
        updateConnectedWorldStats();
    else if ((from == MENU_RESULTS || from == MENU_WORLD_MAP || from == MENU_IN_LEVEL) && to == MENU_LOCATION)
        // Leaving a level for the popup: its score is shown at once, before the notices, so it
        // must already hold the level just recorded.
        updateConnectedCountryStats(mLocation);
}

void Game::onPostMenuChanged(int32_t menu) {
    menu::Menu::onPostMenuChanged(menu);
    if (mBackRegion) {
        mBackRegion->setPosition(*mBackRegionPos);
        mBackRegion = nullptr;
    }
    if (menu == MENU_LEVEL_START || (isPopup(menu) && !isScrollableMenu(menu))) return;
    const RegionRef layout = getLayoutForMenu(menu);
    if (!layout) return;
    auto r = core::Rect::getLocal();
    if (!mMenuLayout || !mMenuLayout->getWorldBounds(layout, *r)) r->set(*layout->getBounds());
    r->setPosition(0, 0);
    r->left = mViewPort->left + mMenuMargin;
    r->right = mViewPort->right - mMenuMargin;
    if (const RegionRef back = layout->findRegionByClickAction(createAction(ACTION_POP_MENU, 0))) {
        mBackRegion = back;
        back->getPosition(*mBackRegionPos);
        back->setVisibleCondition(createCondition(CONDITION_NEVER, 0));
    }
    if (const WidgetRef root = getGuiRoot()) root->validate(*r, *this);
    core::Rect::freeLocal(r);
}

void Game::onMenuTransitionFinished(int32_t previous, int32_t direction) {
    menu::Menu::onMenuTransitionFinished(previous, direction);
    const int32_t current = getCurrentMenu();
    if (current == MENU_WORLD_MAP && direction == 1 && getOption(OPTION_TUTORIAL_PLAYED) == 0)
        mTutorialCountdown = 2;
    else if (current == MENU_LEVEL_START)
        mStartGamePending = true;
    if (direction == -1) {
        switch (previous) {
            case MENU_RESULTS:
                postResultsOnline();
                break;
            case MENU_ACHIEVEMENT:
                checkAchievements();
                break;
            case MENU_UNLOCK:
                checkUnlocks();
                break;
            case MENU_IN_LEVEL:
                checkAchievements();
                unloadLevelData();
                break;
            default:
                break;
        }
        // A popup pushed by the tables has no origin: the pointer never goes below 0.
        if (isPopup(previous) && mPopupPtr > 0) --mPopupPtr;
    }
    if (mPostTransitionActions)
        while (!mPostTransitionActions->empty()) {
            const int32_t action = mPostTransitionActions->front();
            mPostTransitionActions->erase(mPostTransitionActions->begin());
            executeAction(action);
        }
    if (mPopInRegions) {
        // A pop cut short by this change would leave its regions at a scale of its middle.
        for (const RegionRef& region : *mPopInRegions) region->setDrawingScale(core::math::FM::ONE);
        mPopInRegions->clear();
        if (getCurrentMenu() != MENU_IN_LEVEL)
            if (const RegionRef layout = getLayoutForMenu(getCurrentMenu()))
                layout->findRegionsByType(TYPE_BUTTON, *mPopInRegions);
    }
    const int32_t now = getCurrentMenu();
    if (mLoaded && now != MENU_IN_LEVEL && now != MENU_LEVEL_START && !isMenuOnStack(MENU_IN_LEVEL) &&
        !isMenuOnStack(MENU_LEVEL_START))
        playSound(MENU_MUSIC);
    if (now == MENU_MAIN) postPendingResults();
    if (now == MENU_MAIN && mOnlineService && mOnlineService->isAvailable()) mOnlineService->processCache();
}

void Game::postMenuTransitionAction(int32_t action) {
    if (!mPostTransitionActions) mPostTransitionActions = std::make_shared<std::vector<int32_t>>();
    mPostTransitionActions->push_back(action);
}

// --------------------------------------------------------------------------- transitions

int32_t Game::getTransitionEffect(int32_t from, int32_t to) {
    if (to == MENU_IN_LEVEL || from == MENU_IN_LEVEL || to == MENU_LEVEL_START || from == MENU_LEVEL_START ||
        from == MENU_TITLE)
        return 3;
    if (getLayoutForMenu(from) == getLayoutForMenu(to)) return 3;
    if (from == MENU_ACHIEVEMENT || to == MENU_ACHIEVEMENT || from == MENU_UNLOCK || to == MENU_UNLOCK)
        return 3;
    return menu::Menu::getTransitionEffect(from, to);
}

bool Game::leavesLevelPicture(int32_t effect) {
    return getPreviousMenu() == MENU_IN_LEVEL && effect == 3 && mTransitionDirection == -1;
}

bool Game::opensNotice(int32_t effect) {
    const int32_t current = getCurrentMenu();
    return effect == 3 && mTransitionDirection == 1 &&
           (current == MENU_ACHIEVEMENT || current == MENU_UNLOCK);
}

bool Game::closesNotice(int32_t effect) {
    const int32_t previous = getPreviousMenu();
    return effect == 3 && mTransitionDirection == -1 &&
           (previous == MENU_ACHIEVEMENT || previous == MENU_UNLOCK);
}

void Game::drawTransition(const GraphicsRef& g, int32_t effect) {
    // A notice goes as it came, at once: fading out over the popups, its words would cross their
    // coins and labels for half a second.
    if (closesNotice(effect)) {
        setMenuDirty();
        g->setAlpha(255);
        return;
    }
    // The level's picture goes under, at full strength, and the screen that comes fades in over
    // it, as a change forwards draws them.
    if (!leavesLevelPicture(effect)) {
        menu::Menu::drawTransition(g, effect);
        // A notice stands at full strength over the popups from its first frame: fading in, its
        // card would let their coins and labels cross its words for half a second.
        if (opensNotice(effect)) g->setAlpha(255);
        return;
    }
    mTransitionDirection = 1;
    menu::Menu::drawTransition(g, effect);
    mTransitionDirection = -1;
}

bool Game::drawOldMenuFirstOnTransition() {
    const int32_t previous = getPreviousMenu(), current = getCurrentMenu();
    if (leavesLevelPicture(mTransitionEffect)) return true;
    if (isPopup(previous) && isPopup(current) && getTransitionDirection() == 1) return true;
    if (getTransitionEffect(previous, current) == 5) return false;
    return menu::Menu::drawOldMenuFirstOnTransition();
}

// ------------------------------------------------------------------------ widgets and items

Game::WidgetRef Game::getSoftkeyArea(const WidgetRef& root) {
    return root ? root->findByWidgetType(TYPE_SOFTKEY_AREA) : nullptr;
}

Game::WidgetRef Game::getContainerFor(const WidgetRef& root, const WidgetRef& item) {
    if (!root || !item) return root;
    int32_t container = -1;
    switch (item->getWidgetType()) {
        case 5:
            container = 6;
            break;
        case 11:
        case 14:
            container = 8;
            break;
        case 20:
            container = TYPE_ITEM_LIST;
            break;
        default:
            return root;
    }
    const WidgetRef found = root->findByWidgetType(container);
    return found ? found : root;
}

void Game::itemActivated(const WidgetRef& item) {
    mActiveItem = item;
    menu::Menu::itemActivated(item);
    setItemBorder(item, true, true);
}

void Game::itemDeactivated(const WidgetRef& item) {
    if (mActiveItem == item) mActiveItem = nullptr;
    menu::Menu::itemDeactivated(item);
    setItemBorder(item, false, true);
}

void Game::itemSelected(const WidgetRef& item) {
    if (item && item->getClickAction() != 0 && mLoaded) playSound(CLICK_SOUND);
    menu::Menu::itemSelected(item);
}

void Game::setItemBorder(const WidgetRef& item, bool active, bool refresh) {
    if (!item) return;
    const WidgetRef border = item->findByWidgetType(TYPE_ITEM_BORDER);
    if (!border) return;
    if (!item->isEnabled())
        border->setFont(FONT_DISABLED);
    else if (active || item == mActiveItem)
        border->setFont(FONT_ACTIVE);
    else
        border->setFont(FONT_NORMAL);
    if (refresh) executeAction(createAction(ACTION_REFRESH, 0));
}

// ----------------------------------------------------------------------------- popups

Game::RegionRef Game::getPopupRegion(int32_t menu) {
    switch (menu) {
        case MENU_LOCATION:
            return mLocationPopup;
        case 9:
            return mCharacterPopup;
        case MENU_REPLAYS:
            return mReplayPopup;
        case 11:
            return mLevelStatsPopup;
        case MENU_RESULTS:
            return mResultsPopup;
        default:
            return nullptr;
    }
}

void Game::openLocation(int32_t word) {
    mLocation = getActionParam1(word);
    // More opens than origins keep the pointer at the last one.
    if (mPopupPtr < 0) mPopupPtr = 0;
    if (mMenuLayout && mPopupOrigins && mPopupPtr < POPUP_ORIGINS) {
        core::Point& origin = *(*mPopupOrigins)[static_cast<std::size_t>(mPopupPtr)];
        if (!mMenuLayout->getWorldCenter(getActionParam0(word), origin))
            origin.set(mViewPort->getCenterX(), mViewPort->getCenterY());
        ++mPopupPtr;
    }
    pushMenu(MENU_LOCATION);
}

}  // namespace game
