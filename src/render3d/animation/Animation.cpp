/*
 * Loads a keyframe animation, binds its channels to the skeleton nodes they name and plays it.
 * create binds only after the whole resource has parsed, so a failed load never touches the tree.
 * Binding walks the tree and gives each matching channel the node's buffers and flags; update then
 * prepares the tree and lets the bound channels write into those buffers.
 */
#include "render3d/animation/Animation.h"

#include <cmath>

#include "base/Format.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"
#include "render3d/HNode.h"

namespace render3d::animation {

namespace {

// Name length, kind, key count and one key of three components: the least a channel takes.
constexpr int64_t kSmallestChannelRecord = 2 + 4 + 4 + 4 * 4;

}  // namespace

std::shared_ptr<Animation> Animation::create(int32_t id, const std::shared_ptr<HNode>& root) {
    auto in = core::RM::getDataInput(id);
    if (!in) {
        debug::Debug::log(core::msg("animation ", id, ": no data"));
        return nullptr;
    }
    std::shared_ptr<Animation> animation;
    try {
        animation = std::make_shared<Animation>(*in);
    } catch (const core::IOException& e) {
        debug::Debug::log(core::msg("animation ", id, " at offset ", in->position(), ": ", e.what()));
    }
    // Reached after a parse error as well, so the stream is closed either way.
    core::RM::closeInputStream(*in);
    if (animation && root) {
        // Clearing comes before binding, because binding marks the nodes this animation moves.
        root->clearAnimationFlags();
        animation->setTarget(root);
    }
    return animation;
}

Animation::Animation(platform::DataInputStream& in) {
    mChannelCount = in.readInt();
    mDuration = in.readFloat();
    // Checked before the reserve, so a corrupt count cannot ask for a huge allocation. A record
    // takes at least 26 bytes, so 100 bytes left allow 3 channels at most.
    if (mChannelCount < 0 || mChannelCount > in.available() / kSmallestChannelRecord)
        throw core::IOException(core::msg(mChannelCount, " channels in ", in.available(), " bytes"));
    if (!std::isfinite(mDuration) || mDuration < 0.0f)
        throw core::IOException(core::msg("duration ", mDuration));
    mChannels.reserve(static_cast<std::size_t>(mChannelCount));
    for (int32_t i = 0; i < mChannelCount; ++i) mChannels.push_back(std::make_shared<AnimationChannel>(in));
}

std::shared_ptr<AnimationChannel> Animation::getChannel(const core::String& name, int32_t kind) const {
    for (const auto& c : mChannels)
        if (c->getTarget() == kind && c->getTargetName() == name) return c;
    return nullptr;
}

void Animation::preUpdate() {
    if (mTarget) mTarget->prepareAnimation();
}

void Animation::update(float time, float weight) {
    // Must run before the channels, or the reset would discard their samples.
    preUpdate();
    for (const auto& c : mChannels)
        if (c->isActive()) c->animate(time, weight);
}

void Animation::setTarget(const std::shared_ptr<HNode>& root) {
    mTarget = root;
    if (root) setTargetRecursive(*root);
}

void Animation::setTargetRecursive(HNode& node) {
    // When several nodes share a name, the last one visited keeps the channel, since binding
    // replaces the earlier target. A channel that matches no node stays inactive.
    for (const auto& c : mChannels)
        if (c->getTargetName() == node.getName()) setTarget(node, *c);
    if (const auto& children = node.getChildren())
        for (const auto& child : *children)
            if (child) setTargetRecursive(*child);
}

void Animation::setTarget(HNode& node, AnimationChannel& channel) {
    const int32_t kind = channel.getTarget();
    const int32_t bits = kind == AnimationChannel::KIND_TRANSLATION ? HNode::TRANSLATION
                         : kind == AnimationChannel::KIND_ROTATION  ? HNode::ROTATION
                                                                    : 0;
    // A channel of any other kind adds no bits; it is bound all the same, but its animate writes
    // nothing.
    node.notifyAnimated(bits);
    channel.setTarget(node.getAnimationTranslationBuffer(), node.getAnimationRotationBuffer(),
                      node.getCurrentAnimationFlags());
}

}  // namespace render3d::animation
