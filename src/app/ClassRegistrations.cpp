/*
 * Fills core's class registry with the concrete classes of this application and keeps the one game
 * service they share. The service is made lazily: the registered GameCenter factory calls
 * localGameService, which builds it on the first request. At the end of a run runApp has
 * closeLocalGameService called through the host's gameEnded hook, then calls
 * releaseLocalGameService, which allows the next run a fresh attempt. One mutex guards the service
 * pointer and the flag beside it.
 */
#include "app/ClassRegistrations.h"

#include <mutex>
#include <string>

#include "connected/gamecenter/GameCenter.h"
#include "core/app/ClassRegistry.h"
#include "core/app/Corelet.h"
#include "core/canvas/midp20/CanvasMIDP20GameTouchscreen.h"
#include "core/graphics/MIDP20Graphics.h"
#include "core/proxies/midp20/MIDP20Backlight.h"
#include "game/Game.h"
#include "game3d/Game3d.h"
#include "platform/Log.h"
#include "platform/gameservice/LocalGameService.h"
#include "render3d/opengles/RendererGLES11.h"
#include "sound/avaudio/Sound.h"

namespace app {

namespace {
std::mutex gGameServiceLock;
std::shared_ptr<platform::gameservice::GameService> gGameService;
// Set on the first request whether or not it succeeds, so a failed start is not tried or logged
// again until releaseLocalGameService clears it.
bool gGameServiceTried = false;
}  // namespace

std::shared_ptr<platform::gameservice::GameService> localGameService() {
    std::lock_guard<std::mutex> hold(gGameServiceLock);
    if (gGameServiceTried) return gGameService;
    gGameServiceTried = true;
    platform::gameservice::LocalGameServiceConfig config;
    std::string error;
    if (!platform::gameservice::LocalGameServiceConfig::fromSettings(config, error)) {
        platform::log::write(error + "; no game service");
        return nullptr;
    }
    // If the constructor throws, the assignment never happens and the pointer stays null, so the
    // failure ends in a log line and a null service.
    try {
        gGameService = std::make_shared<platform::gameservice::LocalGameService>(std::move(config));
    } catch (const std::exception& e) {
        platform::log::write(std::string("gameservice: ") + e.what() + "; no game service");
    }
    return gGameService;
}

void closeLocalGameService() {
    std::shared_ptr<platform::gameservice::GameService> service;
    {
        // Only the pointer is copied under the lock; close() runs after it is let go, so a thread
        // inside localGameService is not held up while the service stops.
        std::lock_guard<std::mutex> hold(gGameServiceLock);
        service = gGameService;
    }
    // The game may still hold it; its threads must end before the shell joins every thread.
    if (auto local = std::dynamic_pointer_cast<platform::gameservice::LocalGameService>(service))
        local->close();
}

void releaseLocalGameService() {
    std::shared_ptr<platform::gameservice::GameService> service;
    {
        std::lock_guard<std::mutex> hold(gGameServiceLock);
        // The swap leaves the global null and moves the reference to the local, declared outside
        // the block. If it is the last one, the service is destroyed after the mutex is free.
        service.swap(gGameService);
        gGameServiceTried = false;
    }
}

void registerClasses() {
    using core::ClassRegistry;
    ClassRegistry::add<core::canvas::midp20::CanvasMIDP20GameTouchscreen>(
        core::canvas::midp20::CanvasMIDP20GameTouchscreen::CLASS_NAME);
    ClassRegistry::add<core::proxies::midp20::MIDP20Backlight>(
        core::proxies::midp20::MIDP20Backlight::CLASS_NAME);
    ClassRegistry::add<core::graphics::MIDP20Graphics>(core::graphics::MIDP20Graphics::CLASS_NAME);
    ClassRegistry::add<sound::avaudio::Sound>(sound::avaudio::Sound::CLASS_NAME);
    // The service is looked up when a GameCenter is made, not at registration, so registering
    // classes does not start it. GameCenter is handed null when there is none.
    ClassRegistry::add(connected::gamecenter::GameCenter::CLASS_NAME, [] {
        return std::make_shared<connected::gamecenter::GameCenter>(localGameService());
    });
    ClassRegistry::add<render3d::opengles::RendererGLES11>(render3d::opengles::RendererGLES11::CLASS_NAME);

    game::Game::setFactory([] { return std::make_shared<game3d::Game3d>(); });
    core::Corelet::setGameFactory([] { return game::Game::create(); });
}

}  // namespace app
