// The music's current time against what SDL's disk driver really plays. The driver writes each
// block to its file and then waits while that block plays out, so at any moment it is playing the
// frames written before the last block plus the time since that write. The test watches the
// file's size to learn when blocks are written; it measures positions, not speed. The file is
// written through a stdio buffer, so the size grows by whole buffers: a growth to F happens in the
// write that took the data past F, so the frames written then are F rounded up to whole blocks.
// Writes that did not fill the buffer go unseen, so only readings within the block after a seen
// write count (no other write can come before that block has played out); a growth to a whole
// number of blocks is left out, as the buffer may have been filled exactly by the write before.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "SoundSynth.h"
#include "platform/Clock.h"
#include "platform/SdlAudioBackend.h"
#include "support/TempFolder.h"

namespace {

struct Reading {
    double heard;         // the voice's current time in frames
    double written;       // frames in the file
    double sinceWriteUs;  // since the last block reached the file
    double handedMinusWritten;
};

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
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    auto backend = std::make_unique<platform::SdlAudioBackend>(false);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (backend->device().driverName() != "disk") {
        const std::string why = backend->device().openError();
        backend.reset();
        testsupport::removeFolder(dir);
        m.skip = "no disk driver: " + why;
        return m;
    }
    const auto& mixer = backend->mixer();
    const double rate = mixer->rate(), block = mixer->blockFrames();
    const double frameBytes = sizeof(float) * platform::AudioMixer::kChannels;
    const double blockUs = block * 1e6 / rate;
    auto fileSize = [&] {
        std::error_code ec;
        auto n = std::filesystem::file_size(file, ec);
        return ec ? 0.0 : static_cast<double>(n);
    };
    auto framesWritten = [&](double size) { return std::ceil(size / (block * frameBytes)) * block; };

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
    const auto start = mixer->progress(voice);
    const double voiceStart = static_cast<double>(start.framesHanded - start.voiceFramesHanded);

    // A reading counts only when the poll before it saw the last write within 100 us and nothing
    // came between the reading's parts; the rest were interrupted and say nothing of the clock.
    std::vector<Reading> readings;
    double lastSize = fileSize(), lastWrite = 0;
    bool writeSeen = false, buffered = false;
    int64_t prevPoll = platform::Clock::monotonicMicros();
    const int64_t end = prevPoll + 1500000;
    while (prevPoll < end) {
        const int64_t t0 = platform::Clock::monotonicMicros();
        const double size = fileSize();
        if (size != lastSize) {
            const bool wholeBlocks = std::fmod(size, block * frameBytes) == 0;
            buffered = buffered || !wholeBlocks;
            writeSeen = t0 - prevPoll < 100 && !(buffered && wholeBlocks);
            lastWrite = (static_cast<double>(prevPoll) + static_cast<double>(t0)) / 2;
            lastSize = size;
        }
        prevPoll = t0;
        const auto before = mixer->progress(voice);
        const double heard = player->getCurrentTime() * rate;
        const int64_t t1 = platform::Clock::monotonicMicros();
        if (!writeSeen || t1 - t0 > 100 || fileSize() != size ||
            mixer->progress(voice).callbacks != before.callbacks)
            continue;
        const double sinceWrite = static_cast<double>(t0 + t1) / 2 - lastWrite;
        if (sinceWrite > blockUs - 100) continue;
        // The driver thread held up between taking the block and writing it: the clock cannot
        // know that, and such a reading says nothing of it.
        if (lastWrite - static_cast<double>(before.micros) > 1000) continue;
        const double written = framesWritten(size);
        readings.push_back(
            Reading{heard, written, sinceWrite, static_cast<double>(before.framesHanded) - written});
        std::this_thread::yield();
    }
    player->stop();
    backend.reset();
    testsupport::removeFolder(dir);

    // The file also holds the silence written before the device was unpaused, which the mixer
    // never handed; between a callback and its write the mixer is a block ahead of the file.
    double offset = -1e300;
    for (const Reading& r : readings) offset = std::max(offset, -r.handedMinusWritten);
    std::vector<double> errors;
    double worstAhead = -1e300;
    for (const Reading& r : readings) {
        const double playing = r.written - block + std::min(block, r.sinceWriteUs * rate / 1e6);
        const double heard = r.heard + voiceStart + offset;
        if (r.heard <= 0 || playing - offset <= voiceStart) continue;  // not heard yet
        errors.push_back((heard - playing) * 1000 / rate);
        worstAhead = std::max(worstAhead, (heard - r.written) * 1000 / rate);
    }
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
