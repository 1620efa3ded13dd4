// The sound service and its channels on the fake audio backend: the game clock is the manual
// clock, one frame is 33 ms and one sound tick.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/Clock.h"
#include "platform/FakeAudioBackend.h"
#include "sound/avaudio/Sound.h"

namespace {

using platform::FakeAudioBackend;
using sound::avaudio::Sound;

constexpr int kTable = 563;
// Columns: resource, fade-in, fade-out, unused, volume %, priority, flags (2 = loop).
using Row = std::array<int32_t, 7>;

std::string file(int resource) { return Sound::soundFileName(resource); }

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Clock::setManual(&clock);
        platform::AudioBackend::install(backend);
        previousSink = debug::Debug::setSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        debug::Debug::setSink(previousSink);
        sound.shutDown();
        platform::AudioBackend::install(nullptr);
        platform::Clock::setManual(nullptr);
    }

    // Installs the table and gives every row with a resource a file of `durationMs`.
    void table(const std::vector<Row>& rows, int durationMs = 10000) {
        std::vector<int32_t> cells;
        for (const Row& r : rows) {
            cells.insert(cells.end(), r.begin(), r.end());
            if (r[0] >= 0) backend->addFile(file(r[0]), durationMs);
        }
        core::RM::setResource(core::newArray<int32_t>(cells), kTable, 4, 7,
                              static_cast<int32_t>(rows.size()));
    }
    void init(const std::vector<Row>& rows, int durationMs = 10000) {
        table(rows, durationMs);
        sound.initialize(kTable);
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock.advance(33);
            sound.tick();
        }
    }
    // The volumes pushed to the player of a resource, in order.
    std::vector<double> volumes(int resource) {
        std::vector<double> v;
        for (const auto& c : backend->calls("setVolume", file(resource))) v.push_back(c.value);
        return v;
    }
    int count(const std::string& op, int resource) {
        return static_cast<int>(backend->calls(op, file(resource)).size());
    }

    platform::ManualClock clock{1000000};
    std::shared_ptr<FakeAudioBackend> backend = std::make_shared<FakeAudioBackend>();
    Sound sound;
    std::vector<std::string> log;
    debug::Debug::Sink previousSink;
};

std::vector<double> levels(std::initializer_list<int> fadeLevels, int volume = 100) {
    std::vector<double> v;
    for (int l : fadeLevels) v.push_back(static_cast<float>(((volume * l) >> 10) / 100.0));
    return v;
}

TEST_F(SoundTest, FadesInPerTick) {
    struct Case {
        int fadeIn;
        int ticks;
        std::vector<double> pushed;  // the service's volume, the start's, then one per tick
    } cases[] = {
        {1, 2, levels({0, 1024})},
        {0, 2, levels({0, 1024})},
        {4, 5, levels({0, 0, 256, 512, 768, 1024})},
        // 1024 is no multiple of 10: the level is full one tick later, at the 11th.
        {10, 12, levels({0, 0, 102, 204, 306, 408, 510, 612, 714, 816, 918, 1020, 1024})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fadeIn);
        sound.shutDown();
        backend->clearCalls();
        init({{700, c.fadeIn, 0, 0, 100, 0, 0}});
        sound.play(0);
        frame(c.ticks);
        EXPECT_EQ(volumes(700), c.pushed);
        EXPECT_EQ(sound.getChannel(0)->fadeLevel(), 1024);
        EXPECT_EQ(sound.getChannel(0)->fadeStep(), 0);
    }
}

TEST_F(SoundTest, FadesOutPerTickAndRestartsAccordingly) {
    init({{700, 0, 4, 0, 100, 0, 0}, {701, 4, 0, 0, 100, 0, 0}, {702, 0, 3000, 0, 100, 0, 0}}, 100000);
    sound.play(0);
    sound.stop(0);
    frame(3);
    EXPECT_TRUE(sound.isPlaying(0));
    frame(1);
    EXPECT_FALSE(sound.isPlaying(0));
    EXPECT_EQ(volumes(700), levels({0, 1024, 768, 512, 256, 0}));
    // Faded down to 0: the next start fades in again (here at once: no fade-in length).
    sound.play(0);
    EXPECT_EQ(volumes(700).back(), 1.0);

    // Stopped at once (no fade-out) and started again: the previous level, no new fade-in.
    sound.play(1);
    frame(4);
    sound.stop(1);
    EXPECT_FALSE(sound.isPlaying(1));
    backend->clearCalls();
    sound.play(1);
    EXPECT_EQ(volumes(701), levels({1024}));

    // A fade-out longer than 1024 ticks still ends.
    sound.play(2);
    sound.stop(2);
    EXPECT_EQ(sound.getChannel(2)->fadeStep(), -1);
    frame(1023);
    EXPECT_TRUE(sound.isPlaying(2));
    frame(1);
    EXPECT_FALSE(sound.isPlaying(2));
}

