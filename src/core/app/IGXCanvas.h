#pragma once
// What the game canvas asks of its platform canvas beyond the runtime's game canvas.
#include <memory>

#include "base/Types.h"

namespace platform {
class Graphics;
}

namespace core {

class GCanvas;

class IGXCanvas {
  public:
    virtual ~IGXCanvas() = default;
    // The game canvas the callbacks go to; it hears the current size at once.
    virtual void setListener(const std::shared_ptr<GCanvas>& canvas) = 0;
    virtual std::shared_ptr<platform::Graphics> getOffscreenGraphics() = 0;
    virtual void setLeftSoftkey(const String& text) = 0;
    virtual void setRightSoftkey(const String& text) = 0;
};

}  // namespace core
