#pragma once
// The point-sprite batcher of the GL renderer: collects particle sprites and draws them in batches.
#include <cstdint>

namespace core {
class Matrix33;
}

namespace render3d::opengles {

class RendererGLES;

class IPointspriteRenderer {
  public:
    virtual ~IPointspriteRenderer() = default;
    // Releases what it holds of the graphics library.
    virtual void freeJ() = 0;
    // One camera-facing quad; texture -1 binds none. The entry index is not used.
    virtual void renderPointSprite(int32_t entry, int32_t texture, int32_t ul, int32_t vt, int32_t ur,
                                   int32_t vb, int32_t size, int32_t x, int32_t y, int32_t z, int32_t pass,
                                   int32_t argb) = 0;
    // Draws the sprites still queued.
    virtual void flush() = 0;
    // The view camera's rotation, for the billboards.
    virtual void onCameraChanged(const core::Matrix33& rotation) {}
};

}  // namespace render3d::opengles
