#pragma once
// The game on the built demo data for the fuzzers of its saved stores: made once per run on the
// manual clock, the fake audio backend and a scratch data folder, booted to the menus. The data
// folder is VORTANA_FUZZ_DATA when set, else the default build's data.
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "app/StaticProxy.h"
#include "core/app/ClassRegistry.h"
#include "core/app/MainThread.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game3d/Game3d.h"
#include "platform/AudioBackend.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/DataOutputStream.h"
#include "platform/FakeAudioBackend.h"
#include "platform/Files.h"
#include "platform/OutputStream.h"
#include "platform/Thread.h"
#include "support/QuietRenderer.h"

namespace fuzzsupport {

class StoreGame : public game3d::Game3d {
  public:
    using Game::loadProgress;
    using Game::ProgressRecord;
    using Game::readProgress;
    using Game::STORE_OPTIONS;
    using Game::STORE_PAUSED;
    using Game::STORE_PROGRESS;
    using Game::writeProgress;
    // Pose pictures need a GL context; the stores do not depend on them.
    void generateSnapshots(int32_t, const core::IntArray&) override {}

    std::vector<uint8_t> savedLevel() {
        auto bytes = std::make_shared<platform::ByteArrayOutputStream>(1024);
        platform::DataOutputStream out(bytes);
        saveGameState(out);
        out.flush();
        return bytes_(bytes->toByteArray());
    }
    std::vector<uint8_t> progress() { return bytes_(writeProgress()); }
    std::vector<int32_t> options() {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < OPTION_COUNT; ++i) v.push_back(getOption(i));
        return v;
    }
    // A frame as the canvas runs it, the clock 33 ms on.
    void frame(platform::ManualClock& clock) {
        clock.advance(33);
        timerTick();
        tickSound();
        draw(getTargetGraphics());
        tick();
    }

  private:
    static std::vector<uint8_t> bytes_(const core::ByteArray& a) {
        return a ? std::vector<uint8_t>(a->begin(), a->end()) : std::vector<uint8_t>();
    }
};

inline core::ByteArray byteArray(const uint8_t* data, size_t size) {
    return core::newArray<int8_t>(std::vector<int8_t>(data, data + size));
}

struct GameRun {
    platform::ManualClock clock{int64_t{400} << 32};
    std::shared_ptr<StoreGame> game;
};

// The run's game, in the menus.
inline GameRun& gameRun() {
    static GameRun* run = [] {
        auto* r = new GameRun;
        const char* data = getenv("VORTANA_FUZZ_DATA");
        platform::Files::setResourceRoot(data ? data : VORTANA_FUZZ_DATA);
        platform::DataFolder::setDataDir(scratchFolder("stores"));
        debug::Debug::setEnabled(false);
        platform::Clock::setManual(&r->clock);
        platform::Thread::setSleepHook([r](int64_t ms) { r->clock.advance(ms > 0 ? ms : 0); });
        platform::AudioBackend::install(
            std::make_shared<platform::FakeAudioBackend>(true, false));  // no record
        core::RM::reset();
        StaticProxy::initialiseAllStatics();
        core::RM::rmsLoaded = core::RM::rmsDirty = core::RM::lastRMSError = 0;
        core::ClassRegistry::add<testsupport::QuietRenderer>(game3d::Game3d::RENDERER_CLASS);
        r->game = std::make_shared<StoreGame>();
        core::MainThread::setInstance(r->game);
        r->game->ZELTinvokeconstructor();
        r->game->initRMS();
        r->game->initialize();
        for (int i = 0; i < 3000 && r->game->getState() != game::Game::STATE_MENUS; ++i)
            r->game->frame(r->clock);
        if (r->game->getState() != game::Game::STATE_MENUS) abort();  // no data: nothing to fuzz
        return r;
    }();
    return *run;
}

}  // namespace fuzzsupport
