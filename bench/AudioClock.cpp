// The rhythm clock against what the device really plays: the demo music on SDL's disk driver,
// which writes each block to its file (in a temporary folder) and then waits while that block
// plays out. The reference is the driver's playing position: the frames written before the last
// block plus the time since that write, learnt by watching the file grow. The file is written
// through a stdio buffer, so it grows by whole buffers; a growth to F happens in the write that
// took the data past F, so the frames written then are F rounded up to whole blocks. Writes that
// did not fill the buffer go unseen, so only readings within the block after a seen write count;
// a growth to a whole number of blocks is left out, as the buffer may have been filled exactly by
// the write before.
// Prints the error of the clock against that position (mean, 99th percentile, max, and how far it
// ever ran ahead of what was written), and the frame-to-frame jitter of readings 33 ms apart, as
// the game's frames read it. Readings after a block the driver wrote over 1 ms after taking it
// are left out (counted): the clock cannot see that delay. Goals: mean within 1 ms, 99% within 2 ms, never
// ahead.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "SoundSynth.h"
#include "platform/Clock.h"
#include "platform/SdlAudioBackend.h"

namespace {

double percentile(std::vector<double> v, double q) {
    for (double& x : v) x = std::fabs(x);
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

void BM_MusicClockAgainstDiskDriver(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    std::string dir = "/tmp/vortana-bench-diskaudio-XXXXXX";
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string file = dir + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    auto backend = std::make_unique<platform::SdlAudioBackend>(false);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    auto cleanUp = [&] {
        backend.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    };
    if (backend->device().driverName() != "disk") {
        state.SkipWithError(("no disk driver: " + backend->device().openError()).c_str());
        cleanUp();
        return;
    }
    auto mixer = backend->mixer();
    std::string error;
    auto bytes = respack::encodeSound(respack::synthMusicTrack(respack::kMusicTrackBpm, seconds + 4),
                                      respack::kSoundRate, respack::SoundEncoding::Wav);
    auto player = backend->createPlayerFromBytes(bytes, error);
    if (!player) {
        state.SkipWithError(error.c_str());
        cleanUp();
        return;
    }
    const int voice = platform::SdlAudioBackend::voiceOf(*player);
    const double rate = mixer->rate(), block = mixer->blockFrames();
    const double frameBytes = sizeof(float) * platform::AudioMixer::kChannels;
    const double blockUs = block * 1e6 / rate;
    auto fileSize = [&] {
        std::error_code ec;
        auto n = std::filesystem::file_size(file, ec);
        return ec ? 0.0 : static_cast<double>(n);
    };
    mixer->waitForCallbacks(mixer->callbackCount() + 20, 10000);

    for (auto _ : state) {
        player->setCurrentTime(0);
        player->play();
        mixer->waitForCallbacks(mixer->callbackCount() + 3, 1000);
        const auto start = mixer->progress(voice);
        const double voiceStart = static_cast<double>(start.framesHanded - start.voiceFramesHanded);

        struct Reading {
            double at, heard, written, sinceWrite, handedMinusWritten;
        };
        int lateWrites = 0;
        std::vector<Reading> readings;
        double lastSize = fileSize(), lastWrite = 0;
        bool writeSeen = false, buffered = false;
        int64_t prevPoll = platform::Clock::monotonicMicros();
        const int64_t end = prevPoll + int64_t{seconds} * 1000000;
        while (prevPoll < end) {
            const int64_t t0 = platform::Clock::monotonicMicros();
            const double size = fileSize();
            if (size != lastSize) {
                buffered = buffered || std::fmod(size, block * frameBytes) != 0;
                writeSeen = t0 - prevPoll < 100 && (!buffered || std::fmod(size, block * frameBytes) != 0);
                lastWrite = (static_cast<double>(prevPoll) + static_cast<double>(t0)) / 2;
                lastSize = size;
            }
            prevPoll = t0;
            const auto before = mixer->progress(voice);
            const double heard = player->getCurrentTime() * rate;
            const int64_t t1 = platform::Clock::monotonicMicros();
            const double at = static_cast<double>(t0 + t1) / 2;
            if (!writeSeen || t1 - t0 > 100 || at - lastWrite > blockUs - 100 || fileSize() != size ||
                mixer->progress(voice).callbacks != before.callbacks)
                continue;
            // The driver thread was held up between taking the block and writing it: the clock
            // cannot know that, and it says nothing of the clock.
            if (lastWrite - static_cast<double>(before.micros) > 1000) {
                ++lateWrites;
                continue;
            }
            const double written = std::ceil(size / (block * frameBytes)) * block;
            readings.push_back(Reading{at, heard, written, at - lastWrite,
                                       static_cast<double>(before.framesHanded) - written});
        }
        player->stop();

        // The file also holds the silence written before the device was unpaused, which the mixer
        // never handed; between a callback and its write the mixer is a block ahead of the file.
        double offset = -1e300;
        for (const Reading& r : readings) offset = std::max(offset, -r.handedMinusWritten);
        std::vector<double> err, at, heardSeconds;
        double ahead = -1e300;
        for (const Reading& r : readings) {
            const double playing = r.written - block + std::min(block, r.sinceWrite * rate / 1e6);
            const double heard = r.heard + voiceStart + offset;
            if (r.heard <= 0 || playing - offset <= voiceStart) continue;
            err.push_back((heard - playing) * 1000 / rate);
            ahead = std::max(ahead, (heard - r.written) * 1000 / rate);
            if (at.empty() || r.at - at.back() >= 33000) {
                at.push_back(r.at / 1e6);
                heardSeconds.push_back(r.heard / rate);
            }
        }
        if (err.empty() || at.size() < 3) {
            state.SkipWithError("no usable readings");
            break;
        }
        double mean = 0;
        for (double e : err) mean += e / static_cast<double>(err.size());
        // Frame-to-frame jitter: how much one step between game-frame readings differs from the
        // steady rate over the whole run times the time between them.
        const double steady = (heardSeconds.back() - heardSeconds.front()) / (at.back() - at.front());
        std::vector<double> jitter;
        for (std::size_t i = 1; i < at.size(); ++i)
            jitter.push_back(((heardSeconds[i] - heardSeconds[i - 1]) - steady * (at[i] - at[i - 1])) * 1000);
        const double errP99 = percentile(err, 0.99), errMax = percentile(err, 1.0);
        const double jitP99 = percentile(jitter, 0.99), jitMax = percentile(jitter, 1.0);
        state.counters["err_mean_ms"] = mean;
        state.counters["err_p99_ms"] = errP99;
        state.counters["err_max_ms"] = errMax;
        state.counters["ahead_max_ms"] = ahead;
        state.counters["jitter_p99_ms"] = jitP99;
        state.counters["jitter_max_ms"] = jitMax;
        std::printf("music clock over %d s on the %s driver (%zu readings):\n", seconds,
                    backend->device().driverName().c_str(), err.size());
        std::printf(
            "  error against the playing position: mean %.3f ms, 99%% within %.3f ms, max %.3f ms"
            " (goals: mean <= 1 ms, 99%% <= 2 ms)\n",
            mean, errP99, errMax);
        std::printf(
            "  most ahead of what was written: %.3f ms (goal <= 0); readings left out after a block"
            " written over 1 ms after its callback: %d\n",
            ahead, lateWrites);
        std::printf("  frame-to-frame jitter, readings 33 ms apart: 99%% within %.3f ms, max %.3f ms\n",
                    jitP99, jitMax);
    }
    cleanUp();
}

BENCHMARK(BM_MusicClockAgainstDiskDriver)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
