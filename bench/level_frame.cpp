// A level's frames: the real game object (the 3D stage) on the built data with the real GL renderer
// on a 480 x 320 pbuffer (llvmpipe), level 0 on normal with autoplay on a manual clock advanced
// 33 ms a frame, every frame of the level from its start to the outro's end: the 3D stage, the
// poses during the taps, the sparks after the medal and the heads-up display over them. Reported
// per frame: the logic tick, the paint up to the end of the frame (its GL work finished), and the
// present's read-back of the picture, each as median and 99th percentile and as a share of the
// 33 ms budget; GL calls, draw calls and the renderer's state changes applied and skipped; the
// peak resident memory after the level, with the part of it that is the software GL driver's
// code (llvmpipe's LLVM, the DRI driver). GL calls are counted in a second pass over the same level
// through a recording GL, so writing them down does not weigh on the times.
//
// The reference, measured in the same run: the same level on the same screen with the stage's 3D
// view left out, so that each paint draws only the 2D frame (menus and heads-up display over GL);
// and the floor of a CPU paint, one fill of a 480 x 320 picture through the device graphics.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "BuiltData.h"
#include "MedianRatio.h"
#include "PbufferScreen.h"
#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "core/app/ClassRegistry.h"
#include "core/app/Object.h"
#include "core/graphics/MIDP20Graphics.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game3d/Game3d.h"
#include "platform/AudioBackend.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/EGL10.h"
#include "platform/EglBinding.h"
#include "platform/EglDevice.h"
#include "platform/FakeAudioBackend.h"
#include "platform/GL11.h"
#include "platform/GLView.h"
#include "platform/Image.h"
#include "platform/RecordingGL11.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double peakResidentMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The resident pages of the software GL driver's own code (llvmpipe's LLVM and the DRI driver):
// shared library pages every GL process has, not the game's memory.
double glDriverCodeResidentMB() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool driver = false;
    double kb = 0;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') != std::string::npos && line.find(' ') > line.find('-')) {
            driver = line.find("libLLVM") != std::string::npos || line.find("_dri.so") != std::string::npos ||
                     line.find("libgallium") != std::string::npos;
        } else if (driver && line.rfind("Rss:", 0) == 0) {
            kb += std::stod(line.substr(4));
        }
    }
    return kb / 1024.0;
}

// The renderer as the game makes it by name, adding up its state-change counters, which each
// begin of the frame (the frame's, and the 3D view's two) starts again from 0.
class CountingRenderer : public render3d::opengles::RendererGLES11 {
  public:
    int64_t applied = 0, skipped = 0;
    void begin(const Graphics& g, int32_t flags) override {
        collect();
        RendererGLES11::begin(g, flags);
    }
    void collect() {
        applied += mStateChangesApplied;
        skipped += mStateChangesSkipped;
        mStateChangesApplied = mStateChangesSkipped = 0;
    }
    static std::shared_ptr<CountingRenderer> sLast;
};
std::shared_ptr<CountingRenderer> CountingRenderer::sLast;

// The shell's EGL binding, with the present timed on its own: the frame's GL work is finished
// first (so it counts to the paint), then the binding presents, reading the picture back.
class TimedEgl : public platform::EGL10 {
  public:
    explicit TimedEgl(std::shared_ptr<platform::EglBinding> inner) : mInner(std::move(inner)) {}
    double presentMs = 0;
    // The context's own GL, which finishes the frame's work outside any recording.
    std::shared_ptr<platform::GL11> finisher;

    platform::egl::Display eglGetDisplay(intptr_t d) override { return mInner->eglGetDisplay(d); }
    bool eglInitialize(platform::egl::Display d, int32_t* v) override { return mInner->eglInitialize(d, v); }
    bool eglChooseConfig(platform::egl::Display d, const int32_t* a, platform::egl::Config* c, int32_t n,
                         int32_t* m) override {
        return mInner->eglChooseConfig(d, a, c, n, m);
    }
    platform::egl::Context eglCreateContext(platform::egl::Display d, platform::egl::Config c,
                                            platform::egl::Context s, const int32_t* a) override {
        return mInner->eglCreateContext(d, c, s, a);
    }
    platform::egl::Surface eglCreateWindowSurface(platform::egl::Display d, platform::egl::Config c,
                                                  const std::shared_ptr<platform::Graphics>& w,
                                                  const int32_t* a) override {
        return mInner->eglCreateWindowSurface(d, c, w, a);
    }
    bool eglMakeCurrent(platform::egl::Display d, platform::egl::Surface r, platform::egl::Surface w,
                        platform::egl::Context c) override {
        return mInner->eglMakeCurrent(d, r, w, c);
    }
    bool eglWaitNative(int32_t e, const std::shared_ptr<platform::Graphics>& w) override {
        return mInner->eglWaitNative(e, w);
    }
    bool eglWaitGL() override {
        if (finisher) finisher->glFinish();
        const auto a = Clock::now();
        const bool ok = mInner->eglWaitGL();
        presentMs += ms(Clock::now() - a);
        return ok;
    }
    bool eglDestroyContext(platform::egl::Display d, platform::egl::Context c) override {
        return mInner->eglDestroyContext(d, c);
    }
    bool eglDestroySurface(platform::egl::Display d, platform::egl::Surface s) override {
        return mInner->eglDestroySurface(d, s);
    }
    bool eglTerminate(platform::egl::Display d) override { return mInner->eglTerminate(d); }
    int32_t eglGetError() override { return mInner->eglGetError(); }
    std::shared_ptr<platform::GL11> getGL(platform::egl::Context c) override { return mInner->getGL(c); }

