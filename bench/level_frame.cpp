// A level's frames: the real game object on the built data, level 0 on normal with autoplay on a
// manual clock advanced 33 ms a frame, every frame of the level from its start to the outro's end,
// painted in 2D on a 480 x 320 picture through the device graphics. Reported per frame: the logic
// tick and the paint, each as median and 99th percentile and as a share of the 33 ms budget; the
// peak resident memory after the level. The reference, measured in the same run, is the floor of
// a paint: the picture filled whole once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/StaticProxy.h"
#include "core/graphics/MIDP20Graphics.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game3d/Game3d.h"
#include "platform/AudioBackend.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "platform/Image.h"
#include "support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct Level {
    platform::ManualClock clock{400LL << 32};
    std::shared_ptr<platform::FakeAudioBackend> backend = std::make_shared<platform::FakeAudioBackend>(true);
    std::shared_ptr<game3d::Game3d> game;
    std::shared_ptr<platform::Image> image = platform::Image::createImage(480, 320);
    std::shared_ptr<core::graphics::MIDP20Graphics> g = std::make_shared<core::graphics::MIDP20Graphics>();
    std::string dir = testsupport::makeTempFolder("level-frame");
    debug::Debug::Sink oldSink;
    std::vector<double> ticks, paints;

    Level() {
        platform::Clock::setManual(&clock);
        platform::DataFolder::setDataDir(dir);
        oldSink = debug::Debug::setSink([](const std::string&) {});
        platform::AudioBackend::install(backend);
        core::RM::reset();
        StaticProxy::initialiseAllStatics();
        core::RM::rmsLoaded = core::RM::rmsDirty = core::RM::lastRMSError = 0;
        game = std::make_shared<game3d::Game3d>();
        core::MainThread::setInstance(game);
        game->ZELTinvokeconstructor();
        game->initRMS();
        game->setViewPort(0, 0, 480, 320);
        game->initialize();
        g->setGraphics(image->getGraphics());
        for (int i = 0; i < 3000 && game->getState() != game::Game::STATE_MENUS; ++i) frame(false);
    }
    ~Level() {
        game->soundShutdown();
        game.reset();
        StaticProxy::destroyAllStatics();
        platform::AudioBackend::install(nullptr);
        debug::Debug::setSink(oldSink);
        platform::DataFolder::setDataDir("");
        platform::Clock::setManual(nullptr);
        testsupport::removeFolder(dir);
    }
    void frame(bool timed) {
        clock.advance(33);
        game->timerTick();
        game->tickSound();
        const auto a = Clock::now();
        game->draw(g);
        const auto b = Clock::now();
        game->tick();
        const auto c = Clock::now();
        if (timed) {
            paints.push_back(std::chrono::duration<double, std::milli>(b - a).count());
            ticks.push_back(std::chrono::duration<double, std::milli>(c - b).count());
        }
    }
    // Level 0 on normal with autoplay, every frame until the outro leaves the level.
    bool play() {
        if (game->getState() != game::Game::STATE_MENUS) return false;
        game->setDifficulty(1);
        game->executeAction(game->createAction(25, 0));
        for (int i = 0; i < 200 && game->getState() != game::Game::STATE_LEVEL; ++i) frame(false);
        if (game->getState() != game::Game::STATE_LEVEL) return false;
        game->executeAction(game->createAction(5, 3));
        for (int i = 0; i < 3000 && game->getState() == game::Game::STATE_LEVEL; ++i) frame(true);
        return !paints.empty();
    }
};

void report(benchmark::State& state, const char* name, const std::vector<double>& ms) {
    const double median = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
    state.counters[std::string(name) + "_med_ms"] = median;
    state.counters[std::string(name) + "_p99_ms"] = p99;
    state.counters[std::string(name) + "_med_%33"] = 100.0 * median / 33.0;
    state.counters[std::string(name) + "_p99_%33"] = 100.0 * p99 / 33.0;
}

void BM_LevelFrame(benchmark::State& state) {
    if (!std::filesystem::exists(std::string(VORTANA_BINARY_DIR) + "/data/res.bin")) {
        state.SkipWithError("content not built");
        return;
    }
    std::vector<double> ticks, paints;
    for (auto _ : state) {
        Level level;
        if (!level.play()) {
            state.SkipWithError("level 0 did not run");
            return;
        }
        ticks.insert(ticks.end(), level.ticks.begin(), level.ticks.end());
        paints.insert(paints.end(), level.paints.begin(), level.paints.end());
    }
    report(state, "tick", ticks);
    report(state, "paint", paints);
    std::vector<double> both(ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) both[i] = ticks[i] + paints[i];
    report(state, "tick+paint", both);
    state.counters["frames"] = static_cast<double>(ticks.size()) / static_cast<double>(state.iterations());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LevelFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference: one fill of the whole 480 x 320 picture through the same graphics.
void BM_FillPicture(benchmark::State& state) {
    auto image = platform::Image::createImage(480, 320);
    core::graphics::MIDP20Graphics g;
    g.setGraphics(image->getGraphics());
    int colour = 0;
    for (auto _ : state) {
        g.setColor(static_cast<int32_t>(0xFF000000u) | (colour++ & 0xFF));
        g.fillRect(0, 0, 480, 320);
        benchmark::DoNotOptimize(image->pixels()[0]);
    }
}
BENCHMARK(BM_FillPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
