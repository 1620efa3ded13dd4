#pragma once
// The point-sprite batcher of the GL renderer: collects particle sprites and draws them in batches.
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
    // The view camera's rotation, for the billboards.
    virtual void onCameraChanged(const core::Matrix33& rotation) {}
};

}  // namespace render3d::opengles
