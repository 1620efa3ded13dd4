#pragma once
// The play state of one tap section: the beat clock derived from the music, the section's taps
// with their states, the pooled queue of pending taps, miss detection, and the counters that the
// player's performance changes (hits, misses, false taps, combo and multiplier, flow, respect,
// score, timing accuracy). Game thread only.
//
// Fixed point is core::math::FM's (ONE = 1024): respect runs 0..ONE, flow 0..100 x ONE. Times are
// ms; tap beat positions are in 1/64 beat.
#include <array>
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
namespace sound {
class IGXSound;
}

namespace game {

class PlayState {
  public:
    // Tap row columns.
    static constexpr int32_t TAP_BEAT = 0;
    static constexpr int32_t TAP_LANE = 1;
    static constexpr int32_t TAP_DRAG_END = 3;
    static constexpr int32_t TAP_DRAG_START = 4;
    static constexpr int32_t TAP_TIME = 5;
    static constexpr int32_t TAP_STATE = 6;
    static constexpr int32_t TAP_ROW = 7;
    static constexpr int32_t TAP_OFFSET = 8;
    static constexpr int32_t TAP_COLUMNS = 9;
    // Tap states.
    static constexpr int32_t STATE_PENDING = 0;
    static constexpr int32_t STATE_HIT = 1;
    static constexpr int32_t STATE_EARLY = 2;
    static constexpr int32_t STATE_MISSED = 3;
    static constexpr int32_t STATE_NEVER_QUEUED = 4;

    static constexpr int32_t QUEUE_CAPACITY = 64;
    static constexpr int32_t TRACKS = 430;
    static constexpr int32_t MISS_WINDOW = 200;
    static constexpr int32_t PERFECT_WINDOW = 25;

    // ---- statics (PlayState_globalStaticCreate / PlayState_globalStaticDestroy)
    static int32_t BEAT_LOOKAHEAD;
    static int32_t LOOKAHEAD_TAPS;
    static std::shared_ptr<std::array<std::array<int32_t, 4>, 2>> SOUNDS;
    static void PlayState_globalStaticCreate();
    static void PlayState_globalStaticDestroy();

    // Only the field defaults; loadState fills the rest.
    PlayState();
    // A tap section over a tracks-table row and a taps table.
    PlayState(int32_t track, int32_t tapsTable, bool sfxEnabled, int32_t startRespect);
    virtual ~PlayState();
    virtual const char* getClassTypeName() const { return "game.PlayState"; }

    virtual int64_t getTimeOffset() { return mTrackStart; }
    virtual void update(const std::shared_ptr<sound::IGXSound>& sound, int64_t now, bool soundOn);
    virtual int32_t getBeatPosQueue();
    virtual void handleTapQueue();
    virtual void setTapState(const core::IntArray& record, int32_t state);
    virtual int32_t getTapInfo(int32_t row, int32_t column);
    virtual void handleTaps();
    virtual void flushTapQueue();
    virtual void update(int64_t trackTime);
    virtual int32_t getTapPos();
    virtual void setExternalTime(int32_t time) { mExternalTime = time; }
    virtual int32_t getExternalTime() { return mExternalTime; }
    virtual void updateRespect(bool hit);
    virtual void tapHeld(int32_t ms);
    virtual void tapHit(int32_t offset);
    virtual int32_t getMultiplierFraction() { return mCombo % 10; }
    virtual int32_t getMultiplier() { return mCombo / 10; }
    // What the achievement rules read of a level's play.
    int32_t getHits() const { return mHits; }
    int32_t getTapCount() const { return mTapCount; }
    int32_t getHitStreak() const { return mHitStreak; }
    int32_t getPerfectStreak() const { return mPerfectStreak; }
    virtual void tapMissed();
    virtual void tapFalse();
    virtual void fail(int32_t factor);
    virtual int64_t calcRestartPos();
    virtual void restart(const std::shared_ptr<sound::IGXSound>& sound, int64_t now);
    virtual int32_t getHitMissRatio();
    virtual int32_t getAverageAccuracy();
    virtual void saveState(platform::DataOutputStream& out);
    virtual void loadState(platform::DataInputStream& in);
    virtual void updateTrackTime(const std::shared_ptr<sound::IGXSound>& sound, int64_t now, bool soundOn);
    virtual void playSfx(int32_t kind);

    static float calculateBeatPos(int32_t track, int64_t time);
    static int32_t calculateDurationMS(int32_t track, int32_t tapsTable);

    // The track position in beats as the last update left it (0 before the first); the 3D stage
    // reads it rather than working it out again.
    float getBeatPos() const { return mBeatPos; }
    const std::shared_ptr<core::util::Queue>& getPendingTaps() const { return mPendingTaps; }

    // ---- fields read directly by the game (the heads-up display, the result, the cheats)
    int32_t mTrackTime = 0;
    float mTrackSeconds = 0;
    float mBeatDuration = 0;
    float mBeatPos = 0;
    float mTrackOffset = 0;
    int32_t mTrack = 0;
    int32_t mTapCount = 0;
    core::IntArray mTaps;
    int32_t mNextTap = 0;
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
    int32_t mPerfects = 0;
    int32_t mHeldTime = 0;
    int32_t mOffsetSum = 0;
    std::shared_ptr<core::util::Queue> mPendingTaps;
    std::array<int32_t, 2> mSfxRotation{};
    int64_t mTrackStart = 0;
    int32_t mExternalTime = -1;
    bool mSfxEnabled = false;

  private:
    static float beatDuration(int32_t bpmWord);
    static void runAction(int32_t id, int32_t parameter);
    // The music was started by restart: from then on a silent music means a missing or ended file.
    bool mMusicStarted = false;
};

}  // namespace game
