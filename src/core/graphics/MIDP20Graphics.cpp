/*
 * Draws platform images through the context and int array images through MIDP20Proxy, and turns
 * int array images in software. A rotated draw sets up the square transform buffer on first use,
 * has prepareBlit place it over the target, and renders into it with blitRotated and
 * blitTransformed. Nothing of that reaches the context until flushTransformBuffer runs, either
 * from flushInternals or because the next blit does not fit the buffer's position. mBufferRect
 * says where the buffer lies in drawing coordinates, and mDirtyRect which part of it is pending.
 */
#include "core/graphics/MIDP20Graphics.h"

#include <algorithm>

#include "base/Arith.h"
#include "core/app/GCanvas.h"
#include "core/graphics/GraphicsUtil.h"
#include "core/graphics/IntGraphics.h"
#include "core/graphics/TexturePixels.h"
#include "core/math/FM.h"
#include "core/math/Pool.h"
#include "core/proxies/midp20/MIDP20Proxy.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/Graphics.h"
#include "platform/Image.h"

namespace core::graphics {

using namespace core::arith;
using core::math::FM;
using core::proxies::midp20::MIDP20Proxy;

// An empty dirty rectangle means that nothing is pending, which is what allows matchBufferPos to
// move the buffer.
MIDP20Graphics::MIDP20Graphics() { mDirtyRect.setEmpty(); }

IntArray MIDP20Graphics::intImage(int32_t image, int32_t& w, int32_t& h) { return imagePixels(image, w, h); }

void MIDP20Graphics::drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) {
    int32_t w = 0, h = 0;
    IntArray pixels = intImage(image, w, h);
    if (!pixels) {
        // A pixel image whose pixels could not be had draws nothing; other types go to the
        // platform image path.
        if (!isPixelImage(core::RM::getType(image))) MIDP10Graphics::drawImageAligned(image, x, y, anchor);
        return;
    }
    alignBox(x, y, w, h, anchor);
    MIDP20Proxy::drawImage(mGraphics, pixels, x, y, 0, 0, w, h, w, true);
}

void MIDP20Graphics::drawImageRegion(int32_t image, int32_t x, int32_t y, int32_t srcX, int32_t srcY,
                                     int32_t w, int32_t h) {
    int32_t type = core::RM::getType(image);
    if (type == 1) {
        if (mGraphics) mGraphics->drawRegion(core::RM::getImage(image), srcX, srcY, w, h, x, y, TOP | LEFT);
        return;
    }
    int32_t W = 0, H = 0;
    IntArray pixels = intImage(image, W, H);
    if (!pixels) return;
    // Keep the region inside the array's rows and columns, the destination moving with it.
    int64_t sx0 = std::max<int64_t>(srcX, 0), sy0 = std::max<int64_t>(srcY, 0);
    // The sums are taken at 64 bits so that srcX + w cannot wrap. With srcX = -3, w = 10 and W =
    // 20, columns 0 to 6 remain and the destination moves right by 3.
    int64_t sx1 = std::min<int64_t>(int64_t{srcX} + w, W), sy1 = std::min<int64_t>(int64_t{srcY} + h, H);
    if (sx1 <= sx0 || sy1 <= sy0) return;
    MIDP20Proxy::drawImage(mGraphics, pixels, toInt(x + (sx0 - srcX)), toInt(y + (sy0 - srcY)),
                           static_cast<int32_t>(sx0), static_cast<int32_t>(sy0),
                           static_cast<int32_t>(sx1 - sx0), static_cast<int32_t>(sy1 - sy0), W, true);
}

int32_t MIDP20Graphics::createImage(int32_t id, int32_t type, int32_t w, int32_t h) {
    if (type == 1) return MIDP10Graphics::createImage(id, 1, w, h);
    if (type != 4) return -1;
    // The sides are checked before the allocation, so zero, negative or oversized requests return
    // -1 without touching the table.
    if (w <= 0 || h <= 0 || w > platform::Image::kMaxSide || h > platform::Image::kMaxSide) return -1;
    IntArray pixels = newArray<int32_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (id == -1) return core::RM::addResource(pixels, 4, w, h);
    core::RM::setResource(pixels, id, 4, w, h);
    clearImageGraphics(id);
    return id;
}

