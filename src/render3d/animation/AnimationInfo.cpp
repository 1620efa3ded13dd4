#include "render3d/animation/AnimationInfo.h"

#include "base/Format.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"
#include "render3d/HNode.h"
#include "render3d/animation/Animation.h"

namespace render3d::animation {

namespace {

// The reference node's pose in an animation at a time; a missing channel gives the zero vector
// or the identity. The rotation comes back of unit length: a key pair sampled between keys lerps
// to a shorter quaternion, whose matrix would scale and the scale would build up along a chain.
void samplePose(const Animation& a, const core::String& name, float time, mathf::Vector3D& pos,
                mathf::Quaternion& rot) {
    pos.set(0.0f, 0.0f, 0.0f);
    rot.setIdentity();
    if (auto c = a.getChannel(name, AnimationChannel::KIND_TRANSLATION)) c->getTranslation(time, 1.0f, pos);
    if (auto c = a.getChannel(name, AnimationChannel::KIND_ROTATION)) c->getRotation(time, 1.0f, rot);
    if (rot.normalize() == 0.0f) rot.setIdentity();
}

}  // namespace

void AnimationInfo::init(std::shared_ptr<Animation> animation, const AnimationInfo* previous,
                         std::shared_ptr<HNode> reference, std::shared_ptr<HNode> aligned, int32_t flags,
                         float start, float speed) {
    if (!(speed > 0.0f)) throw core::Exception(core::msg("move speed ", speed, " is not above 0"));
    mAnimation = std::move(animation);
    mStart = start;
    mSpeed = speed;
    mEnd = start + (mAnimation ? mAnimation->getDuration() : 0.0f) / speed;
    mAlignment.setIdentity();
    mReference = std::move(reference);
    mAligned = std::move(aligned);
    if (flags != 0 && mReference && mAligned && previous && previous->mAnimation && mAnimation)
        computeAlignment(*previous, flags);
}

void AnimationInfo::computeAlignment(const AnimationInfo& previous, int32_t flags) {
    const core::String& name = mReference->getName();
    const Animation& prev = *previous.mAnimation;
    mathf::Vector3D pe, ns;
    mathf::Quaternion qe, qs;
    samplePose(prev, name, prev.getDuration(), pe, qe);
    samplePose(*mAnimation, name, 0.0f, ns, qs);

    // The previous end as the previous move showed it, through its own alignment.
    mathf::Matrix34 m(previous.mAlignment);
    mathf::Matrix34 end;
    end.set(qe, pe);
    m.postMultiply(end);
    m.getTranslation(pe);
    qe.set(m);

    mathf::Vector3D d(ns);
    d.sub(pe);

    mathf::Vector3D fs, fe;
    fs.set(1.0f, 1.0f, 1.0f);
    fe.set(1.0f, 1.0f, 1.0f);
    qs.transform(fs);
    qe.transform(fe);
    if (!(flags & HEADING_X)) fs.x = fe.x = 0.0f;
    if (!(flags & HEADING_Y)) fs.y = fe.y = 0.0f;
    if (!(flags & HEADING_Z)) fs.z = fe.z = 0.0f;
    mathf::Quaternion turn;
    turn.shortestArc(fs, fe);

    if (flags & POSITION_X) d.x = 0.0f;
    if (flags & POSITION_Y) d.y = 0.0f;
    if (flags & POSITION_Z) d.z = 0.0f;
    mathf::Vector3D p(pe);
    p.add(d);

    // T(p) · R(turn) · T(-ns): the start moved to the origin, turned, then placed at p.
    mathf::Vector3D back(ns);
    back.negate();
    mAlignment.set(turn, p);
    mAlignment.postMultiply(back);
}

void AnimationInfo::update(float t, float weight) {
    if (mAnimation) mAnimation->update(getAnimationTime(t), weight);
    if (mAligned) mAligned->getLocalTransform().set(mAlignment);
}

}  // namespace render3d::animation