  private:
    std::shared_ptr<platform::EglBinding> mInner;
};

// The device screen: a 480 x 320 pbuffer whose every present is read back, as for a window; with
// `record`, the renderer's GL calls go through a recording GL.
struct Screen : benchsupport::PbufferScreen {
    std::shared_ptr<TimedEgl> egl;
    std::shared_ptr<platform::RecordingGL11> recorder;
    explicit Screen(bool record) {
        if (!binding) return;
        view->setFrameSink([](platform::Frame&&) {}, true);
        egl = std::make_shared<TimedEgl>(binding);
        egl->finisher = binding->getGL(device->context());
        if (record) {
            recorder = std::make_shared<platform::RecordingGL11>(egl->finisher);
            binding->setGL(recorder);
        }
        platform::EGL10::setEGL(egl);
    }
};

struct Frames {
    std::vector<double> ticks, paints, presents, glCalls, drawCalls, applied, skipped;
    // The frames whose paint drew the live stage (not the poses of the taps): paint and draw calls.
    std::vector<double> livePaints, liveDrawCalls;
};

// Level 0 on normal with autoplay on the built data through the GL renderer on the screen
// (counting its GL calls when the screen records them); with `stage` false, without the 3D view.
// The game object without the stage's 3D view: the in-level menu's pre-draw draws only the 2D.
class FlatGame : public game3d::Game3d {
  public:
    void drawGame(const GraphicsRef& g) override { game::Game::drawGame(g); }
};

class Level {
  public:
    Level(Screen& screen, bool stage) : mScreen(screen), mRecorder(screen.recorder) {
        platform::Clock::setManual(&mClock);
        platform::DataFolder::setDataDir(mDir);
        mOldSink = debug::Debug::setSink([](const std::string&) {});
        platform::AudioBackend::install(mBackend);
        core::RM::reset();
        StaticProxy::initialiseAllStatics();
        core::RM::rmsLoaded = core::RM::rmsDirty = core::RM::lastRMSError = 0;
        core::ClassRegistry::clear();
        {
            app::registerClasses();
            core::ClassRegistry::add(game3d::Game3d::RENDERER_CLASS, []() -> std::shared_ptr<core::Object> {
                auto made =
                    std::make_shared<core::Registered<CountingRenderer>>(game3d::Game3d::RENDERER_CLASS);
                CountingRenderer::sLast = made;
                return made;
            });
        }
        if (stage)
            mGame = std::make_shared<game3d::Game3d>();
        else
            mGame = std::make_shared<FlatGame>();
        core::MainThread::setInstance(mGame);
        mGame->ZELTinvokeconstructor();
        mGame->initRMS();
        mGame->setViewPort(0, 0, 480, 320);
        mGame->initialize();
        for (int i = 0; i < 3000 && mGame->getState() != game::Game::STATE_MENUS; ++i) frame(nullptr);
    }
    ~Level() {
        mGame->onExitGame();
        mGame->soundShutdown();
        mGame.reset();
        CountingRenderer::sLast.reset();
        app::closeLocalGameService();
        app::releaseLocalGameService();
        core::ClassRegistry::clear();
        StaticProxy::destroyAllStatics();
        core::MainThread::setInstance(nullptr);
        platform::AudioBackend::install(nullptr);
        debug::Debug::setSink(mOldSink);
        platform::DataFolder::setDataDir("");
        platform::Clock::setManual(nullptr);
        testsupport::removeFolder(mDir);
    }

    // Every frame until the outro leaves the level; false when the level did not run.
    bool play(Frames& out) {
        if (mGame->getState() != game::Game::STATE_MENUS) return false;
        mGame->setDifficulty(1);
        mGame->executeAction(mGame->createAction(25, 0));
        for (int i = 0; i < 200 && mGame->getState() != game::Game::STATE_LEVEL; ++i) frame(nullptr);
        if (mGame->getState() != game::Game::STATE_LEVEL) return false;
        mGame->executeAction(mGame->createAction(5, 3));
        for (int i = 0; i < 3000 && mGame->getState() == game::Game::STATE_LEVEL; ++i) frame(&out);
        return !out.ticks.empty() && mScreen.error.empty();
    }

