#pragma once
// Decoded sound: whole files are decoded up front so the mixer thread never touches a decoder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct AudioData {
    int rate = 0;                // frames per second (the mixer's rate after decoding)
    int channels = 0;            // 1 or 2
    int64_t frames = 0;          // frames per channel
    std::vector<float> samples;  // interleaved
};

// Decodes a sound file held in memory (Ogg Vorbis, or another format libsndfile reads) and
// converts it to `targetRate`. Returns null and fills `error` for empty, truncated, corrupt or
// unsupported data.
std::shared_ptr<const AudioData> decodeAudio(const uint8_t* bytes, std::size_t size, int targetRate,
                                             std::string& error);

}  // namespace platform
