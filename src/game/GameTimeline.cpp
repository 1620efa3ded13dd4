// The level timeline of game::Game: building the event list with the dancers' injected
// sub-timelines, ordered insertion, the events' effects, markers, scheduled actions, cuts and
// skipping.
#include <algorithm>

#include "base/Format.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "core/util/Heap.h"
#include "debug/Debug.h"
#include "game/Game.h"

namespace game {

using core::math::FM;

namespace {

// Each value is matched against int 1 of an event row. Table rows are copied with that int as it
// stands, so renumbering an entry here would change what existing tables do.
enum EventType {
    TAPLINE = 0,
    SOUND = 1,
    MUSIC = 2,
    ANIMATION_TRACK = 3,
    ANIMATION = 4,
    CUT = 5,
    ACTION = 6,
    CAMERA = 7,
    TIME_SCALE = 8,
    SKIPPABLE = 9,
    MARKER = 10,
    JUMP = 11,
};

constexpr int32_t CONDITION_TRUE = 2;

// Builds a row in the same form as a table's, so that inserted events and copied ones run through
// the same switch in executeTimelineAction. What p4 and p5 mean depends on the type: for SOUND and
// ACTION, p5 is the condition.
core::IntArray event(int32_t start, int32_t type, int32_t duration, int32_t p4 = 0, int32_t p5 = 0) {
    core::IntArray e = core::newArray<int32_t>(Game::EVENT_INTS);
    (*e)[0] = start;
    (*e)[1] = type;
    (*e)[3] = duration;
    (*e)[4] = p4;
    (*e)[5] = p5;
    return e;
}

// A table's height, never more rows than its ints hold.
int32_t tableRows(int32_t table, const core::IntArray& ints) {
    // Missing ints count as no rows, so callers may pass on a failed lookup. A height of 10 over
    // ints that fill only 8 rows gives 8.
    if (!ints) return 0;
    return std::clamp(core::RM::getHeight(table), 0, ints->length() / Game::EVENT_INTS);
}

}  // namespace

// ------------------------------------------------------------------------------- building

void Game::switchTimeline(int32_t table, int32_t start, bool cuts) {
    // The index of the next event counts within the list, so it must go back to 0 whenever the
    // list is replaced.
    mActiveTimeline = prepareTimeLine(table, start, cuts);
    mNextEvent = 0;
}

Game::Timeline Game::prepareTimeLine(int32_t table, int32_t start, bool cuts) {
    Timeline list = std::make_shared<std::vector<core::IntArray>>();
    list->reserve(32);
    const core::IntArray ints = core::RM::getInts(table);
    if (!ints)
        debug::Debug::logOnce(core::msg("timeline ", table), core::msg("timeline ", table, " is missing"));
    // With a missing table this adds nothing, so the caller gets an empty list rather than a null
    // one.
    extractTimelineEvents(list, ints, tableRows(table, ints), start, cuts);
    return list;
}

// The latest end among the rows, counted from the table's own zero. A cut counts one and a half
// times its length: one at 4000 lasting 1000 ends at 5500. Sounds, actions and camera changes
// count only with their start, whatever their duration int holds.
int32_t Game::getTimelineDuration(const core::IntArray& ints, int32_t rows) {
    int32_t end = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t* e = ints->data() + static_cast<std::size_t>(r) * EVENT_INTS;
        int32_t t = e[0];
        if (e[1] == CUT)
            t += e[3] / 2 + e[3];
        else if (e[1] != SOUND && e[1] != ACTION && e[1] != CAMERA)
            t += e[3];
        end = std::max(end, t);
    }
    return end;
}

// The same rule as getTimelineDuration, but over a built list. Its starts already include their
// offsets, so the result is a level time and not a length. Keep both in step when a type's end
// changes.
int32_t Game::getTimelineEnd(const Timeline& timeline) {
    int32_t end = 0;
    for (const core::IntArray& e : *timeline) {
        int32_t t = (*e)[0];
        if ((*e)[1] == CUT)
            t += (*e)[3] / 2 + (*e)[3];
        else if ((*e)[1] != SOUND && (*e)[1] != ACTION && (*e)[1] != CAMERA)
            t += (*e)[3];
        end = std::max(end, t);
    }
    return end;
}

