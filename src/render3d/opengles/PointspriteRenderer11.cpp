/*
 * Queues point sprites as camera-facing quads and draws them in batches through the fixed-function
 * pipeline. renderPointSprite sends the queue to GL when it is full or when the pass or texture
 * changes, then addSprite turns the four corners by the billboard matrix and writes them at the
 * queue's end. flush binds the stored texture and pass, hands over the client arrays and empties
 * the queue. A camera change affects only sprites added afterwards, since queued corners are
 * already turned. A part-filled queue waits until flush is called.
 */
#include "render3d/opengles/PointspriteRenderer11.h"

#include "base/Arith.h"
#include "core/math/FM.h"
#include "core/math/Matrix33.h"
#include "platform/GL11.h"
#include "render3d/opengles/QuadIndices.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

namespace gl = platform::gl;
namespace ar = core::arith;
using core::math::FM;

float PointspriteRenderer11::UNFIX = 1.0f / static_cast<float>(FM::ONE);

void PointspriteRenderer11::PointspriteRenderer11_globalStaticCreate() {
    UNFIX = 1.0f / static_cast<float>(FM::ONE);
}

PointspriteRenderer11::PointspriteRenderer11(RendererGLES& renderer)
    : mIndices(quadIndices(CAPACITY)),
      mVertices(static_cast<std::size_t>(CAPACITY) * 4 * FLOATS_PER_VERTEX),
      mColours(static_cast<std::size_t>(CAPACITY) * 4 * 4),
      mRenderer(&renderer) {}

void PointspriteRenderer11::freeJ() { mRenderer = nullptr; }

void PointspriteRenderer11::onCameraChanged(const core::Matrix33& r) {
    mBillboard = {ar::neg(r.X.x), ar::neg(r.Y.x), ar::neg(r.Z.x), ar::neg(r.X.y), ar::neg(r.Y.y),
                  ar::neg(r.Z.y), ar::neg(r.X.z), ar::neg(r.Y.z), ar::neg(r.Z.z)};
}

void PointspriteRenderer11::renderPointSprite(int32_t, int32_t texture, int32_t ul, int32_t vt, int32_t ur,
                                              int32_t vb, int32_t size, int32_t x, int32_t y, int32_t z,
                                              int32_t pass, int32_t argb) {
    if (!mRenderer) return;
    // Makes room first: addSprite writes at mCount without a check, so slot 127 is the last one it
    // may fill.
    if (mCount >= mCapacity) flush();
    if (pass != mCurrentPass) {
        // The queue goes out before mCurrentPass changes, because flush binds that field for quads
        // queued under the old pass.
        flush();
        mRenderer->flushMaterial();
        mCurrentPass = pass;
    }
    if (texture != mCurrentTexture) {
        // The pass is bound again with the new texture, so its filters reach that texture too.
        flush();
        mRenderer->flushMaterial();
        mCurrentTexture = texture;
    }
    addSprite(x, y, z, ul, vt, ur, vb, size, argb);
}

void PointspriteRenderer11::addSprite(int32_t x, int32_t y, int32_t z, int32_t ul, int32_t vt, int32_t ur,
                                      int32_t vb, int32_t size, int32_t argb) {
    // size is the full edge length. A size of 100 gives h = 50 and corners from -50 to 50; an odd
    // 5 gives h = 2, so the quad is 4 wide.
    const int32_t h = ar::sar(size, 1);
    const int32_t cs[4][2] = {{ar::neg(h), ar::neg(h)}, {h, ar::neg(h)}, {h, h}, {ar::neg(h), h}};
    const int32_t uv[4][2] = {{ul, vt}, {ur, vt}, {ur, vb}, {ul, vb}};
    const int32_t at[3] = {x, y, z};
    const auto u = static_cast<uint32_t>(argb);
    const uint8_t rgba[4] = {static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
                             static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 24)};
    const int32_t* M = mBillboard.data();
    for (int k = 0; k < 4; ++k) {
        // Corners lie in the camera's XY plane: z is 0.
        for (int row = 0; row < 3; ++row)
            mCorners[static_cast<std::size_t>(3 * k + row)] = ar::add(
                at[row],
                ar::sar(ar::add(ar::mul(M[3 * row], cs[k][0]), ar::mul(M[3 * row + 1], cs[k][1])), FM::FIX));
        const std::size_t v = static_cast<std::size_t>(4 * mCount + k);
        float* f = &mVertices[v * FLOATS_PER_VERTEX];
        for (int row = 0; row < 3; ++row)
            f[row] = static_cast<float>(mCorners[static_cast<std::size_t>(3 * k + row)]);
        f[3] = static_cast<float>(uv[k][0]) * UNFIX;
        f[4] = static_cast<float>(uv[k][1]) * UNFIX;
        for (int c = 0; c < 4; ++c) mColours[v * 4 + static_cast<std::size_t>(c)] = rgba[c];
    }
    ++mCount;
}

void PointspriteRenderer11::flush() {
    if (mCount <= 0 || !mRenderer) return;
    std::shared_ptr<platform::GL11> gl = mRenderer->getGL();
    // Without a GL the queued quads are dropped, so a full queue cannot stay full and addSprite
    // keeps inside its arrays.
    if (!gl) {
        mCount = 0;
        return;
    }
    // Bound ahead of the material, because bindMaterial sets filters and wrap modes on whatever
    // texture unit 0 holds. A negative id leaves the unit's texture alone.
    if (mCurrentTexture >= 0) mRenderer->zptr_bindTexture(mCurrentTexture, gl::TEXTURE0);
    const int32_t flags = mRenderer->bindMaterial(
        mCurrentPass, RendererGLES::CS_POSITIONS | RendererGLES::CS_UV0 | RendererGLES::CS_COLOURS);
    // With buffer 0 bound, GL reads the pointers below as client memory; with another buffer they
    // would be taken as offsets into it.
    gl->glBindBuffer(gl::ELEMENT_ARRAY_BUFFER, 0);
    gl->glBindBuffer(gl::ARRAY_BUFFER, 0);
    mRenderer->applyUVBias(gl::TEXTURE0, mUVBias);
    // The coordinate pointer belongs to the client-active unit.
    mRenderer->setActiveTexture(gl::TEXTURE0);
    const int32_t stride = FLOATS_PER_VERTEX * static_cast<int32_t>(sizeof(float));
    gl->glVertexPointer(3, gl::FLOAT, stride, mVertices.data());
    gl->glTexCoordPointer(2, gl::FLOAT, stride, mVertices.data() + 3);
    if (flags & RendererGLES::CS_COLOURS) gl->glColorPointer(4, gl::UNSIGNED_BYTE, 4, mColours.data());
    gl->glDrawElements(gl::TRIANGLES, mCount * 6, gl::UNSIGNED_SHORT, mIndices.data());
    mCount = 0;
}

}  // namespace render3d::opengles
