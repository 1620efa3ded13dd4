#include "game/Game.h"

#include "game/GameTimer.h"
#include "game3d/Game3d.h"

namespace game {

std::shared_ptr<Game> Game::create() {
    std::shared_ptr<Game> game = std::make_shared<game3d::Game3d>();
    core::MainThread::setInstance(game);
    return game;
}

int64_t Game::currentTimeMillis() { return GameTimer::currentTimeMillis(); }

}  // namespace game
