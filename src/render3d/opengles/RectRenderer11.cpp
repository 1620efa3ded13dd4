/*
 * Collects coloured rectangles and quads and draws them in batches. Both render2D forms go through
 * prepare, which rejects corners beyond 16 bits and empties the queue when it is full or the pass
 * changes; addVertex then writes the corners and mCount moves on by one quad. flush binds the pass
 * and draws the queue from client arrays. A part-filled queue waits until flush is called.
 */
#include "render3d/opengles/RectRenderer11.h"

#include "base/Format.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "render3d/opengles/QuadIndices.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

namespace gl = platform::gl;

RectRenderer11::RectRenderer11(RendererGLES& renderer)
    : mIndices(quadIndices(CAPACITY)),
      mVertices(static_cast<std::size_t>(CAPACITY) * 4 * 3),
      mColours(static_cast<std::size_t>(CAPACITY) * 4 * 4),
      mRenderer(&renderer) {}

void RectRenderer11::freeJ() { mRenderer = nullptr; }

// The range check comes before the queue is touched, so a rejected rectangle neither flushes nor
// changes the current pass.
bool RectRenderer11::prepare(int32_t pass, std::initializer_list<int64_t> coordinates) {
    for (int64_t c : coordinates) {
        if (!fitsShort(c)) {
            debug::Debug::logOnce("rect2d.range",
                                  "renderer: a rectangle leaves the 16-bit vertex range; not drawn");
            return false;
        }
    }
    if (mCount >= mCapacity) flush();
    if (pass != mCurrentPass) {
        flush();
        mCurrentPass = pass;
    }
    return true;
}

void RectRenderer11::render2D(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth, int32_t pass,
                              int32_t argb) {
    // Summed in 64 bits so that the far edges cannot overflow before the range check: x = 32000
    // with w = 1000 gives 33000, above 32767, and the rectangle is dropped.
    const int64_t r = int64_t{x} + w, b = int64_t{y} + h;
    if (!mRenderer || !prepare(pass, {x, y, r, b, depth})) return;
    // Read after prepare, which may have flushed and set mCount back to 0.
    const int32_t v = 4 * mCount;
    addVertex(v, x, y, depth, argb);
    addVertex(v + 1, static_cast<int32_t>(r), y, depth, argb);
    addVertex(v + 2, static_cast<int32_t>(r), static_cast<int32_t>(b), depth, argb);
    addVertex(v + 3, x, static_cast<int32_t>(b), depth, argb);
    ++mCount;
}

void RectRenderer11::render2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              int32_t x3, int32_t y3, int32_t depth, int32_t pass, int32_t c0, int32_t c1,
                              int32_t c2, int32_t c3) {
    // Corners must run around the quad: the index list cuts it between corners 1 and 3, and the
    // four colours blend within those two triangles.
    if (!mRenderer || !prepare(pass, {x0, y0, x1, y1, x2, y2, x3, y3, depth})) return;
    const int32_t v = 4 * mCount;
    addVertex(v, x0, y0, depth, c0);
    addVertex(v + 1, x1, y1, depth, c1);
    addVertex(v + 2, x2, y2, depth, c2);
    addVertex(v + 3, x3, y3, depth, c3);
    ++mCount;
}

void RectRenderer11::addVertex(int32_t index, int32_t x, int32_t y, int32_t z, int32_t argb) {
    int16_t* p = mVertices.data() + static_cast<std::size_t>(index) * 3;
    p[0] = static_cast<int16_t>(x);
    p[1] = static_cast<int16_t>(y);
    p[2] = static_cast<int16_t>(z);
    uint8_t* c = mColours.data() + static_cast<std::size_t>(index) * 4;
    const auto u = static_cast<uint32_t>(argb);
    c[0] = static_cast<uint8_t>(u >> 16);
    c[1] = static_cast<uint8_t>(u >> 8);
    c[2] = static_cast<uint8_t>(u);
    c[3] = static_cast<uint8_t>(u >> 24);
}

void RectRenderer11::flush() {
    if (mCount <= 0 || !mRenderer) return;
    std::shared_ptr<platform::GL11> gl = mRenderer->getGL();
    if (!gl) {
        mCount = 0;
        return;
    }
    mRenderer->bindMaterial(mCurrentPass, RendererGLES::CS_POSITIONS | RendererGLES::CS_COLOURS);
    gl->glVertexPointer(3, gl::SHORT, 0, mVertices.data());
    gl->glColorPointer(4, gl::UNSIGNED_BYTE, 0, mColours.data());
    gl->glDrawElements(gl::TRIANGLES, mCount * mIndicesPerQuad, gl::UNSIGNED_SHORT, mIndices.data());
    mCount = 0;
}

}  // namespace render3d::opengles
