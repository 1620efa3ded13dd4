/*
 * Batches textured 2D quads in a client-side byte array and draws them with one indexed call.
 * render2D flushes whenever the batch is full or the pass or texture changes, so the quads in the
 * queue share one state; addOverlay then computes and packs the four corners. flush draws with the
 * current pass and texture and empties the queue.
 */
#include "render3d/opengles/ImageRenderer11.h"

#include "base/Format.h"
#include "core/math/FM.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "render3d/opengles/QuadIndices.h"
#include "render3d/opengles/RendererGLES.h"
#include "render3d/opengles/TextureInfo.h"

namespace render3d::opengles {

namespace gl = platform::gl;
using core::math::FM;

namespace {
// Stores the low byte first on any host; -2 becomes FE FF. addOverlay checks the range beforehand,
// so the narrowing loses nothing.
void putShort(uint8_t* p, int64_t v) {
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}
}  // namespace

ImageRenderer11::ImageRenderer11()
    : mIndexBytes(quadIndices(CAPACITY)),
      mVertexBytes(static_cast<std::size_t>(CAPACITY) * 4 * BYTE_VERTEX_STRIDE) {}

void ImageRenderer11::init(RendererGLES& renderer) { mRenderer = &renderer; }

void ImageRenderer11::freeJ() { mRenderer = nullptr; }

void ImageRenderer11::render2D(int32_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                               int32_t srcY, int32_t srcW, int32_t srcH, int32_t depth, int32_t pass,
                               int32_t argb, int32_t angle) {
    if (!mRenderer) return;
    // Refusing negative ids also keeps the initial mCurrentTexture of -1 from matching an image,
    // so the first quad does look its texture up.
    if (image < 0) {
        debug::Debug::logOnce("image2d.negative", "renderer: an image quad without a texture is not drawn");
        return;
    }
    if (mCount >= mCapacity) flush();
    if (pass != mCurrentPass) {
        flush();
        mCurrentPass = pass;
    }
    if (image != mCurrentTexture) {
        // Must come before mCurrentTexture changes, since flush binds that member for the quads
        // already queued.
        flush();
        mRenderer->flushMaterial();
        mCurrentTexture = image;
        std::shared_ptr<TextureInfo> info = mRenderer->zptr_defineTexture(image);
        mInvWidth = info ? info->invWidth : 0.0f;
        mInvHeight = info ? info->invHeight : 0.0f;
    }
    addOverlay(x, y, w, h, srcX, srcY, srcW, srcH, depth, argb, angle);
}

void ImageRenderer11::addOverlay(int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX, int32_t srcY,
                                 int32_t srcW, int32_t srcH, int32_t depth, int32_t argb, int32_t angle) {
    // One texel in 1/4096 of the texture: with mInvWidth at 1/256 this is 16, so srcX 32 and srcW
    // 64 give u from 512 to 1536.
    const auto su = static_cast<int64_t>(mInvWidth * 4096.0);
    const auto sv = static_cast<int64_t>(mInvHeight * 4096.0);
    const int64_t ul = su * srcX, ur = su * (int64_t{srcX} + srcW);
    const int64_t vt = sv * srcY, vb = sv * (int64_t{srcY} + srcH);
    int64_t px[4] = {x, int64_t{x} + w, int64_t{x} + w, x};
    int64_t py[4] = {y, y, int64_t{y} + h, int64_t{y} + h};
    const int64_t u[4] = {ul, ur, ur, ul};
    const int64_t v[4] = {vt, vt, vb, vb};
    if (angle != 0) {
        // Turned about the centre in fixed point; the products take 64 bits so that wide images
        // do not overflow.
        constexpr int F = FM::FIX;
        const int64_t c = FM::cos(angle), s = FM::sin(angle);
        // Shifting w by one bit less adds half of it without losing the half pixel: x 10 and w 5
        // give a centre of 12.5.
        const int64_t cx = (int64_t{x} << F) + (int64_t{w} << (F - 1));
        const int64_t cy = (int64_t{y} << F) + (int64_t{h} << (F - 1));
        for (int i = 0; i < 4; ++i) {
            const int64_t dx = (px[i] << F) - cx, dy = (py[i] << F) - cy;
            // The inner shift removes the extra fraction bits of the product; the outer one
            // returns to whole pixels, rounding down.
            px[i] = (cx + ((dx * c - dy * s) >> F)) >> F;
            py[i] = (cy + ((dy * c + dx * s) >> F)) >> F;
        }
    }
    // All corners are checked before a byte is written, so a refused quad leaves the batch as it
    // was.
    for (int i = 0; i < 4; ++i) {
        if (!fitsShort(px[i]) || !fitsShort(py[i]) || !fitsShort(u[i]) || !fitsShort(v[i]) ||
            !fitsShort(depth)) {
            debug::Debug::logOnce("image2d.range", core::msg("renderer: an image quad at (", x, ", ", y,
                                                             ") leaves the 16-bit vertex range; not drawn"));
            return;
        }
    }
    // There is no capacity check here: render2D has already flushed a full batch, and a direct
    // caller must do the same.
    uint8_t* q = mVertexBytes.data() + static_cast<std::size_t>(mCount) * 4 * BYTE_VERTEX_STRIDE;
    const auto c = static_cast<uint32_t>(argb);
    for (int i = 0; i < 4; ++i, q += BYTE_VERTEX_STRIDE) {
        putShort(q + 0, px[i]);
        putShort(q + 2, py[i]);
        putShort(q + 4, depth);
        putShort(q + 6, u[i]);
        putShort(q + 8, v[i]);
        // ARGB becomes R, G, B, A in memory: 0x80FF4020 is stored as FF 40 20 80.
        q[10] = static_cast<uint8_t>(c >> 16);
        q[11] = static_cast<uint8_t>(c >> 8);
        q[12] = static_cast<uint8_t>(c);
        q[13] = static_cast<uint8_t>(c >> 24);
    }
    ++mCount;
}

void ImageRenderer11::flush() {
    if (mCount <= 0 || !mRenderer) return;
    std::shared_ptr<platform::GL11> gl = mRenderer->getGL();
    if (!gl) {
        // The quads are dropped, or a full batch would stay full and the next quad would land past
        // the buffer.
        mCount = 0;
        return;
    }
    // Client arrays: no buffer object may stay bound.
    gl->glBindBuffer(gl::ELEMENT_ARRAY_BUFFER, 0);
    gl->glBindBuffer(gl::ARRAY_BUFFER, 0);
    mRenderer->applyUVBias(gl::TEXTURE0, mUVBias);
    mRenderer->zptr_bindTexture(mCurrentTexture, gl::TEXTURE0);
    mRenderer->bindMaterial(mCurrentPass,
                            RendererGLES::CS_POSITIONS | RendererGLES::CS_UV0 | RendererGLES::CS_COLOURS);
    // The coordinate pointer belongs to the client-active unit.
    mRenderer->setActiveTexture(gl::TEXTURE0);
    const uint8_t* v = mVertexBytes.data();
    // The offsets 0, 6 and 10 must match the layout addOverlay writes.
    gl->glVertexPointer(3, gl::SHORT, BYTE_VERTEX_STRIDE, v);
    gl->glTexCoordPointer(2, gl::SHORT, BYTE_VERTEX_STRIDE, v + 6);
    gl->glColorPointer(4, gl::UNSIGNED_BYTE, BYTE_VERTEX_STRIDE, v + 10);
    gl->glDrawElements(gl::TRIANGLES, mCount * mIndicesPerQuad, gl::UNSIGNED_SHORT, mIndexBytes.data());
    mCount = 0;
}

}  // namespace render3d::opengles