// Appends the rows as shifted copies and puts a sub-timeline in the place of each injection
// action. Rows after an injection move back by its length: with offset 0 and 2000 injected at
// 3000, a row at 4000 lands at 6000. The result is the table's own duration plus all that was
// injected, which the calling level adds to its own offset in turn.
int32_t Game::extractTimelineEvents(const Timeline& timeline, const core::IntArray& ints, int32_t rows,
                                    int32_t offset, bool cuts) {
    if (!ints || rows <= 0) return 0;
    rows = std::min(rows, ints->length() / EVENT_INTS);
    int32_t duration = getTimelineDuration(ints, rows);
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t* row = ints->data() + static_cast<std::size_t>(r) * EVENT_INTS;
        // An injection row is used up here and never copied, so it does not reach
        // executeTimelineAction as an action.
        if (row[1] == ACTION && isTimelineInjectionAction(row[4])) {
            const int32_t action = row[4];
            const int32_t t = offset + row[0];
            const int32_t table = getTimelineForAction(action);
            // Sub-timelines that inject each other would recurse without end: the depth is capped.
            if (mInjectionDepth >= MAX_INJECTION_DEPTH) {
                debug::Debug::logOnce(core::msg("injection depth ", table),
                                      core::msg("timeline ", table, " injected more than ",
                                                MAX_INJECTION_DEPTH, " deep is left out"));
                continue;
            }
            // The flag governs only the cut and camera change that open an injection. The closing
            // cut below is added either way, and nested injections are always built with the flag
            // on.
            if (cuts) {
                addCutEvent(timeline, t);
                addCameraEvent(timeline, 0, t);
            }
            // Taken before the sub-timeline is appended, so that only the entries already in the
            // list can be stretched, not the injected ones.
            const int32_t n = static_cast<int32_t>(timeline->size());
            int32_t d = 0;
            if (table >= 0) {
                const core::IntArray sub = core::RM::getInts(table);
                if (!sub)
                    debug::Debug::logOnce(core::msg("timeline ", table),
                                          core::msg("timeline ", table, " is missing"));
                // The counter is a member shared by all levels of the recursion, so it must go
                // down again as soon as the call returns.
                ++mInjectionDepth;
                d = extractTimelineEvents(timeline, sub, tableRows(table, sub), t, true);
                --mInjectionDepth;
            }
            adaptOpenTimelineEvents(timeline, n, t, d);
            prepareTimelineForAction(timeline, action, t, d);
            // Moved only after t has been used: the injection itself starts at the old offset, and
            // only later rows shift.
            offset += d;
            addCutEvent(timeline, t + d);
            duration += d;
            continue;
        }
        // The row is copied because offsets and stretched durations are written into it, and the
        // table's ints must stay as they are for the next build.
        core::IntArray copy = core::newArray<int32_t>(std::vector<int32_t>(row, row + EVENT_INTS));
        (*copy)[0] += offset;
        timeline->push_back(std::move(copy));
    }
    return duration;
}

// Stretches the events still running when an injection begins, so that they last across it. An
// adaptable event at 1000 lasting 4000, with 2000 injected at 3000, then lasts 6000. Both ends
// count: one that starts or ends exactly at the injection is stretched too.
void Game::adaptOpenTimelineEvents(const Timeline& timeline, int32_t count, int32_t time, int32_t duration) {
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(timeline->size()); ++i) {
        core::Array<int32_t>& e = *(*timeline)[static_cast<std::size_t>(i)];
        if (isTimelineActionAdaptable(e[1]) && e[0] <= time && time <= e[0] + e[3]) e[3] += duration;
    }
}

// Extras for some injections, called once the sub-timeline's events are in the list. The sound
// goes a quarter of the way in, at 3500 for 2000 injected at 3000, and therefore needs the ordered
// insert.
void Game::prepareTimelineForAction(const Timeline& timeline, int32_t action, int32_t time,
                                    int32_t duration) {
    switch (getAction(action)) {
        case 48:
            insertVoiceOverEvent(timeline, time + duration / 4, FM::getRandom(16, 21));
            break;
        case 47:
            insertVoiceOverEvent(timeline, time + duration / 4, FM::getRandom(26, 31));
            break;
        case 54:
            // This case adds no event; it only records where the injected span lies and how long
            // it is.
            mFlashbackStart = time;
            mFlashbackDuration = duration;
            break;
        default:
            break;
    }
}

