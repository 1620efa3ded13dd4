#pragma once
// The animation resource: channel count, duration, then the channels, big-endian.
#include <cstdint>
#include <string>
#include <vector>

namespace respack {

struct AnimationChannelData {
    std::string target;  // node name, ASCII
    int32_t kind = 0;    // 0 translation (x y z), 1 rotation (w x y z)
    std::vector<float> times;
    std::vector<float> values;  // key after key
};

struct AnimationData {
    float duration = 0.0f;
    std::vector<AnimationChannelData> channels;
};

// The resource bytes. Throws Error naming the channel for what the reader refuses (no keys, key
// times that are not finite or go back, a negative or non-finite duration) and for what would
// play wrongly: a kind other than 0 or 1, a value count that is not keys x components, values
// that are not finite, rotation keys that are not unit quaternions, or neighbouring rotation keys
// in opposite hemispheres (their component lerp would swing the long way).
std::vector<uint8_t> writeAnimation(const AnimationData& a);

}  // namespace respack
