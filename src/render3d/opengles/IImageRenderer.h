#pragma once
// The image batcher of the GL renderer: collects the 2D image quads and draws them in batches.
namespace render3d::opengles {

class RendererGLES;

class IImageRenderer {
  public:
    virtual ~IImageRenderer() = default;
    virtual void init(RendererGLES& renderer) = 0;
    // Releases what it holds of the graphics library.
    virtual void freeJ() = 0;
};

}  // namespace render3d::opengles
