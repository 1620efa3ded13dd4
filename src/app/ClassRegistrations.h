#pragma once
// The application's half of the class registry: the classes core makes by registered name, and
// the factories of the game object. StaticProxy::initialiseAllStatics runs it first.

namespace app {

// Registers the platform canvas, the backlight, the graphics and the sound implementation under
// their names, and installs the game object's factories (game3d::Game3d, made by
// game::Game::create when the lifecycle starts). Running it again changes nothing.
void registerClasses();

}  // namespace app
