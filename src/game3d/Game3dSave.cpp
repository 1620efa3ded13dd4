// The stage's tail of the saved level: the camera state and the move in progress, written behind
// the game's part so that a restored level shows the same move at the same moment.
#include "base/Format.h"
#include "core/resources/PackFormat.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game3d/Game3d.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace game3d {

namespace {

struct StageTail {
    int32_t cameraId = 0, cameraDuration = 0, eyeEase = 0, targetEase = 0, cameraFrames = 0, cameraStart = 0,
            animationId = -1, animationStart = 0, animationOffset = 0, startPosition = 0;
    bool sequence = false;
    int32_t dancer = 0;
};

bool knownResource(int32_t id) {
    return id >= 0 && id < core::RM::MAX_RESOURCES && core::RM::getType(id) != 0;
}

// Empty when the tail is usable, otherwise what is wrong with it.
std::string checkTail(const StageTail& t) {
    if (t.cameraId < 0 || t.cameraId >= core::RM::getHeight(Game3d::CAMERAS))
        return core::msg("camera ", t.cameraId);
    if (t.dancer < 0 || t.dancer >= core::RM::getHeight(game::Game::DANCERS))
        return core::msg("dancer ", t.dancer);
    if (t.animationId == -1) return {};
    if (!knownResource(t.animationId)) return core::msg("animation ", t.animationId);
    // A sequence and a start position are int tables; a single move never is.
    const bool table = core::RM::getType(t.animationId) == core::pack::INTS;
    if (!t.sequence) return table ? core::msg("animation ", t.animationId, " is a table") : std::string();
    if (!table || core::RM::getHeight(t.animationId) <= 0) return core::msg("sequence ", t.animationId);
    if (!knownResource(t.startPosition) || core::RM::getType(t.startPosition) != core::pack::INTS)
        return core::msg("start position ", t.startPosition);
    return {};
}

// The tail in field order, checked; throws core::IOException when it ends early or is unusable.
StageTail readTail(platform::DataInputStream& in) {
    StageTail t;
    t.cameraId = in.readInt();
    t.cameraDuration = in.readInt();
    t.eyeEase = in.readInt();
    t.targetEase = in.readInt();
    t.cameraFrames = in.readInt();
    t.cameraStart = in.readInt();
    t.animationId = in.readInt();
    t.animationStart = in.readInt();
    t.animationOffset = in.readInt();
    t.startPosition = in.readInt();
    t.sequence = in.readBoolean();
    t.dancer = in.readInt();
    const std::string bad = checkTail(t);
    if (!bad.empty()) throw core::IOException(core::msg("stage section: ", bad));
    return t;
}

}  // namespace

void Game3d::saveGameState(platform::DataOutputStream& out) {
    game::Game::saveGameState(out);
    out.writeInt(mCameraId);
    out.writeInt(mCameraDuration);
    out.writeInt(mEyeEaseCount);
    out.writeInt(mTargetEaseCount);
    out.writeInt(mCameraFrames);
    out.writeInt(mCameraStartTime);
    out.writeInt(mAnimationId);
    out.writeInt(mAnimationStartTime);
    out.writeInt(mAnimationOffset);
    out.writeInt(mStartPositionResource);
    out.writeBoolean(mSequenceMode);
    out.writeInt(mCurrentDancer);
}

bool Game3d::loadGameStateLevel(platform::DataInputStream& in) {
    const bool started = game::Game::loadGameStateLevel(in);
    // Set up at once, not at the next paint, so the animation restart finds the new track.
    if (mLevelSetUpPending && mRenderer) {
        initLevel(mLevel);
        mLevelSetUpPending = false;
    }
    return started;
}

void Game3d::checkStageSection(platform::DataInputStream& in) { readTail(in); }

void Game3d::loadGameState(platform::DataInputStream& in) {
    game::Game::loadGameState(in);
    StageTail t;
    try {
        t = readTail(in);
    } catch (const core::IOException& e) {
        // The level as just set up stays; a record that cannot be restored must not come back.
        debug::Debug::log(core::msg("store paused: ", e.what(), "; deleted"));
        core::RM::deleteRecordStore(STORE_PAUSED);
        return;
    }
    mCameraId = t.cameraId;
    mCameraDuration = t.cameraDuration;
    mEyeEaseCount = t.eyeEase;
    mTargetEaseCount = t.targetEase;
    mCameraFrames = t.cameraFrames;
    mCameraStartTime = t.cameraStart;
    mAnimationId = t.animationId;
    mAnimationStartTime = t.animationStart;
    mAnimationOffset = t.animationOffset;
    mStartPositionResource = t.startPosition;
    mSequenceMode = t.sequence;
    mCurrentDancer = t.dancer;
    if (t.animationId < 0) return;
    if (t.sequence)
        startAnimationTrack(t.dancer, t.animationId, t.startPosition, t.animationStart, t.animationOffset);
    else
        startAnimation(t.dancer, t.animationId, t.animationStart, t.animationOffset);
}

}  // namespace game3d
