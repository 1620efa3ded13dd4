// The rhythm clock against what the device really plays: the demo music on SDL's disk driver,
// which writes each block to its file (in a temporary folder) and then waits while that block
// plays out; the measurement is in tests/support/DiskDriverClock.h.
// Prints the error of the clock against the playing position (mean, 99th percentile, max, and how far it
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
#include "platform/SdlAudioBackend.h"
#include "support/DiskDriverClock.h"

namespace {

namespace diskclock = testsupport::diskclock;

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
    auto backend = diskclock::openDiskBackend(file);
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
    mixer->waitForCallbacks(mixer->callbackCount() + 20, 10000);

    for (auto _ : state) {
        player->setCurrentTime(0);
        player->play();
        mixer->waitForCallbacks(mixer->callbackCount() + 3, 1000);
        const double voiceStart = diskclock::voiceStart(*mixer, voice);
        const diskclock::Readings polled =
            diskclock::poll(*mixer, *player, voice, file, int64_t{seconds} * 1000000, false);
        const int lateWrites = polled.lateWrites;
        player->stop();

        const diskclock::Errors found =
            diskclock::errorsAgainstPlaying(polled.readings, rate, block, voiceStart);
        const std::vector<double>& err = found.ms;
        const double ahead = found.worstAhead;
        std::vector<double> at, heardSeconds;
        for (std::size_t i : found.used) {
            const diskclock::Reading& r = polled.readings[i];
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
