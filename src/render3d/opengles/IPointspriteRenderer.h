#pragma once
// The point-sprite batcher of the GL renderer: collects particle sprites and draws them in batches.
namespace render3d::opengles {

class RendererGLES;

class IPointspriteRenderer {
  public:
    virtual ~IPointspriteRenderer() = default;
    // Releases what it holds of the graphics library.
    virtual void freeJ() = 0;
};

}  // namespace render3d::opengles
