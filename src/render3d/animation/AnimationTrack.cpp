/*
 * Turns animation ids into moves on a track's time line. The constructor looks up the two
 * alignment nodes once; addAnimation then creates the animation, lets an AnimationInfo align
 * itself to the move before it, and hands it to the subclass through appendAnimation. mEndTime
 * links one chained call to the next.
 */
#include "render3d/animation/AnimationTrack.h"

#include "base/Format.h"
#include "debug/Debug.h"
#include "render3d/HNode.h"
#include "render3d/animation/Animation.h"
#include "render3d/animation/AnimationInfo.h"

namespace render3d::animation {

AnimationTrack::AnimationTrack(std::shared_ptr<HNode> root, const core::String& referenceName,
                               const core::String& alignedName, int32_t flags)
    : mTarget(std::move(root)), mFlags(flags) {
    if (mTarget) {
        mReference = mTarget->findInHierarchy(referenceName);
        mAligned = mTarget->findInHierarchy(alignedName);
    }
}

Animation* AnimationTrack::getCurrentAnimation() const {
    if (getAnimationCount() == 0) return nullptr;
    AnimationInfo* move = getCurrentAnimationInfo();
    return move ? move->getAnimation().get() : nullptr;
}

void AnimationTrack::addAnimation(int32_t id, float speed) {
    addAnimation(id, getAnimationCount() == 0 ? 0.0f : mEndTime, speed);
}

void AnimationTrack::addAnimation(int32_t id, float start, float speed) {
    // Written as a negation so that a NaN speed is refused too.
    if (!(speed > 0.0f)) {
        debug::Debug::log(core::msg("animation ", id, ": speed ", speed, " is not above 0, not scheduled"));
        return;
    }
    auto animation = Animation::create(id, mTarget);
    if (!animation) return;
    auto move = std::make_shared<AnimationInfo>();
    const AnimationInfo* previous = isFinished() ? nullptr : getLastAnimationInfo();
    move->init(std::move(animation), previous, mReference, mAligned, mFlags, start, speed);
    // Read before the hand-over, because std::move leaves the local pointer empty.
    mEndTime = move->getEndTime();
    appendAnimation(std::move(move));
}

}  // namespace render3d::animation
