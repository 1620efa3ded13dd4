// Encoded sounds repeat byte for byte: Ogg streams get a fixed serial number and valid page
// checksums, so the game's decoder still reads every frame.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <stdexcept>

#include "SoundSynth.h"
#include "platform/AudioData.h"

using namespace respack;

namespace {

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The start of every page.
std::vector<std::size_t> pages(const std::vector<uint8_t>& ogg) {
    std::vector<std::size_t> out;
    for (std::size_t at = 0; at + 27 <= ogg.size();) {
        out.push_back(at);
        std::size_t body = 0;
        for (std::size_t k = 0; k < ogg[at + 26]; ++k) body += ogg[at + 27 + k];
        at += 27 + ogg[at + 26] + body;
    }
    return out;
}

}  // namespace

TEST(SoundEncoding, OggStreamsRepeatAndStillDecode) {
    const Samples s = synthCrowdLoop(7);
    const auto a = encodeSound(s, kSoundRate, SoundEncoding::Ogg, 2260);
    EXPECT_EQ(encodeSound(s, kSoundRate, SoundEncoding::Ogg, 2260), a);
    const auto other = encodeSound(s, kSoundRate, SoundEncoding::Ogg, 2261);
    EXPECT_NE(other, a);
    ASSERT_EQ(other.size(), a.size()) << "only serials and checksums differ";

    const auto starts = pages(a);
    ASSERT_GE(starts.size(), 3u);
    for (std::size_t at : starts) EXPECT_EQ(le32(a, at + 14), 2260u) << "page at " << at;
    std::string error;
    auto data = platform::decodeAudio(a.data(), a.size(), kSoundRate, error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->frames, static_cast<int64_t>(s.size())) << "every page passed its checksum";

    // A page whose checksum is wrong is dropped by the decoder: the checksums above are real.
    auto bad = a;
    bad[starts.back() + 22] ^= 0xFF;
    auto cut = platform::decodeAudio(bad.data(), bad.size(), kSoundRate, error);
    EXPECT_TRUE(!cut || cut->frames < data->frames);
}

// The Vorbis analysis once took a stack buffer as long as the whole track, which overflowed the
// stack from about 48 s of music on the main thread's 8 MiB. On a 1 MiB stack 9 s of music shows
// the same: the encoder's stack use must not grow with the track.
TEST(SoundEncoding, OggOfALongTrackNeedsNoStackForItsLength) {
    struct Job {
        Samples music;
        std::vector<uint8_t> ogg;
    } job{synthMusicTrack(120, 4), {}};
    ASSERT_GT(job.music.size() * sizeof(float), std::size_t{1} << 20);
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{1} << 20), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* j = static_cast<Job*>(p);
                      j->ogg = encodeSound(j->music, kSoundRate, SoundEncoding::Ogg, 2240);
                      return nullptr;
                  },
                  &job),
              0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    std::string error;
    auto data = platform::decodeAudio(job.ogg.data(), job.ogg.size(), kSoundRate, error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->frames, static_cast<int64_t>(job.music.size()));
}

TEST(SoundEncoding, SerialRewriteRefusesWhatIsNotWholePages) {
    const auto ogg = encodeSound(synthClick(), kSoundRate, SoundEncoding::Ogg);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut in a page header", {ogg.begin(), ogg.begin() + 20}},
        {"cut in a page body", {ogg.begin(), ogg.end() - 1}},
        {"not Ogg", std::vector<uint8_t>(64, 'x')},
    };
    for (auto& c : cases) EXPECT_THROW(setOggSerial(c.bytes, 5), std::runtime_error) << c.what;
    auto whole = ogg;
    setOggSerial(whole, 1);
    EXPECT_EQ(whole, ogg) << "the default serial is 1";
}