  private:
    void frame(Frames* out) {
        mClock.advance(33);
        mGame->timerTick();
        mGame->tickSound();
        CountingRenderer* renderer = CountingRenderer::sLast.get();
        if (renderer) renderer->collect();
        const int64_t applied = renderer ? renderer->applied : 0, skipped = renderer ? renderer->skipped : 0;
        if (mRecorder) mRecorder->clear();
        mScreen.egl->presentMs = 0;
        const bool live = mGame->getState() == game::Game::STATE_LEVEL && !mGame->isViewStatic();
        const auto a = Clock::now();
        mGame->draw(mGame->getTargetGraphics());
        const auto b = Clock::now();
        mGame->tick();
        const auto c = Clock::now();
        if (!out) return;
        const double present = mScreen.egl->presentMs;
        out->paints.push_back(ms(b - a) - present);
        if (live) out->livePaints.push_back(out->paints.back());
        out->presents.push_back(present);
        out->ticks.push_back(ms(c - b));
        if ((renderer = CountingRenderer::sLast.get())) {
            renderer->collect();
            out->applied.push_back(static_cast<double>(renderer->applied - applied));
            out->skipped.push_back(static_cast<double>(renderer->skipped - skipped));
        }
        if (mRecorder) {
            const auto& calls = mRecorder->calls();
            out->glCalls.push_back(static_cast<double>(calls.size()));
            out->drawCalls.push_back(static_cast<double>(std::count_if(
                calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("glDraw", 0) == 0; })));
            if (live) out->liveDrawCalls.push_back(out->drawCalls.back());
        }
    }

    Screen& mScreen;
    std::shared_ptr<platform::RecordingGL11> mRecorder;
    platform::ManualClock mClock{400LL << 32};
    std::shared_ptr<platform::FakeAudioBackend> mBackend = std::make_shared<platform::FakeAudioBackend>(true);
    std::shared_ptr<game3d::Game3d> mGame;
    std::string mDir = testsupport::makeTempFolder("level-frame");
    debug::Debug::Sink mOldSink;
};

void report(benchmark::State& state, const std::string& name, const std::vector<double>& ms) {
    const double median = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
    state.counters[name + "_med_ms"] = median;
    state.counters[name + "_p99_ms"] = p99;
    state.counters[name + "_med_%33"] = 100.0 * median / 33.0;
    state.counters[name + "_p99_%33"] = 100.0 * p99 / 33.0;
}

void reportCount(benchmark::State& state, const std::string& name, const std::vector<double>& n) {
    if (n.empty()) return;
    state.counters[name + "_per_frame"] =
        std::accumulate(n.begin(), n.end(), 0.0) / static_cast<double>(n.size());
    state.counters[name + "_max"] = *std::max_element(n.begin(), n.end());
}

void reportTimes(benchmark::State& state, const Frames& f) {
    report(state, "tick", f.ticks);
    report(state, "paint", f.paints);
    if (!f.livePaints.empty()) report(state, "paint_live", f.livePaints);
    std::vector<double> both(f.ticks.size());
    for (std::size_t i = 0; i < both.size(); ++i) both[i] = f.ticks[i] + f.paints[i];
    report(state, "tick+paint", both);
    report(state, "present", f.presents);
    state.counters["frames"] = static_cast<double>(f.ticks.size());
}

// The level frame with the 3D stage: a timed pass, then a pass that counts the GL calls.
void BM_LevelFrame(benchmark::State& state) {
    if (!benchsupport::useBuiltData(state)) return;
    Frames timed, counted;
    double peak = 0, driverCode = 0;
    for (auto _ : state) {
        {
            Screen screen(false);
            if (!screen.egl) {
                state.SkipWithError(("no GL: " + screen.error).c_str());
                return;
            }
            Level level(screen, true);
            if (!level.play(timed)) {
                state.SkipWithError(("level 0 did not run on GL " + screen.error).c_str());
                return;
            }
            peak = peakResidentMB();
            driverCode = glDriverCodeResidentMB();
        }
        Screen screen(true);
        Level level(screen, true);
        if (!level.play(counted)) {
            state.SkipWithError("level 0 did not run with the recording GL");
            return;
        }
    }
    reportTimes(state, timed);
    reportCount(state, "gl_calls", counted.glCalls);
    reportCount(state, "draw_calls", counted.drawCalls);
    reportCount(state, "draw_calls_live", counted.liveDrawCalls);
    reportCount(state, "states_applied", timed.applied);
    reportCount(state, "states_skipped", timed.skipped);
    state.counters["peak_rss_MB"] = peak;
    state.counters["gl_driver_code_rss_MB"] = driverCode;
}
BENCHMARK(BM_LevelFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference: the same level with the 2D frame only, the stage's 3D view left out.
void BM_LevelFrameWithoutStage(benchmark::State& state) {
    if (!benchsupport::useBuiltData(state)) return;
    Frames f;
    for (auto _ : state) {
        Screen screen(false);
        if (!screen.egl) {
            state.SkipWithError(("no GL: " + screen.error).c_str());
            return;
        }
        Level level(screen, false);
        if (!level.play(f)) {
            state.SkipWithError("level 0 did not run");
            return;
        }
    }
    reportTimes(state, f);
    reportCount(state, "states_applied", f.applied);
    reportCount(state, "states_skipped", f.skipped);
}
BENCHMARK(BM_LevelFrameWithoutStage)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor of a paint: one fill of the whole 480 x 320 picture through the same graphics.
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
