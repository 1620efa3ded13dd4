// The sound service over the built demo content and the real mixer on the dummy driver: the
// sound table 563 from the pack, the raw audio files next to it.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/resources/RM.h"
#include "platform/Clock.h"
#include "platform/FakeAudioBackend.h"
#include "platform/Files.h"
#include "platform/SdlAudioBackend.h"
#include "sound/avaudio/Sound.h"

namespace {

// Fixture whose tests drive a real Sound: SetUp points the resource root at the built data, loads
// the pack to the end and only then installs the backend, as the sound table must be in RM before
// a test calls initialize.
class SoundContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string data = std::string(VORTANA_BINARY_DIR) + "/data";
        if (!std::filesystem::exists(data + "/res.bin")) GTEST_SKIP() << "content not built";
        oldRoot = platform::Files::resourceRoot();
        platform::Files::setResourceRoot(data);
        core::RM::reset();
        core::RM::loadPack(0);
        // Each load() call does one step and returns true while more remain; the bound keeps a
        // load that never ends from hanging the test.
        for (int steps = 0; core::RM::load() && steps < 100000; ++steps) {
        }
        ASSERT_FALSE(core::RM::hasLoadFailed()) << core::RM::getLoadError();
        platform::AudioBackend::install(backend);
    }
    void TearDown() override {
        // The service shuts down while the backend its players came from is still installed; only
        // then are the backend and the resources taken away.
        sound.shutDown();
        platform::AudioBackend::install(nullptr);
        core::RM::reset();
        // TearDown also runs after a skipped SetUp; oldRoot is then still empty, because the root
        // was never switched.
        if (!oldRoot.empty()) platform::Files::setResourceRoot(oldRoot);
    }
    // The mixer advances in its own callbacks, not with the test, so progress is awaited by
    // counting n more of them. A timeout fails the test but returns only from this helper.
    void waitBlocks(int n) {
        auto& m = backend->mixer();
        ASSERT_TRUE(m->waitForCallbacks(m->callbackCount() + n, 5000));
    }

    std::string oldRoot;
    std::shared_ptr<platform::SdlAudioBackend> backend = std::make_shared<platform::SdlAudioBackend>(true);
    sound::avaudio::Sound sound;
};

TEST_F(SoundContentTest, PlaysTheDemoSoundsFromTheSoundTable) {
    sound.initialize(563);
    ASSERT_EQ(sound.getChannelCount(), 70);
    for (int id : {0, 1, 2, 3, 14, 16, 21, 26, 56, 69}) EXPECT_TRUE(sound.getChannel(id)->hasPlayer()) << id;
    EXPECT_FALSE(sound.getChannel(5)->hasPlayer());

    // The level's music from a bar-aligned position: read back at once, then running.
    sound.play(0, 4000);
    EXPECT_EQ(sound.getPlayTime(0), 4000);
    sound.play(2);  // the menu music loops from its first start
    sound.play(3);
    waitBlocks(20);
    EXPECT_TRUE(sound.isPlaying(0));
    EXPECT_GT(sound.getPlayTime(0), 4000);
    EXPECT_LT(sound.getPlayTime(0), 4000 + 2000);
    EXPECT_TRUE(sound.isPlaying(2));
    auto* menu = sound.getChannel(2)->player();
    // Moves to 20 ms before the end, so the blocks awaited next carry the player across the loop
    // point.
    menu->setCurrentTime(menu->getDuration() - 0.02);
    waitBlocks(10);
    EXPECT_TRUE(sound.isPlaying(2));
    EXPECT_LT(menu->getCurrentTime(), 1.0);  // wrapped to its start

    sound.externalPause();
    EXPECT_FALSE(sound.isPlaying(0));
    EXPECT_EQ(sound.getPlayTime(0), 0);
}

}  // namespace

namespace {

TEST(SoundSteppedRun, FakeBackendPlaysTheContentFilesOnTheManualClock) {
    std::string data = std::string(VORTANA_BINARY_DIR) + "/data";
    if (!std::filesystem::exists(data + "/r2242.bin")) GTEST_SKIP() << "content not built";
    std::string oldRoot = platform::Files::resourceRoot();
    platform::Files::setResourceRoot(data);
    platform::ManualClock clock(5000);
    platform::Clock::setManual(&clock);
    platform::FakeAudioBackend backend(true);
    std::string error;
    auto click = backend.createPlayer("/r2242.bin", error);  // 30 ms
    ASSERT_TRUE(click) << error;
    EXPECT_FALSE(backend.createPlayer("/r2299.bin", error));
    click->play();
    // 20 ms into a 30 ms sound it still plays; the next step makes 40 ms, past the end.
    clock.advance(20);
    EXPECT_TRUE(click->isPlaying());
    clock.advance(20);
    EXPECT_FALSE(click->isPlaying());
    // The clock is a local of this test, so the global pointer to it is cleared before it goes out
    // of scope.
    platform::Clock::setManual(nullptr);
    platform::Files::setResourceRoot(oldRoot);
}

}  // namespace
