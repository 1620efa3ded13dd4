#pragma once
// A keyframe animation: channels read from an animation resource and bound by node name to the
// buffers of a skeleton's nodes. update plays it at a time: the skeleton's buffers are reset and
// every bound channel writes its sample.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Types.h"
#include "render3d/animation/AnimationChannel.h"

namespace platform {
class DataInputStream;
}

namespace render3d {
class HNode;
}

namespace render3d::animation {

class Animation {
  public:
    static constexpr const char* CLASS_NAME = "render3d.animation.Animation";

    // Reads the animation resource and binds it to the tree under root. Null (logged) when the
    // resource is missing, ends early or is corrupt: such an animation is neither bound nor
    // played, and the tree's marks stay as they were.
    static std::shared_ptr<Animation> create(int32_t id, const std::shared_ptr<HNode>& root);
    // An unbound animation from a stream. Throws core::IOException for data that ends early, a
    // negative channel count or more channels than the bytes left could hold, a duration that is
    // negative or not finite, or a bad channel record.
    explicit Animation(platform::DataInputStream& in);
    virtual ~Animation() = default;
    const char* getClassTypeName() const { return CLASS_NAME; }

    // The first channel with that target name and kind, or null.
    virtual std::shared_ptr<AnimationChannel> getChannel(const core::String& name, int32_t kind) const;
    virtual void preUpdate();
    virtual void update(float time, float weight);
    virtual float getDuration() const { return mDuration; }
    // Binds the channels in the tree under root.
    virtual void setTarget(const std::shared_ptr<HNode>& root);
    virtual void setTargetRecursive(HNode& node);
    virtual void setTarget(HNode& node, AnimationChannel& channel);

    int32_t getChannelCount() const { return mChannelCount; }
    const std::shared_ptr<AnimationChannel>& getChannelAt(int index) const {
        return mChannels[static_cast<std::size_t>(index)];
    }
    const std::shared_ptr<HNode>& getTargetNode() const { return mTarget; }

  private:
    int32_t mChannelCount = 0;
    std::shared_ptr<HNode> mTarget;
    std::vector<std::shared_ptr<AnimationChannel>> mChannels;
    float mDuration = 0.0f;
};

}  // namespace render3d::animation
