/*
 * Turns the track time into judged taps and a score. On each update the time comes from the music
 * or, failing that, the game clock; it becomes a beat position, table rows within the lookahead
 * are queued, and pending ones left too long are marked missed. Hits, holds and false taps are
 * reported by callers, and like misses they feed the score counters. mTaps keeps each tap's
 * lasting state while the queue holds copies. PlayState_globalStaticCreate has to run first, as
 * the lookahead is 0 until then, and calcRestartPos comes before restart.
 */
#include "game/PlayState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Format.h"
#include "core/app/GCanvas.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "core/util/Queue.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"
#include "sound/IGXSound.h"
#include "sound/avaudio/Sound.h"

namespace game {

using core::math::FM;

int32_t PlayState::BEAT_LOOKAHEAD = 0;
int32_t PlayState::LOOKAHEAD_TAPS = 0;
std::shared_ptr<std::array<std::array<int32_t, 4>, 2>> PlayState::SOUNDS;

void PlayState::PlayState_globalStaticCreate() {
    BEAT_LOOKAHEAD = 2867;
    LOOKAHEAD_TAPS = BEAT_LOOKAHEAD * 64;
    SOUNDS = std::make_shared<std::array<std::array<int32_t, 4>, 2>>(
        std::array<std::array<int32_t, 4>, 2>{{{10, 11, 12, 13}, {6, 7, 8, 9}}});
}

void PlayState::PlayState_globalStaticDestroy() { SOUNDS.reset(); }

namespace {

core::IntArray record(const core::ObjectRef& o) { return o.as<core::Array<int32_t>>(); }

}  // namespace

// An empty section, as deserializePlayState makes before loadState fills it.
PlayState::PlayState() : mPendingTaps(std::make_shared<core::util::Queue>(QUEUE_CAPACITY, true)) {
    for (int32_t i = 0; i < QUEUE_CAPACITY; ++i)
        mPendingTaps->prefill(i, core::newArray<int32_t>(TAP_COLUMNS));
}
PlayState::~PlayState() = default;

// The beat rate has 20 fractional bits and the result is ms per beat: 125829120 is 120 beats a
// minute and gives 500. Callers rule out a rate of 0 first, as it would be the divisor.
float PlayState::beatDuration(int32_t bpmWord) {
    return 60000.0f / (static_cast<float>(bpmWord) * (1.0f / 1048576.0f));
}

PlayState::PlayState(int32_t track, int32_t tapsTable, bool sfxEnabled, int32_t startRespect)
    : mTrack(track), mSfxEnabled(sfxEnabled) {
    const core::IntArray ints = core::RM::getInts(tapsTable);
    const int32_t height = ints ? core::RM::getHeight(tapsTable) : 0;
    mTapCount = ints ? std::clamp(height, 0, ints->length() / TAP_COLUMNS) : 0;
    if (!ints)
        debug::Debug::logOnce(core::msg("taps ", tapsTable),
                              core::msg("taps table ", tapsTable, " is missing"));
    mTaps = core::newArray<int32_t>(ints ? ints->vec() : std::vector<int32_t>());
    for (int32_t i = 0; i < mTapCount; ++i) {
        const int32_t end = (*mTaps)[i * TAP_COLUMNS + TAP_DRAG_END];
        if (end < 0) continue;
        // A drag ends after its start and inside the table; any other end row starts no drag.
        if (end <= i || end >= mTapCount) {
            debug::Debug::logOnce(core::msg("drag ", tapsTable, " ", i),
                                  core::msg("taps table ", tapsTable, " row ", i, ": drag end row ", end,
                                            " is not after the row inside the table; no drag"));
            (*mTaps)[i * TAP_COLUMNS + TAP_DRAG_END] = -1;
            continue;
        }
        (*mTaps)[end * TAP_COLUMNS + TAP_DRAG_START] = i;
    }
    const int32_t bpm = core::RM::getValue(TRACKS, track, 1);
    if (bpm <= 0) {
        // No beat length to place taps by: the section keeps its clock and judges nothing.
        debug::Debug::logOnce(core::msg("bpm ", track), core::msg("track ", track, ": a beat rate of ", bpm,
                                                                  " is not above 0; no taps"));
        mTapCount = 0;
        mBeatDuration = 500.0f;
    } else {
        mBeatDuration = beatDuration(bpm);
    }
    mTrackOffset = static_cast<float>(core::RM::getValue(TRACKS, track, 2));
    mPendingTaps = std::make_shared<core::util::Queue>(QUEUE_CAPACITY, true);
    // putRef later hands out these arrays for handleTapQueue to copy into, so each slot needs a
    // full-width record beforehand.
    for (int32_t i = 0; i < QUEUE_CAPACITY; ++i)
        mPendingTaps->prefill(i, core::newArray<int32_t>(TAP_COLUMNS));
    mRestartPos = 0;
    mTrackStart = 0;
    mRespect = startRespect;
    mFlow = 50 * FM::ONE;
}

void PlayState::runAction(int32_t id, int32_t parameter) {
    if (auto h = std::dynamic_pointer_cast<core::ActionHandler>(core::MainThread::getInstance()))
        h->executeAction(core::ActionHandler::createAction(id, parameter));
}

// ---------------------------------------------------------------------------- beat clock

void PlayState::update(const std::shared_ptr<sound::IGXSound>& sound, int64_t now, bool soundOn) {
    // This call already runs handleTaps through update(trackTime). The second run below catches
    // rows that are queued only now but already overdue; a judged row is no longer pending, so it
    // is not counted twice.
    updateTrackTime(sound, now, soundOn);
    handleTapQueue();
    handleTaps();
}

void PlayState::updateTrackTime(const std::shared_ptr<sound::IGXSound>& sound, int64_t now, bool soundOn) {
    if (soundOn && sound) {
        // A music that should be playing but is not (missing, undecodable or shorter than the
        // section) would hold the track at 0: the clock then goes on from the last known start.
        if (mMusicStarted && !sound->isPlaying(0)) {
            const int32_t file = core::RM::getValue(TRACKS, mTrack, 0);
            const std::string name = sound::avaudio::Sound::soundFileName(file);
            debug::Debug::logOnce(
                core::msg("music ", name),
                core::msg("music ", name, " of track ", mTrack,
                          " is missing or not playing; the beat clock follows the game clock"));
            update(now - mTrackStart);
            return;
        }
        const int32_t p = sound->getPlayTime(0);
        // Rebasing the start on the music's position lets the game clock take over without a jump:
        // at now 12500 with 2500 ms played the start is 10000, and 100 ms later the fallback gives
        // 2600.
        mTrackStart = now - p;
        update(static_cast<int64_t>(p));
    } else {
        update(now - mTrackStart);
    }
}

void PlayState::update(int64_t trackTime) {
    mTrackTime = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(trackTime)));
    // Time before the track offset counts as beat 0. With offset 200 and 500 ms beats, track time
    // 1700 is beat 3, which getTapPos reports as 192.
    mBeatPos = std::max(0.0f, (static_cast<float>(mTrackTime) - mTrackOffset) / mBeatDuration);
    mTrackSeconds = static_cast<float>(mTrackTime) / 1000.0f;
    handleTaps();
}

