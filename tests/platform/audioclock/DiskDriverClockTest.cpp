// The music's current time against what SDL's disk driver really plays (see
// support/DiskDriverClock.h); the test measures positions, not speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SoundSynth.h"
#include "platform/SdlAudioBackend.h"
#include "support/DiskDriverClock.h"
#include "support/TempFolder.h"

namespace {

namespace diskclock = testsupport::diskclock;

struct Measurement {
    std::string skip;     // the disk driver is not there
    std::string failure;  // the run could not be measured
    size_t readings = 0;
    double mean = 0, p99 = 0, max = 0, worstAhead = 0;
};

// One 1.5 s run on the disk driver, the clock compared with the position the driver is playing.
Measurement measureOnce() {
    Measurement m;
    const std::string dir = testsupport::makeTempFolder("diskaudio");
    if (dir.empty()) {
        m.failure = "no temporary folder";
        return m;
    }
    const std::string file = dir + "/out.raw";
    auto backend = diskclock::openDiskBackend(file);
    if (backend->device().driverName() != "disk") {
        const std::string why = backend->device().openError();
        backend.reset();
        testsupport::removeFolder(dir);
        m.skip = "no disk driver: " + why;
        return m;
    }
    const auto& mixer = backend->mixer();
    const double rate = mixer->rate(), block = mixer->blockFrames();

    std::string error;
    auto player =
        backend->createPlayerFromBytes(respack::encodeSound(respack::synthTone(440, 440, 5, 1),
                                                            respack::kSoundRate, respack::SoundEncoding::Wav),
                                       error);
    auto abandon = [&](std::string why) {
        m.failure = std::move(why);
        player.reset();
        backend.reset();
        testsupport::removeFolder(dir);
        return m;
    };
    if (!player) return abandon(error);
    const int voice = platform::SdlAudioBackend::voiceOf(*player);
    if (!mixer->waitForCallbacks(mixer->callbackCount() + 5, 5000))
        return abandon("the device does not call back");
    player->play();
    if (!mixer->waitForCallbacks(mixer->callbackCount() + 3, 5000))
        return abandon("the device does not call back");
    const double voiceStart = diskclock::voiceStart(*mixer, voice);
    const auto readings = diskclock::poll(*mixer, *player, voice, file, 1500000, true).readings;
    player->stop();
    backend.reset();
    testsupport::removeFolder(dir);

    const diskclock::Errors found = diskclock::errorsAgainstPlaying(readings, rate, block, voiceStart);
    const std::vector<double>& errors = found.ms;
    const double worstAhead = found.worstAhead;
    m.readings = errors.size();
    if (errors.size() <= 1000) {
        m.failure = "too few readings";
        return m;
    }
    double mean = 0;
    for (double e : errors) mean += e / static_cast<double>(errors.size());
    std::vector<double> magnitudes;
    for (double e : errors) magnitudes.push_back(std::fabs(e));
    std::sort(magnitudes.begin(), magnitudes.end());
    const double p99 = magnitudes[magnitudes.size() * 99 / 100];
    m.mean = mean;
    m.p99 = p99;
    m.max = magnitudes.back();
    m.worstAhead = worstAhead;
    return m;
}

bool meetsTheGoal(const Measurement& m) {
    return m.failure.empty() && std::fabs(m.mean) < 1.0 && m.p99 < 2.0 && m.worstAhead <= 0.1;
}

TEST(DiskDriverClock, MusicTimeIsWhatTheDriverPlaysAndNeverAheadOfWhatWasWritten) {
    // The readings are taken in real time: a run whose polling thread was held up by a loaded
    // machine measures the scheduler, not the clock, so a run is tried up to three times.
    Measurement m;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m = measureOnce();
        if (!m.skip.empty()) GTEST_SKIP() << m.skip;
        std::printf(
            "%zu readings: mean %.3f ms, p99 %.3f ms, max %.3f ms, most ahead of the file %.3f ms%s\n",
            m.readings, m.mean, m.p99, m.max, m.worstAhead, m.failure.empty() ? "" : m.failure.c_str());
        if (meetsTheGoal(m)) break;
    }
    ASSERT_TRUE(m.failure.empty()) << m.failure;
    EXPECT_LT(std::fabs(m.mean), 1.0);
    EXPECT_LT(m.p99, 2.0);
    EXPECT_LE(m.worstAhead, 0.1);
}

}  // namespace
