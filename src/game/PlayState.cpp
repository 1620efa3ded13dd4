#include "game/PlayState.h"

#include "base/Format.h"
#include "core/resources/RM.h"
#include "core/util/Queue.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace game {

PlayState::PlayState() : mPendingTaps(std::make_shared<core::util::Queue>(QUEUE_CAPACITY, true)) {}
PlayState::~PlayState() = default;

void PlayState::saveState(platform::DataOutputStream& out) {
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
    out.writeInt(mHits);
    out.writeInt(mMisses);
    out.writeInt(mFalseTaps);
    out.writeInt(mScore);
    out.writeInt(mRespect);
    out.writeInt(mHitRun);
    out.writeInt(mFlow);
    out.writeInt(mCombo);
    out.writeInt(mHitStreak);
    out.writeInt(mPerfectStreak);
    out.writeInt(mOffsetSum);
    out.writeInt(mExternalTime);
    mPendingTaps->serialize(out);
    out.writeBoolean(mSfxEnabled);
}

void PlayState::loadState(platform::DataInputStream& in) {
    PlayState s;
    s.mTrackTime = in.readInt();
    s.mTrackSeconds = in.readFloat();
    s.mBeatDuration = in.readFloat();
    s.mBeatPos = in.readFloat();
    s.mTrackOffset = in.readFloat();
    s.mTrack = in.readInt();
    s.mTapCount = in.readInt();
    s.mTaps = core::RM::deserialize(in).as<core::Array<int32_t>>();
    const int32_t cells = s.mTaps ? s.mTaps->length() : 0;
    if (s.mTapCount < 0 || int64_t{s.mTapCount} * TAP_COLUMNS != cells)
        throw core::IOException(core::msg("saved play state: ", s.mTapCount, " taps in an array of ", cells));
    s.mNextTap = in.readInt();
    if (s.mNextTap < 0 || s.mNextTap > s.mTapCount)
        throw core::IOException(core::msg("saved play state: next tap ", s.mNextTap, " of ", s.mTapCount));
    s.mTrackStart = in.readLong();
    s.mRestartPos = in.readLong();
    s.mHits = in.readInt();
    s.mMisses = in.readInt();
    s.mFalseTaps = in.readInt();
    s.mScore = in.readInt();
    s.mRespect = in.readInt();
    s.mHitRun = in.readInt();
    s.mFlow = in.readInt();
    s.mCombo = in.readInt();
    s.mHitStreak = in.readInt();
    s.mPerfectStreak = in.readInt();
    s.mOffsetSum = in.readInt();
    s.mExternalTime = in.readInt();
    s.mPendingTaps = core::util::Queue::deserialize(in);
    if (s.mPendingTaps->getCount() > QUEUE_CAPACITY || s.mPendingTaps->getCapacity() > QUEUE_CAPACITY)
        throw core::IOException(
            core::msg("saved play state: a queue of ", s.mPendingTaps->getCount(), " pending taps"));
    s.mSfxEnabled = in.readBoolean();
    *this = s;
}

}  // namespace game