int32_t PlayState::getTapPos() { return static_cast<int32_t>(mBeatPos * 64.0f); }

// The lookahead is in 1/1024 beat: 2867 * 64 >> 10 is 179, so rows are queued about 2.8 beats
// before they are due.
int32_t PlayState::getBeatPosQueue() { return getTapPos() + ((BEAT_LOOKAHEAD * 64) >> 10); }

float PlayState::calculateBeatPos(int32_t track, int64_t time) {
    const int32_t bpm = core::RM::getValue(TRACKS, track, 1);
    if (bpm <= 0) return 0.0f;
    const float beat = beatDuration(bpm);
    return std::max(0.0f, static_cast<float>(time - core::RM::getValue(TRACKS, track, 2)) / beat);
}

int32_t PlayState::calculateDurationMS(int32_t track, int32_t tapsTable) {
    const core::IntArray ints = core::RM::getInts(tapsTable);
    const int32_t rows = ints ? std::min(core::RM::getHeight(tapsTable), ints->length() / TAP_COLUMNS) : 0;
    const int32_t bpm = core::RM::getValue(TRACKS, track, 1);
    // No taps or no beat rate: the section has no length.
    if (rows <= 0 || bpm <= 0) return 0;
    // The integer division drops the part beat: a last tap at 1000 counts as beat 15, which at 120
    // beats a minute is 7500 ms plus the track offset.
    const int32_t lastBeat = (*ints)[(rows - 1) * TAP_COLUMNS + TAP_BEAT] / 64;
    const float bpmValue = static_cast<float>(bpm) * (1.0f / 1048576.0f);
    return static_cast<int32_t>(static_cast<float>(lastBeat) * (60000.0f / bpmValue)) +
           core::RM::getValue(TRACKS, track, 2);
}

