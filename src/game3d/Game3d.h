#pragma once
// The 3D stage: the concrete class of the one game object. Its init only passes on to the canvas;
// each paint runs inside a frame of the renderer, which the first paint makes by its class name.
#include <memory>

#include "core/app/ClassRegistry.h"
#include "core/graphics/IGXGraphics.h"
#include "game/Game.h"
#include "render3d/IRenderer.h"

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
    // Each paint is one frame of the renderer: cleared, drawn, presented at its end.
    void draw(const GraphicsRef& g) override {
        if (!mRendererTried) {
            mRendererTried = true;
            mRenderer = std::dynamic_pointer_cast<render3d::IRenderer>(
                core::ClassRegistry::create("render3d.opengles.RendererGLES11"));
        }
        if (mRenderer) {
            // Cleared to opaque black: begin clears to the graphics colour.
            if (g) g->setColor(static_cast<int32_t>(0xFF000000u));
            mRenderer->begin(g, 3);
        }
        game::Game::draw(g);
        if (mRenderer) mRenderer->end(0);
    }

  private:
    bool mRendererTried = false;
    std::shared_ptr<render3d::IRenderer> mRenderer;
};

}  // namespace game3d
