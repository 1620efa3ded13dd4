#pragma once
// The OpenGL ES 1.1 line batcher: up to 64 coloured lines, float ends, drawn with one call in
// material pass 1, moved by half a pixel so that they cover the pixels they name.
#include <cstdint>
#include <vector>

#include "render3d/opengles/ILineRenderer.h"

namespace render3d::opengles {

class LineRenderer11 : public virtual ILineRenderer {
  public:
    static constexpr int32_t CAPACITY = 64;
    static constexpr int32_t LINE_PASS = 1;

    explicit LineRenderer11(RendererGLES& renderer);

    void freeJ() override;
    void render2D(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                  int32_t argb) override;
    void flush() override;
    virtual void addLine(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                         int32_t argb);

    int32_t getCount() const { return mCount; }

  private:
    std::vector<float> mVertices;
    std::vector<uint8_t> mColours;
    int32_t mCapacity = CAPACITY;
    int32_t mCount = 0;
    // Not owned: the renderer owns its batchers and drops this in freeJ.
    RendererGLES* mRenderer = nullptr;
};

}  // namespace render3d::opengles