// ---------------------------------------------------------------------------- the queue

int32_t PlayState::getTapInfo(int32_t row, int32_t column) { return (*mTaps)[row * TAP_COLUMNS + column]; }

// Writes both the queued copy and its table row. After flushTapQueue the rows are queued again
// from the table, so a state kept only in the copy would be lost and the tap judged anew.
void PlayState::setTapState(const core::IntArray& rec, int32_t state) {
    (*rec)[TAP_STATE] = state;
    (*mTaps)[(*rec)[TAP_ROW] * TAP_COLUMNS + TAP_STATE] = state;
}

void PlayState::handleTapQueue() {
    if (!mPendingTaps) return;
    const int32_t limit = getTapPos() - 128;
    const int32_t lookahead = getBeatPosQueue();
    for (int32_t i = 0; i < mPendingTaps->getCount(); ++i) {
        const core::IntArray head = record(mPendingTaps->peek(0));
        if ((*head)[TAP_BEAT] >= limit) break;
        // A drag's start stays queued until its end row is also two beats behind, and as only the
        // head is removed, it holds back the records after it.
        const int32_t end = (*head)[TAP_DRAG_END];
        if (end < 0 || getTapInfo(end, TAP_BEAT) < limit) mPendingTaps->get();
    }
    int32_t row = mNextTap;
    for (; row < mTapCount; ++row) {
        const int32_t* src = mTaps->data() + static_cast<std::size_t>(row) * TAP_COLUMNS;
        if (src[TAP_STATE] == STATE_NEVER_QUEUED) continue;
        // Relies on rows in ascending beat order: the first row beyond the lookahead ends the
        // scan, and mNextTap resumes there next time.
        if (src[TAP_BEAT] > lookahead) break;
        // A full queue takes the row on a later frame, when the head has moved on.
        if (mPendingTaps->getCount() >= mPendingTaps->getCapacity()) {
            debug::Debug::logOnce(core::msg("tap queue ", mTrack),
                                  core::msg("the pending-tap queue is full at row ", row, "; it waits"));
            break;
        }
        const core::IntArray rec = record(mPendingTaps->putRef());
        // The slot may still hold an earlier tap, so all nine columns are overwritten; time and
        // row follow because the copy would replace them. Beat position 192 with 500 ms beats and
        // offset 200 falls at 1700 ms.
        std::copy(src, src + TAP_COLUMNS, rec->data());
        (*rec)[TAP_TIME] = static_cast<int32_t>(mTrackOffset + static_cast<float>(src[TAP_BEAT]) *
                                                                   mBeatDuration * 0.015625f);
        (*rec)[TAP_ROW] = row;
    }
    mNextTap = row;
}

void PlayState::handleTaps() {
    if (!mPendingTaps) return;
    for (int32_t i = 0; i < mPendingTaps->getCount(); ++i) {
        const core::IntArray rec = record(mPendingTaps->peek(i));
        // A tap due at 1700 is still open at track time 1900 and missed at 1901.
        if ((*rec)[TAP_STATE] != STATE_PENDING || (*rec)[TAP_TIME] >= mTrackTime - MISS_WINDOW) continue;
        setTapState(rec, STATE_MISSED);
        int64_t now = 0;
        if (auto loop = core::MainThread::getInstance()) now = loop->currentTimeMillis();
        debug::Debug::log(core::msg("tap lane=", (*rec)[TAP_LANE], " offset=", mTrackTime - (*rec)[TAP_TIME],
                                    " miss t=", now));
        tapMissed();
        runAction(74, (*rec)[TAP_LANE]);
    }
}

void PlayState::flushTapQueue() {
    if (mPendingTaps) mPendingTaps->setEmpty();
    mNextTap = 0;
}

// ---------------------------------------------------------------------------- scoring

