#pragma once
// The rectangle batcher of the GL renderer: collects the 2D rectangles and draws them in batches.
#include <cstdint>

namespace render3d::opengles {

class RendererGLES;

class IRectRenderer {
  public:
    virtual ~IRectRenderer() = default;
    // Releases what it holds of the graphics library.
    virtual void freeJ() = 0;
    virtual void render2D(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth, int32_t pass,
                          int32_t argb) = 0;
    // A quad of four corners, each with its own colour.
    virtual void render2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                          int32_t y3, int32_t depth, int32_t pass, int32_t c0, int32_t c1, int32_t c2,
                          int32_t c3) = 0;
    // Draws the rectangles still queued.
    virtual void flush() = 0;
};

}  // namespace render3d::opengles
