/*
 * Queues 2D lines in two parallel arrays, positions and colours, and draws them together. render2D
 * flushes a full queue, has addLine fill the slot at mCount and only then counts it; flush draws
 * the counted slots and empties the queue.
 */
#include "render3d/opengles/LineRenderer11.h"

#include "platform/GL11.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

namespace gl = platform::gl;

// Each line takes 6 floats (two ends of x, y, z) and 8 colour bytes (two ends of R, G, B, A).
LineRenderer11::LineRenderer11(RendererGLES& renderer)
    : mVertices(static_cast<std::size_t>(CAPACITY) * 6),
      mColours(static_cast<std::size_t>(CAPACITY) * 8),
      mRenderer(&renderer) {}

void LineRenderer11::freeJ() { mRenderer = nullptr; }

void LineRenderer11::render2D(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                              int32_t argb) {
    if (!mRenderer) return;
    if (mCount >= mCapacity) flush();
    addLine(x1, y1, z1, x2, y2, z2, argb);
    ++mCount;
}

// Does not advance mCount, so a second direct call would overwrite the same slot.
void LineRenderer11::addLine(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                             int32_t argb) {
    float* p = mVertices.data() + static_cast<std::size_t>(mCount) * 6;
    p[0] = static_cast<float>(x1);
    p[1] = static_cast<float>(y1);
    p[2] = static_cast<float>(z1);
    p[3] = static_cast<float>(x2);
    p[4] = static_cast<float>(y2);
    p[5] = static_cast<float>(z2);
    uint8_t* c = mColours.data() + static_cast<std::size_t>(mCount) * 8;
    const auto u = static_cast<uint32_t>(argb);
    // Both ends get the same colour, since GL takes one per vertex.
    for (int end = 0; end < 2; ++end, c += 4) {
        c[0] = static_cast<uint8_t>(u >> 16);
        c[1] = static_cast<uint8_t>(u >> 8);
        c[2] = static_cast<uint8_t>(u);
        c[3] = static_cast<uint8_t>(u >> 24);
    }
}

void LineRenderer11::flush() {
    if (mCount <= 0 || !mRenderer) return;
    std::shared_ptr<platform::GL11> gl = mRenderer->getGL();
    if (!gl) {
        // Dropped, so that a full queue cannot make the next line write past the arrays.
        mCount = 0;
        return;
    }
    mRenderer->bindMaterial(LINE_PASS, RendererGLES::CS_POSITIONS | RendererGLES::CS_COLOURS);
    // The push and pop keep the half-pixel shift away from later draws.
    gl->glPushMatrix();
    gl->glTranslatef(0.5f, 0.5f, 0.0f);
    gl->glVertexPointer(3, gl::FLOAT, 0, mVertices.data());
    gl->glColorPointer(4, gl::UNSIGNED_BYTE, 0, mColours.data());
    gl->glDrawArrays(gl::LINES, 0, mCount * 2);
    gl->glPopMatrix();
    mCount = 0;
}

}  // namespace render3d::opengles
