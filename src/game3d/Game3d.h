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
    // Menu and view hooks of the stage: the game's work first.
    void onPreMenuChanged(int32_t oldMenu, int32_t newMenu) override {
        game::Game::onPreMenuChanged(oldMenu, newMenu);
    }
    void onMenuCreated(const WidgetRef& root, int32_t menu) override {
        game::Game::onMenuCreated(root, menu);
    }
    void setViewPort(int32_t x, int32_t y, int32_t width, int32_t height) override {
        game::Game::setViewPort(x, y, width, height);
    }
    void screenSizeChanged(int32_t width, int32_t height) override {
        game::Game::screenSizeChanged(width, height);
    }
};

}  // namespace game3d
