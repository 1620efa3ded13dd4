#pragma once
// The play state of one tap section: its clock, taps and counters. This is the part the saved
// level needs: the stored section (saveState/loadState) and the counters the achievement rules
// read.
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace core::util {
class Queue;
}
namespace platform {
class DataInputStream;
class DataOutputStream;
}  // namespace platform

namespace game {

class PlayState {
  public:
    static constexpr int32_t TAP_COLUMNS = 9;
    static constexpr int32_t QUEUE_CAPACITY = 64;

    PlayState();
    virtual ~PlayState();
    const char* getClassTypeName() const { return "game.PlayState"; }

    // The 25 items of the stored section, in order.
    virtual void saveState(platform::DataOutputStream& out);
    // Throws core::IOException on a section that is cut short or does not fit together (a taps
    // array that is not the tap count's rows, a next tap or a pending queue out of range); the
    // fields are then unchanged.
    virtual void loadState(platform::DataInputStream& in);

    // The track position to which a restart returns, in ms.
    virtual int32_t calcRestartPos() { return static_cast<int32_t>(mRestartPos); }
    int32_t getMultiplier() const { return mCombo / 10; }
    int32_t getHits() const { return mHits; }
    int32_t getTapCount() const { return mTapCount; }
    int32_t getHitStreak() const { return mHitStreak; }
    int32_t getPerfectStreak() const { return mPerfectStreak; }

    int32_t mTrackTime = 0;
    float mTrackSeconds = 0.0f;
    float mBeatDuration = 0.0f;
    float mBeatPos = 0.0f;
    float mTrackOffset = 0.0f;
    int32_t mTrack = 0;
    int32_t mTapCount = 0;
    core::IntArray mTaps;
    int32_t mNextTap = 0;
    int64_t mTrackStart = 0;
    int64_t mRestartPos = 0;
    int32_t mHits = 0;
    int32_t mMisses = 0;
    int32_t mFalseTaps = 0;
    int32_t mScore = 0;
    int32_t mRespect = 0;
    int32_t mHitRun = 0;
    int32_t mFlow = 0;
    int32_t mCombo = 0;
    int32_t mHitStreak = 0;
    int32_t mPerfectStreak = 0;
    int32_t mOffsetSum = 0;
    int32_t mExternalTime = -1;
    std::shared_ptr<core::util::Queue> mPendingTaps;
    bool mSfxEnabled = true;
    int32_t mPerfects = 0;
    int64_t mHeldTime = 0;
};

}  // namespace game
