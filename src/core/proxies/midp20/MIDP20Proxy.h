#pragma once
// Platform jobs done for the game code through the runtime's 2D context.
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace platform {
class Graphics;
}

namespace core {
class IGXCanvas;
}

namespace core::proxies::midp20 {

class MIDP20Proxy {
  public:
    // Draws the width x height region at (srcX, srcY) of an ARGB array with scanLength ints per
    // row so that its top-left lands on (x, y); only the part inside the context's clip is read
    // and drawn. The context's translation is the same afterwards, also when drawing fails.
    static void drawImage(const std::shared_ptr<platform::Graphics>& graphics, const IntArray& pixels,
                          int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                          int32_t scanLength, bool processAlpha);
    // Flushes the whole off-screen buffer of a platform canvas to the screen; null does nothing.
    static void flushCanvas(const std::shared_ptr<IGXCanvas>& canvas);
};

}  // namespace core::proxies::midp20
