#pragma once
// The OpenGL ES 1.1 rectangle batcher: up to 64 coloured rectangles or four-coloured quads of one
// pass, drawn with one call; int16 x, y, z per vertex and 4 colour bytes.
#include <cstdint>
#include <vector>

#include "render3d/opengles/IRectRenderer.h"

namespace render3d::opengles {

class RectRenderer11 : public virtual IRectRenderer {
  public:
    static constexpr int32_t CAPACITY = 64;
    static constexpr int32_t INDICES_PER_QUAD = 6;

    explicit RectRenderer11(RendererGLES& renderer);

    void freeJ() override;
    void render2D(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth, int32_t pass,
                  int32_t argb) override;
    void render2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                  int32_t y3, int32_t depth, int32_t pass, int32_t c0, int32_t c1, int32_t c2,
                  int32_t c3) override;
    void flush() override;
    virtual void addVertex(int32_t index, int32_t x, int32_t y, int32_t z, int32_t argb);

    int32_t getCount() const { return mCount; }

  private:
    // Flushes when full or when the pass changes; false when the corners leave the 16-bit range.
    bool prepare(int32_t pass, std::initializer_list<int64_t> coordinates);

    int32_t mCapacity = CAPACITY;
    int32_t mIndicesPerQuad = INDICES_PER_QUAD;
    std::vector<uint16_t> mIndices;
    std::vector<int16_t> mVertices;
    std::vector<uint8_t> mColours;
    int32_t mCount = 0;
    int32_t mCurrentPass = -1;
    // Not owned: the renderer owns its batchers and drops this in freeJ.
    RendererGLES* mRenderer = nullptr;
};

}  // namespace render3d::opengles
