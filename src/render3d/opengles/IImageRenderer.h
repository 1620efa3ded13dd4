#pragma once
// The image batcher of the GL renderer: collects the 2D image quads and draws them in batches.
#include <cstdint>

namespace render3d::opengles {

class RendererGLES;

class IImageRenderer {
  public:
    virtual ~IImageRenderer() = default;
    virtual void init(RendererGLES& renderer) = 0;
    // image is a texture id; source rectangle in texels; angle in fixed-point angle units.
    virtual void render2D(int32_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                          int32_t srcY, int32_t srcW, int32_t srcH, int32_t depth, int32_t pass, int32_t argb,
                          int32_t angle) = 0;
    // Draws the quads still queued.
    virtual void flush() = 0;
    // Releases what it holds of the graphics library.
    virtual void freeJ() = 0;
};

}  // namespace render3d::opengles
