#pragma once
// The rectangle batcher of the GL renderer: collects the 2D rectangles and draws them in batches.
namespace render3d::opengles {

class RendererGLES;

class IRectRenderer {
  public:
    virtual ~IRectRenderer() = default;
    // Releases what it holds of the graphics library.
    virtual void freeJ() = 0;
};

}  // namespace render3d::opengles
