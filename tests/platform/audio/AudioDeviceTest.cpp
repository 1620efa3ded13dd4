// The real mixer on SDL's dummy driver, which consumes audio in real time on its own thread.
// The tests wait on the device's progress (callback counts), never on a clock.
#include <gtest/gtest.h>

#include <cmath>

#include "SoundSynth.h"
#include "platform/Clock.h"
#include "platform/SdlAudioBackend.h"

namespace {

std::vector<uint8_t> toneBytes(double seconds) {
    return respack::encodeSound(respack::synthTone(440, 440, seconds, 1), respack::kSoundRate,
                                respack::SoundEncoding::Wav);
}

class AudioDeviceTest : public ::testing::Test {
  protected:
    platform::SdlAudioBackend backend{true};
    const std::shared_ptr<platform::AudioMixer>& mixer = backend.mixer();
    void waitBlocks(int64_t n) { ASSERT_TRUE(mixer->waitForCallbacks(mixer->callbackCount() + n, 5000)); }
};

TEST_F(AudioDeviceTest, HeadlessRunsOnTheDummyDriver) {
    EXPECT_EQ(backend.device().driverName(), "dummy");
    waitBlocks(3);
}

TEST_F(AudioDeviceTest, MusicTimeFollowsTheFramesHandedToTheDevice) {
    std::string error;
    auto player = backend.createPlayerFromBytes(toneBytes(20), error);
    ASSERT_TRUE(player) << error;
    int voice = platform::SdlAudioBackend::voiceOf(*player);
    waitBlocks(5);
    player->play();
    waitBlocks(30);
    const double rate = mixer->rate(), block = mixer->blockFrames(), latency = mixer->latencyFrames();
    double last = 0;
    for (int i = 0; i < 40; ++i) {
        waitBlocks(1);
        double t = player->getCurrentTime();
        double handed = static_cast<double>(mixer->voiceFramesHanded(voice));
        // Just after a callback the audible frame is the frames handed minus the latency, give or
        // take a block (a callback may come between the two readings); it never passes what the
        // device has been handed.
        EXPECT_GE(t * rate, handed - latency - 2 * block - 1) << i;
        EXPECT_LE(t * rate, handed) << i;
        EXPECT_GE(t, last);
        last = t;
    }
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(AudioDeviceTest, SeekThenPlayReadsTheSeekPositionAtOnce) {
    std::string error;
    auto player = backend.createPlayerFromBytes(toneBytes(5), error);
    ASSERT_TRUE(player) << error;
    player->setCurrentTime(1.234);
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->getCurrentTime(), 1.234, 1e-9);
    waitBlocks(10);
    EXPECT_GT(player->getCurrentTime(), 1.234);
    EXPECT_LT(player->getCurrentTime(), 1.234 + 0.2);
    player->stop();
    double kept = player->getCurrentTime();
    waitBlocks(3);
    EXPECT_DOUBLE_EQ(player->getCurrentTime(), kept);
}

TEST_F(AudioDeviceTest, ShortSoundEndsAndPlayersReleaseWhileTheMixerRuns) {
    std::string error;
    auto bytes = toneBytes(0.05);
    auto once = backend.createPlayerFromBytes(bytes, error);
    ASSERT_TRUE(once) << error;
    once->play();
    for (int i = 0; i < 100 && once->isPlaying(); ++i) waitBlocks(1);
    EXPECT_FALSE(once->isPlaying());
    for (int i = 0; i < 50; ++i) {
        auto p = backend.createPlayerFromBytes(bytes, error);
        ASSERT_TRUE(p);
        p->setNumberOfLoops(-1);
        p->play();
        if (i % 10 == 0) waitBlocks(1);
    }  // each released while playing
    waitBlocks(2);
}

TEST_F(AudioDeviceTest, MissingOrUndecodableFilesGiveNoPlayer) {
    std::string error;
    EXPECT_FALSE(backend.createPlayer("/r3000.bin", error));
    EXPECT_NE(error.find("r3000.bin"), std::string::npos);
    EXPECT_FALSE(backend.createPlayer("", error));
    EXPECT_FALSE(backend.createPlayerFromBytes(std::vector<uint8_t>(100, 1), error));
}

}  // namespace
