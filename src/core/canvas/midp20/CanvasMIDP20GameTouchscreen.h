#pragma once
// The platform canvas: the runtime's full-screen game canvas, passing its callbacks on to the
// game canvas. It holds the game canvas weakly: the game canvas owns it.
#include <memory>

#include "core/app/IGXCanvas.h"
#include "platform/GameCanvas.h"

namespace core::canvas::midp20 {

class CanvasMIDP20GameTouchscreen : public platform::GameCanvas, public IGXCanvas {
  public:
    static constexpr const char* CLASS_NAME = "core.canvas.midp20.CanvasMIDP20GameTouchscreen";
    virtual const char* getClassTypeName() const { return CLASS_NAME; }

    CanvasMIDP20GameTouchscreen();

    void setListener(const std::shared_ptr<GCanvas>& canvas) override;
    std::shared_ptr<platform::Graphics> getOffscreenGraphics() override { return getGraphics(); }
    void setLeftSoftkey(const String& text) override {}
    void setRightSoftkey(const String& text) override {}

    void sizeChanged(int width, int height) override;
    void showNotify() override;
    void hideNotify() override;
    void keyPressed(int keyCode) override;
    void keyReleased(int keyCode) override;
    void pointerPressed(int x, int y) override;
    void pointerReleased(int x, int y) override;
    void pointerDragged(int x, int y) override;
    void paint(const std::shared_ptr<platform::Graphics>& g) override {}

  private:
    std::weak_ptr<GCanvas> mListener;
};

}  // namespace core::canvas::midp20