void PlayState::tapHit(int32_t offset) {
    mHits += 1;
    mHitStreak += 1;
    // The cap stops the multiplier at 9, a score factor of 10. The combo is raised before scoring,
    // so the tenth hit in a row already counts double.
    mCombo = std::min(90, mCombo + 1);
    // Only the part of the offset beyond the 25 ms window counts as error, whatever its sign: 60
    // and -60 both give 35.
    const int32_t e = std::max(0, std::abs(offset) - PERFECT_WINDOW);
    mOffsetSum += e;
    if (e == 0) {
        mPerfects += 1;
        mPerfectStreak += 1;
        runAction(77, 0);
    } else {
        mPerfectStreak = 0;
        runAction(offset >= 1 ? 75 : 76, 0);
    }
    // An error of 35 costs 14 of the 100 points, and at combo 25 the remaining 86 are tripled to
    // 258. An error of 175, from an offset of 200 ms, still earns 30 before the multiplier.
    mScore += (getMultiplier() + 1) * (100 - e * 70 / 175);
    mFlow = std::min(100 * FM::ONE, mFlow + 5 * FM::ONE);
    mHitRun += 1;
    updateRespect(true);
}

void PlayState::tapHeld(int32_t ms) {
    mHeldTime += ms;
    // Holding earns 300 points a second before the multiplier, rounded down per call: 16 ms gives
    // 4, and 3 ms gives nothing.
    mScore += (getMultiplier() + 1) * (ms * 300 / 1000);
}

void PlayState::tapMissed() {
    mMisses += 1;
    playSfx(1);
    fail(819);
}

void PlayState::tapFalse() {
    // False taps stay out of getHitMissRatio but cost more flow than a miss: 614 of 1024 keeps
    // about 60 percent, 819 about 80.
    mFalseTaps += 1;
    playSfx(0);
    fail(614);
}

void PlayState::fail(int32_t factor) {
    mCombo = 0;
    mHitStreak = 0;
    mPerfectStreak = 0;
    mHitRun = 0;
    mFlow = static_cast<int32_t>((static_cast<int64_t>(mFlow) * factor) >> 10);
    updateRespect(false);
}

void PlayState::updateRespect(bool hit) {
    int32_t r = mRespect;
    if (hit) {
        // Respect rises only with flow above 60 and falls only with flow below 20. From the
        // starting 50, the third hit in a row is the first to raise it, as the second reaches
        // exactly 60.
        if (mFlow >= 61441) {
            // Up to 614 a hit adds 10; beyond that the gain shrinks towards the top, to 5 at 819
            // and 1 at 1023.
            if (r <= 614)
                r += 10;
            else
                r += (FM::ONE - (((((r - 614) << 10) / (FM::ONE - 614)) * 921) >> 10)) * 10 >> 10;
        }
    } else if (mFlow <= 0x4fff) {
        // Above 203 a failure costs 40. Below, the loss shrinks with respect but not under 5: 102
        // loses 20 and 10 loses 5.
        if (r > 203)
            r -= 40;
        else
            r -= std::max(5, ((((r << 10) / 204) * 40) >> 10));
    }
    mRespect = std::clamp(r, 0, FM::ONE);
    mFlow = std::clamp(mFlow, 0, 100 * FM::ONE);
}

void PlayState::playSfx(int32_t kind) {
    if (!mSfxEnabled || !SOUNDS || kind < 0 || kind > 1) return;
    const auto k = static_cast<std::size_t>(kind);
    mSfxRotation[k] = (mSfxRotation[k] + 1) % 4;
    if (auto canvas = std::dynamic_pointer_cast<core::GCanvas>(core::MainThread::getInstance()))
        canvas->playSound((*SOUNDS)[k][static_cast<std::size_t>(mSfxRotation[k])]);
}

int32_t PlayState::getHitMissRatio() {
    if (mHits + mMisses == 0) return 100;
    return mHits * 100 / (mHits + mMisses);
}

int32_t PlayState::getAverageAccuracy() {
    if (mTapCount == 0) return -1;
    // Each tap not hit counts as 175, the error of a hit 200 ms off. With 10 taps, 8 hits and an
    // error sum of 50 the average is 40.
    return ((mTapCount - mHits) * 175 + mOffsetSum) / mTapCount;
}

// ---------------------------------------------------------------------------- pause and resume

int64_t PlayState::calcRestartPos() {
    // Goes back four beats plus the started part of the current one, to land on a beat: at track
    // time 5900, offset 200 and 500 ms beats, that is 2000 + 200, giving 3700, or beat 7.
    const auto bar = static_cast<int64_t>(mBeatDuration * 4.0f);
    const float x = static_cast<float>(mTrackTime) - mTrackOffset;
    const auto frac =
        static_cast<int64_t>(x - mBeatDuration * static_cast<float>(static_cast<int32_t>(x / mBeatDuration)));
    int64_t pos = mTrackTime - (bar + frac);
    // Repeated pauses cannot move the track back past the previous restart point.
    if (pos < mRestartPos) pos = mRestartPos;
    mRestartPos = pos;
    return mTrackTime - pos;
}

