// The mixer and its audible-position clock, pumped by hand on the manual clock: the device
// callbacks arrive when the test says, so positions can be checked exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/AudioMixer.h"
#include "platform/Clock.h"

namespace {

using platform::AudioData;
using platform::AudioMixer;

constexpr int kRate = 44100;
constexpr int kBlock = 441;  // 10 ms
constexpr int kLatency = 2 * kBlock;

std::shared_ptr<const AudioData> constant(int frames, float value = 1.0f) {
    auto d = std::make_shared<AudioData>();
    d->rate = kRate;
    d->channels = 1;
    d->frames = frames;
    d->samples.assign(static_cast<std::size_t>(frames), value);
    return d;
}

class AudioMixerTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::Clock::setManual(&clock); }
    void TearDown() override { platform::Clock::setManual(nullptr); }

    // One device callback now; returns its left channel.
    std::vector<float> pump() {
        std::vector<float> buf(kBlock * 2);
        mixer.render(buf.data(), kBlock, platform::Clock::monotonicMicros());
        std::vector<float> left(kBlock);
        for (int i = 0; i < kBlock; ++i)
            left[static_cast<std::size_t>(i)] = buf[static_cast<std::size_t>(2 * i)];
        return left;
    }
    void run(int callbacks) {
        for (int i = 0; i < callbacks; ++i) {
            clock.advance(10);
            pump();
        }
    }
    double frames(int voice) { return mixer.currentTime(voice) * kRate; }

    platform::ManualClock clock{1000};
    AudioMixer mixer{kRate, kBlock, kLatency};
};

TEST_F(AudioMixerTest, CurrentTimeIsHandedFramesMinusLatencyInterpolated) {
    run(20);  // the device clock has settled
    int v = mixer.addVoice(constant(kRate * 10));
    clock.advance(3);
    mixer.play(v);
    EXPECT_EQ(frames(v), 0.0);
    clock.advance(7);
    pump();  // first block of the voice handed; not heard yet
    EXPECT_EQ(mixer.voiceFramesHanded(v), kBlock);
    for (int step = 0; step < 30; ++step) {
        for (int ms = 0; ms < 10; ms += 2) {
            double expected = mixer.voiceFramesHanded(v) - kLatency + kBlock * (ms / 10.0);
            EXPECT_NEAR(frames(v), std::max(0.0, expected), 1e-6) << "step " << step << " ms " << ms;
            clock.advance(2);
        }
        pump();
    }
}

TEST_F(AudioMixerTest, SeekThenPlayReadsTheSeekPositionAtOnce) {
    run(5);
    int v = mixer.addVoice(constant(kRate * 10));
    mixer.setCurrentTime(v, 2.5);
    EXPECT_DOUBLE_EQ(mixer.currentTime(v), 2.5);  // while stopped
    mixer.play(v);
    EXPECT_DOUBLE_EQ(mixer.currentTime(v), 2.5);  // before any callback
    run(2);
    EXPECT_DOUBLE_EQ(mixer.currentTime(v), 2.5);  // until its first frame is heard
    clock.advance(5);
    EXPECT_NEAR(mixer.currentTime(v), 2.505, 1e-9);
    // A seek while playing reads at once too, and output continues from there.
    mixer.setCurrentTime(v, 1.0);
    EXPECT_DOUBLE_EQ(mixer.currentTime(v), 1.0);
    run(3);
    EXPECT_GT(mixer.currentTime(v), 1.0);
    EXPECT_LT(mixer.currentTime(v), 1.02);
}

TEST_F(AudioMixerTest, NeverGoesBackwardsUnderJitteryCallbacks) {
    run(20);
    int v = mixer.addVoice(constant(kRate * 20));
    mixer.play(v);
    uint32_t seed = 1;
    double last = 0;
    int64_t due = clock.now() + 10;
    for (int ms = 0; ms < 5000; ++ms) {
        clock.advance(1);
        seed = seed * 1103515245u + 12345u;
        int jitter = static_cast<int>((seed >> 16) % 7) - 3;  // callbacks up to 3 ms early or late
        if (clock.now() >= due + jitter) {
            pump();
            due += 10;
        }
        double t = mixer.currentTime(v);
        ASSERT_GE(t, last) << "at " << ms << " ms";
        last = t;
    }
    // The smoothed clock keeps to real time within a few milliseconds (its first frame was heard
    // two blocks after the start).
    EXPECT_NEAR(last, 5.0 - 0.02, 0.004);
}

TEST_F(AudioMixerTest, StopKeepsTheHeardPositionAndPlayResumesThere) {
    run(5);
    int v = mixer.addVoice(constant(kRate * 10));
    mixer.play(v);
    run(52);
    clock.advance(4);
    double heard = mixer.currentTime(v);
    mixer.stop(v);
    EXPECT_FALSE(mixer.isPlaying(v));
    EXPECT_NEAR(mixer.currentTime(v), heard, 1.0 / kRate);
    run(10);
    EXPECT_NEAR(mixer.currentTime(v), heard, 1.0 / kRate);
    mixer.play(v);
    EXPECT_NEAR(mixer.currentTime(v), heard, 1.0 / kRate);
}