// The range must match the cases of getTimelineForAction. An id inside it without a case there
// would be taken out of the timeline and bring no events.
bool Game::isTimelineInjectionAction(int32_t action) {
    const int32_t id = getAction(action);
    return id >= 47 && id <= 55;
}

// Gives the table to inject, or -1 for none, in which case the injection has length 0. Only id 55
// names its table directly, in the action's parameter.
int32_t Game::getTimelineForAction(int32_t action) {
    switch (getAction(action)) {
        case 47:
            return getPlayerIntroTimeline();
        case 48:
            return getOpponentIntroTimeline();
        case 49:
            return getPlayerFailTimeline();
        case 50:
            return getPlayerLoseTimeline();
        case 51:
            return getPlayerWinTimeline();
        case 52:
            return getOpponentLoseTimeline();
        case 53:
            return getOpponentWinTimeline();
        case 54:
            return getOpponentFlashback();
        case 55:
            return getActionParam(action);
        default:
            return -1;
    }
}

int32_t Game::getCharacterTimeline(int32_t dancer, int32_t column) {
    // A missing dancer, a column of none or an empty list gives no sub-timeline.
    if (dancer < 0 || dancer >= core::RM::getHeight(DANCERS) || column < 0 ||
        column >= core::RM::getWidth(DANCERS))
        return -1;
    const int32_t list = core::RM::getValue(DANCERS, dancer, column);
    if (list < 0) return -1;
    const core::IntArray ints = core::RM::getInts(list);
    const int32_t height = ints ? std::min(core::RM::getHeight(list), ints->length()) : 0;
    if (height <= 0) {
        debug::Debug::logOnce(core::msg("timeline list ", list),
                              core::msg("dancer ", dancer, ": timeline list ", list, " is empty or missing"));
        return -1;
    }
    // Picks a random row of the list and takes its first column: row 2 of a list two columns wide
    // is int 4. A width below 1 counts as 1, or every row would give the first int.
    const int32_t width = std::max(1, core::RM::getWidth(list));
    return (*ints)[static_cast<int64_t>(FM::getRandom(height)) * width];
}

int32_t Game::getPlayerWinTimeline() {
    // On this level column 17 holds the timeline itself, not a list to draw from, so nothing is
    // random here.
    if (mLevel == 27) {
        const int32_t dancer = getPlayerCharacter();
        if (dancer < 0 || dancer >= core::RM::getHeight(DANCERS) || core::RM::getWidth(DANCERS) <= 17)
            return -1;
        return core::RM::getValue(DANCERS, dancer, 17);
    }
    return getCharacterTimeline(getPlayerCharacter(), 6);
}

int32_t Game::getPlayerCharacter() {
    if (mPreviewMode) return mPreviewCharacter;
    if (mTutorial) return 0;
    return mCharacter;
}

int32_t Game::getOpponentCharacter() {
    if (mLevel < 0 || mLevel >= core::RM::getHeight(LEVELS)) return -1;
    const int32_t opponent = core::RM::getValue(LEVELS, mLevel, 2);
    return opponent == getPlayerCharacter() ? core::RM::getValue(LEVELS, mLevel, 3) : opponent;
}

// ------------------------------------------------------------------------------ inserting

void Game::insertEvent(const Timeline& timeline, const core::IntArray& e) {
    // Searches from the back and stops at the first start that is not later, so an event with an
    // equal start goes behind those already there and runs after them.
    int32_t i = static_cast<int32_t>(timeline->size()) - 1;
    while (i >= 0 && (*(*timeline)[static_cast<std::size_t>(i)])[0] > (*e)[0]) --i;
    timeline->insert(timeline->begin() + (i + 1), e);
}

// Adds a cut of 1000 centred on the time: for 3000 it runs from 2500. Nothing is added if the
// search back through starts of 2000 or later meets a cut. An injection without events therefore
// gets one cut, as its closing cut finds the opening one.
void Game::addCutEvent(const Timeline& timeline, int32_t time) {
    if (time <= 0) return;
    for (int32_t i = static_cast<int32_t>(timeline->size()) - 1; i >= 0; --i) {
        const core::Array<int32_t>& e = *(*timeline)[static_cast<std::size_t>(i)];
        if (e[0] < time - 1000) break;
        if (e[1] == CUT) return;
    }
    timeline->push_back(event(time - 500, CUT, 1000));
}