TEST_F(SoundTest, LoopingRowsLoopFromTheirFirstStart) {
    init({{700, 0, 0, 0, 100, 0, 2}, {701, 0, 0, 0, 100, 0, 0}}, 1000);
    sound.play(0);
    sound.play(1);
    EXPECT_EQ(backend->calls("setNumberOfLoops", file(700)).at(0).value, -1);
    EXPECT_EQ(backend->calls("setNumberOfLoops", file(701)).at(0).value, 0);
    frame(40);  // 1320 ms into a 1000 ms file
    EXPECT_TRUE(sound.isPlaying(0));
    EXPECT_EQ(sound.getPlayTime(0), 320);
    EXPECT_FALSE(sound.isPlaying(1));
    EXPECT_EQ(sound.getPlayTime(1), 0);
}

TEST_F(SoundTest, PauseHaltsAndPlayResumesFromTheGivenStart) {
    init({{700, 0, 0, 0, 100, 0, 2}, {701, 0, 5, 0, 100, 0, 0}});
    sound.play(0);
    frame(30);
    sound.pause(0);
    auto c = sound.getChannel(0);
    EXPECT_FALSE(sound.isPlaying(0));
    EXPECT_TRUE(c->paused());
    backend->clearCalls();
    frame(10);
    sound.play(0, 1500);  // the resume seeks to the start given, not the halted position
    EXPECT_FALSE(c->paused());
    EXPECT_EQ(backend->calls("setCurrentTime", file(700)).at(0).value, 1.5);
    EXPECT_EQ(backend->calls("setNumberOfLoops", file(700)).at(0).value, -1);
    EXPECT_EQ(sound.getPlayTime(0), 1500);
    frame(1);
    EXPECT_EQ(sound.getPlayTime(0), 1533);

    // With a fade-out the pause fades first (5 ticks of 204: level 0 at the 6th), then halts
    // keeping the paused state.
    sound.play(1);
    sound.pause();
    frame(5);
    EXPECT_TRUE(sound.isPlaying(1));
    frame(1);
    EXPECT_FALSE(sound.isPlaying(1));
    EXPECT_TRUE(sound.getChannel(1)->paused());
    sound.play(1, 200);
    EXPECT_TRUE(sound.isPlaying(1));
    EXPECT_EQ(sound.getPlayTime(1), 200);
}

TEST_F(SoundTest, PlayOnAPlayingChannelChangesNothing) {
    init({{700, 0, 0, 0, 100, 0, 0}});
    sound.play(0);
    frame(10);
    backend->clearCalls();
    sound.play(0, 5000);
    EXPECT_EQ(count("setCurrentTime", 700), 0);
    EXPECT_EQ(count("play", 700), 0);
    EXPECT_EQ(sound.getPlayTime(0), 330);
}

TEST_F(SoundTest, MuteSwitchAndChannelMute) {
    init({{700, 0, 4, 0, 100, 0, 0}, {701, 0, 0, 0, 100, 0, 0}});
    sound.play(0);
    sound.schedulePlay(1);
    sound.setMute(true);  // fades the playing sounds out and cancels the delayed start
    frame(3);
    EXPECT_TRUE(sound.isPlaying(0));
    frame(1);
    EXPECT_FALSE(sound.isPlaying(0));
    frame(10);
    EXPECT_FALSE(sound.isPlaying(1));
    sound.play(1);
    sound.play(1, 400);
    EXPECT_FALSE(sound.isPlaying(1));
    sound.forcePlay(1);  // ignores the switch, from position 0
    EXPECT_TRUE(sound.isPlaying(1));
    EXPECT_EQ(backend->calls("setCurrentTime", file(701)).back().value, 0.0);
    sound.setMute(false);
    EXPECT_FALSE(sound.isPlaying(0));  // unmuting starts nothing

    sound.mute(1, true);  // the channel's own mute stops it
    EXPECT_FALSE(sound.isPlaying(1));
    sound.play(1);
    EXPECT_FALSE(sound.isPlaying(1));
    sound.mute(1, false);
    EXPECT_FALSE(sound.isPlaying(1));
    sound.play(1);
    sound.mute(1, false);  // never muted: stays playing
    EXPECT_TRUE(sound.isPlaying(1));
}