TEST_F(AudioMixerTest, OncePlayedFileEndsAndLoopsWrap) {
    run(5);
    int once = mixer.addVoice(constant(kBlock * 3));
    int looped = mixer.addVoice(constant(kBlock * 3));
    mixer.setLoops(looped, -1);
    mixer.play(once);
    mixer.play(looped);
    run(4);  // all of `once` handed, two blocks heard
    EXPECT_TRUE(mixer.isPlaying(once));
    run(2);
    EXPECT_FALSE(mixer.isPlaying(once));
    EXPECT_TRUE(mixer.isPlaying(looped));
    run(1);  // 7 blocks handed: the loop wrapped twice, five blocks heard
    EXPECT_NEAR(frames(looped), 2 * kBlock, 1e-6);
    // Switching the loop off while playing lets it end at the end of the file.
    mixer.setLoops(looped, 0);
    run(6);
    EXPECT_FALSE(mixer.isPlaying(looped));
}

TEST_F(AudioMixerTest, VolumeIsLatchedAtStartAndRampedWhilePlaying) {
    run(2);
    int v = mixer.addVoice(constant(kRate * 2));
    mixer.setVolume(v, 1.0f);
    mixer.play(v);
    mixer.setVolume(v, 0.29f);  // set twice before the first block: only the last one is heard
    clock.advance(10);
    std::vector<float> first = pump();
    EXPECT_FLOAT_EQ(first.front(), 0.29f);
    EXPECT_FLOAT_EQ(first.back(), 0.29f);
    mixer.setVolume(v, 0.0f);
    clock.advance(10);
    std::vector<float> fade = pump();
    const int ramp = kRate / 200;  // 5 ms
    EXPECT_GT(fade[0], 0.0f);
    for (int i = 1; i < ramp; ++i)
        EXPECT_LE(fade[static_cast<std::size_t>(i)], fade[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(fade[static_cast<std::size_t>(ramp)], 0.0f);
}

TEST_F(AudioMixerTest, UnknownAndRemovedVoicesAreIgnored) {
    int v = mixer.addVoice(constant(100));
    mixer.removeVoice(v);
    EXPECT_FALSE(mixer.play(v));
    EXPECT_FALSE(mixer.isPlaying(v));
    EXPECT_EQ(mixer.currentTime(v), 0.0);
    EXPECT_EQ(mixer.addVoice(nullptr), 0);
    run(1);
}

// A device pumped by hand one millisecond at a time, and where it really is. A buffered device
// plays on without pause from a buffer of two blocks and asks for a block whenever one block's
// room is free; one without a buffer plays each block from its hand-over and asks for the next
// when it has played out. Either runs dry while no block comes.
struct SimulatedDevice {
    AudioMixer& mixer;
    bool buffered;
    int64_t handed = 0;
    int64_t playedTenths = 0;  // tenths of a frame: 441 a millisecond, so exact
    int64_t sinceHandOverMs = 0;

    void step(platform::ManualClock& clock, bool stalled) {
        std::vector<float> buf(kBlock * 2);
        auto handOver = [&] {
            mixer.render(buf.data(), kBlock, platform::Clock::monotonicMicros());
            handed += kBlock;
            sinceHandOverMs = 0;
        };
        if (buffered) {
            while (!stalled && handed * 10 - playedTenths <= kBlock * 10) handOver();
            playedTenths = std::min(playedTenths + 441, handed * 10);
        } else {
            if (!stalled && sinceHandOverMs >= 10) handOver();
            playedTenths = std::min(playedTenths + 441, handed * 10);
        }
        clock.advance(1);
        ++sinceHandOverMs;
    }
    double played() const { return static_cast<double>(playedTenths) / 10; }
};

TEST(AudioMixerStall, ClockTakesTheDevicesNewPhaseWithin100MsAndNeverGoesBack) {
    struct Case {
        const char* name;
        bool buffered;
        AudioMixer::Playout playout;
    } cases[] = {{"buffered", true, AudioMixer::Playout::Buffered},
                 {"from hand-over", false, AudioMixer::Playout::FromHandOver}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualClock clock{1000};
        platform::Clock::setManual(&clock);
        AudioMixer mixer{kRate, kBlock, 2 * kBlock, c.playout};
        SimulatedDevice device{mixer, c.buffered};
        for (int ms = 0; ms < 1000; ++ms) device.step(clock, false);  // past the loop's warm-up
        int v = mixer.addVoice(constant(kRate * 10));
        mixer.play(v);
        for (int ms = 0; ms < 300; ++ms) device.step(clock, false);
        const auto p = mixer.progress(v);
        const double voiceStart = static_cast<double>(p.framesHanded - p.voiceFramesHanded);
        double last = 0, worstAfter = 0;
        for (int ms = -200; ms < 600; ++ms) {
            device.step(clock, ms >= 0 && ms < 34);
            const double heard = mixer.currentTime(v) * kRate;
            const double truth = device.played() - voiceStart;
            ASSERT_GE(heard, last) << ms;
            last = heard;
            ASSERT_LE(heard, truth + 1) << "ahead of the device at " << ms;
            const double errorMs = std::fabs(heard - truth) / (kRate / 1000.0);
            if (ms < 0) {
                ASSERT_LT(errorMs, 0.1) << ms;
            }
            if (ms >= 34 + 100) worstAfter = std::max(worstAfter, errorMs);
        }
        EXPECT_LT(worstAfter, 0.5);
        platform::Clock::setManual(nullptr);
    }
}

}  // namespace