void Game::addCameraEvent(const Timeline& timeline, int32_t camera, int32_t time) {
    timeline->push_back(event(time, CAMERA, 0, camera));
}

void Game::insertVoiceOverEvent(const Timeline& timeline, int32_t time, int32_t sound) {
    insertEvent(timeline, event(time, SOUND, 0, sound, CONDITION_TRUE));
}

void Game::insertTimelineTrigger(int32_t time, int32_t action) {
    if (mActiveTimeline) insertEvent(mActiveTimeline, event(time, ACTION, 0, action, CONDITION_TRUE));
}

// Starts 500 before the given time like addCutEvent, but takes its length from the caller and does
// not look for a cut already there.
void Game::insertTimelineCut(int32_t time, int32_t duration) {
    if (mActiveTimeline) insertEvent(mActiveTimeline, event(time - 500, CUT, duration));
}

void Game::insertTimelineSkippable(int32_t start, int32_t end) {
    if (mActiveTimeline) insertEvent(mActiveTimeline, event(start, SKIPPABLE, end - start));
}

// Compares the event type, not an action id. The row returned is the list's own, so a change to it
// changes the timeline. Null means no list or no match, and a negative index searches from the
// beginning.
core::IntArray Game::findEventByAction(const Timeline& timeline, int32_t type, int32_t from) {
    if (!timeline) return nullptr;
    for (std::size_t i = static_cast<std::size_t>(std::max(0, from)); i < timeline->size(); ++i)
        if ((*(*timeline)[i])[1] == type) return (*timeline)[i];
    return nullptr;
}

int32_t Game::getEventStart(const Timeline& timeline, int32_t index) {
    return (*(*timeline)[static_cast<std::size_t>(index)])[0];
}

// -------------------------------------------------------------------------------- running

void Game::executeTimelineAction(const Timeline& timeline, int32_t index) {
    const core::Array<int32_t>& e = *(*timeline)[static_cast<std::size_t>(index)];
    switch (e[1]) {
        case TAPLINE:
            // On difficulty 0 int 6 replaces int 4, unless it is negative.
            startTapline(e[5], getDifficulty() == 0 && e[6] >= 0 ? e[6] : e[4], e[0]);
            break;
        case SOUND:
            if (evaluateCondition(e[5])) {
                stopSound(e[4]);
                playSound(e[4]);
            }
            break;
        case MUSIC:
            startMusic(e[4], e[5], e[3]);
            break;
        case ANIMATION_TRACK:
            // The tutorial starts the track whether or not it matches the dancer. The current
            // animation is cleared below even when no track was started.
            if (animationMatchesCharacter(e[8], e[6], getPlayerCharacter()) || mTutorial)
                startAnimationTrack(e[6], e[4], e[5], mLevelTime, e[7]);
            mCurrentAnimation = -1;
            break;
        case ANIMATION:
            startAnimation(e[5], e[4], mLevelTime, e[6]);
            mCurrentAnimation = e[5];
            break;
        case CUT:
            startCut(e[0], e[3]);
            break;
        case ACTION:
            if (evaluateCondition(e[5])) executeAction(e[4]);
            break;
        case CAMERA:
            changeCamera(e[4], e[3]);
            break;
        case TIME_SCALE:
            mTimeScaleStart = mLevelTime;
            mTimeScale = e[4];
            // The duration is scaled in 10-bit fixed point: 2000 at a scale of 512 ends 1000 of
            // level time later. The product is taken in 64 bits so that it cannot overflow before
            // the shift.
            mTimeScaleUntil = mLevelTime + ((static_cast<int64_t>(e[3]) * e[4]) >> 10);
            break;
        case SKIPPABLE:
            mSkipUntil = e[0] + e[3];
            break;
        case JUMP:
            if (evaluateCondition(e[5])) gotoTimelineMarker(timeline, e[4]);
            break;
        default:
            break;
    }
}

