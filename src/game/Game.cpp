/*
 * Drives the game from start to exit through states that tick advances and changeState enters:
 * boot, publisher, title, then the menus and the level. create gets the object from the installed
 * factory and runs its set-up; initialize enters the boot state, where tickBoot waits on a
 * condition and then calls initAfterLoading. Each tick also takes in online results, moves the
 * menu scroll and plays the pop-in of regions. The pause and exit methods save progress and online
 * posts, and checkForLostGame brings a saved level back.
 */
#include "game/Game.h"

#include <algorithm>
#include <mutex>

#include "base/Format.h"
#include "connected/Connected.h"
#include "connected/HighscoreService.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/nativewrappers/NativeCallHandler.h"
#include "core/resources/RM.h"
#include "core/util/Heap.h"
#include "core/util/Queue.h"
#include "debug/Debug.h"
#include "game/GameTimer.h"
#include "game/PlayState.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "mathf/Vector3D.h"

namespace game {

using core::math::FM;

namespace {
std::mutex gFactoryLock;
Game::Factory gFactory;
}  // namespace

void Game::setFactory(Factory factory) {
    std::lock_guard<std::mutex> lock(gFactoryLock);
    gFactory = std::move(factory);
}

// ---------------------------------------------------------------------------------- statics

int32_t Game::TAP_PERSPECTIVE = 0;
core::IntArray Game::TAP_KEYS;
std::shared_ptr<std::array<bool, 4>> Game::KEYS_PRESSED;
int32_t Game::RESULT_SCREEN_MEDAL_WOBBLE_SPEED = 0;
int32_t Game::UNLOCKED_CHARACTERS = 0;
int32_t Game::UNLOCKED_LOCATIONS = 0;
int32_t Game::UNLOCKED_LEVELS = 0;
std::optional<core::String> Game::RMS_VERSION;
int32_t Game::mPopupPtr = 0;

void Game::Game_globalStaticCreate() {
    TAP_PERSPECTIVE = FM::DOUBLE / 310;
    TAP_KEYS = core::newArray<int32_t>({0x400, 0x100, 0x800, 0x8000});
    KEYS_PRESSED = std::make_shared<std::array<bool, 4>>();
    RESULT_SCREEN_MEDAL_WOBBLE_SPEED = FM::TWO;
    UNLOCKED_CHARACTERS = 4;
    UNLOCKED_LOCATIONS = 1;
    UNLOCKED_LEVELS = 1;
    RMS_VERSION = core::String(u"1.04");
    mPopupPtr = 0;
}

void Game::Game_globalStaticDestroy() {
    TAP_KEYS.reset();
    KEYS_PRESSED.reset();
    RMS_VERSION.reset();
}

// ---------------------------------------------------------------------------- construction

Game::Game() = default;
Game::~Game() = default;

std::shared_ptr<Game> Game::create() {
    Factory factory;
    {
        // The factory is copied under the lock and called outside it, so a factory may itself call
        // setFactory.
        std::lock_guard<std::mutex> lock(gFactoryLock);
        factory = gFactory;
    }
    if (!factory) throw core::Exception("game: no factory for the game object is installed");
    std::shared_ptr<Game> game = factory();
    if (!game) throw core::Exception("game: the factory made no game object");
    // The instance is registered before the set-up runs, so code called by the set-up can already
    // find it.
    core::MainThread::setInstance(game);
    game->ZELTinvokeconstructor();
    return game;
}

void Game::ZELTinitconstructor() {
    mLocation = -1;
    mTimeScale = FM::ONE;
    mLevelRecordsTable = -1;
    mTrackRestartTime = -1;
    mPopupOrigin = std::make_shared<core::Point>();
    mScheduledActionsCapacity = 32;
    mHighProfile = core::nativewrappers::NativeCallHandler::isArm7();
    mPlayerId = core::String(u"default");
    mSelectedAchievement = -1;
    mSelectedUnlock = -1;
    mUITouchId = -1;
    mCurrentAnimation = -1;
    mCutStart = -1;
    mSkipUntil = -1;
    mInfoTextId = -1;
    mTutorialStep = -1;
    mTutorialPhase = -1;
    mTutorialMissedButton = -1;
    mTutorialFeedbackText = -1;
    mTutorialFeedbackTime = 0;
    mDebugTextId = -1;
    mBestTaps = std::make_shared<std::array<core::IntArray, 4>>();
    mBestOffsets = core::newArray<int32_t>(4);
    mMedalStates = core::newArray<int32_t>(3);
    mMedalRevealTimes = core::newArray<int64_t>(3);
    mHudValues = core::newArray<int32_t>(6);
    mHudText = std::make_shared<core::String>();
}

void Game::ZELTinvokeconstructor() {
    // Runs first: the heap below takes its size from mScheduledActionsCapacity, which is set
    // there.
    ZELTinitconstructor();
    setMenuDefinitions(MENU_DEFINITIONS);
    setTextMapping(TEXT_MAPPING);
    setVisualOptions(VISUAL_OPTIONS);
    setCheats(CHEATS);
    mMenuCameraPos = std::make_shared<mathf::Vector3D>();
    mMenuCameraTarget = std::make_shared<mathf::Vector3D>();
    mMenuScroll = std::make_shared<mathf::Vector3D>();
    mMenuScrollVelocity = std::make_shared<mathf::Vector3D>();
    mMenuDragLast = std::make_shared<mathf::Vector3D>();
    mBackRegionPos = std::make_shared<core::Point>();
    mPopupOrigins = std::make_shared<std::array<std::shared_ptr<core::Point>, 8>>();
    for (auto& p : *mPopupOrigins) p = std::make_shared<core::Point>();
    mPopInRegions = std::make_shared<std::vector<RegionRef>>();
    // Sign -1 makes the smallest key come out first. With 32 entries inside, a further insert
    // throws, while the message queue below silently drops what exceeds 128.
    mScheduledActions = std::make_shared<core::util::Heap>(mScheduledActionsCapacity, -1);
    mInfoMessages = std::make_shared<core::util::Queue>(128);
    initAchievementIDs();
    mHighProfile = core::nativewrappers::NativeCallHandler::isArm7();
}

// ------------------------------------------------------------------------------ chain hooks

int64_t Game::currentTimeMillis() { return GameTimer::currentTimeMillis(); }

void Game::initialize() {
    menu::Menu::initialize();
    if (hasStartFailed()) return;
    changeState(STATE_BOOT);
}

void Game::languageChanged() {
    menu::Menu::languageChanged();
    if (mAppInfo && mAppInfo->length() > 1)
        if (localization::StringRef title = localization::Text::t(40))
            localization::Text::prepareVarText(0, *title, (*mAppInfo)[1]);
    executeAction(createAction(12, getLanguage()));
    // tickOnline takes a zero time as leave to update the country's statistics, so a new language
    // lets them be updated again.
    if (mStatsRequestTimes) mStatsRequestTimes->fill(0);
}

// ------------------------------------------------------------------------------------- flow

void Game::logState(int32_t from, int32_t to) {
    debug::Debug::log(core::msg("state ", from, " -> ", to, " t=", currentTimeMillis()));
}

// Runs the entry steps of a state while mState still holds the old one, and writes mState last. A
// nested change is therefore overwritten by the outer one: without a publisher, STATE_PUBLISHER
// opens the title menu and starts timer 1, yet mState ends as STATE_PUBLISHER until timer 0 makes
// tick enter STATE_TITLE.
void Game::changeState(int32_t state) {
    // The entry of state 4 runs the entry of state 5 inside it: one change, logged once.
    const int32_t from = mState;
    const bool outermost = mStateChangeDepth++ == 0;
    if (mState == STATE_LEVEL) resetAllButtons();
    switch (state) {
        case STATE_BOOT:
            changeMenu(MENU_BOOT, 1);
            if (!hasPublisher())
                if (WidgetRef w = findWidget(1)) w->setImage(BOOT_IMAGE);
            timerStart(0, SPLASH_MILLIS);
            break;
        case STATE_PUBLISHER:
            changeMenu(MENU_PUBLISHER, 1);
            timerStart(0, SPLASH_MILLIS);
            if (!hasPublisher()) changeState(STATE_TITLE);
            break;
        case STATE_TITLE:
            changeMenu(MENU_TITLE, 1);
            timerStart(1, SPLASH_MILLIS);
            break;
        default:
            break;
    }
    // Relies on the numeric order of the states: the menu music is left alone for STATE_MENUS and
    // those below it.
    if (state > STATE_MENUS) stopSound(MENU_MUSIC);
    mState = state;
    --mStateChangeDepth;
    if (outermost) logState(from, state);
}

void Game::tickBoot() {
    // While condition 5 fails, a tick runs action 9 and goes no further, so the boot state can
    // outlast its timer.
    if (!evaluateCondition(createCondition(5, 0))) {
        executeAction(createAction(9, 0));
        return;
    }
    if (!mLoaded) {
        initAfterLoading();
        updateVisualOptions();
    }
    if (isTimerElapsed(0)) changeState(STATE_PUBLISHER);
}

void Game::tickOnline() {
    bool confirmed = false;
    withCallbacks([&] {
        processInfoMessages();
        if (mPendingPlayerId) switchPlayer(mPendingPlayerId);
        if (mAchievementsArrived) {
            syncOnlineProgress(mRetrievedAchievements);
            mAchievementsArrived = false;
        }
        // Bit n of mHighscoresArrived stands for board n. A mask of 132 (bits 2 and 7) handles
        // boards 2 and 7 and clears each bit in turn; a mask of 4 ends the loop right after board
        // 2.
        for (int32_t board = 0; board < 8 && mHighscoresArrived != 0; ++board) {
            if ((mHighscoresArrived & (1 << board)) == 0) continue;
            const connected::HighscoreArray list =
                mRetrievedHighscores ? (*mRetrievedHighscores)[board] : nullptr;
            // An empty list or a null first entry updates nothing, yet the bit is cleared below,
            // so it is not looked at again.
            if (list && list->length() > 0 && (*list)[0]) {
                if (board == mLocation) {
                    updateConnectedCountryStats(mLocation);
                    if (RegionRef region = mLocationPopup ? mLocationPopup->getRegion(55) : nullptr)
                        region->revalidateWidget();
                } else if (board == 7) {
                    updateConnectedWorldStats();
                    if (RegionRef region = mMenuLayout ? mMenuLayout->getRegion(184) : nullptr)
                        region->revalidateWidget();
                }
            }
            mHighscoresArrived &= ~(1 << board);
        }
        // A post is confirmed once its answer came without a failure after it.
        if (!mConfirmedPosts.empty()) {
            mOnlineRefreshPending = true;
            mConfirmedPosts.clear();
            confirmed = true;
        }
        if (mOnlineRefreshPending) {
            if (getCurrentMenu() == MENU_LOCATION && mStatsRequestTimes && mLocation >= 0 && mLocation < 8 &&
                (*mStatsRequestTimes)[static_cast<std::size_t>(mLocation)] == 0)
                updateConnectedCountryStats(mLocation);
            // Cleared whether or not the menu and the request time allowed an update; the refresh
            // is not kept for later.
            mOnlineRefreshPending = false;
        }
    });
    // The confirmed posts left the cache: on disk at once, outside the callback lock, so that a
    // stop now does not send them again from the file.
    if (confirmed) saveOnlineCache();
}

// Runs one step of the game. Online results come in before the state's own step, and a level start
// asked for during the tick waits until the menus have ticked.
void Game::tick() {
    ++mTickCount;
    if (mOnlineService) tickOnline();
    tickOnlineCache();
    // The first test keeps a countdown at 0 from going negative, so action 63 runs once, on the
    // step from 1 to 0.
    if (mTutorialCountdown > 0 && --mTutorialCountdown == 0) executeAction(createAction(63, 0));
    switch (mState) {
        case STATE_BOOT:
            tickBoot();
            break;
        case STATE_PUBLISHER:
            if (isTimerElapsed(0)) changeState(STATE_TITLE);
            break;
        case STATE_TITLE:
            if (isTimerElapsed(1)) startupMainMenu();
            break;
        case STATE_LEVEL:
            tickGame();
            break;
        default:
            break;
    }
    // After a drag the menu glides on: a velocity of 10 moves it by 10, 8.5, then 7.225, about 67
    // in total if nothing else changes it.
    if (!mMenuDragging && mMenuScroll && mMenuScrollVelocity) {
        mMenuScroll->x -= mMenuScrollVelocity->x;
        mMenuScroll->y -= mMenuScrollVelocity->y;
        mMenuScrollVelocity->x *= 0.85f;
        mMenuScrollVelocity->y *= 0.85f;
        // Auto-scrolling menus are held to a velocity of -1 or less. As velocity is subtracted, y
        // then grows by at least 1 a tick instead of slowing to a stop.
        if (isAutoScrollableMenu(getCurrentMenu()) && mTransitionTicks > 40)
            mMenuScrollVelocity->y = std::min(mMenuScrollVelocity->y, -1.0f);
    }
    // The level clock stands still under a menu that covers the level.
    if (getCurrentMenu() != MENU_IN_LEVEL && isMenuOnStack(MENU_IN_LEVEL))
        mLastTickTime = currentTimeMillis();
    if (!isMenuTransitionActive()) {
        ++mTransitionTicks;
        // From POP_TICKS on the scale is exactly FM::ONE, so the regions end at unit scale
        // whatever the cosine curve last gave.
        mPopScale =
            mTransitionTicks >= POP_TICKS ? FM::ONE : 960 + (FM::ONE + FM::cos(64 * mTransitionTicks)) / 16;
        if (mPopInRegions)
            for (const RegionRef& region : *mPopInRegions) region->setDrawingScale(mPopScale);
        // The counter keeps rising, so the test is for equality: the regions are let go and
        // completion is reported once per count-up, after the final scale was applied.
        if (mTransitionTicks == POP_TICKS) {
            if (mPopInRegions) mPopInRegions->clear();
            onMenuTransitionCompleted();
        }
    }
    menu::Menu::tick();
    if (mStartGamePending) {
        // Cleared before the call, so a start requested from within doStartGame is kept for the
        // next tick.
        mStartGamePending = false;
        doStartGame();
    }
}

void Game::initAfterLoading() {
    core::RM::initSprites(SPRITES);
    localization::Text::setFontDefinition(FONTS);
    initMenu();
    setSoundData(SOUNDS);
    loadProgress(true);
    initConnected();
    // The post cache needs the service, so it is read only now.
    loadOnlineCache();
    updateLocalScore();
    initHud();
    // Set last, so tickBoot and externalPauseResume see it only once the steps above have run.
    mLoaded = true;
}

void Game::startupMainMenu() {
    changeMenu(MENU_MAIN, -1);
    changeState(STATE_MENUS);
    mLostGameCheckPending = true;
}

// Brings back a saved level, if there is one. A finished level leads to its notices, over the main
// menu or its location's popup; an unfinished one is set up again in STATE_PAUSED.
void Game::checkForLostGame() {
    // At the main menu's first paint, also when a restored level takes its place before its
    // transition ends.
    postPendingResults();
    if (!loadLostGame()) return;
    if (mLevelFinished) {
        // Its location's popup opens over the map, and then its notices and results come as after
        // the outro; a level started without a location leaves them over the main menu.
        if (mLocation < 0) {
            checkAchievements();
            return;
        }
        pushMenu(MENU_WORLD_MAP, 0);
        // Without the map's tap it has no origin there: it grows out of the view's centre.
        mPopupPtr = 0;
        pushMenu(MENU_LOCATION);
        postMenuTransitionAction(createAction(61, 0));
        return;
    }
    stopSound();
    postResume();
    // Pushed from the bottom up, so the pause menu ends on top with the level's menu beneath it.
    for (int32_t menu : {MENU_WORLD_MAP, MENU_LOCATION, MENU_IN_LEVEL, MENU_PAUSE}) pushMenu(menu, 0);
    setMenuCaller(MENU_LEVEL_START, MENU_LOCATION);
    changeState(STATE_PAUSED);
}

void Game::postResume() {
    // A new process starts with sound 0 on the table's default music, not the restored section's.
    if (isTaplineActive()) loadTrackMusic(mPlayState->mTrack);
    if (mTaplineStopped) updateBattleResultOverlays();
}

int32_t Game::takeLevelDelta() {
    const int64_t now = currentTimeMillis();
    // A gap longer than MAX_LEVEL_DELTA counts as that much, and a clock that went back counts as
    // 0. mLastTickTime still takes the full time, so the cut part is dropped rather than caught up
    // later, and a second call in the same tick gets almost nothing.
    const int64_t delta = std::clamp<int64_t>(now - mLastTickTime, 0, MAX_LEVEL_DELTA);
    mLastTickTime = now;
    return static_cast<int32_t>(delta);
}

// ------------------------------------------------------------------------- focus and exit

void Game::externalPause() {
    if (mRecordStoresReady) {
        if (!mPreviewMode) {
            // Action 26 may change mState, so the save test below reads it afresh and accepts both
            // a running and a paused level.
            if (mState == STATE_LEVEL) executeAction(createAction(26, 1));
            if (mState == STATE_LEVEL || mState == STATE_PAUSED || mLevelFinished) {
                saveProgress();
                saveLostGame();
                core::RM::flushRMS();
            }
        } else if (mState == STATE_LEVEL) {
            executeAction(createAction(70, 0));
        }
        // Posts not yet confirmed survive the process being killed in the background.
        saveOnlineCache();
    }
    menu::Menu::externalPause();
}

void Game::externalPauseResume() {
    menu::Menu::externalPauseResume();
    // The sound data is set in initAfterLoading, so the music must wait for mLoaded.
    if (mLoaded && mState == STATE_MENUS) playSound(MENU_MUSIC);
}

void Game::onExitGame() {
    saveProgress();
    saveLostGame();
    // Posts not yet confirmed go out again at the next start.
    saveOnlineCache();
    // Follows the saves, so that what they put in the record stores is flushed too.
    core::RM::flushRMS();
    if (mOnlineService) mOnlineService->shutDown();
    menu::Menu::onExitGame();
}

}  // namespace game
