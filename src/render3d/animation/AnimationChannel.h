#pragma once
// One keyframe track of an animation: the translation or the rotation of the node it names,
// sampled by linear interpolation between keys. The channel owns its sample array and remembers
// the key interval of its last sampling, so playback allocates nothing and moving on in time
// takes a step or two.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Types.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"

namespace platform {
class DataInputStream;
}

namespace render3d::animation {

class AnimationChannel {
  public:
    static constexpr const char* CLASS_NAME = "render3d.animation.AnimationChannel";
    // Target kinds.
    static constexpr int32_t KIND_TRANSLATION = 0;
    static constexpr int32_t KIND_ROTATION = 1;

    // One channel record. Throws core::IOException when the data ends early, the key count is
    // below 1 or larger than the bytes left could hold, or a key time is not finite or goes back.
    explicit AnimationChannel(platform::DataInputStream& in);
    virtual ~AnimationChannel() = default;
    const char* getClassTypeName() const { return CLASS_NAME; }

    virtual void setTarget(std::shared_ptr<mathf::Vector3D> translation,
                           std::shared_ptr<mathf::Quaternion> rotation, core::IntArray flags);
    virtual bool isActive() const { return mActive; }
    // Raw samples (the rotation not normalised) for a channel of the matching kind; any other
    // kind leaves the output as it was. Every caller passes weight 1, which replaces the output;
    // other weights do the same.
    virtual void getTranslation(float time, float weight, mathf::Vector3D& out);
    virtual void getRotation(float time, float weight, mathf::Quaternion& out);
    // Samples and writes the bound node's buffer (a rotation normalised) and its current flag.
    virtual void animate(float time, float weight);
    virtual const core::String& getTargetName() const { return mTargetName; }
    virtual int32_t getTarget() const { return mTargetKind; }
    // The components at `time` into out[offset ...]. A time at or before the first key (or NaN)
    // gives the first key, at or after the last key the last one.
    virtual void getValues(float time, float* out, int offset);

    int32_t getComponentCount() const { return mComponents; }
    int32_t getKeyCount() const { return mKeyCount; }
    // The key the last sampling started its interval at.
    int32_t getCachedKeyIndex() const { return mCachedKey; }

    // The static slots of the set-up order: a channel keeps no statics.
    static void AnimationChannel_globalStaticCreate() {}
    static void AnimationChannel_globalStaticDestroy() {}

  private:
    core::String mTargetName;
    int32_t mTargetKind = 0;
    int32_t mComponents = 3;
    std::vector<float> mTimes;
    std::vector<float> mValues;
    float mFirstTime = 0.0f;
    float mLastTime = 0.0f;
    int32_t mCachedKey = 0;
    int32_t mKeyCount = 0;
    std::vector<float> mSample;
    std::shared_ptr<mathf::Vector3D> mTranslation;
    std::shared_ptr<mathf::Quaternion> mRotation;
    core::IntArray mFlags;
    bool mActive = false;
};

}  // namespace render3d::animation