TEST_F(SoundTest, PrioritiesAndTheSoloChannel) {
    init({{700, 0, 0, 0, 100, 7, 0}, {701, 0, 0, 0, 100, 3, 0}, {702, 0, 0, 0, 100, 1, 2}}, 500);
    auto a = sound.getChannel(0);
    EXPECT_EQ(a->getPriority(), -1);
    EXPECT_EQ(a->getActiveTune(), -1);
    sound.play(2);
    sound.playSolo(0);
    EXPECT_EQ(a->getPriority(), 7);
    EXPECT_EQ(a->getActiveTune(), 0);
    EXPECT_EQ(sound.getChannel(2)->fadeStep(), -(1024 / 15));  // its row gives no fade-out
    sound.play(1);
    EXPECT_FALSE(sound.isPlaying(1));
    sound.play(0);  // the solo sound itself still plays
    EXPECT_TRUE(sound.isPlaying(0));
    frame(15);  // 495 ms: still playing
    sound.play(1);
    EXPECT_FALSE(sound.isPlaying(1));
    EXPECT_TRUE(sound.isPlaying(2));  // 15 steps of 68 leave level 4
    frame(1);                         // the solo sound ended; this tick releases the solo
    EXPECT_FALSE(sound.getSoloChannel());
    EXPECT_FALSE(sound.isPlaying(2));
    sound.play(1);
    EXPECT_TRUE(sound.isPlaying(1));
    EXPECT_EQ(sound.getChannel(1)->getPriority(), 3);
}

TEST_F(SoundTest, MissingOrBrokenFilesGiveChannelsWithoutPlayers) {
    table({{700, 0, 0, 0, 100, 0, 0},
           {-1, 0, 0, 0, 100, 0, 0},
           {701, 0, 0, 0, 100, 0, 2},
           {702, 0, 0, 0, 100, 0, 0}});
    // A backend where 701 cannot be decoded and 702 is missing.
    backend = std::make_shared<FakeAudioBackend>();
    backend->addFile(file(700), 1000);
    backend->addBrokenFile(file(701));
    platform::AudioBackend::install(backend);
    sound.initialize(kTable);
    ASSERT_EQ(sound.getChannelCount(), 4);
    EXPECT_TRUE(sound.getChannel(0)->hasPlayer());
    for (int id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(sound.getChannel(id)->hasPlayer());
        sound.play(id);
        sound.play(id, 300);
        sound.forcePlay(id);
        sound.setVolume(id, 50);
        sound.pause(id);
        sound.mute(id, true);
        sound.mute(id, false);
        sound.playSolo(id);
        sound.stop(id);
        sound.updateData(id);
        EXPECT_FALSE(sound.isPlaying(id));
        EXPECT_EQ(sound.getPlayTime(id), 0);
        EXPECT_EQ(sound.getStartTime(id), 0);
    }
    frame(3);
    sound.play(0);
    EXPECT_TRUE(sound.isPlaying(0));
    // Missing and undecodable files are logged; a row without a file is not an error.
    int logged = 0;
    for (const std::string& line : log)
        if (line.find("has no player") != std::string::npos) ++logged;
    EXPECT_GE(logged, 2);
    EXPECT_NE(log.front().find("r701.bin"), std::string::npos);
}

TEST_F(SoundTest, PlayTimeAndStartTimeFollowThePlayer) {
    init({{700, 0, 0, 0, 100, 0, 0}});
    EXPECT_EQ(sound.getPlayTime(0), 0);
    EXPECT_EQ(sound.getStartTime(0), 0);
    sound.play(0);
    clock.advance(2500);
    EXPECT_EQ(sound.getPlayTime(0), 2500);
    EXPECT_EQ(sound.getStartTime(0), clock.now() - 2500);
    sound.play(0, 0);
    sound.stop(0);
    EXPECT_EQ(sound.getPlayTime(0), 0);
    EXPECT_EQ(sound.getStartTime(0), 0);
    // A start 1234 ms into the file reads exactly that at once.
    sound.play(0, 1234);
    EXPECT_EQ(sound.getPlayTime(0), 1234);
}

