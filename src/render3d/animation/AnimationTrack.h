#pragma once
// A chain of moves played on one skeleton along a time line in seconds. The base keeps the
// skeleton, the alignment nodes and the chaining; where the moves are kept is the subclass's.
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace render3d {
class HNode;
}

namespace render3d::animation {

class Animation;
class AnimationInfo;

class AnimationTrack {
  public:
    static constexpr const char* CLASS_NAME = "render3d.animation.AnimationTrack";

    // The reference and aligned nodes are looked up by name under root; a name the skeleton does
    // not hold leaves that node absent, which turns the alignment off.
    AnimationTrack(std::shared_ptr<HNode> root, const core::String& referenceName,
                   const core::String& alignedName, int32_t flags);
    virtual ~AnimationTrack() = default;
    virtual const char* getClassTypeName() const { return CLASS_NAME; }

    virtual int32_t getAnimationCount() const { return 0; }
    virtual AnimationInfo* getLastAnimationInfo() const { return nullptr; }
    virtual AnimationInfo* getCurrentAnimationInfo() const { return nullptr; }
    virtual void appendAnimation(std::shared_ptr<AnimationInfo> move) {}
    virtual void update(float time) {}
    virtual void doClear() {}
    // Null when the track holds no move.
    virtual Animation* getCurrentAnimation() const;
    // Chained: starts at 0 on an empty track, else where the move scheduled last ends.
    virtual void addAnimation(int32_t id, float speed);
    // At an explicit start time in seconds. A speed that is not above 0, or an animation that
    // cannot be read, schedules nothing (logged).
    virtual void addAnimation(int32_t id, float start, float speed);
    virtual bool isFinished() const { return getCurrentAnimationInfo() == nullptr; }
    virtual void clear() { doClear(); }
    virtual const std::shared_ptr<HNode>& getTarget() const { return mTarget; }
    virtual void setTimeOffsetInMS(int32_t ms) { mTimeOffset = static_cast<float>(ms / 1000.0); }

    const std::shared_ptr<HNode>& getReferenceNode() const { return mReference; }
    const std::shared_ptr<HNode>& getAlignedNode() const { return mAligned; }
    float getTimeOffset() const { return mTimeOffset; }
    float getEndTime() const { return mEndTime; }

  protected:
    std::shared_ptr<HNode> mTarget;
    std::shared_ptr<HNode> mReference;
    std::shared_ptr<HNode> mAligned;
    int32_t mFlags = 0;
    float mTimeOffset = 0.0f;
    float mEndTime = 0.0f;
};

}  // namespace render3d::animation