void Game::gotoTimelineMarker(const Timeline& timeline, int32_t marker) {
    // A jump back onto itself would loop inside one tick: one jump per tick at most.
    if (mMarkerJumpTick == mTickCount) {
        debug::Debug::logOnce(core::msg("marker jump ", marker),
                              core::msg("a second jump to marker ", marker, " in one tick is ignored"));
        return;
    }
    bool jumped = false;
    for (std::size_t i = 0; i < timeline->size(); ++i) {
        const core::Array<int32_t>& e = *(*timeline)[i];
        if (e[1] != MARKER || e[4] != marker) continue;
        // The loop does not stop here, so with several markers of the same number the last one
        // wins. Level time and next event must move together, or events would be skipped or run
        // again. The next event is the marker itself, which has no effect when run.
        mLevelTime = e[0];
        mLastTickTime = currentTimeMillis();
        mNextEvent = static_cast<int32_t>(i);
        jumped = true;
    }
    // A jump whose marker is not found does not use up the tick's one jump.
    if (jumped) mMarkerJumpTick = mTickCount;
}

void Game::scheduleTimelineAction(int32_t time, int32_t action) {
    if (mScheduledActions->getCount() >= mScheduledActions->getCapacity()) {
        // More due at once than the heap holds: it grows rather than lose an action.
        auto bigger = std::make_shared<core::util::Heap>(mScheduledActions->getCapacity() * 2, -1);
        while (!mScheduledActions->isEmpty()) {
            // The key must be read first: once the entry is removed, the heap shows the key of the
            // next one.
            const int32_t key = mScheduledActions->peekKey();
            bigger->insert(key, mScheduledActions->remove());
        }
        debug::Debug::log(core::msg("scheduled actions: the heap grows to ", bigger->getCapacity()));
        mScheduledActions = bigger;
        mScheduledActionsCapacity = bigger->getCapacity();
    }
    mScheduledActions->insert(time, core::newArray<int32_t>({action}));
}

void Game::executeScheduledTimelineActions() {
    // An action runs only once its time has passed: one set for 500 waits at 500 and runs at 501.
    // Level time is read anew each round, so an action that moves it also decides which others are
    // due in this pass.
    while (!mScheduledActions->isEmpty() && mLevelTime > mScheduledActions->peekKey()) {
        const core::IntArray word = mScheduledActions->remove().as<core::Array<int32_t>>();
        if (word && word->length() > 0) executeAction((*word)[0]);
    }
}

void Game::startCut(int32_t start, int32_t duration) {
    // A cut without length would divide by zero when drawn.
    if (duration <= 0) return;
    // A negative start means that no cut is running. A running cut is not replaced by another; it
    // can only be lengthened, by one with the same start.
    if (mCutStart < 0) {
        mCutStart = start;
        mCutDuration = duration;
    } else if (start == mCutStart && duration > mCutDuration) {
        mCutDuration = duration;
    }
}

// ------------------------------------------------------------------------------- skipping

bool Game::isSkippable() {
    // A span over a tap section would turn every press into a skip: the taps come first.
    return mState == STATE_LEVEL && mSkipUntil > 0 && !isMenuTransitionActive() && mActiveTimeline &&
           !mPreviewMode && !mSkipping && !isTaplineActive();
}

void Game::skipTimeTo(int32_t time) {
    if (mLevelTime >= time || mSkipping) return;
    // Under a cut that has blacked the screen out up to the time skipped to there is no fade to
    // wait for: the skip would leave that black without its hint until then.
    if (cutAlpha() >= 255 && mCutStart + mCutDuration >= time) {
        mSkipUntil = -1;
        doSkip(time);
        return;
    }
    // The screen fades first and the jump follows 500 later. Skipping from 10000 to 14000 sets the
    // action for 10500 and a cut from 10000 to 14500, which still covers the arrival. The flag set
    // below refuses a second skip meanwhile.
    scheduleTimelineAction(mLevelTime + 500, createAction(78, time));
    startCut(mLevelTime, time - mLevelTime + 500);
    mSkipping = true;
    mSkipUntil = -1;
}

void Game::doSkip(int32_t target) {
    if (mLevelTime < target) {
        mBattleOverlayShown = false;
        mLevelTime = target;
        // Events before the target are passed over without being run. One that starts exactly at
        // the target is still to come: of 9000, 12000 and 14000 with target 14000, the last is
        // next.
        if (mActiveTimeline)
            while (mNextEvent < static_cast<int32_t>(mActiveTimeline->size()) &&
                   getEventStart(mActiveTimeline, mNextEvent) < target)
                ++mNextEvent;
        mTimeScale = FM::ONE;
    }
    // Cleared even when the target has already gone by, or no further skip would be possible.
    mSkipping = false;
}

}  // namespace game
