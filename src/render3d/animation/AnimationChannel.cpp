/*
 * Reads one track of keys and samples it by linear interpolation. The constructor checks the key
 * times that getValues relies on, and getValues finds the interval around a time, starting from
 * the one used last. animate writes the sample into the node buffers given by setTarget, while
 * getTranslation and getRotation hand it to the caller. They all share the sample array and the
 * cached key, so one channel must not be sampled from two threads at once.
 */
#include "render3d/animation/AnimationChannel.h"

#include <cmath>

#include "base/Format.h"
#include "platform/DataInputStream.h"

namespace render3d::animation {

AnimationChannel::AnimationChannel(platform::DataInputStream& in) {
    mTargetName = in.readUTF();
    mTargetKind = in.readInt();
    mKeyCount = in.readInt();
    mComponents = mTargetKind == KIND_ROTATION ? 4 : 3;
    const std::string where = core::msg("channel \"", core::toUtf8(mTargetName), "\"");
    if (mKeyCount < 1) throw core::IOException(core::msg(where, ": key count ", mKeyCount));
    // A key costs one time plus its components: 16 bytes, or 20 for a rotation. Dividing the bytes
    // left by this, rather than multiplying the count, cannot overflow.
    const int64_t keyBytes = 4 * (1 + static_cast<int64_t>(mComponents));
    if (mKeyCount > in.available() / keyBytes)
        throw core::IOException(core::msg(where, ": ", mKeyCount, " keys in ", in.available(), " bytes"));
    mTimes.resize(static_cast<std::size_t>(mKeyCount));
    for (int32_t k = 0; k < mKeyCount; ++k) {
        const float t = in.readFloat();
        // The interval search needs times in ascending order; equal neighbours are allowed.
        if (!std::isfinite(t) || (k > 0 && t < mTimes[static_cast<std::size_t>(k) - 1]))
            throw core::IOException(
                core::msg(where, ": key ", k, " time ", t, " is not finite or goes back"));
        mTimes[static_cast<std::size_t>(k)] = t;
    }
    mValues.resize(static_cast<std::size_t>(mKeyCount) * static_cast<std::size_t>(mComponents));
    // Values follow all the times, grouped key by key.
    for (float& v : mValues) v = in.readFloat();
    mFirstTime = mTimes.front();
    mLastTime = mTimes.back();
    mSample.resize(static_cast<std::size_t>(mComponents));
}

void AnimationChannel::setTarget(std::shared_ptr<mathf::Vector3D> translation,
                                 std::shared_ptr<mathf::Quaternion> rotation, core::IntArray flags) {
    mTranslation = std::move(translation);
    mRotation = std::move(rotation);
    mFlags = std::move(flags);
    mActive = true;
}

void AnimationChannel::getValues(float t, float* out, int offset) {
    const int32_t n = mKeyCount;
    int32_t a, b;
    // Written as a negation so that a NaN time lands here too.
    if (!(t > mFirstTime)) {
        a = 0;
        b = 1;
    } else if (t >= mLastTime) {
        a = b = n - 1;
    } else {
        // Here first < t < last, so n >= 2 and an interval [T[k], T[k+1]) holds t; the index
        // stays within 0 .. n - 2 whatever the cache held.
        const float* T = mTimes.data();
        // For times 0, 1, 2, 4 with key 1 cached, t = 3 steps on to key 2, giving the interval 2
        // to 4 and f = 0.5.
        int32_t k = mCachedKey < 0 ? 0 : (mCachedKey > n - 2 ? n - 2 : mCachedKey);
        while (k > 0 && T[k] > t) --k;
        while (k < n - 2 && !(T[k] <= t && t < T[k + 1])) ++k;
        a = k;
        b = k + 1;
    }
    mCachedKey = a;
    // With a single key there is no key 1, so both ends become key 0.
    if (b >= n) b = a;
    const float dt = mTimes[static_cast<std::size_t>(b)] - mTimes[static_cast<std::size_t>(a)];
    float f = 0.0f;
    // Two keys at the same time would divide by zero; f stays 0 and the first of them is used. A
    // time before the first key gives a negative f, which is cut to 0.
    if (dt > 0.0f) {
        f = (t - mTimes[static_cast<std::size_t>(a)]) / dt;
        if (!(f > 0.0f)) f = 0.0f;  // also a NaN time
    }
    const int c = mComponents;
    const float* va = mValues.data() + static_cast<std::size_t>(a) * c;
    const float* vb = mValues.data() + static_cast<std::size_t>(b) * c;
    for (int j = 0; j < c; ++j) out[offset + j] = va[j] + (vb[j] - va[j]) * f;
}

void AnimationChannel::getTranslation(float time, float, mathf::Vector3D& out) {
    if (mTargetKind != KIND_TRANSLATION) return;
    getValues(time, mSample.data(), 0);
    out.set(mSample[0], mSample[1], mSample[2]);
}

void AnimationChannel::getRotation(float time, float, mathf::Quaternion& out) {
    if (mTargetKind != KIND_ROTATION) return;
    getValues(time, mSample.data(), 0);
    out.set(mSample[0], mSample[1], mSample[2], mSample[3]);
}

void AnimationChannel::animate(float time, float) {
    getValues(time, mSample.data(), 0);
    if (mTargetKind == KIND_ROTATION) {
        // Without a buffer or flags nothing is written, though the sampling above has already
        // moved the cached key.
        if (!mRotation || !mFlags) return;
        (*mFlags)[0] |= 2;
        mRotation->set(mSample[0], mSample[1], mSample[2], mSample[3]);
        // Interpolating component by component shortens a quaternion: halfway between two
        // rotations 90 degrees apart its length is about 0.92.
        mRotation->normalize();
    } else if (mTargetKind == KIND_TRANSLATION) {
        if (!mTranslation || !mFlags) return;
        (*mFlags)[0] |= 1;
        mTranslation->set(mSample[0], mSample[1], mSample[2]);
    }
}

}  // namespace render3d::animation
