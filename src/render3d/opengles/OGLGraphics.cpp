/*
 * Turns 2D drawing calls into renderer calls, keeping a current clip, translation, colour, alpha
 * and font between them. Coordinates arrive relative to the translation, and the clip is held in
 * that same space, so shapes are cut first and moved to the screen last. Image and sprite calls
 * meet in drawImageInternal, while text goes through the shared font helpers, which get this
 * object as their target. Clip and translation each have a small stack, and pushes and pops must
 * be paired and nested. Without a renderer the drawing calls return early, but clip and
 * translation still work.
 */
#include "render3d/opengles/OGLGraphics.h"

#include <algorithm>

#include "base/Arith.h"
#include "core/graphics/BitmapFont.h"
#include "core/graphics/GraphicsUtil.h"
#include "core/graphics/TextSource.h"
#include "core/math/FM.h"
#include "debug/Debug.h"
#include "mathf/Matrix44.h"
#include "render3d/opengles/RendererGLES.h"
#include "render3d/opengles/TextureInfo.h"

namespace render3d::opengles {

using namespace core::arith;
using core::graphics::BitmapFont;
using core::math::FM;

namespace {

// Narrows the edges (l, t, r, b) to the clip; false when nothing is left.
bool narrow(const core::Rect& clip, int32_t& l, int32_t& t, int32_t& r, int32_t& b) {
    // The edges are overwritten even when the result is false, so a caller that ignores the result
    // must test them itself, as drawImageInternal and drawRect do.
    l = std::max(l, clip.left);
    t = std::max(t, clip.top);
    r = std::min(r, clip.right);
    b = std::min(b, clip.bottom);
    return r > l && b > t;
}

}  // namespace

OGLGraphics::OGLGraphics(RendererGLES* renderer, std::shared_ptr<platform::Graphics> device)
    : mClip(std::make_shared<core::Rect>()),
      mTranslation(std::make_shared<core::Point>()),
      mGraphics(std::move(device)),
      mRenderer(renderer) {
    // With no renderer the clip keeps the default Rect.
    if (mRenderer)
        mClip->set(mRenderer->getLeft(), mRenderer->getTop(), mRenderer->getWidth(), mRenderer->getHeight());
    setColor(mColor);
    // The alpha is state inside the renderer, so the default has to be handed over here; the
    // colour travels with each draw call instead.
    setAlpha(mAlpha);
}

// Saves the four edges as plain numbers, relative to the translation in force now. translate moves
// the current clip but not the saved ones, so the translation must be back at this value when
// popClip or clipRect reads them.
void OGLGraphics::pushClip() {
    if (mClipStackDepth >= STACK_SIZE) {
        debug::Debug::logOnce("gl graphics clip stack", "graphics: clip stack full, pushClip ignored");
        return;
    }
    int32_t* e = &mClipStack[size_t(mClipStackDepth) * 4];
    e[0] = mClip->left, e[1] = mClip->top, e[2] = mClip->right, e[3] = mClip->bottom;
    ++mClipStackDepth;
}

// Starts again from the latest saved clip, not from the current one, so repeated calls after one
// pushClip replace each other. With 0 to 100 saved, a call for x 10, w 20 gives 10 to 30, and a
// next one for x 50, w 20 gives 50 to 70. Returns false when nothing stays visible.
bool OGLGraphics::clipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Without a pushed clip the current one is the base, so the call still only narrows.
    if (mClipStackDepth > 0) {
        const int32_t* e = &mClipStack[size_t(mClipStackDepth - 1) * 4];
        mClip->left = e[0], mClip->top = e[1], mClip->right = e[2], mClip->bottom = e[3];
    } else {
        debug::Debug::logOnce("gl graphics clipRect",
                              "graphics: clipRect without a saved clip narrows the current one");
    }
    mClip->left = std::max(mClip->left, x);
    mClip->top = std::max(mClip->top, y);
    mClip->right = std::min(mClip->right, add(x, w));
    mClip->bottom = std::min(mClip->bottom, add(y, h));
    return mClip->top < mClip->bottom && mClip->left < mClip->right;
}

void OGLGraphics::popClip() {
    if (mClipStackDepth <= 0) {
        debug::Debug::logOnce("gl graphics popClip", "graphics: popClip on an empty clip stack ignored");
        return;
    }
    --mClipStackDepth;
    const int32_t* e = &mClipStack[size_t(mClipStackDepth) * 4];
    // The edges are written into the existing Rect because getClip shares that object with
    // callers.
    mClip->left = e[0], mClip->top = e[1], mClip->right = e[2], mClip->bottom = e[3];
}

