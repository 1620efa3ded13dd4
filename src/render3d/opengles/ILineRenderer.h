#pragma once
// The line batcher of the GL renderer: collects lines and draws them in batches.
#include <cstdint>

namespace render3d::opengles {

class RendererGLES;

class ILineRenderer {
  public:
    virtual ~ILineRenderer() = default;
    // Releases what it holds of the graphics library.
    virtual void freeJ() = 0;
    // Draws the lines still queued.
    virtual void flush() = 0;
    virtual void render2D(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                          int32_t argb) = 0;
};

}  // namespace render3d::opengles
