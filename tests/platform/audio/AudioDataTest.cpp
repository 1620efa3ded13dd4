/*
 * Encodes generated samples as WAV or Ogg in memory and hands the bytes to decodeAudio with a
 * target rate, so no sound files are needed. Good input must come back at that rate with an exact
 * frame count; bad input must give no data and a non-empty error. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "SoundSynth.h"
#include "platform/AudioData.h"

namespace {

using respack::encodeSound;
using respack::Samples;
using respack::SoundEncoding;

// A sawtooth that repeats every 200 frames and stays between 0 and 0.4975; sample 199 is its first
// peak, 199 / 400.
Samples ramp(int frames) {
    Samples s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) s[static_cast<std::size_t>(i)] = static_cast<float>(i % 200) / 400.0f;
    return s;
}

TEST(AudioData, DecodesWavAndOggExactly) {
    Samples s = ramp(12345);
    for (SoundEncoding e : {SoundEncoding::Wav, SoundEncoding::Ogg}) {
        std::vector<uint8_t> bytes = encodeSound(s, 44100, e);
        std::string error;
        auto data = platform::decodeAudio(bytes.data(), bytes.size(), 44100, error);
        ASSERT_TRUE(data) << error;
        EXPECT_EQ(data->rate, 44100);
        EXPECT_EQ(data->channels, 1);
        EXPECT_EQ(data->frames, 12345);
        // Vorbis is lossy, so a single sample value is checked for WAV alone.
        if (e == SoundEncoding::Wav) {
            EXPECT_NEAR(data->samples[199], 199 / 400.0f, 1e-4);
        }
    }
}

TEST(AudioData, ConvertsOtherRatesToTheMixerRate) {
    std::vector<uint8_t> bytes = encodeSound(ramp(22050), 22050, SoundEncoding::Wav);
    std::string error;
    auto data = platform::decodeAudio(bytes.data(), bytes.size(), 44100, error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->rate, 44100);
    // 22050 frames at 22050 Hz last one second, which is 44100 frames at the target rate.
    EXPECT_EQ(data->frames, 44100);
}

TEST(AudioData, RejectsEmptyTruncatedAndCorruptData) {
    std::vector<uint8_t> good = encodeSound(ramp(4000), 44100, SoundEncoding::Wav);
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // Ends two bytes before the channel count at offset 22.
    std::vector<uint8_t> header(good.begin(), good.begin() + 20);
    std::vector<uint8_t> garbage(3000, 0x5a);
    std::vector<uint8_t> badChannels = good;
    badChannels[22] = 9;  // WAV channel count
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}},
                 {"truncated", truncated},
                 {"header only", header},
                 {"garbage", garbage},
                 {"nine channels", badChannels}};
    for (const Case& c : cases) {
        std::string error;
        auto data = platform::decodeAudio(c.bytes.data(), c.bytes.size(), 44100, error);
        EXPECT_FALSE(data) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

}  // namespace