int32_t MIDP20Graphics::createImage(int32_t id, int32_t w, int32_t h) { return createImage(id, 1, w, h); }

std::shared_ptr<IGXGraphics> MIDP20Graphics::allocateImageGraphics(int32_t id) {
    int32_t type = core::RM::getType(id);
    if (type == 1) {
        std::shared_ptr<platform::Image> image = core::RM::getImage(id);
        if (!image || !image->isMutable()) return nullptr;
        auto g = std::make_shared<MIDP20Graphics>();
        g->setGraphics(image->getGraphics());
        return g;
    }
    if (type == 4) {
        IntArray pixels = core::RM::getInts(id);
        if (!pixels) return nullptr;
        // IntGraphics keeps the array it is given instead of copying it, so its drawing goes
        // straight into that array.
        return std::make_shared<IntGraphics>(core::RM::getWidth(id), core::RM::getHeight(id), pixels);
    }
    return nullptr;
}

void MIDP20Graphics::checkImage(int32_t type) {
    if (type != 1 && type != 4) debug::Debug::log("Only images and int[] are supported by this graphics!");
}

void MIDP20Graphics::initTransformBuffer() {
    // Half the larger side of the canvas's screen; without a canvas (an off-screen target) the
    // target's own size stands in for it.
    int32_t sw = 0, sh = 0;
    if (std::shared_ptr<core::GCanvas> canvas = core::GCanvas::getGCanvasInstance()) {
        sw = canvas->getScreenWidth();
        sh = canvas->getScreenHeight();
    } else if (mGraphics) {
        sw = mGraphics->getTarget()->getWidth();
        sh = mGraphics->getTarget()->getHeight();
    }
    // A 240 x 320 screen gives a side of 160.
    int32_t side = std::max(sw, sh) >> 1;
    // The size stays 0 here, so the next rotated draw tries the set-up again.
    if (side <= 0) return;
    mTransformBufferSize = side;
    mBufferRect.set(0, 0, side, side);
    mDirtyRect.setEmpty();
    mTransformBuffer = newArray<int32_t>(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
}

void MIDP20Graphics::clearTransformBuffer(int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t side = mTransformBufferSize;
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(int64_t{x} + w, side), y1 = std::min<int64_t>(int64_t{y} + h, side);
    // Without this check std::fill would get an end before its start. Rows need no such check,
    // since the loop simply does not run when y1 <= y0.
    if (x1 <= x0) return;
    int32_t* p = mTransformBuffer->data();
    for (int64_t row = y0; row < y1; ++row) std::fill(p + row * side + x0, p + row * side + x1, 0);
}

void MIDP20Graphics::matchBufferPos(const core::Rect& r) {
    // Pending pixels are stored relative to the buffer's position, so moving it now would shift
    // them on the screen.
    if (!mDirtyRect.isEmpty()) return;
    // With side 160 and r at left 100 and 40 wide, the buffer's left edge becomes 100 - 60 = 40,
    // leaving 60 free columns on either side for neighbouring blits.
    int32_t side = mTransformBufferSize;
    mBufferRect.setPosition(sub(r.left, sar(sub(side, r.getWidth()), 1)),
                            sub(r.top, sar(sub(side, r.getHeight()), 1)));
}

bool MIDP20Graphics::prepareBlit(int32_t x, int32_t y, int32_t size) {
    // x and y are the centre here: x = 50 with size 20 gives a box starting at 40.
    return prepareBlit(sub(x, sar(size, 1)), sub(y, sar(size, 1)), size, size);
}

bool MIDP20Graphics::prepareBlit(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (mTransformBufferSize <= 0) return false;
    mBlitRect.left = x;
    mBlitRect.top = y;
    mBlitRect.right = add(x, w);
    mBlitRect.bottom = add(y, h);
    // A box outside the clip is dropped before it can force a flush.
    if (!mClip->intersects(mBlitRect)) return false;
    matchBufferPos(mBlitRect);
    // The first matchBufferPos has no effect while pixels are pending. Flushing empties the dirty
    // rectangle, so the second call can centre the buffer on the new box.
    if (!mBufferRect.contains(mBlitRect)) {
        flushTransformBuffer();
        matchBufferPos(mBlitRect);
    }
    mDirtyRect.unionRect(mBlitRect);
    // A box larger than the buffer is still accepted; the dirty area is cut to what the buffer can
    // hold.
    mDirtyRect.intersect(mBufferRect);
    return true;
}

void MIDP20Graphics::drawImageAlignedRotated(int32_t image, int32_t x, int32_t y, int32_t anchor,
                                             int32_t angle) {
    if (mTransformBufferSize == 0) initTransformBuffer();
    if (mTransformBufferSize == 0) return;
    int32_t w = 0, h = 0;
    IntArray pixels = intImage(image, w, h);  // only int arrays turn
    if (!pixels) return;
    core::pool::Scratch<core::Point> cs;
    FM::sincos(angle, *cs);
    // sincos leaves the cosine in x and the sine in y, both in fixed point.
    int32_t cos = cs->x, sin = cs->y;
    int32_t m = std::max(w, h);
    // At 64 bits: sides above 1448 would overflow (m * m) << FIX at 32.
    int32_t size = toInt(sar64(add64(FM::sqrt64(shl64(int64_t{m} * m, FM::FIX)), FM::ONE), FM::FIX));
    // ox and oy lead from the anchor point to the image centre, and are turned with the image so
    // that it pivots on its anchor. For a 40 x 20 image anchored LEFT and TOP, they are 20 and 10;
    // with cosine 0 and sine 1 the centre lands at (x - 10, y + 20).
    int32_t ox = (anchor & LEFT) ? (w >> 1) : (anchor & RIGHT) ? -(w >> 1) : 0;
    int32_t oy = (anchor & TOP) ? (h >> 1) : (anchor & BOTTOM) ? -(h >> 1) : 0;
    int32_t cx = add(x, sar(sub(mul(cos, ox), mul(sin, oy)), FM::FIX));
    int32_t cy = add(y, sar(add(mul(cos, oy), mul(sin, ox)), FM::FIX));
    if (prepareBlit(cx, cy, size)) blitRotated(pixels, w, h, size, cos, sin, cx, cy);
}

void MIDP20Graphics::blitRotated(const IntArray& pixels, int32_t w, int32_t h, int32_t size, int32_t cos,
                                 int32_t sin, int32_t X, int32_t Y) {
    // From here on positions are relative to the buffer, not to the drawing surface.
    int32_t dx = sub(X, mBufferRect.left), dy = sub(Y, mBufferRect.top);
    mDestRect.set(sub(dx, sar(size, 1)), sub(dy, sar(size, 1)), size, size);
    // The matrix maps buffer pixels back to image pixels: row 0 is the step in the image per
    // buffer column, row 1 the step per buffer row, and row 2 the offset that makes the centre
    // (dx, dy) fall on (w / 2, h / 2).
    mTransform[0] = {cos, neg(sin)};
    mTransform[1] = {sin, cos};
    mTransform[2] = {add(sub(mul(neg(cos), dx), mul(sin, dy)), shl(w, FM::FIX - 1)),
                     add(sub(mul(sin, dx), mul(cos, dy)), shl(h, FM::FIX - 1))};
    blitTransformed(pixels, mTransform, mDestRect, w, h);
}

void MIDP20Graphics::blitTransformed(const IntArray& pixels, std::array<std::array<int32_t, 2>, 3>& m,
                                     core::Rect& rect, int32_t w, int32_t h) {
    int32_t side = mTransformBufferSize;
    rect.intersect(0, 0, side, side);
    // The pixel count must cover w x h, because the loop below checks coordinates only against w
    // and h.
    if (rect.getWidth() <= 0 || rect.getHeight() <= 0 || !pixels || int64_t{w} * h > pixels->length()) return;
    // Six more fraction bits turn the matrix's ten into the sixteen that the loop shifts away. The
    // caller's matrix is changed in place, so it must be filled again before another blit.
    m[2][0] = shl(m[2][0], 6);
    m[2][1] = shl(m[2][1], 6);
    // Sampling is at pixel centres: column 3 becomes 3 * 64 + 32 = 224, which is 3.5 in 64ths.
    int32_t x6 = add(mul(rect.left, 64), 32), y6 = add(mul(rect.top, 64), 32);
    int32_t u0 = add(add(mul(m[0][0], x6), mul(m[1][0], y6)), m[2][0]);
    int32_t v0 = add(add(mul(m[0][1], x6), mul(m[1][1], y6)), m[2][1]);
    // An unturned image has a cosine of 1024, so du is 65536, one image pixel per column.
    int32_t du = mul(m[0][0], 64), dv = mul(m[0][1], 64);
    int32_t rowDu = mul(m[1][0], 64), rowDv = mul(m[1][1], 64);
    const int32_t* src = pixels->data();
    int32_t* buf = mTransformBuffer->data();
    for (int32_t row = rect.top; row < rect.bottom; ++row) {
        int32_t u = u0, v = v0;
        int32_t* d = buf + int64_t{row} * side;
        for (int32_t col = rect.left; col < rect.right; ++col) {
            // Unsigned shifts: a negative coordinate lands far outside the image.
            uint32_t su = static_cast<uint32_t>(u) >> 16, sv = static_cast<uint32_t>(v) >> 16;
            if (su < static_cast<uint32_t>(w) && sv < static_cast<uint32_t>(h)) {
                uint32_t p = static_cast<uint32_t>(src[int64_t{w} * sv + su]);
                uint32_t a = p >> 24;
                uint32_t& dst = reinterpret_cast<uint32_t&>(d[col]);
                if (a == 255) {
                    dst = p;
                } else if (a != 0) {
                    // Over a cleared pixel the source is stored with its own alpha; blending it
                    // with the zeros would darken it before the flush blends it again.
                    if ((dst >> 24) == 0) {
                        dst = p;
                    } else {
                        uint32_t ia = 255 - a;
                        // Red and blue are blended together in one word. The weights add up to
                        // 255, so neither channel spills into the next: 200 over 100 with a = 128
                        // gives (100 * 127 + 200 * 128) >> 8 = 149.
                        uint32_t rb = (((dst & 0xFF00FFu) * ia + (p & 0xFF00FFu) * a) >> 8) & 0xFF00FFu;
                        uint32_t g = (((dst & 0xFF00u) * ia + (p & 0xFF00u) * a) >> 8) & 0xFF00u;
                        uint32_t alpha = a + (((dst >> 24) * ia) >> 8);
                        dst = (alpha << 24) | rb | g;
                    }
                }
            }
            u = add(u, du);
            v = add(v, dv);
        }
        // Row starts advance on their own, since u and v have been moved along the row.
        u0 = add(u0, rowDu);
        v0 = add(v0, rowDv);
    }
}

void MIDP20Graphics::flushTransformBuffer() {
    if (mTransformBufferSize == 0 || mDirtyRect.isEmpty()) return;
    // The offsets must be taken before the dirty rectangle is emptied, as both the copy and the
    // clearing use them.
    int32_t bx = sub(mDirtyRect.left, mBufferRect.left), by = sub(mDirtyRect.top, mBufferRect.top);
    int32_t w = mDirtyRect.getWidth(), h = mDirtyRect.getHeight();
    if (w > 0 && h > 0)
        MIDP20Proxy::drawImage(mGraphics, mTransformBuffer, mDirtyRect.left, mDirtyRect.top, bx, by, w, h,
                               mTransformBufferSize, true);
    // Clearing just the drawn part is enough, because blits write inside the dirty area; leftovers
    // would show up again in the next flush.
    clearTransformBuffer(bx, by, w, h);
    mDirtyRect.setEmpty();
}

}  // namespace core::graphics