void PlayState::restart(const std::shared_ptr<sound::IGXSound>& sound, int64_t now) {
    // Makes now - mTrackStart equal mRestartPos, so the game clock agrees with the position the
    // music is started from.
    mTrackStart = now - mRestartPos;
    mMusicStarted = true;
    if (sound) sound->play(0, static_cast<int32_t>(mRestartPos));
}

// ---------------------------------------------------------------------------- saved section

void PlayState::saveState(platform::DataOutputStream& out) {
    // The values carry no tags, so loadState has to read them in exactly this order and with the
    // same types.
    out.writeInt(mTrackTime);
    out.writeFloat(mTrackSeconds);
    out.writeFloat(mBeatDuration);
    out.writeFloat(mBeatPos);
    out.writeFloat(mTrackOffset);
    out.writeInt(mTrack);
    out.writeInt(mTapCount);
    core::RM::serializeInts(out, mTaps, 0, mTaps ? mTaps->length() : 0);
    out.writeInt(mNextTap);
    out.writeLong(mTrackStart);
    out.writeLong(mRestartPos);
    for (int32_t v : {mHits, mMisses, mFalseTaps, mScore, mRespect, mHitRun, mFlow, mCombo, mHitStreak,
                      mPerfectStreak, mOffsetSum, mExternalTime})
        out.writeInt(v);
    mPendingTaps->serialize(out);
    out.writeBoolean(mSfxEnabled);
}

void PlayState::loadState(platform::DataInputStream& in) {
    mTrackTime = in.readInt();
    mTrackSeconds = in.readFloat();
    mBeatDuration = in.readFloat();
    mBeatPos = in.readFloat();
    mTrackOffset = in.readFloat();
    mTrack = in.readInt();
    mTapCount = in.readInt();
    mTaps = core::RM::deserialize(in).as<core::Array<int32_t>>();
    // Fields are overwritten as they are read, so a throw here or below leaves the section half
    // loaded.
    if (!mTaps) throw core::IOException("play state: the taps are no int array");
    if (mTapCount < 0 || static_cast<int64_t>(mTapCount) * TAP_COLUMNS > mTaps->length())
        throw core::IOException(
            core::msg("play state: ", mTapCount, " taps in an array of ", mTaps->length()));
    if (!(mBeatDuration > 0.0f) || !std::isfinite(mBeatDuration))
        throw core::IOException("play state: the beat length is not above 0");
    mNextTap = in.readInt();
    if (mNextTap < 0 || mNextTap > mTapCount)
        throw core::IOException(core::msg("play state: next tap ", mNextTap));
    mTrackStart = in.readLong();
    mRestartPos = in.readLong();
    for (int32_t* v : {&mHits, &mMisses, &mFalseTaps, &mScore, &mRespect, &mHitRun, &mFlow, &mCombo,
                       &mHitStreak, &mPerfectStreak, &mOffsetSum, &mExternalTime})
        *v = in.readInt();
    mPendingTaps = core::util::Queue::deserialize(in);
    // The queue's records index the taps, and every pooled slot holds a tap record.
    if (!mPendingTaps->isPooled() || mPendingTaps->getCapacity() != QUEUE_CAPACITY)
        throw core::IOException("play state: the pending taps are no pooled queue of 64");
    // Unused slots are checked too, since putRef later hands them out for a copy of nine values.
    for (int32_t i = 0; i < QUEUE_CAPACITY; ++i) {
        const core::IntArray rec = record(mPendingTaps->slot(i));
        if (!rec || rec->length() < TAP_COLUMNS)
            throw core::IOException(core::msg("play state: pending-tap slot ", i, " is no tap record"));
    }
    for (int32_t i = 0; i < mPendingTaps->getCount(); ++i) {
        const core::IntArray rec = record(mPendingTaps->peek(i));
        // TAP_ROW and TAP_DRAG_END are used as row indexes into mTaps. A negative drag end means
        // no drag and passes.
        if (!rec || rec->length() < TAP_COLUMNS || (*rec)[TAP_ROW] < 0 || (*rec)[TAP_ROW] >= mTapCount ||
            (*rec)[TAP_DRAG_END] >= mTapCount)
            throw core::IOException(core::msg("play state: pending tap ", i, " is no tap of the section"));
    }
    mSfxEnabled = in.readBoolean();
}

}  // namespace game
