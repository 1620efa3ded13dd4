// The rhythm clock on the real mixer (SDL's dummy driver): plays the demo music and samples its
// current time every 33 ms, as the game's frames do. The reference is the device's consumed-frame
// position: the frames handed to the device minus its latency, interpolated between the callback
// before and the callback after the reading. Prints the error of the readings against it, the
// frame-to-frame jitter (how much one reading's step differs from the device's steady rate times
// the time between the readings), and how irregular the device's own callbacks were, which bounds
// what any reference built from them can show. Goals: error and jitter at most 1 ms each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "SoundSynth.h"
#include "platform/Clock.h"
#include "platform/SdlAudioBackend.h"

namespace {

void BM_MusicClockAccuracy(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    platform::SdlAudioBackend backend(true);
    auto mixer = backend.mixer();
    std::string error;
    auto bytes = respack::encodeSound(respack::synthMusicTrack(respack::kMusicTrackBpm, seconds / 2 + 4),
                                      respack::kSoundRate, respack::SoundEncoding::Wav);
    auto player = backend.createPlayerFromBytes(bytes, error);
    if (!player) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int voice = platform::SdlAudioBackend::voiceOf(*player);
    const double rate = mixer->rate(), latency = mixer->latencyFrames();
    // The device runs from start-up in the game; let its clock settle before the music starts.
    mixer->waitForCallbacks(mixer->callbackCount() + 100, 10000);

    for (auto _ : state) {
        player->setCurrentTime(0);
        player->play();
        std::vector<double> err, ref, ct, at, intervals;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < seconds * 1000 / 33; ++i) {
            next += std::chrono::milliseconds(33);
            std::this_thread::sleep_until(next);
            auto before = mixer->progress(voice);
            int64_t t0 = platform::Clock::monotonicMicros();
            double now = player->getCurrentTime();
            int64_t t1 = platform::Clock::monotonicMicros();
            if (mixer->progress(voice).callbacks != before.callbacks) continue;  // raced a callback
            mixer->waitForCallbacks(before.callbacks + 1, 1000);
            auto after = mixer->progress(voice);
            if (after.callbacks != before.callbacks + 1 || before.voiceFramesHanded < latency) continue;
            double t = (t0 + t1) / 2.0;
            double frac = (t - before.micros) / static_cast<double>(after.micros - before.micros);
            double frames = before.voiceFramesHanded - latency +
                            frac * static_cast<double>(after.voiceFramesHanded - before.voiceFramesHanded);
            intervals.push_back(static_cast<double>(after.micros - before.micros) / 1000);
            at.push_back(t / 1e6);
            ct.push_back(now);
            ref.push_back(frames / rate);
            err.push_back((now - frames / rate) * 1000);
        }
        player->stop();

        double maxErr = 0, sumErr = 0, sumSq = 0, maxJitter = 0, sumJitter = 0;
        const auto n = static_cast<double>(err.size());
        // The device's steady rate: audio seconds per second over the whole run.
        const double rate01 = (ref.back() - ref.front()) / (at.back() - at.front());
        double meanInterval = 0, maxIrregular = 0;
        for (double v : intervals) meanInterval += v / static_cast<double>(intervals.size());
        for (double v : intervals) maxIrregular = std::max(maxIrregular, std::fabs(v - meanInterval));
        std::vector<double> jitters;
        for (std::size_t i = 0; i < err.size(); ++i) {
            maxErr = std::max(maxErr, std::fabs(err[i]));
            sumErr += err[i];
            sumSq += err[i] * err[i];
            if (i > 0) {
                double j = ((ct[i] - ct[i - 1]) - rate01 * (at[i] - at[i - 1])) * 1000;
                jitters.push_back(j);
                maxJitter = std::max(maxJitter, std::fabs(j));
                sumJitter += std::fabs(j);
            }
        }
        auto percentile = [](std::vector<double> v, double q) {
            for (double& x : v) x = std::fabs(x);
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
        };
        const double err99 = percentile(err, 0.99), jit99 = percentile(jitters, 0.99);
        state.counters["err_p99_ms"] = err99;
        state.counters["jitter_p99_ms"] = jit99;
        state.counters["err_max_ms"] = maxErr;
        state.counters["err_mean_ms"] = sumErr / n;
        state.counters["err_rms_ms"] = std::sqrt(sumSq / n);
        state.counters["jitter_max_ms"] = maxJitter;
        state.counters["jitter_mean_ms"] = sumJitter / (n - 1);
        state.counters["device_irregularity_max_ms"] = maxIrregular;
        std::printf("music clock over %d s on the %s driver (%zu readings every 33 ms):\n", seconds,
                    backend.device().driverName().c_str(), err.size());
        std::printf(
            "  error against consumed frames: max %.3f ms, 99%% within %.3f ms, mean %.3f ms, rms %.3f ms"
            " (goal <= 1 ms)\n",
            maxErr, err99, sumErr / n, std::sqrt(sumSq / n));
        std::printf(
            "  frame-to-frame jitter: max %.3f ms, 99%% within %.3f ms, mean %.3f ms (goal <= 1 ms)\n",
            maxJitter, jit99, sumJitter / (n - 1));
        std::printf("  device callbacks: every %.3f ms, off by up to %.3f ms\n", meanInterval, maxIrregular);
    }
}

BENCHMARK(BM_MusicClockAccuracy)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
