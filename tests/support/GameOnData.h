#pragma once
// A game object on the built demo data, as a process would run it: a data folder of the test's
// own, the manual clock, the fake audio backend and the debug log collected. `createGame` starts
// a new process's game (fresh statics, nothing of the stores cached); `exitGame` ends it as the
// game loop does, so a test can restart on the same folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "connected/HighscoreService.h"
#include "core/app/ClassRegistry.h"
#include "core/app/MainThread.h"
#include "core/graphics/IGXGraphics.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/PlayState.h"
#include "menu/Menu.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "support/ManualClockFixture.h"
#include "support/TempFolder.h"

namespace testsupport {

template <class G>
class GameOnDataTest : public ManualClockTest {
  protected:
    explicit GameOnDataTest(std::string folderTag) : mFolderTag(std::move(folderTag)) {}

    void SetUp() override {
        if (!std::filesystem::exists(std::string(VORTANA_BINARY_DIR) + "/data/res.bin"))
            GTEST_SKIP() << "content not built";
        ManualClockTest::SetUp();
        dataDir = makeTempFolder(mFolderTag);
        ASSERT_FALSE(dataDir.empty());
        oldDataDir = platform::DataFolder::dataDir();
        platform::DataFolder::setDataDir(dataDir);
        clearLog();
        // Lines may come from the service's callback threads too.
        oldSink = debug::Debug::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logLock);
            lines.push_back(line);
            onLogLine(line);
        });
        platform::AudioBackend::install(backend);
    }
    void TearDown() override {
        if (dataDir.empty()) return;
        exitGame();
        platform::AudioBackend::install(nullptr);
        debug::Debug::setSink(oldSink);
        platform::DataFolder::setDataDir(oldDataDir);
        removeFolder(dataDir);
        ManualClockTest::TearDown();
    }

    // Called under the log's lock for each line.
    virtual void onLogLine(const std::string&) {}

    // `prepare` runs between the construction and `initialize` (services, view port, stores);
    // `registerClasses` before the construction, for classes the game makes by name.
    void createGame(const std::function<void(G&)>& prepare = {},
                    const std::function<void()>& registerClasses = {}) {
        core::RM::reset();
        StaticProxy::initialiseAllStatics();
        core::RM::rmsLoaded = core::RM::rmsDirty = core::RM::lastRMSError = 0;
        if (registerClasses) registerClasses();
        game = std::make_shared<G>();
        core::MainThread::setInstance(game);
        game->ZELTinvokeconstructor();
        if (prepare) prepare(*game);
        game->initialize();
    }
    // The game saves and lets go of its services; `save` false drops it as a kill would, without
    // the exit's saves (the online service still lets go of the game, which it holds as listener).
    void exitGame(bool save = true) {
        if (!game) return;
        if (save)
            game->onExitGame();
        else if (const auto& service = game->getOnlineService())
            service->shutDown();
        game->soundShutdown();
        game.reset();
        app::closeLocalGameService();
        app::releaseLocalGameService();
        core::ClassRegistry::clear();
        app::registerClasses();
        StaticProxy::destroyAllStatics();
    }

    // A frame as the canvas runs it: the clock `step` ms on, the timers and the sound, the paint into
    // `g` (none when null), then the tick. With `hudStep`, the paint also takes the heads-up
    // display's step of the play state, as the display does while a section runs in menu 19.
    void runFrame(const std::shared_ptr<core::graphics::IGXGraphics>& g, bool hudStep = false,
                  int64_t step = 33) {
        clock.advance(step);
        game->timerTick();
        game->tickSound();
        game->draw(g);
        if (hudStep && game->getState() == game::Game::STATE_LEVEL &&
            game->getCurrentMenu() == game::Game::MENU_IN_LEVEL && game->isTaplineActive())
            game->getPlayState()->update(game->getSound(), game->currentTimeMillis(),
                                         game->getOption(menu::Menu::OPTION_SOUND) != 0);
        game->tick();
    }

    // Runs `frame` until `done` holds; false when it still does not after `limit` frames.
    template <class Frame, class Done>
    bool framesUntil(Frame frame, Done done, int limit = 3000) {
        for (int i = 0; i < limit && !done(); ++i) frame();
        return done();
    }
    // Frames until the boot reaches the menus.
    template <class Frame>
    bool bootToMenus(Frame frame, int limit = 3000) {
        return framesUntil(
            frame, [this] { return game->getState() == game::Game::STATE_MENUS; }, limit);
    }

    std::vector<std::string> logLines() {
        std::lock_guard<std::mutex> lock(logLock);
        return lines;
    }
    bool logged(const std::string& part) {
        for (const std::string& l : logLines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    void clearLog() {
        std::lock_guard<std::mutex> lock(logLock);
        lines.clear();
    }

    std::shared_ptr<platform::FakeAudioBackend> backend = std::make_shared<platform::FakeAudioBackend>(true);
    std::shared_ptr<G> game;
    std::string dataDir, oldDataDir;
    std::mutex logLock;
    std::vector<std::string> lines;  // under logLock while a game runs
    debug::Debug::Sink oldSink;

  private:
    std::string mFolderTag;
};

}  // namespace testsupport
