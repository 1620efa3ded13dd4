#pragma once
// A move scheduled on an animation track: its animation, the span it takes on the track's time
// line, its speed, and the alignment that carries its start onto the end of the move before it
// (written into the aligned node's local transform while it plays).
#include <cstdint>
#include <memory>

#include "mathf/Matrix34.h"

namespace render3d {
class HNode;
}

namespace render3d::animation {

class Animation;

class AnimationInfo {
  public:
    static constexpr const char* CLASS_NAME = "render3d.animation.AnimationInfo";
    // Alignment flags: position axes that continue from the previous end, heading axes compared.
    static constexpr int32_t POSITION_X = 1, POSITION_Y = 2, POSITION_Z = 4;
    static constexpr int32_t HEADING_X = 8, HEADING_Y = 16, HEADING_Z = 32;

    virtual ~AnimationInfo() = default;
    const char* getClassTypeName() const { return CLASS_NAME; }

    // Sets the move up and computes its alignment against previous (when flags, reference,
    // aligned and previous are all given). Throws core::Exception for a speed that is not above 0.
    virtual void init(std::shared_ptr<Animation> animation, const AnimationInfo* previous,
                      std::shared_ptr<HNode> reference, std::shared_ptr<HNode> aligned, int32_t flags,
                      float start, float speed);
    // Plays the animation at the local time of track time t and writes the alignment into the
    // aligned node.
    virtual void update(float t, float weight);
    virtual float getStartTime() const { return mStart; }
    virtual float getEndTime() const { return mEnd; }
    virtual const std::shared_ptr<Animation>& getAnimation() const { return mAnimation; }
    virtual float getAnimationTime(float t) const { return (t - mStart) * mSpeed; }

    float getSpeed() const { return mSpeed; }
    const mathf::Matrix34& getAlignment() const { return mAlignment; }

  private:
    void computeAlignment(const AnimationInfo& previous, int32_t flags);

    std::shared_ptr<Animation> mAnimation;
    float mStart = 0.0f;
    float mEnd = 0.0f;
    float mSpeed = 1.0f;
    std::shared_ptr<HNode> mReference;
    std::shared_ptr<HNode> mAligned;
    mathf::Matrix34 mAlignment;
};

}  // namespace render3d::animation
