#pragma once
// The application's half of the class registry: the classes core makes by registered name, and
// the factories of the game object. StaticProxy::initialiseAllStatics runs it first.

#include <memory>

namespace platform::gameservice {
class GameService;
}

namespace app {

// Registers the platform canvas, the backlight, the graphics, the sound implementation and the
// online service (bound to localGameService) under their names, and installs the game object's factories
// (game3d::Game3d, made by game::Game::create when the lifecycle starts). Running it again changes nothing.
void registerClasses();

// The local game service of this run, made from the settings (GameService* keys, the database
// gameservice.db in the data folder) when first asked for; null when the settings cannot be read.
std::shared_ptr<platform::gameservice::GameService> localGameService();
// Lets go of it once the game has ended; the next run makes a new one.
// Stops the local game service's threads (its requests are dropped from then on).
void closeLocalGameService();
void releaseLocalGameService();

}  // namespace app