// On false, w and h are left unset, so callers must return before they use them.
bool OGLGraphics::imageSize(int32_t image, int32_t& w, int32_t& h) {
    if (!mRenderer || image < 0) return false;
    std::shared_ptr<TextureInfo> info = mRenderer->zptr_defineTexture(image);
    if (!info) return false;
    w = info->imageWidth;
    h = info->imageHeight;
    return true;
}

void OGLGraphics::drawImage(int32_t image, int32_t x, int32_t y) {
    int32_t w, h;
    if (imageSize(image, w, h)) drawImageInternal(image, x, y, w, h, 0, 0, w, h, 0);
}

void OGLGraphics::drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) {
    drawImageAlignedRotated(image, x, y, anchor, 0);
}

void OGLGraphics::drawImageAlignedRotated(int32_t image, int32_t x, int32_t y, int32_t anchor,
                                          int32_t angle) {
    int32_t w, h;
    if (!imageSize(image, w, h)) return;
    // Alignment needs the real image size, which is why the lookup comes first; x and y then hold
    // the top left corner.
    core::graphics::alignBox(x, y, w, h, anchor);
    drawImageInternal(image, x, y, w, h, 0, 0, w, h, angle);
}

void OGLGraphics::drawImageRegion(int32_t image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                  int32_t h) {
    drawImageInternal(image, x, y, w, h, srcX, srcY, w, h, 0);
}

void OGLGraphics::drawImageRegionScaled(int32_t image, int32_t x, int32_t y, int32_t dstW, int32_t dstH,
                                        int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH) {
    drawImageInternal(image, x, y, dstW, dstH, srcX, srcY, srcW, srcH, 0);
}

void OGLGraphics::drawImageInternal(int32_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                                    int32_t sy, int32_t sw, int32_t sh, int32_t angle) {
    // Sizes of zero or less must stop here, since w and h are divisors in the scaled branch.
    if (!mRenderer || image < 0 || w <= 0 || h <= 0) return;
    int32_t left = x, top = y, right = add(x, w), bottom = add(y, h);
    int32_t sl = sx, st = sy, sr = add(sx, sw), sb = add(sy, sh);
    // Only an unrotated image is cut to the clip; a rotated one goes to the renderer with its
    // whole target and source.
    if (angle == 0) {
        narrow(*mClip, left, top, right, bottom);
        // At equal sizes one target pixel is one source pixel, so each source edge moves by what
        // its target edge lost. With x 5 and a clip starting at 8, the left source edge moves from
        // sx to sx + 3.
        if (sw == w && sh == h) {
            sl = add(sx, sub(left, x));
            st = add(sy, sub(top, y));
            sr = add(sr, sub(right, add(x, w)));
            sb = add(sb, sub(bottom, add(y, h)));
        } else {
            // 64-bit products: a large source over a small target overflows 32 bits.
            int64_t fx = (int64_t(sw) << FM::FIX) / w, fy = (int64_t(sh) << FM::FIX) / h;
            sl = int32_t(sx + ((fx * (int64_t(left) - x)) >> FM::FIX));
            st = int32_t(sy + ((fy * (int64_t(top) - y)) >> FM::FIX));
            // The right and bottom edges are measured back from the far end of the source, so an
            // uncut edge lands exactly on sx + sw, free of the rounding in the scale.
            sr = int32_t(int64_t(sx) + sw + ((fx * (int64_t(right) - (int64_t(x) + w))) >> FM::FIX));
            sb = int32_t(int64_t(sy) + sh + ((fy * (int64_t(bottom) - (int64_t(y) + h))) >> FM::FIX));
        }
    }
    // Also catches a target wholly outside the clip, whose edges have crossed.
    if (right - left <= 0 || bottom - top <= 0) return;
    mRenderer->renderImage(image, add(left, mTranslation->x), add(top, mTranslation->y), right - left,
                           bottom - top, sl, st, sub(sr, sl), sub(sb, st), mColor, angle);
}

void OGLGraphics::drawSprite(int32_t sprite, int32_t x, int32_t y, int32_t frame) {
    core::graphics::SpriteFrame f;
    if (!core::graphics::lookupSprite(sprite, frame, f)) return;
    // The reference point of the frame is put at (x, y), so the top left corner lies refX and refY
    // before it.
    drawImageInternal(f.image, sub(x, f.refX), sub(y, f.refY), f.width, f.height, f.srcX, f.srcY, f.width,
                      f.height, 0);
}

