#pragma once
// The 3D stage: the concrete class of the one game object. The stage, dancers and renderer join
// later; its init only passes on to the canvas.
#include "game/Game.h"

namespace game3d {

class Game3d : public game::Game {
  public:
    const char* getClassTypeName() const override { return "game3d.Game3d"; }
    void init() override { core::GCanvas::init(); }
    // No ids of its own: everything goes to the game.
    using game::Game::executeAction;
    void executeAction(int32_t word) override { game::Game::executeAction(word); }
};

}  // namespace game3d
