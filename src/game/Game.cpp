#include "game/Game.h"

#include <mutex>

#include "base/Format.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/BuyNow.h"
#include "game/GameTimer.h"
#include "game/GetMoreGamesPLUMO.h"

namespace game {

namespace {
std::mutex gFactoryLock;
Game::Factory gFactory;
}  // namespace

void Game::setFactory(Factory factory) {
    std::lock_guard<std::mutex> lock(gFactoryLock);
    gFactory = std::move(factory);
}

std::shared_ptr<Game> Game::create() {
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(gFactoryLock);
        factory = gFactory;
    }
    if (!factory) throw core::Exception("game: no factory for the game object is installed");
    std::shared_ptr<Game> game = factory();
    if (!game) throw core::Exception("game: the factory made no game object");
    core::MainThread::setInstance(game);
    return game;
}

void Game::initialize() {
    menu::Menu::initialize();
    changeMenu(0, 1);
}

int64_t Game::currentTimeMillis() { return GameTimer::currentTimeMillis(); }

void Game::executeAction(int32_t word) {
    // Id 0 and the word -1 name no action: nothing runs.
    if (word != -1 && getAction(word) != 0)
        debug::Debug::log(
            core::msg("action ", getAction(word), " ", getActionParam(word), " t=", currentTimeMillis()));
    switch (getAction(word)) {
        case 79:
            BuyNow::execute();
            break;
        case 80:
            GetMoreGamesPLUMO::getMoreGames();
            break;
        default:
            menu::Menu::executeAction(word);
            break;
    }
}

bool Game::evaluateCondition(int32_t word) {
    switch (getCondition(word)) {
        case 32:
        case 39:
            return false;
        case 38:
            return GetMoreGamesPLUMO::hasMoreGames();
        default:
            return menu::Menu::evaluateCondition(word);
    }
}

void Game::initRMS() {
    core::RM::initRMS(core::newArray<core::String>({u"options", u"progress", u"onlinecache", u"paused"}));
}

void Game::setInitialOptions(bool reset) {
    menu::Menu::setInitialOptions(reset);
    if (!reset) return;
    setOption(OPTION_SOUND, 1);
    setOption(OPTION_ORIENTATION, 2);
    setOption(1, 2);
    setOption(3, 1);
}

void Game::tick() {
    menu::Menu::tick();
    if (mBootLoadDone) return;
    ++mBootLoadFrames;
    for (int32_t i = 0; i < BOOT_LOAD_STEPS; ++i) {
        if (core::RM::load()) continue;
        mBootLoadDone = true;
        if (core::RM::hasLoadFailed() || !core::RM::isLoaded()) {
            std::string why = core::RM::getLoadError();
            failStart("cannot read the resources: " +
                      (why.empty() ? std::string("the resource pack ended early") : why));
        } else {
            debug::Debug::log("resources: loaded " + std::to_string(core::RM::numResources) + " entries in " +
                              std::to_string(mBootLoadFrames) + " frames");
        }
        break;
    }
}

}  // namespace game