void OGLGraphics::drawSpriteScaled(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor,
                                   int32_t scale) {
    core::graphics::SpriteFrame f;
    if (!core::graphics::lookupSprite(sprite, frame, f)) return;
    // The scale is fixed point with FM::ONE as full size: half of FM::ONE turns a frame 40 wide
    // into 20. The 64-bit product keeps large scales from overflowing.
    int32_t w = int32_t((int64_t(scale) * f.width) >> FM::FIX),
            h = int32_t((int64_t(scale) * f.height) >> FM::FIX);
    int32_t px = sub(x, f.refX), py = sub(y, f.refY);
    core::graphics::alignBox(px, py, w, h, anchor);
    drawImageInternal(f.image, px, py, w, h, f.srcX, f.srcY, f.width, f.height, 0);
}

void OGLGraphics::drawSpriteAligned(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor) {
    core::graphics::SpriteFrame f;
    if (!core::graphics::lookupSprite(sprite, frame, f)) return;
    core::graphics::alignBox(x, y, f.width, f.height, anchor);
    // drawSprite looks the frame up again and takes the reference point off the aligned position.
    drawSprite(sprite, x, y, frame);
}

void OGLGraphics::setAlpha(int32_t alpha) {
    // Values outside 0 to 255 are clamped, so 300 is stored and passed on as 255.
    mAlpha = FM::clamp(alpha, 0, 255);
    if (mRenderer) mRenderer->setAlpha2D(mAlpha);
}

// Hands back the previous colour so that a caller can restore it.
int32_t OGLGraphics::setColor(int32_t color) {
    int32_t old = mColor;
    mColor = color;
    return old;
}

// Works in screen space, so the clip edges are translated too. Only vertical and horizontal lines
// are cut to the clip; a slanted one is passed on whole.
void OGLGraphics::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!mRenderer) return;
    const int32_t tx = mTranslation->x, ty = mTranslation->y;
    int32_t xa = add(x1, tx), ya = add(y1, ty), xb = add(x2, tx), yb = add(y2, ty);
    const int32_t L = add(tx, mClip->left), T = add(ty, mClip->top), R = add(tx, mClip->right),
                  B = add(add(ty, mClip->bottom), 1);
    if (xa == xb) {
        // The ends are sorted so that the far one can be extended by one to include the last
        // pixel: y from 5 to 2 becomes 2 to 6. A single point inside the clip becomes one unit
        // tall here and so skips the horizontal case.
        if (ya > yb) std::swap(ya, yb);
        if (xa > R || xa < L || ya > B || T > add(yb, 1)) return;
        ya = std::max(ya, T);
        yb = std::min(add(yb, 1), B);
    }
    if (ya == yb) {
        if (xa > xb) std::swap(xa, xb);
        if (ya > B || ya < T || xa > R || L > add(xb, 1)) return;
        xa = std::max(xa, L);
        xb = std::min(add(xb, 1), R);
    }
    mLineStart.set(xa, ya, 0);
    mLineEnd.set(xb, yb, 0);
    mRenderer->drawLine(mLineStart, mLineEnd, mColor);
}

void OGLGraphics::drawRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!mRenderer) return;
    int32_t l = x, t = y, r = add(x, w), b = add(y, h);
    // The result is ignored on purpose, because it is false for a flat outline that must still be
    // drawn.
    narrow(*mClip, l, t, r, b);
    // An outline without width or without height is still a line; only one without both, or
    // one the clip turned inside out, is empty.
    core::Rect outline;
    outline.left = l, outline.top = t, outline.right = r, outline.bottom = b;
    if (outline.isEmpty()) return;
    const int32_t L = add(l, mTranslation->x), T = add(t, mTranslation->y);
    const int32_t R = add(L, r - l), B = add(T, b - t);
    // Top and bottom run one unit past the corner they end at. For corners (10, 20) and (15, 23)
    // the top goes from x 10 to 16 and the bottom from 15 to 9.
    const int32_t lines[4][4] = {{L, T, add(R, 1), T}, {L, T, L, B}, {R, B, R, T}, {R, B, sub(L, 1), B}};
    for (const auto& line : lines) {
        mLineStart.set(line[0], line[1], 0);
        mLineEnd.set(line[2], line[3], 0);
        mRenderer->drawLine(mLineStart, mLineEnd, mColor);
    }
}

void OGLGraphics::fillRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!mRenderer) return;
    int32_t l = x, t = y, r = add(x, w), b = add(y, h);
    if (!narrow(*mClip, l, t, r, b)) return;
    mRenderer->fillRect2D(add(l, mTranslation->x), add(t, mTranslation->y), r - l, b - t, mColor);
}

void OGLGraphics::fillQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3, int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
    if (!mRenderer) return;
    const int32_t tx = mTranslation->x, ty = mTranslation->y;
    mRenderer->fillQuad2D(add(x0, tx), add(y0, ty), add(x1, tx), add(y1, ty), add(x2, tx), add(y2, ty),
                          add(x3, tx), add(y3, ty), c0, c1, c2, c3);
}

