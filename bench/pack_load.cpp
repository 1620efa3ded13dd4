// The whole pack as the game loads it: the step loader over build/data until loaded (sub-pack 0
// first, as the menus preload it), with the slowest single step and the slowest frame's steps
// (the menus run up to 100 a frame) against the 33 ms frame; then
// the 15 menu textures locked by the real GL renderer on a 480x320 pbuffer (llvmpipe), which
// uploads them, and every texture of the pack uploaded the same way. The plain read of res.bin's
// bytes runs alongside as the reference.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BuiltData.h"
#include "MedianRatio.h"
#include "PbufferScreen.h"
#include "app/StaticProxy.h"
#include "core/resources/PackFormat.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game3d/Game3d.h"
#include "platform/EGL10.h"
#include "platform/EglBinding.h"
#include "platform/EglDevice.h"
#include "platform/Files.h"
#include "platform/GL11.h"
#include "platform/GLView.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/PixelGraphics.h"

namespace {

const std::filesystem::path& kData = benchsupport::kBuiltData;
constexpr int kStepsPerFrame = 100;

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

using benchsupport::useBuiltData;

// What one load of the pack from nothing cost, in CPU ms.
struct PackLoad {
    int steps = 0;
    int slowestStep = 0;  // its number: 0 is the preload of sub-pack 0
    double slowest = 0;
    double preload = 0;
    double slowestFrame = 0;  // the steps of one frame: the menus run up to 100 a frame
};

PackLoad loadPack() {
    PackLoad r;
    core::RM::reset();
    double t0 = cpuMs();
    core::RM::preloadPack(0);
    r.preload = r.slowest = r.slowestFrame = cpuMs() - t0;
    double frame = 0;
    for (bool more = true; more;) {
        t0 = cpuMs();
        more = core::RM::load();
        const double step = cpuMs() - t0;
        ++r.steps;
        frame += step;
        if (step > r.slowest) {
            r.slowest = step;
            r.slowestStep = r.steps;
        }
        if (r.steps % kStepsPerFrame == 0 || !more) {
            r.slowestFrame = std::max(r.slowestFrame, frame);
            frame = 0;
        }
    }
    if (core::RM::hasSubPackFailed(0) || !core::RM::isLoaded()) std::abort();
    return r;
}

void BM_ReadPackBytes(benchmark::State& state) {
    if (!useBuiltData(state)) return;
    for (auto _ : state) {
        std::ifstream in(kData / "res.bin", std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadPackBytes)->Unit(benchmark::kMillisecond);

// Each load's figures, for the medians and maxima printed at the end.
std::vector<PackLoad> gLoads;

void BM_PackLoad(benchmark::State& state) {
    if (!useBuiltData(state)) return;
    PackLoad worst;
    for (auto _ : state) {
        const PackLoad r = loadPack();
        gLoads.push_back(r);
        if (r.slowest > worst.slowest) worst.slowest = r.slowest, worst.slowestStep = r.slowestStep;
        worst.steps = r.steps;
    }
    state.counters["steps"] = worst.steps;
    state.counters["slowest_step"] = worst.slowestStep;
    state.counters["slowest_step_ms"] = worst.slowest;
    state.counters["slowest_step_of_33ms_pct"] = worst.slowest / 33.0 * 100.0;
}

// "median M ms, max X ms" of one figure over every load.
void printFigure(const char* what, double PackLoad::*figure) {
    if (gLoads.empty()) return;
    std::vector<double> v;
    for (const PackLoad& r : gLoads) v.push_back(r.*figure);
    std::sort(v.begin(), v.end());
    std::printf("%s: median %.2f ms (%.0f %% of 33 ms), max %.2f ms over %zu loads\n", what, v[v.size() / 2],
                v[v.size() / 2] / 33.0 * 100.0, v.back(), v.size());
}
BENCHMARK(BM_PackLoad)->Unit(benchmark::kMillisecond);

// GL on a pbuffer for the renderer, as the shell gives it.
struct Screen : benchsupport::PbufferScreen {
    Screen() {
        if (binding) platform::EGL10::setEGL(binding);
    }
};

bool isTexture(int32_t id) {
    const int32_t type = core::RM::getType(id);
    return type >= core::pack::TEXTURE_RAW && type <= core::pack::TEXTURE_COMPRESSED;
}

// Locks (and so uploads) `ids` on the real renderer, range(0) 0: the menu textures, 1: every
// texture of the pack.
void BM_LockTextures(benchmark::State& state) {
    if (!useBuiltData(state)) return;
    loadPack();
    std::vector<int32_t> ids;
    if (state.range(0) == 0) {
        const core::IntArray& menu = game3d::Game3d::MENU_STATIC_TEXTURES;
        for (int32_t i = 0; i < menu->length(); ++i) ids.push_back((*menu)[i]);
    } else {
        for (int32_t id = 0; id < core::RM::PACK_RESOURCES; ++id)
            if (isTexture(id)) ids.push_back(id);
    }
    double texels = 0;
    int present = 0;
    for (int32_t id : ids) {
        if (!isTexture(id)) continue;
        ++present;
        texels += static_cast<double>(core::RM::getWidth(id)) * core::RM::getHeight(id);
    }
    state.counters["textures"] = static_cast<double>(ids.size());
    state.counters["with_data"] = present;
    state.counters["texels"] = texels;
    Screen screen;
    if (!screen.binding) {
        state.SkipWithError(("no GL: " + screen.error).c_str());
        return;
    }
    render3d::opengles::RendererGLES11 renderer;
    renderer.init(game3d::Game3d::OBJECT_DEFINITIONS);
    auto graphics = std::make_shared<PixelGraphics>(1, 1);
    renderer.begin(graphics, 3);
    if (!renderer.isGLReady()) {
        state.SkipWithError("the renderer has no GL");
        return;
    }
    for (auto _ : state) {
        for (int32_t id : ids) renderer.lockTexture(id);
        renderer.getGL()->glFinish();
        // An upload drops the resident bytes, so the pack is read again for the next round.
        state.PauseTiming();
        for (int32_t id : ids) renderer.discardTexture(id);
        renderer.getGL()->glFinish();
        loadPack();
        state.ResumeTiming();
    }
    renderer.end(0);
    renderer.shutDown();
}
BENCHMARK(BM_LockTextures)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    StaticProxy::initialiseAllStatics();
    benchsupport::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double load = reporter.median("BM_PackLoad");
    const double read = reporter.median("BM_ReadPackBytes");
    if (load > 0) std::printf("whole pack load: %.2f ms CPU (goal <= 50 ms)\n", load);
    if (load > 0 && read > 0) std::printf("pack load / plain read of res.bin: %.1f\n", load / read);
    printFigure("slowest single step", &PackLoad::slowest);
    printFigure("sub-pack 0 preload (step 0)", &PackLoad::preload);
    printFigure("slowest frame of the load (100 steps, or the preload)", &PackLoad::slowestFrame);
    const double menu = reporter.median("BM_LockTextures/0");
    const double all = reporter.median("BM_LockTextures/1");
    if (menu > 0) std::printf("the 15 menu textures locked: %.3f ms CPU\n", menu);
    if (all > 0) std::printf("every texture of the pack uploaded: %.2f ms CPU\n", all);
    StaticProxy::destroyAllStatics();
    benchmark::Shutdown();
    return 0;
}
