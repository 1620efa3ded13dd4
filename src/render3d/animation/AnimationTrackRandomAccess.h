#pragma once
// The track that keeps every scheduled move in a list, so its time may go forward or back
// freely. update walks from the move played last to the one whose span holds the time.
#include <vector>

#include "render3d/animation/AnimationTrack.h"

namespace render3d::animation {

class AnimationTrackRandomAccess : public AnimationTrack {
  public:
    static constexpr const char* CLASS_NAME = "render3d.animation.AnimationTrackRandomAccess";

    using AnimationTrack::AnimationTrack;
    const char* getClassTypeName() const override { return CLASS_NAME; }

    int32_t getAnimationCount() const override { return static_cast<int32_t>(mMoves.size()); }
    AnimationInfo* getLastAnimationInfo() const override;
    AnimationInfo* getCurrentAnimationInfo() const override;
    void appendAnimation(std::shared_ptr<AnimationInfo> move) override;
    void update(float time) override { update(time, false); }
    void doClear() override;
    // loop is accepted for the interface's sake; no caller plays a track in a loop and it changes
    // nothing.
    virtual void update(float time, bool loop);

    int32_t getCurrentIndex() const { return mCurrent; }

  private:
    std::vector<std::shared_ptr<AnimationInfo>> mMoves;
    int32_t mCurrent = 0;
};

}  // namespace render3d::animation