TEST_F(SoundTest, VolumeArithmetic) {
    init({{700, 0, 0, 0, 80, 0, 0}, {701, 2, 0, 0, 100, 0, 0}, {702, 0, 0, 0, 300, 0, 0}});
    sound.play(0);
    EXPECT_FLOAT_EQ(static_cast<float>(volumes(700).back()), 0.8f);
    sound.play(1);
    frame(1);  // half way: level 512
    sound.setVolume(1, 80);
    EXPECT_FLOAT_EQ(static_cast<float>(volumes(701).back()), 0.4f);
    sound.setVolume(1, 50);
    EXPECT_EQ(sound.getChannel(1)->volume(), 50);
    sound.setVolume(2, 50);
    EXPECT_EQ(sound.getChannel(2)->volume(), 100);  // 150 clamped
    // The next ordinary start takes the master volume again.
    sound.stop(1);
    sound.play(1);
    EXPECT_EQ(sound.getChannel(1)->volume(), 100);
}

TEST_F(SoundTest, DelayedStartAndExternalPause) {
    init({{700, 0, 5, 0, 100, 0, 0}, {701, 0, 0, 0, 100, 0, 0}});
    sound.schedulePlay(1);
    frame(9);
    EXPECT_FALSE(sound.isPlaying(1));
    frame(1);
    EXPECT_TRUE(sound.isPlaying(1));
    sound.schedulePlay(1);
    sound.stop(1);  // cancels it
    frame(12);
    EXPECT_FALSE(sound.isPlaying(1));

    sound.playSolo(0);
    sound.schedulePlay(1);
    sound.externalPause();  // everything at once, no fade; the delayed start stays armed
    EXPECT_FALSE(sound.isPlaying(0));
    EXPECT_FALSE(sound.getSoloChannel());
    frame(10);
    EXPECT_TRUE(sound.isPlaying(1));
}

TEST_F(SoundTest, UpdateDataMakesANewPlayerForTheRewrittenRow) {
    init({{700, 0, 0, 0, 100, 0, 0}});
    backend->addFile(file(800), 3000);
    sound.play(0);
    core::RM::setValue(kTable, 0, 0, 800);
    sound.updateData(0);
    EXPECT_EQ(count("release", 700), 1);
    EXPECT_EQ(count("create", 800), 1);
    EXPECT_FALSE(sound.isPlaying(0));
    sound.play(0);
    EXPECT_EQ(count("play", 800), 1);
}

TEST_F(SoundTest, IdsOutsideTheTableAndCallsOutsideItsLifeDoNothing) {
    // Before initialize.
    sound.tick();
    sound.play(0);
    sound.stop(0);
    sound.externalPause();
    EXPECT_FALSE(sound.isPlaying(0));
    EXPECT_EQ(sound.getPlayTime(0), 0);
    init({{700, 0, 0, 0, 100, 0, 0}, {701, 0, 0, 0, 100, 0, 0}});
    for (int id : {-1, 2, 1000}) {
        sound.play(id);
        sound.stop(id);
        sound.pause(id);
        sound.playSolo(id);
        sound.setVolume(id, 10);
        sound.updateData(id);
        sound.mute(id, true);
        EXPECT_FALSE(sound.isPlaying(id));
        EXPECT_EQ(sound.getPlayTime(id), 0);
    }
    EXPECT_FALSE(sound.getSoloChannel());
    sound.play(0);
    sound.shutDown();
    EXPECT_EQ(count("release", 700), 1);
    sound.play(0);
    sound.tick();
    EXPECT_FALSE(sound.isPlaying(0));
    EXPECT_EQ(sound.getStartTime(0), 0);
}

TEST_F(SoundTest, StopFadesEveryPlayingChannelAndLeavesPause) {
    init({{700, 0, 2, 0, 100, 0, 0}, {701, 0, 4, 0, 100, 0, 0}});
    sound.play(0);
    sound.play(1);
    sound.pause(1);  // paused and fading
    sound.stop();
    EXPECT_FALSE(sound.getChannel(1)->paused());
    frame(2);
    EXPECT_FALSE(sound.isPlaying(0));
    frame(2);
    EXPECT_FALSE(sound.isPlaying(1));
    EXPECT_FALSE(sound.getChannel(1)->paused());
}

}  // namespace
