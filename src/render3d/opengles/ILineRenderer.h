#pragma once
// The line batcher of the GL renderer: collects lines and draws them in batches.
namespace render3d::opengles {

class RendererGLES;

class ILineRenderer {
  public:
    virtual ~ILineRenderer() = default;
    // Draws the lines still queued.
    virtual void flush() = 0;
    // Releases what it holds of the graphics library.
    virtual void freeJ() = 0;
};

}  // namespace render3d::opengles
