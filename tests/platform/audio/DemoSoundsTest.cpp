// The synthesised demo sounds: the level track keeps a clear beat at 120 BPM on exact samples,
// loops meet their start, and every sound file of the built content decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SoundSynth.h"
#include "platform/AudioData.h"

namespace {

double energy(const respack::Samples& s, int64_t from, int frames) {
    double e = 0;
    for (int64_t i = std::max<int64_t>(0, from); i < from + frames && i < static_cast<int64_t>(s.size()); ++i)
        e += s[static_cast<std::size_t>(i)] * s[static_cast<std::size_t>(i)];
    return e;
}

TEST(DemoSounds, MusicTrackBeatsOnExactSamples) {
    respack::Samples s = respack::synthMusicTrack(120, 8);
    const int beat = respack::kSoundRate / 2;  // 120 BPM: a beat every 22050 samples
    EXPECT_GE(static_cast<int64_t>(s.size()), 32LL * beat);
    for (int b = 1; b < 32; ++b) {
        int64_t at = static_cast<int64_t>(b) * beat;
        // The 5 ms after the beat carry far more energy than the 5 ms before it.
        EXPECT_GT(energy(s, at, 220), 8 * energy(s, at - 220, 220)) << "beat " << b;
    }
}

TEST(DemoSounds, LoopsMeetTheirStart) {
    // The crowd loop is cross-faded into itself; the menu music's notes have died away at its end
    // (its start is the first beat).
    respack::Samples crowd = respack::synthCrowdLoop(7), menu = respack::synthMenuMusic();
    EXPECT_LT(std::fabs(crowd.back() - crowd.front()), 0.05f);
    EXPECT_LT(std::sqrt(energy(menu, static_cast<int64_t>(menu.size()) - 441, 441) / 441), 0.02);
}

TEST(DemoSounds, EveryBuiltSoundFileDecodes) {
    std::filesystem::path data = std::filesystem::path(VORTANA_BINARY_DIR) / "data";
    if (!std::filesystem::exists(data / "r2240.bin")) GTEST_SKIP() << "content not built";
    int files = 0;
    for (int id = 2240; id < 2300; ++id) {
        auto path = data / ("r" + std::to_string(id) + ".bin");
        if (!std::filesystem::exists(path)) continue;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        auto d = platform::decodeAudio(bytes.data(), bytes.size(), 44100, error);
        ASSERT_TRUE(d) << path << ": " << error;
        ++files;
        if (id == 2240) {
            EXPECT_GE(d->frames, 96LL * 44100);  // the level track: 48 bars
        }
    }
    EXPECT_GE(files, 35);
}

}  // namespace