// Replaces the current clip without narrowing it against the old one. Saved clips are untouched,
// so a clipRect after pushClip starts from the saved clip and drops this one.
void OGLGraphics::setClip(int32_t x, int32_t y, int32_t w, int32_t h) {
    mClip->left = x, mClip->top = y, mClip->right = add(x, w), mClip->bottom = add(y, h);
}

void OGLGraphics::pushTranslation() {
    if (mTranslationStackDepth >= STACK_SIZE) {
        debug::Debug::logOnce("gl graphics translation stack",
                              "graphics: translation stack full, pushTranslation ignored");
        return;
    }
    mTranslationStack[size_t(mTranslationStackDepth) * 2] = mTranslation->x;
    mTranslationStack[size_t(mTranslationStackDepth) * 2 + 1] = mTranslation->y;
    ++mTranslationStackDepth;
}

void OGLGraphics::popTranslation() {
    if (mTranslationStackDepth <= 0) {
        debug::Debug::log("popTranslation() without stored translation (needs pushTranslation() before)!");
        return;
    }
    --mTranslationStackDepth;
    // Going through setTranslation lets the clip follow the restored offset.
    setTranslation(mTranslationStack[size_t(mTranslationStackDepth) * 2],
                   mTranslationStack[size_t(mTranslationStackDepth) * 2 + 1]);
}

void OGLGraphics::setTranslation(int32_t x, int32_t y) {
    translate(sub(x, mTranslation->x), sub(y, mTranslation->y));
}

// Shifts the clip the opposite way, so it stays in place on the screen. After translate(10, 0) a
// left edge of 0 becomes -10, and -10 plus the translation is 0 again.
void OGLGraphics::translate(int32_t dx, int32_t dy) {
    mTranslation->x = add(mTranslation->x, dx);
    mTranslation->y = add(mTranslation->y, dy);
    mClip->left = sub(mClip->left, dx), mClip->right = sub(mClip->right, dx);
    mClip->top = sub(mClip->top, dy), mClip->bottom = sub(mClip->bottom, dy);
}

void OGLGraphics::drawString(int32_t text, int32_t x, int32_t y, int32_t anchor) {
    BitmapFont::drawString(*this, mFont, text, x, y, anchor);
}

void OGLGraphics::drawText(int32_t text, const core::ShortArray& lines, int32_t x, int32_t y,
                           int32_t anchor) {
    // Without line breaks the text is drawn as one string.
    if (!lines) {
        drawString(text, x, y, anchor);
        return;
    }
    core::graphics::drawTextLines(*this, text, lines, x, y, anchor,
                                  core::graphics::TextSource::current().fontHeight(mFont), true);
}

void OGLGraphics::drawSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                                int32_t anchor) {
    BitmapFont::drawSubString(*this, mFont, text, start, length, x, y, anchor);
}

void OGLGraphics::drawChar(char16_t c, int32_t x, int32_t y, int32_t anchor) {
    BitmapFont::drawChar(*this, mFont, c, x, y, anchor);
}

void OGLGraphics::flushInternals() {
    if (mRenderer) mRenderer->flush2DPipe();
}

void OGLGraphics::setHint(int32_t hint, int32_t value) {
    if (!mRenderer) return;
    switch (hint) {
        case 1:
            mRenderer->setMaterialImagePass2D(value);
            break;
        case 2:
            mRenderer->setMaterialPrimitivePass2D(value);
            break;
        case 3:
            mRenderer->setDepth2D(value);
            break;
        default:
            break;
    }
}

// Takes hint 4 alone. any_cast matches only the exact type held, so a matrix, a const pointer, a
// plain pointer and a shared pointer are each tried. An empty value passes null on; any other type
// changes nothing.
void OGLGraphics::setHint(int32_t hint, const std::any& value) {
    if (hint != 4 || !mRenderer) return;
    const mathf::Matrix44* matrix = nullptr;
    if (const auto* m = std::any_cast<mathf::Matrix44>(&value)) {
        matrix = m;
    } else if (const auto* p = std::any_cast<const mathf::Matrix44*>(&value)) {
        matrix = *p;
    } else if (const auto* q = std::any_cast<mathf::Matrix44*>(&value)) {
        matrix = *q;
    } else if (const auto* s = std::any_cast<std::shared_ptr<mathf::Matrix44>>(&value)) {
        matrix = s->get();
    } else if (value.has_value()) {
        return;
    }
    // Flushing comes first so that drawing already queued does not fall under the new transform.
    flushInternals();
    mRenderer->setOrthoTransform(matrix);
}

}  // namespace render3d::opengles
