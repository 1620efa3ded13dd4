// The action and condition ids that game::Game handles itself, its debug action and its cheat
// hooks; every other id goes on down the chain to menu::Menu.
#include <algorithm>

#include "base/Format.h"
#include "connected/HighscoreService.h"
#include "core/math/FM.h"
#include "core/math/Rect.h"
#include "core/nativewrappers/NativeCallHandler.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/BuyNow.h"
#include "game/Game.h"
#include "game/GetMoreGamesPLUMO.h"
#include "game/PlayState.h"
#include "localization/Text.h"
#include "sound/IGXSound.h"

namespace game {

using core::math::FM;

namespace {

constexpr int32_t MENU_CONFIRM_RESET = 17;
constexpr int32_t MENU_PUSHED = 20;
// Also serves as the exclusive upper bound when onVideosWatchedCheatEntered walks the levels, so
// it has to stay above the ids 0 to 27 covered there.
constexpr int32_t TUTORIAL_LEVEL = 28;
constexpr int32_t LEAVE_TO_MAIN_MENU = 4;  // action 29's parameter from the pause menu
constexpr int32_t LEAVE_AFTER_OUTRO = 2;   // and at the end of a level's outro
constexpr int32_t OPTION_TUTORIAL_PLAYED = 2;
constexpr int32_t RECORD_PREVIEWS = 9;
// A bit mask with one bit per character, unlike RECORD_PREVIEWS, which is a plain counter.
constexpr int32_t RECORD_WATCHED = 10;
constexpr int32_t ACHIEVEMENT_PREVIEW = 48;
constexpr int32_t INFO_FONT = 6;
// Menus popped at most while leaving a level: more means the stack never reaches menu 19.
constexpr int32_t MAX_POPS = 32;

}  // namespace

// One word packs the id and its parameter, so a handler can pass the whole word on or build a new
// one with createAction. Follow-ups run at once through a nested executeAction, or are handed to
// postMenuTransitionAction or scheduleTimelineAction when they have to wait.
void Game::executeAction(int32_t word) {
    // Id 0 and the word -1 name no action: nothing runs.
    if (word != -1 && getAction(word) != 0)
        debug::Debug::log(
            core::msg("action ", getAction(word), " ", getActionParam(word), " t=", currentTimeMillis()));
    const int32_t p = getActionParam(word);
    switch (getAction(word)) {
        case 13:
            menu::Menu::executeAction(word);
            // The sound option is read after the base class has handled the action, so any change
            // made there already counts. Sound 3 is chosen while paused, the menu music in other
            // states.
            if (getOption(OPTION_SOUND) != 0) playSound(mState == STATE_PAUSED ? 3 : MENU_MUSIC);
            break;
        case 16:
            menu::Menu::executeAction(word);
            executeAction(createAction(19, 0));
            break;
        case 25:
            mLevel = p;
            pushMenu(MENU_LEVEL_START);
            break;
        case 26:
            pauseLevel(p);
            break;
        case 27:
            // From the results the menu is popped first and the level start is posted as action 25
            // carrying mLevel, so the same level is set again. From elsewhere the level start menu
            // replaces the current one directly, after the pause menu is gone.
            if (getCurrentMenu() == MENU_RESULTS) {
                popMenu();
                postMenuTransitionAction(createAction(25, mLevel));
            } else {
                if (getCurrentMenu() == MENU_PAUSE) popMenu();
                changeMenu(MENU_LEVEL_START, 1);
            }
            break;
        case 28:
            resumeLevel();
            break;
        case 29:
            // Has to come before leaveLevel, which pops the in-level menu: the caller rewritten
            // here is the one that menu goes back to.
            if (p == LEAVE_TO_MAIN_MENU) leavePopupUnderLevel();
            leaveLevel(p);
            // The pause menu's way to the main menu: once the level is left behind.
            if (p == LEAVE_TO_MAIN_MENU) postMenuTransitionAction(createAction(32, 0));
            break;
        case 30:
            if (mLoaded) startupMainMenu();
            break;
        case 31:
            pushMenu(MENU_PUSHED);
            break;
        case 32:
            changeState(STATE_MENUS);
            changeMenu(MENU_MAIN, -1);
            break;
        case 34:
            resetProgressAction(p);
            break;
        case 35:
            resetOnlineOnly();
            break;
        case 36:
            openLocation(word);
            break;
        case 37:
            startLevelForLocation(mLocation, word);
            break;
        case 38:
            openReplaySelection(word);
            break;
        case 39:
            startLevelPreviewForLocation(mLocation, p);
            break;
        case 40:
            showLevelStats(mLocation, getActionParam0(word), getActionParam1(word));
            break;
        case 41:
            setCharacter(p);
            popMenu();
            break;
        case 42:
            openCharacterDetail(word);
            break;
        case 43:
            setDifficulty(p);
            break;
        case 44:
            // Unwinds one menu per run and posts the same word again until the world map is
            // current. With two menus above the map, the first two runs pop and the third does
            // nothing.
            if (getCurrentMenu() != MENU_WORLD_MAP) {
                popMenu();
                postMenuTransitionAction(word);
            }
            break;
        case 45:
            popMenu();
            startNextLevel();
            break;
        case 46:
            if (getCurrentMenu() == MENU_RESULTS) popMenu();
            startLevelPreview(mLevel, mCharacter);
            break;
        case 57:
            startOutro(p);
            break;
        case 58:
            // A finished preview leaves with 1, which lets leaveLevel grant the preview
            // achievement. A played level leaves with 2, the one value that keeps mLevelFinished.
            executeAction(createAction(29, mPreviewMode ? 1 : LEAVE_AFTER_OUTRO));
            break;
        case 59:
            // Without a play state (authored in data, or the tap event skipped) the result
            // evaluation grades nothing and the level goes on to its outro.
            stopTapline();
            if (!mTutorial) evaluateGameResult();
            break;
        case 60:
            stopSound(p);
            break;
        case 61:
            checkAchievements();
            break;
        case 62:
            checkUnlocks();
            break;
        case 63:
            mLevel = TUTORIAL_LEVEL;
            mPreviewMode = false;
            pushMenu(MENU_LEVEL_START);
            break;
        case 64:
            showTutorial(p);
            break;
        case 65:
            mTutorialStep = -1;
            break;
        case 66:
            evaluateTutorial(p);
            break;
        case 67: {
            // The margin is taken off both sides: a width of 240 with a margin of 10 leaves 220
            // for the text. The lines are broken once here and kept with their text id, where -1
            // means no info text.
            const int32_t width = (mViewPort ? mViewPort->getWidth() : getScreenWidth()) - 2 * mMenuMargin;
            mInfoTextLines = localization::Text::breakLine(p, INFO_FONT, width);
            mInfoTextId = p;
            break;
        }
        case 68:
            mInfoTextId = -1;
            break;
        case 69:
            mBattleOverlayShown = p != 0;
            break;
        case 70:
            mPreviewPaused = true;
            // Keeps how far the music had got, with the track taking precedence over the intro
            // music. A track started at level time 5000 and paused at 12000 gives an offset of
            // 7000. Negative values mean not started or nothing to resume.
            if (mTrackStartTime >= 0)
                mTrackResumeOffset = mLevelTime - mTrackStartTime;
            else if (mIntroMusicStart >= 0)
                mIntroMusicOffset = mLevelTime - mIntroMusicStart;
            stopSound();
            break;
        case 71:
            // Lets action 72 run this unconditionally: if the preview is not paused, no music is
            // started a second time.
            if (!mPreviewPaused) break;
            if (mTrackResumeOffset >= 0) {
                playSound(0, mTrackResumeOffset);
                mTrackResumeOffset = -1;
            }
            // The offset is cleared only after startIntroMusic has run, so it is still set during
            // that call; resumeLevel keeps the same order.
            if (mIntroMusicOffset >= 0) {
                startIntroMusic();
                mIntroMusicOffset = -1;
            }
            mPreviewPaused = false;
            break;
        case 72:
            // A skipped preview is first unpaused, then cut, and left 500 later on the level's
            // timeline. The parameter 3 is neither 1 nor 2, so leaveLevel grants no preview
            // achievement and drops the finished mark.
            executeAction(createAction(71, 0));
            startCut(mLevelTime, 1000);
            scheduleTimelineAction(mLevelTime + 500, createAction(29, 3));
            break;
        case 73:
            playVoice(p);
            break;
        case 74:
            if (mTutorial && mTutorialPhase == 0) {
                mTutorialMissedButton = p;
                mTutorialFeedbackTime = mLevelTime;
            }
            break;
        case 75:
        case 76:
        case 77:
            if (mTutorial && mTutorialPhase == 1) {
                // Maps the three ids to consecutive texts: action 75 gives 213, 76 gives 214 and
                // 77 gives 215.
                mTutorialFeedbackText = 213 + getAction(word) - 75;
                mTutorialFeedbackTime = mLevelTime;
            }
            break;
        case 78:
            doSkip(p);
            break;
        case 79:
            BuyNow::execute();
            break;
        case 80:
            GetMoreGamesPLUMO::getMoreGames();
            break;
        case 82:
            // A push of menu -1 would index the menu tables with -1: the action does nothing.
            break;
        case 83:
            if (!mTutorial) onWinCheatEntered(p);
            break;
        case 84:
            onVideosWatchedCheatEntered();
            break;
        default:
            menu::Menu::executeAction(word);
            break;
    }
}

void Game::pauseLevel(int32_t p) {
    changeState(STATE_PAUSED);
    // The flag is the inverse of p: a parameter of 0 passes 1, any other value passes 0.
    pushMenu(MENU_PAUSE, p == 0 ? 1 : 0);
    if (isTaplineActive()) {
        const int64_t now = currentTimeMillis();
        // The play state is brought up to the present before its restart position is asked for,
        // and the sound is stopped only at the end because this update still takes it. The level
        // time then goes back by the restart distance.
        mPlayState->update(getSound(), now, getOption(OPTION_SOUND) != 0);
        mLevelTime -= static_cast<int32_t>(mPlayState->calcRestartPos());
        mLastTickTime = now;
    } else if (mIntroMusicStart >= 0) {
        mIntroMusicOffset = mLevelTime - mIntroMusicStart;
    }
    stopSound();
}

// Counterpart of pauseLevel. With an active tapline the track is not started here: it is only
// marked as pending with no restart time yet. Intro music, by contrast, restarts at once from the
// offset saved on pausing.
void Game::resumeLevel() {
    changeState(STATE_LEVEL);
    popMenu();
    if (isTaplineActive()) {
        if (const std::shared_ptr<sound::IGXSound> sound = getSound()) sound->externalPause();
        mTrackRestartPending = true;
        mTrackRestartTime = -1;
    } else if (mIntroMusicOffset >= 0) {
        startIntroMusic();
        mIntroMusicOffset = -1;
    }
    // Restarts the tick clock, so the time spent in the pause menu is not counted as level time.
    mLastTickTime = currentTimeMillis();
}

void Game::leavePopupUnderLevel() {
    // On the way to the main menu the level goes back past the popups it was started from: each
    // would otherwise open again only to fly back to its origin over the main menu. They are left
    // as their closing transitions would leave them.
    int32_t caller = getMenuCaller(MENU_IN_LEVEL);
    // Follows the callers down from the in-level menu and stops at the first that is no popup or
    // has no caller itself. If the level was opened from a popup over another popup over the map,
    // two steps lead to the map and mPopupPtr drops by two, though not below 0. The bound ends the
    // walk should the callers form a loop.
    for (int32_t i = 0; i < MAX_POPS && isPopup(caller) && getMenuCaller(caller) >= 0; ++i) {
        caller = getMenuCaller(caller);
        if (mPopupPtr > 0) --mPopupPtr;
    }
    setMenuCaller(MENU_IN_LEVEL, caller);
}

// The parameter tells how the level ended: 1 for a preview that ran through, 2 after an outro, 3
// for a skipped preview, 4 for the way to the main menu. Menus are closed first, then preview
// records are updated, and last the stored paused game and the sound go.
void Game::leaveLevel(int32_t p) {
    if (mTutorial && getOption(OPTION_TUTORIAL_PLAYED) == 0) {
        setOption(OPTION_TUTORIAL_PLAYED, 1);
        // At once: a kill before the next save would start the tutorial again.
        saveOptions();
    }
    lockMenuTextures();
    changeState(STATE_MENUS);
    // Pops whatever lies above the in-level menu, which the next statement then pops itself. If
    // that menu is not on the stack, nothing is popped at all.
    for (int32_t i = 0; i < MAX_POPS && getCurrentMenu() != MENU_IN_LEVEL && isMenuOnStack(MENU_IN_LEVEL);
         ++i)
        popMenu();
    if (getCurrentMenu() == MENU_IN_LEVEL) popMenu();
    if (mPreviewMode) {
        setRecord(mLevel, RECORD_PREVIEWS, getRecord(mLevel, RECORD_PREVIEWS) + 1);
        const int32_t dancer = getPlayerCharacter();
        // Sets the bit of the character that was watched, so character 3 adds 8 and repeats change
        // nothing. The range check keeps the shift within the positive bits of a 32-bit int; other
        // characters still count as a preview but leave no bit.
        if (dancer >= 0 && dancer < 31)
            setRecord(mLevel, RECORD_WATCHED, getRecord(mLevel, RECORD_WATCHED) | (1 << dancer));
        if (p == 1 && !isAchieved(ACHIEVEMENT_PREVIEW)) setAchieved(ACHIEVEMENT_PREVIEW);
        checkReplayAchievements();
    }
    mLevelLeft = true;
    // Only the outro's end leads on to the finished level's notices and results.
    if (p != LEAVE_AFTER_OUTRO) mLevelFinished = false;
    if (mRecordStoresReady) core::RM::deleteRecordStore(STORE_PAUSED);
    stopSound();
}

// The online part runs only for a nonzero parameter and an available service; the local progress
// is reset in either case, without waiting for the online answer.
void Game::resetProgressAction(int32_t p) {
    if (mOnlineService && mOnlineService->isSupported() && p != 0 && mOnlineService->isAvailable()) {
        // The flags are set before reset is called, so the listener finds them in place when the
        // answer comes. While mOnlineResetRunning is set, condition 36 is false.
        withCallbacks([this] {
            mOnlineResetRunning = true;
            mOnlineResetAsked = RESET_WITH_LOCAL;
        });
        if (mOnlineAchievements) mOnlineAchievements->clear();
        if (mRecordStoresReady) core::RM::deleteRecordStore(STORE_ONLINE_CACHE);
        mOnlineCacheStored = false;
        mOnlineService->deleteCacheEntries();
        // The game hands itself over as the listener, which requires it to be owned by a
        // shared_ptr.
        mOnlineService->reset(std::dynamic_pointer_cast<connected::HighscoreListener>(shared_from_this()));
    }
    // The store is deleted before the progress is reset and loaded again, so the load cannot bring
    // the old progress back.
    if (mRecordStoresReady) core::RM::deleteRecordStore(STORE_PROGRESS);
    resetProgress();
    loadProgress(false);
    if (getCurrentMenu() == MENU_CONFIRM_RESET) popMenu();
    executeAction(createAction(23, 0));
}

void Game::playVoice(int32_t p) {
    int32_t dancer = -1;
    switch (p) {
        case 0:
            dancer = getPlayerCharacter();
            break;
        case 1:
            playSound(68);
            return;
        case 2:
            dancer = getOpponentCharacter();
            break;
        default:
            return;
    }
    // Without a matching row in the DANCERS table, as for a negative character, no voice is
    // played. Otherwise column 2 of that row holds the sound to play.
    if (dancer < 0 || dancer >= core::RM::getHeight(DANCERS)) return;
    playSound(core::RM::getValue(DANCERS, dancer, 2));
}

// Returns whether the word was handled here, so false leaves it to the caller.
bool Game::executeDebugActions(int32_t word) {
    if (getAction(word) != 85) return false;
    core::RM::reload(getActionParam(word));
    return true;
}

// Forces a result by altering the play state and then ending the level as action 59 does. Grade 0
// takes away all respect, grades 1 to 3 give the score of medals 0 to 2, and higher grades count
// as 3. Nothing happens without an active tapline.
void Game::onWinCheatEntered(int32_t grade) {
    if (!isTaplineActive()) return;
    mLevelCheated = true;
    const int32_t g = grade - 1;
    if (g < 0) {
        mPlayState->mRespect = 0;
    } else {
        const int32_t medal = std::min(g, 2);
        // Each level row holds three medal scores per difficulty: columns 4 to 6 for difficulty 0,
        // 7 to 9 for the others. Grade 2 on a higher difficulty reads column 8.
        mPlayState->mScore = core::RM::getValue(LEVELS, mLevel, (getDifficulty() == 0 ? 4 : 7) + medal);
        if (medal == 2) {
            // For the top medal the tap counts are made to fit the score: every tap a hit, no
            // misses, and an offset sum that averages 4 per hit.
            mPlayState->mHits = mPlayState->mTapCount;
            mPlayState->mMisses = 0;
            mPlayState->mOffsetSum = 4 * mPlayState->mHits;
        }
    }
    stopTapline();
    evaluateGameResult();
}

void Game::onVideosWatchedCheatEntered() {
    // Covers levels 0 to 27 and leaves out the tutorial. The whole mask is overwritten, where
    // leaveLevel adds one bit at a time. The achievement masks below need 64 bits because ids 47
    // and 50 lie beyond a 32-bit shift.
    for (int32_t level = 0; level < TUTORIAL_LEVEL; ++level)
        setRecord(level, RECORD_WATCHED, FM::makeOnes(7));
    // The replay achievements not yet earned can now only be earned through this cheat.
    for (int32_t id : {47, 50})
        if (!isAchieved(id)) markCheatedAchievements(int64_t{1} << id);
}

bool Game::evaluateCondition(int32_t word) {
    const int32_t p = getConditionParam(word);
    switch (getCondition(word)) {
        case 10:
            // Conditions 10 to 12 differ in how they treat a transition. While moving from menu 4
            // to 7, conditions 10 and 11 hold for both and 12 for neither. Afterwards 11 and 12
            // hold for 7 alone, while 10 also accepts whatever the previous menu still is.
            return getCurrentMenu() == p || getPreviousMenu() == p;
        case 11:
            return isMenuTransitionActive() ? getCurrentMenu() == p || getPreviousMenu() == p
                                            : getCurrentMenu() == p;
        case 12:
            return !isMenuTransitionActive() && getCurrentMenu() == p;
        case 13:
            return mLoaded;
        case 14:
            return p == localization::Text::sLanguageIndex;
        case 15:
            return isLocationUnlocked(p);
        case 16:
            return mLocation == p;
        case 17:
            return isCharacterUnlocked(p);
        case 18:
            return mDetailCharacter == p;
        case 19:
            return isLocationLevelUnlocked(mLocation, p);
        case 20:
            return getPlayerCharacter() == p;
        case 21:
            return getOpponentCharacter() == p;
        case 22:
            return mPreviewMode;
        case 23:
            return mPreviewPaused;
        case 24:
            return !mPreviewPaused;
        case 25:
            return isReplayAvailable(mLocation, p);
        case 26:
            return isReplayAvailableForCharacter(mLocation, mSelectedSlot, p);
        case 27:
            return isReplayAvailable(mLevel);
        case 28:
            // Asks for the next slot, so slot 2 tests slot 3; slot 3 is the last and has no
            // successor to test.
            return mLevelSlot < 3 && isLocationLevelUnlocked(mLocation, mLevelSlot + 1);
        case 29:
            return mSelectedAchievement == p;
        case 30:
            return mTutorialStep >= 0;
        case 31:
            return mState == STATE_LEVEL && !mPreviewMode;
        case 32:
        case 39:
            return false;
        case 33:
            return mTutorialPassed;
        case 34:
            return !mTutorialPassed;
        case 35:
            return mOnlineService && mOnlineService->isSupported();
        case 36:
            return !mOnlineResetRunning;
        case 37:
            return !core::nativewrappers::NativeCallHandler::isArm7();
        case 38:
            return GetMoreGamesPLUMO::hasMoreGames();
        default:
            return menu::Menu::evaluateCondition(word);
    }
}

}  // namespace game
