#pragma once
// The OpenGL ES 1.1 image batcher: up to 256 textured quads of one texture and pass, drawn with
// one call. A vertex is 14 little-endian bytes: x, y, z as int16, u and v as int16 in 1/4096 of the
// texture's size (the texture matrix scales them back), then R, G, B, A.
#include <cstdint>
#include <vector>

#include "render3d/opengles/IImageRenderer.h"

namespace render3d::opengles {

class ImageRenderer11 : public virtual IImageRenderer {
  public:
    static constexpr int32_t BYTE_VERTEX_STRIDE = 14;
    static constexpr int32_t CAPACITY = 256;
    static constexpr int32_t INDICES_PER_QUAD = 6;

    ImageRenderer11();

    void init(RendererGLES& renderer) override;
    void freeJ() override;
    void render2D(int32_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX, int32_t srcY,
                  int32_t srcW, int32_t srcH, int32_t depth, int32_t pass, int32_t argb,
                  int32_t angle) override;
    void flush() override;
    // Writes quad number count; a quad whose corners or texture coordinates leave the 16-bit
    // range is left out (logged once).
    virtual void addOverlay(int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX, int32_t srcY,
                            int32_t srcW, int32_t srcH, int32_t depth, int32_t argb, int32_t angle);

    int32_t getCount() const { return mCount; }
    const uint8_t* getVertexBytes() const { return mVertexBytes.data(); }

  private:
    std::vector<uint16_t> mIndexBytes;
    std::vector<uint8_t> mVertexBytes;
    int32_t mCapacity = CAPACITY;
    int32_t mIndicesPerQuad = INDICES_PER_QUAD;
    int32_t mCount = 0;
    // Not owned: the renderer owns its batchers and drops this in freeJ.
    RendererGLES* mRenderer = nullptr;
    int32_t mCurrentPass = -1;
    int32_t mCurrentTexture = -1;
    float mInvWidth = 0.0f;
    float mInvHeight = 0.0f;
    float mUVBias[4] = {1.0f / 4096.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace render3d::opengles
