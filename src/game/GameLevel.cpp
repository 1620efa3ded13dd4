// The level flow of game::Game: choosing and starting a level, previews, the level tick, tap
// sections, the outro, and the level's music and crowd sounds.
#include <algorithm>

#include "base/Format.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "core/util/Heap.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/PlayState.h"
#include "layout/Region.h"
#include "sound/IGXSound.h"

namespace game {

using core::math::FM;

namespace {

constexpr int32_t TRACKS = PlayState::TRACKS;
constexpr int32_t CROWD_SHOUTS = 1566;
constexpr int32_t TUTORIAL_LEVEL = 28;
constexpr int32_t SECTION_END_DELAY = 2000;
constexpr int32_t INTRO_MUSIC_OFFSET = 12000;
constexpr int32_t INTRO_MUSIC_VOLUME = 50;
constexpr int32_t CROWD_VOLUME = 29;
// Below this respect (about 15 % of ONE) the crowd boos and the warning sounds.
constexpr int32_t LOW_RESPECT = 153;
constexpr int32_t LOW_RESPECT_WARNING = 56;
constexpr int32_t LOW_RESPECT_WARN_EVERY = 15000;
constexpr int32_t OUTRO_NO_MEDAL = 60;
constexpr int32_t OUTRO_MEDAL = 69;

// Guards table reads whose row comes from a caller or from another table.
bool validRow(int32_t table, int32_t row) { return row >= 0 && row < core::RM::getHeight(table); }

}  // namespace

// ------------------------------------------------------------------------ choosing a level

void Game::startLevelForLocation(int32_t location, int32_t word) {
    // The action word carries two values: parameter 1 is the slot from 0 to 3, parameter 0 the
    // popup region that was touched. Preview mode is switched off even when the slot is then
    // refused.
    mPreviewMode = false;
    const int32_t slot = getActionParam1(word);
    if (!validRow(LOCATIONS, location) || slot < 0 || slot > 3) {
        debug::Debug::logOnce(core::msg("level slot ", location, " ", slot),
                              core::msg("location ", location, " has no level slot ", slot));
        return;
    }
    const int32_t level = core::RM::getValue(LOCATIONS, location, slot);
    // Kept for startNextLevel, which counts on from this slot.
    mLevelSlot = slot;
    if (const RegionRef region = layoutRegion(mLocationPopup, getActionParam0(word), "location popup"))
        region->getCenter(*mPopupOrigin);
    executeAction(createAction(25, level));
}

void Game::startNextLevel() {
    // Slot 3 is the last of a location. From slot 1 the action carries 309 and slot 2.
    if (mLevelSlot >= 3) return;
    postMenuTransitionAction(createAction2(37, 308 + mLevelSlot, mLevelSlot + 1));
}

void Game::setCharacter(int32_t dancer) {
    if (mLocationPopup) {
        // Finds the portrait by its visibility condition and swaps it with the child just before
        // region 63. With region 63 at index 6 and the portrait at 2, the portrait goes to 5 and
        // the child from 5 to 2. The choice is stored even if there is no popup or portrait.
        const RegionRef portrait = findRegionByVisibleCondition(mLocationPopup, createCondition(17, dancer));
        const int32_t from = portrait ? mLocationPopup->getChildIndex(portrait) : -1;
        const int32_t top = mLocationPopup->getChildIndex(63) - 1;
        // Only two real places swap: region 63 missing (or first) leaves the portraits as they are.
        if (from >= 0 && top >= 0 && from != top) {
            // Holds the other child while its place is overwritten; without this reference the
            // second setChild would have nothing to put back.
            const RegionRef other = mLocationPopup->getChild(top);
            mLocationPopup->setChild(top, portrait);
            mLocationPopup->setChild(from, other);
        }
    }
    mCharacter = dancer;
}

// Region i uses frame 2i when idle and 2i + 1 when chosen, so difficulty 1 gives frames 0 and 3.
// All are set to idle first, then the chosen one is changed. The list, if present, must hold an
// entry for both difficulties.
void Game::setDifficulty(int32_t difficulty) {
    mDifficulty = FM::clamp(difficulty, 0, 1);
    if (!mDifficultyRegions) return;
    for (std::size_t i = 0; i < mDifficultyRegions->size(); ++i)
        if (const RegionRef& r = (*mDifficultyRegions)[i]) r->setVisualFrame(2 * static_cast<int32_t>(i));
    if (const RegionRef& r = (*mDifficultyRegions)[static_cast<std::size_t>(mDifficulty)])
        r->setVisualFrame(2 * mDifficulty + 1);
}

// Has to run before action 25 is issued, because startTapline looks at mPreviewMode to decide
// between a preview and a played section.
void Game::preparePreviewStart(int32_t dancer) {
    mPreviewMode = true;
    mPreviewPaused = false;
    mPreviewCharacter = dancer;
    mTrackStartTime = -1;
}

// Posts the start through a menu transition, whereas startLevelPreviewForLocation executes the
// action directly.
void Game::startLevelPreview(int32_t level, int32_t dancer) {
    preparePreviewStart(dancer);
    postMenuTransitionAction(createAction(25, level));
}

void Game::startLevelPreviewForLocation(int32_t location, int32_t dancer) {
    preparePreviewStart(dancer);
    if (!validRow(LOCATIONS, location) || mSelectedSlot < 0 || mSelectedSlot > 3) {
        debug::Debug::logOnce(core::msg("level slot ", location, " ", mSelectedSlot),
                              core::msg("location ", location, " has no level slot ", mSelectedSlot));
        return;
    }
    executeAction(createAction(25, core::RM::getValue(LOCATIONS, location, mSelectedSlot)));
}

// ---------------------------------------------------------------------------- level start

void Game::doStartGame() {
    startGame(mLevel, false);
    changeMenu(MENU_IN_LEVEL, -1);
    // The level start's last frame is black already: the level's first frame is one step into the
    // fade, so the stage shows through from it and no second black frame follows the first.
    updateTransitions(mTransitionEffect, mTransitionFrames);
    // The in-level menu takes over the caller of the level start menu, so the way back is not lost
    // in the change.
    setMenuCaller(MENU_IN_LEVEL, getMenuCaller(MENU_LEVEL_START));
    changeState(STATE_LEVEL);
    // The timeline's first events (the dancer, the panel, the first explanation) run before that
    // frame is drawn, so the stage never shows through the fade empty.
    tickGame();
}

// Brings the level state back to its starting values, picks the timeline and prepares the intro.
// The play state is left null here; startTapline creates it when a tap section begins. The resume
// flag has one effect, which is to leave out the intro music.
void Game::startGame(int32_t level, bool resume) {
    purgeMenuTextures();
    stopSound();
    // Actions still waiting from the previous level would otherwise run on the new level's clock.
    mScheduledActions->removeAll();

    mCurrentAnimation = -1;
    mFlashbackStart = 0;
    mFlashbackDuration = -1;
    mSkipping = false;
    mBattleOverlayShown = false;
    mResultMedal = -1;
    mReactionTime = -1;
    mIntroMusicStart = -1;
    mIntroMusicOffset = -1;
    mIntroMusicSound = -1;
    mPlayState = nullptr;

    mLevel = level;
    // Set afresh here. During the level tickGame can turn it on but not off, so switching a cheat
    // off midway does not clear the mark.
    mLevelCheated = mActiveCheats != 0;
    mTutorial = level == TUTORIAL_LEVEL;
    mTutorialPhase = -1;
    mTutorialStep = -1;
    mTutorialTriedSteps = 0;
    mBooSound = -1;
    mCheerSound = -1;
    mEnthusiasticSound = -1;
    // The upper bound is not included, so the level gets sound 14 or 15 as its crowd.
    mCrowdSound = FM::getRandom(14, 16);

    hudRegion(4)->setVisible(!mTutorial);
    if (mHudLayout) mHudLayout->updateConditions(*this, *this);
    if (mBattleResultOverlay) mBattleResultOverlay->setVisible(false);

    if (!validRow(LEVELS, level)) {
        debug::Debug::logOnce(core::msg("level ", level),
                              core::msg("level ", level, " is no row of the levels"));
        // An empty timeline lets tickGame run as usual with no events to execute.
        mActiveTimeline = std::make_shared<std::vector<core::IntArray>>();
        mNextEvent = 0;
    } else {
        switchTimeline(core::RM::getValue(LEVELS, level, 1), 0, true);
    }
    preloadAnimations();

    if (!mTutorial) {
        if (const core::IntArray tap = findEventByAction(mActiveTimeline, 0, 0)) {
            // In a tap section's event, entry 5 is the track and entry 4 the taps table. Entry 6
            // is a separate table for difficulty 0, and a negative value there falls back to entry
            // 4.
            const int32_t taps = getDifficulty() == 0 && (*tap)[6] >= 0 ? (*tap)[6] : (*tap)[4];
            const int32_t track = (*tap)[5];
            // Action 59 is placed after the section's full length plus a delay: a section of 60000
            // ms that starts at 10000 triggers it at 72000.
            insertTimelineTrigger((*tap)[0] + SECTION_END_DELAY + PlayState::calculateDurationMS(track, taps),
                                  createAction(59, 0));
            if (!resume && validRow(TRACKS, track)) {
                // The intro plays the music of the coming tap section, starting 12000 ms into it.
                mIntroMusicSound = core::RM::getValue(TRACKS, track, 0);
                mIntroMusicStart = 0;
                mIntroMusicOffset = INTRO_MUSIC_OFFSET;
                startIntroMusic();
            }
        }
    }

    mDisplayedRespect = 0;
    // With mTimeScaleUntil at -1, the first tick that moves the clock multiplies its delta by 0
    // and then returns to normal speed. The level's clock therefore still stands at 0 when the
    // first events run.
    mTimeScale = 0;
    mCutStart = -1;
    mSkipUntil = -1;
    mTimeScaleUntil = -1;
    mNextCrowdShout = 1000;
    // The warning of an earlier level must not silence this one's (the level clock starts at 0).
    mLowRespectWarnTime = -LOW_RESPECT_WARN_EVERY;
    mTaplineStopped = false;
    mMedalWon = false;
    mLevelLeft = false;
    mLastMultiplier = 0;
    mResultsPosted = false;
    mLevelFinished = false;
    mInfoTextId = -1;
    mTrackStartTime = -1;
    mTrackResumeOffset = -1;
    mPreviewTrack = -1;

    setPortrait(hudRegion(36), getPlayerCharacter());
    setPortrait(hudRegion(37), getOpponentCharacter());
    if (level != TUTORIAL_LEVEL) {
        setPortrait(layoutRegion(mLevelPanelRegion, 355, "level panel"), getPlayerCharacter());
        setPortrait(layoutRegion(mLevelPanelRegion, 363, "level panel"), getOpponentCharacter());
    }

    mAutoplayReleaseMask = 0;
    mLevelTime = 0;
    // No end is known yet, so the limit in tickGame has no effect until startOutro sets a real
    // one.
    mLevelEndTime = 0x7fffffff;
    mLastTickTime = currentTimeMillis();
}

// A null root returns null silently, while a missing id is also logged once. Callers must test the
// result.
Game::RegionRef Game::layoutRegion(const RegionRef& root, int32_t id, const char* what) {
    if (!root) return nullptr;
    RegionRef region = root->getRegion(id);
    if (!region)
        debug::Debug::logOnce(core::msg("region ", what, " ", id),
                              core::msg("the ", what, " has no region ", id));
    return region;
}

void Game::setPortrait(const RegionRef& region, int32_t dancer) {
    if (!region || !validRow(DANCERS, dancer)) return;
    // Takes just the frame from the dancer's encoded sprite; the region keeps its own sprite.
    region->setFrame(core::RM::decodeSpriteFrame(core::RM::getValue(DANCERS, dancer, 9)));
}

// ----------------------------------------------------------------------------- level tick

void Game::tickGame() {
    // One tick handles the taps first, then moves the level clock, runs the events that have
    // become due, and last checks for a loss and updates the crowd.
    if (mActiveCheats != 0) mLevelCheated = true;
    // While a track waits to start, the level stands still here until startPendingTrack clears the
    // time.
    if (mTrackRestartTime >= 0) return;
    if (isTaplineActive()) {
        if (isCheatActive(3)) simulatePerfectGame();
        for (int32_t drag = 0; drag < 2; ++drag) {
            // The drawn position covers half of the remaining way per tick, so it glides after the
            // real one: from 0 towards 100 it goes to 50, 75 and 87. It is read before decayDrag
            // changes the drag.
            const int32_t drawn = getDragPositionDraw(drag);
            decayDrag(drag);
            setDragPositionDraw(drag, drawn + (getDragPositionReal(drag) - drawn) / 2);
        }
        evaluateTaps();
        updateTargetDrag(0);
        updateTargetDrag(1);
        if (!mTutorial) checkIngameAchievements(false);
    }
    // Moving the last tick up to now leaves no elapsed time to add, so a paused preview does not
    // jump ahead when it goes on.
    if (mPreviewMode && mPreviewPaused) mLastTickTime = currentTimeMillis();
    int32_t dt = takeLevelDelta();
    if (mTimeScale != FM::ONE) {
        // At a scale of 512, a delta of 40 ms becomes 20. The end of the slowdown is checked after
        // scaling, so normal speed begins with the next tick.
        dt = static_cast<int32_t>((static_cast<int64_t>(mTimeScale) * dt) >> 10);
        if (mTimeScaleUntil < mLevelTime) mTimeScale = FM::ONE;
    }
    mTickDelta = dt;
    mLevelTime += dt;
    if (isSkippable() && mSkipUntil <= mLevelTime) mSkipUntil = -1;
    // The clock never passes the end time, so events placed exactly at the end still come due and
    // the level stays there.
    mLevelTime = std::min(mLevelTime, mLevelEndTime);

    // The local reference keeps the old list alive and lets the loop notice a switch. mNextEvent
    // is raised before the action runs, so an action that switches timelines can set it without
    // the loop adding one afterwards. Several due events run in the same tick.
    if (const Timeline timeline = mActiveTimeline) {
        const int32_t size = static_cast<int32_t>(timeline->size());
        // An event that switches the timeline (the outro) ends this tick's run of the old one.
        while (mActiveTimeline == timeline && mNextEvent < size && mNextEvent >= 0 &&
               mLevelTime >= getEventStart(timeline, mNextEvent))
            executeTimelineAction(timeline, mNextEvent++);
    }
    if (mCutStart >= 0 && mCutStart + mCutDuration < mLevelTime) mCutStart = -1;
    executeScheduledTimelineActions();

    if (isTaplineActive()) {
        // The tutorial cannot be lost: it leaves before the respect check.
        if (mTutorial) return;
        if (mPlayState->mRespect < 1) initiateGameLost();
    }
    if (!mTutorial) updateSounds();
}

// --------------------------------------------------------------------------- tap sections

void Game::startTapline(int32_t track, int32_t tapsTable, int32_t start) {
    mTaplineStopped = false;
    // The section's own music takes over, so the intro state is cleared.
    mIntroMusicSound = -1;
    mIntroMusicOffset = -1;
    mIntroMusicStart = -1;
    mTrackRestartTime = -1;
    loadTrackMusic(track);
    if (const std::shared_ptr<sound::IGXSound> sound = getSound()) sound->externalPause();
    if (!mPreviewMode) {
        const int32_t difficulty = getDifficulty();
        // The starting respect is half of 1024 at difficulty 0, a quarter at 1, and nothing
        // otherwise.
        const int32_t respect = difficulty == 0 ? 512 : difficulty == 1 ? 256 : 0;
        mPlayState = std::make_shared<PlayState>(track, tapsTable, mHighProfile, respect);
        // A played section does not start its music here. Setting the pending flag and the restart
        // time holds tickGame back until startPendingTrack starts the track and the clock
        // together.
        mTrackRestartPending = true;
        mTrackRestartTime = start;
    } else {
        // Uses the level time from before it is moved to start below.
        mTrackStartTime = mLevelTime;
        mPreviewTrack = track;
        playSound(0, 0);
    }
    mLevelTime = start;
    mHintCountdown = 0;
    mButtonSweep = 25;
    mLastTickTime = currentTimeMillis();
    debug::Debug::log(core::msg("tapline start t=", currentTimeMillis()));
}

void Game::loadTrackMusic(int32_t track) {
    if (validRow(TRACKS, track)) {
        // Sound 0 is a slot: its table entry is overwritten with the track's sound and updateData
        // makes the sound system take up the change. An unknown track leaves the former entry in
        // place.
        core::RM::setValue(SOUNDS, 0, 0, core::RM::getValue(TRACKS, track, 0));
    } else {
        debug::Debug::logOnce(core::msg("track ", track),
                              core::msg("track ", track, " is no row of the tracks"));
    }
    if (const std::shared_ptr<sound::IGXSound> sound = getSound()) sound->updateData(0);
}

void Game::startPendingTrack() {
    // Does nothing unless startTapline has left a track waiting, so calling it again is harmless.
    if (!mTrackRestartPending || !mPlayState) return;
    // One timestamp serves both the play state and the level clock; two readings would put the
    // taps and the timeline slightly apart.
    const int64_t now = currentTimeMillis();
    mPlayState->restart(getSound(), now);
    mTrackRestartPending = false;
    if (mTrackRestartTime >= 0) {
        mLevelTime = mTrackRestartTime;
        mTrackRestartTime = -1;
        mLastTickTime = now;
    }
}

void Game::stopTapline() {
    mTaplineStopped = true;
    stopSound(0);
    debug::Debug::log(core::msg("tapline end t=", currentTimeMillis()));
}

// ---------------------------------------------------------------------------------- outro

void Game::startOutro(int32_t outcome) {
    // Forgets the track and switches to the outro's timeline before anything is inserted, since
    // the inserts and the end time below refer to the active timeline.
    mTrackStartTime = -1;
    mTrackResumeOffset = -1;
    mPreviewTrack = -1;
    mSkipping = false;
    startOutroTimeLine(outcome);
    insertTimelineCut(mLevelTime);
    // Read before the voice-over is inserted, so that event cannot move the end. With the level at
    // 90000 and the end at 100000, the voice comes at 93000, skipping is possible from 91000, the
    // closing cut is at 99000 and action 58 at 100000.
    const int32_t end = getTimelineEnd(mActiveTimeline);
    const int32_t sting = mResultMedal < 0 && !mPreviewMode ? OUTRO_NO_MEDAL : OUTRO_MEDAL;
    insertVoiceOverEvent(mActiveTimeline, mLevelTime + 3000, sting);
    mLevelEndTime = end;
    insertTimelineCut(end - 1000, 10000);
    insertTimelineSkippable(mLevelTime + 1000, end);
    insertTimelineTrigger(end, createAction(58, 0));
}

// An outcome other than 1 to 3 keeps the running timeline, and startOutro then adds its events to
// that one.
void Game::startOutroTimeLine(int32_t outcome) {
    switch (outcome) {
        case 1:
            switchTimeline(2573, mLevelTime, true);
            break;
        case 2:
            switchTimeline(2603, mLevelTime, true);
            break;
        case 3:
            switchTimeline(2523, mLevelTime, true);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------- music

void Game::startMusic(int32_t music, int32_t offset, int32_t duration) {
    // Works like loadTrackMusic, but on slot 1, so this music and the tapped track do not replace
    // each other.
    core::RM::setValue(SOUNDS, 1, 0, music);
    if (const std::shared_ptr<sound::IGXSound> sound = getSound()) sound->updateData(1);
    playSound(1, offset);
    // A duration of 0 or less schedules nothing. Otherwise action 60 for sound 1 is due on the
    // level clock, which stands still while a track is pending.
    if (duration > 0) scheduleTimelineAction(mLevelTime + duration, createAction(60, 1));
}

void Game::startIntroMusic() {
    if (mIntroMusicSound < 0) return;
    startMusic(mIntroMusicSound, mIntroMusicOffset, 0);
    // startMusic leaves the volume alone, so the quieter intro level is set here.
    if (const std::shared_ptr<sound::IGXSound> sound = getSound()) sound->setVolume(1, INTRO_MUSIC_VOLUME);
}

void Game::playSound(int32_t id, int32_t position) {
    if (const std::shared_ptr<sound::IGXSound> sound = getSound()) sound->play(id, position);
}

// ---------------------------------------------------------------------------------- crowd

int32_t Game::getSfxVolumeWhileTapping() { return CROWD_VOLUME; }

// During tap sections the crowd is turned down to stay behind the music; elsewhere the volume is
// left as it is.
void Game::playCrowdSound(int32_t id) {
    playSound(id);
    if (isTaplineActive())
        if (const std::shared_ptr<sound::IGXSound> sound = getSound())
            sound->setVolume(id, getSfxVolumeWhileTapping());
}

namespace {
// The last crowd reaction of a kind goes on while it plays; otherwise a new one of first..last.
int32_t pickReaction(const std::shared_ptr<sound::IGXSound>& sound, int32_t last, int32_t first,
                     int32_t end) {
    // Returning the sound that still plays keeps a repeated call from piling a second reaction of
    // the same kind on the first.
    if (last >= 0 && sound && sound->isPlaying(last)) return last;
    return FM::getRandom(first, end);
}
}  // namespace

void Game::crowdCheer() {
    // The end of a range is not included: cheers are 16 to 20, boos 21 to 25 and enthusiastic
    // calls 26 to 30, so the three kinds do not overlap.
    mCheerSound = pickReaction(getSound(), mCheerSound, 16, 21);
    playCrowdSound(mCheerSound);
}

void Game::crowdBoo() {
    mBooSound = pickReaction(getSound(), mBooSound, 21, 26);
    playCrowdSound(mBooSound);
}

void Game::crowdEnthusiastic() {
    mEnthusiasticSound = pickReaction(getSound(), mEnthusiasticSound, 26, 31);
    playCrowdSound(mEnthusiasticSound);
}

void Game::updateSounds() {
    if (mLevelLeft) return;
    const bool tapping = isTaplineActive();
    if (tapping && mPlayState->mRespect < LOW_RESPECT) {
        // The warning comes at most once in 15000 ms of level time, while the boo below is renewed
        // on each tick with low respect.
        if (mLevelTime - mLowRespectWarnTime > LOW_RESPECT_WARN_EVERY) {
            playSound(LOW_RESPECT_WARNING);
            mLowRespectWarnTime = mLevelTime;
        }
        crowdBoo();
    }
    // In a tap section the crowd's background and shouts are kept for the high profile.
    if (tapping && !mHighProfile) return;
    playSound(mCrowdSound);
    if (const std::shared_ptr<sound::IGXSound> sound = getSound())
        sound->setVolume(mCrowdSound, CROWD_VOLUME);
    if (mNextCrowdShout <= mLevelTime) {
        // The next time is set before the table is looked at, so an empty table is tried again
        // after 5 to 15 seconds and not on each tick.
        mNextCrowdShout = mLevelTime + FM::getRandom(5000, 15000);
        const core::IntArray shouts = core::RM::getInts(CROWD_SHOUTS);
        // At least 1, because the row count below divides by it.
        const int32_t width = std::max(1, core::RM::getWidth(CROWD_SHOUTS));
        const int32_t rows =
            shouts ? std::min(core::RM::getHeight(CROWD_SHOUTS), shouts->length() / width) : 0;
        if (rows <= 0) {
            debug::Debug::logOnce("crowd shouts", "the crowd shouts table 1566 is empty: no shouts");
            return;
        }
        // The table lies row after row, so the row times the width gives its first column. The row
        // count was limited by the data's length, which keeps the index inside the array.
        playCrowdSound((*shouts)[static_cast<int64_t>(FM::getRandom(rows)) * width]);
    }
}

}  // namespace game
