#pragma once
// The OpenGL ES 1.1 point-sprite batcher: up to 128 camera-facing quads of one texture and pass,
// drawn with one call. A vertex is x, y, z, u, v as floats (20 bytes) with 4 colour bytes beside.
// The quads span the camera's X and Y axes: the billboard matrix is the negated transpose of the
// camera rotation, and the corners are turned in fixed point on the CPU.
#include <array>
#include <cstdint>
#include <vector>

#include "render3d/opengles/IPointspriteRenderer.h"

namespace render3d::opengles {

class PointspriteRenderer11 : public virtual IPointspriteRenderer {
  public:
    static constexpr int32_t CAPACITY = 128;
    static constexpr int32_t FLOATS_PER_VERTEX = 5;
    static float UNFIX;
    static void PointspriteRenderer11_globalStaticCreate();

    explicit PointspriteRenderer11(RendererGLES& renderer);

    void freeJ() override;
    void renderPointSprite(int32_t entry, int32_t texture, int32_t ul, int32_t vt, int32_t ur, int32_t vb,
                           int32_t size, int32_t x, int32_t y, int32_t z, int32_t pass,
                           int32_t argb) override;
    void flush() override;
    void onCameraChanged(const core::Matrix33& rotation) override;
    virtual void addSprite(int32_t x, int32_t y, int32_t z, int32_t ul, int32_t vt, int32_t ur, int32_t vb,
                           int32_t size, int32_t argb);

    int32_t getCount() const { return mCount; }
    const std::array<int32_t, 9>& getBillboard() const { return mBillboard; }
    // Vertex i of the queue: x, y, z, u, v.
    const float* vertex(int32_t i) const {
        return &mVertices[static_cast<std::size_t>(i * FLOATS_PER_VERTEX)];
    }

  private:
    int32_t mCapacity = CAPACITY;
    std::vector<uint16_t> mIndices;
    std::vector<float> mVertices;
    std::vector<uint8_t> mColours;
    int32_t mCount = 0;
    int32_t mCurrentTexture = -1;
    int32_t mCurrentPass = -1;
    // Not owned: the renderer owns its batchers and drops this in freeJ.
    RendererGLES* mRenderer = nullptr;
    // Row-major; the identity camera's until the first camera change.
    std::array<int32_t, 9> mBillboard{-1024, 0, 0, 0, -1024, 0, 0, 0, -1024};
    std::array<int32_t, 12> mCorners{};
    float mUVBias[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace render3d::opengles
