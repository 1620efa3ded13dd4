#include "core/Corelet.h"

#include <mutex>

#include "core/MainThread.h"
#include "core/nativewrappers/NativeCallHandler.h"
#include "debug/Debug.h"
#include "game/Game.h"

namespace core {

std::atomic<std::shared_ptr<MainThread>> Corelet::mainThread;

void Corelet::startApp() {
    if (std::shared_ptr<MainThread> existing = mainThread.load()) {
        existing->resume();
        return;
    }
    std::shared_ptr<MainThread> game = game::Game::create();
    mainThread.store(game);
    game->start(std::static_pointer_cast<Corelet>(shared_from_this()));
}

void Corelet::pauseApp() {
    if (std::shared_ptr<MainThread> instance = MainThread::getInstance()) {
        // Focus-loss work saves records: never beside a running frame.
        std::lock_guard<platform::RecursiveLock> lock(nativewrappers::NativeCallHandler::gameThreadLock());
        instance->externalPause();
    }
}

void Corelet::destroyApp(bool unconditional) {
    debug::Debug::log("destroyApp");
    std::shared_ptr<MainThread> instance = MainThread::getInstance();
    if (instance) {
        instance->stop();
        MainThread::sleep(0);
    }
    mainThread.store(nullptr);
    MainThread::sleep(0);
    // Only a running game thread reports the end (from onExitGame). Without one nothing ever
    // would, and the start thread would wait for ever.
    if (!instance || !instance->hasStartedGameThread()) notifyDestroyed();
}

void Corelet::Corelet_globalStaticDestroy() { mainThread.store(nullptr); }

}  // namespace core
