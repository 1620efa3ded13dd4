/*
 * Draws lines, rectangles, images, sprites and text in software, straight into an array of 32-bit
 * pixels stored row after row. A shape is moved by the translation, cut to the box from drawBox
 * and only then written, so the innermost loops test no bounds. The clip is held in user
 * coordinates, which is why a change of translation has to shift it too. Clip and translation are
 * saved on two separate stacks of fixed size. Images and sprites both end in drawImageInternal,
 * while text goes to the font code, which gets this object as its target.
 */
#include "core/graphics/IntGraphics.h"

#include <algorithm>

#include "base/Arith.h"
#include "core/graphics/BitmapFont.h"
#include "core/graphics/GraphicsUtil.h"
#include "core/graphics/TextSource.h"
#include "core/graphics/TexturePixels.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"

namespace core::graphics {

using namespace core::arith;

// Negative sizes become 0, so the array size below cannot wrap around. The body relies on the
// clamped members, not on the arguments.
IntGraphics::IntGraphics(int32_t width, int32_t height, IntArray pixels)
    : mClip(std::make_shared<core::Rect>()),
      mTranslation(std::make_shared<core::Point>()),
      mWidth(std::max(width, 0)),
      mHeight(std::max(height, 0)),
      mPixels(std::move(pixels)) {
    if (!mPixels)
        mPixels = newArray<int32_t>(static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight));
    // A buffer shorter than width * height only ever gets its whole rows drawn.
    int64_t rows = mWidth > 0 ? mPixels->length() / mWidth : 0;
    // Rows are counted by whole division: width 4, height 3 and 10 pixels give 2 rows, and the
    // height drops to 2. This must come before mBounds is set, since drawBox cuts every shape by
    // mHeight.
    if (rows < mHeight) {
        debug::Debug::log("IntGraphics: pixel array too short for its height; rows drawn",
                          static_cast<int>(rows));
        mHeight = static_cast<int32_t>(rows);
    }
    mBounds.set(0, 0, mWidth, mHeight);
    mClip->set(mBounds);
}

// The clip in buffer coordinates, cut to the buffer; right and bottom are exclusive. Sums are made
// at 64 bits so that a large clip plus a large translation cannot wrap back into the buffer. The
// result may be empty, which callers have to handle.
IntGraphics::Box IntGraphics::drawBox() const {
    int64_t tx = mTranslation->x, ty = mTranslation->y;
    return Box{std::max<int64_t>(0, mClip->left + tx), std::max<int64_t>(0, mClip->top + ty),
               std::min<int64_t>(mWidth, mClip->right + tx), std::min<int64_t>(mHeight, mClip->bottom + ty)};
}

// Replaces the clip without cutting it to the buffer or to a saved clip; drawBox cuts it to the
// buffer at each drawing call.
void IntGraphics::setClip(int32_t x, int32_t y, int32_t w, int32_t h) { mClip->set(x, y, w, h); }

// The depth is raised before the store, so slot 0 stays unused and depth 0 means that nothing is
// saved. An ignored push still leaves its later popClip to take an older entry.
void IntGraphics::pushClip() {
    if (mClipDepth + 1 >= STACK_SIZE) {
        debug::Debug::log("IntGraphics: clip stack full, pushClip ignored");
        return;
    }
    ++mClipDepth;
    mClipStack[mClipDepth].set(*mClip);
}

void IntGraphics::popClip() {
    if (mClipDepth <= 0) {
        debug::Debug::log("IntGraphics: popClip on an empty clip stack ignored");
        return;
    }
    mClip->set(mClipStack[mClipDepth]);
    --mClipDepth;
}

// Starts again from the saved clip each time, so successive calls do not narrow one another. Saved
// clips are not shifted by translate, so the translation should be the one in force at pushClip
// when this or popClip runs.
bool IntGraphics::clipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (mClipDepth <= 0) {
        debug::Debug::log("IntGraphics: clipRect without a saved clip ignored");
        return !mClip->isEmpty();
    }
    mClip->set(mClipStack[mClipDepth]);
    mClip->intersect(x, y, w, h);
    return !mClip->isEmpty();
}

void IntGraphics::pushTranslation() {
    if (mTranslationDepth + 1 >= STACK_SIZE) {
        debug::Debug::log("IntGraphics: translation stack full, pushTranslation ignored");
        return;
    }
    ++mTranslationDepth;
    mTranslationStack[mTranslationDepth].set(*mTranslation);
}

// Goes through setTranslation instead of copying the point, so that the clip is shifted along with
// it.
void IntGraphics::popTranslation() {
    if (mTranslationDepth <= 0) {
        debug::Debug::log("IntGraphics: popTranslation on an empty stack ignored");
        return;
    }
    const core::Point& p = mTranslationStack[mTranslationDepth];
    setTranslation(p.x, p.y);
    --mTranslationDepth;
}

// Moves the clip the opposite way, so the same buffer pixels stay open: with dx 10 a clip left of
// 0 becomes -10, and drawBox again gets -10 + 10 = 0.
void IntGraphics::translate(int32_t dx, int32_t dy) {
    mTranslation->add(dx, dy);
    mClip->move(neg(dx), neg(dy));
}

void IntGraphics::setTranslation(int32_t x, int32_t y) {
    translate(sub(x, mTranslation->x), sub(y, mTranslation->y));
}

int32_t IntGraphics::setColor(int32_t color) {
    int32_t old = mColor;
    mColor = color;
    return old;
}

void IntGraphics::drawImage(int32_t image, int32_t x, int32_t y) {
    int32_t w = core::RM::getWidth(image), h = core::RM::getHeight(image);
    drawImageInternal(image, x, y, w, h, 0, 0, w, h);
}

void IntGraphics::drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) {
    int32_t w = core::RM::getWidth(image), h = core::RM::getHeight(image);
    alignBox(x, y, w, h, anchor);
    drawImageInternal(image, x, y, w, h, 0, 0, w, h);
}

// Here w and h are the size of the piece, while the image's own size goes along as row stride and
// source limit.
void IntGraphics::drawImageRegion(int32_t image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                  int32_t h) {
    drawImageInternal(image, x, y, w, h, srcX, srcY, core::RM::getWidth(image), core::RM::getHeight(image));
}

// Copies a w x h piece from (srcX, srcY) of a W x H image without scaling. W is also the row
// stride of the source, so it must be the width of the whole sheet, not of the piece.
void IntGraphics::drawImageInternal(int32_t image, int64_t x, int64_t y, int64_t w, int64_t h, int64_t srcX,
                                    int64_t srcY, int64_t W, int64_t H) {
    IntArray src = core::RM::getInts(image);
    int32_t iw = 0, ih = 0;
    if (!src) src = imagePixels(image, iw, ih);
    if (!src || W <= 0 || H <= 0 || w <= 0 || h <= 0) return;
    H = std::min<int64_t>(H, src->length() / W);  // never read past a short array
    // Destination in buffer coordinates, cut by the clip, the buffer, and the part of the
    // destination that the source image covers.
    int64_t ax = x + mTranslation->x, ay = y + mTranslation->y;
    Box d = drawBox();
    // The third term keeps the source index in range. With ax 10 and srcX -3 drawing starts at 13,
    // which is source column 0; with srcX 5 and W 8 it ends before 13, so the last column read is
    // 7.
    d.left = std::max({d.left, ax, ax - srcX});
    d.top = std::max({d.top, ay, ay - srcY});
    d.right = std::min({d.right, ax + w, ax - srcX + W});
    d.bottom = std::min({d.bottom, ay + h, ay - srcY + H});
    if (d.empty()) return;
    // Source pixel of buffer pixel (bx, by): (bx - ax + srcX, by - ay + srcY).
    int64_t sx = srcX - ax, sy = srcY - ay;
    const int32_t* s = src->data();
    int32_t* p = mPixels->data();
    for (int64_t by = d.top; by < d.bottom; ++by) {
        int64_t srow = (by + sy) * W + sx;
        int64_t drow = by * mWidth;
        for (int64_t bx = d.left; bx < d.right; ++bx) {
            int32_t v = s[srow + bx];
            // Pixels whose top byte is 0 are skipped; others replace the target whole, with no
            // blending.
            if (static_cast<uint32_t>(v) >> 24) p[drow + bx] = v;
        }
    }
}

void IntGraphics::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    drawLine(x1, y1, x2, y2, mColor);
}

// Takes buffer coordinates, already translated, and covers x to x + length - 1. Cutting the left
// side shortens the run: x -3 and length 10 against a left edge of 0 become x 0 and length 7. A
// length of 0 or less draws nothing.
void IntGraphics::drawHLine(int64_t x, int64_t y, int64_t length, int32_t color) {
    Box c = drawBox();
    if (y < c.top || y >= c.bottom) return;
    if (x < c.left) {
        length -= c.left - x;
        x = c.left;
    }
    if (x + length > c.right) length = c.right - x;
    if (length > 0)
        drawClippedHLine(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(length),
                         color);
}

void IntGraphics::drawVLine(int64_t x, int64_t y, int64_t length, int32_t color) {
    Box c = drawBox();
    if (x < c.left || x >= c.right) return;
    if (y < c.top) {
        length -= c.top - y;
        y = c.top;
    }
    if (y + length > c.bottom) length = c.bottom - y;
    if (length > 0)
        drawClippedVLine(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(length),
                         color);
}

void IntGraphics::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color) {
    // Translated at 64 bits: a point pushed past the int range stays off the buffer.
    int64_t X1 = int64_t{x1} + mTranslation->x, Y1 = int64_t{y1} + mTranslation->y;
    int64_t X2 = int64_t{x2} + mTranslation->x, Y2 = int64_t{y2} + mTranslation->y;
    if (X1 == X2) {
        drawVLine(X1, std::min(Y1, Y2), Y2 > Y1 ? Y2 - Y1 : Y1 - Y2, color);
    } else if (Y1 == Y2) {
        drawHLine(std::min(X1, X2), Y1, X2 > X1 ? X2 - X1 : X1 - X2, color);
    } else if (clipLine(drawBox(), X1, Y1, X2, Y2)) {
        // mLineRect only carries the two clipped end points, first in left/top and second in
        // right/bottom; it is not an ordered rectangle.
        drawClippedLine(mLineRect.left, mLineRect.top, mLineRect.right, mLineRect.bottom, color);
    }
}

// One bit for each side the point lies beyond: 1 left, 2 right, 4 above, 8 below, and 0 for
// inside. In a 10 x 10 box at the origin (12, -1) gives 2 | 4 = 6, and x = 10 already counts as
// right.
int32_t IntGraphics::getOutCode(const Box& r, int64_t x, int64_t y) {
    int32_t code = 0;
    if (x < r.left)
        code = 1;
    else if (x >= r.right)
        code = 2;
    if (y < r.top)
        code |= 4;
    else if (y >= r.bottom)
        code |= 8;
    return code;
}

// Cohen-Sutherland clipping; mLineRect is written only when true is returned. The limits are the
// last inside column and row, because a point moved to r.right would still be coded as outside.
bool IntGraphics::clipLine(const Box& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    if (r.empty()) return false;
    const int64_t xmin = r.left, ymin = r.top, xmax = r.right - 1, ymax = r.bottom - 1;
    int32_t c1 = getOutCode(r, x1, y1), c2 = getOutCode(r, x2, y2);
    // Each round puts one end on a boundary line; a handful of rounds always settles it.
    for (int round = 0; round < 16; ++round) {
        if ((c1 | c2) == 0) {
            mLineRect.left = static_cast<int32_t>(x1);
            mLineRect.top = static_cast<int32_t>(y1);
            mLineRect.right = static_cast<int32_t>(x2);
            mLineRect.bottom = static_cast<int32_t>(y2);
            return true;
        }
        // Both ends lie beyond the same side, so nothing can show. Past this test the chosen side
        // has only one end beyond it, so the differences divided by below are not 0.
        if (c1 & c2) return false;
        int32_t c = c1 ? c1 : c2;
        // Products of two 33-bit differences need more than 64 bits.
        using W = __int128;
        int64_t x, y;
        if (c & 1) {
            x = xmin;
            // In a 10 x 10 box the line (-4, 0) to (8, 6) gets x = 0 and y = 0 + 6 * 4 / 12 = 2.
            y = y1 + static_cast<int64_t>(W(y2 - y1) * (xmin - x1) / (x2 - x1));
        } else if (c & 2) {
            x = xmax;
            y = y1 + static_cast<int64_t>(W(y2 - y1) * (xmax - x1) / (x2 - x1));
        } else if (c & 4) {
            x = x1 + static_cast<int64_t>(W(x2 - x1) * (ymin - y1) / (y2 - y1));
            y = ymin;
        } else {
            x = x1 + static_cast<int64_t>(W(x2 - x1) * (ymax - y1) / (y2 - y1));
            y = ymax;
        }
        if (c == c1) {
            x1 = x;
            y1 = y;
            c1 = getOutCode(r, x1, y1);
        } else {
            x2 = x;
            y2 = y;
            c2 = getOutCode(r, x2, y2);
        }
    }
    return false;
}

// Does no clipping: the run must already lie inside the buffer, as drawHLine ensures. The same
// holds for the vertical run below.
void IntGraphics::drawClippedHLine(int32_t x, int32_t y, int32_t length, int32_t color) {
    int32_t* p = mPixels->data() + static_cast<int64_t>(y) * mWidth + x;
    std::fill(p, p + length, color);
}

void IntGraphics::drawClippedVLine(int32_t x, int32_t y, int32_t length, int32_t color) {
    int32_t* p = mPixels->data();
    for (int64_t i = static_cast<int64_t>(y) * mWidth + x, n = 0; n < length; ++n, i += mWidth) p[i] = color;
}

void IntGraphics::drawClippedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color) {
    // Bresenham from both ends at once: symmetric, both end points set.
    int32_t* p = mPixels->data();
    int64_t dx = x2 - x1, dy = y2 - y1;
    // sy is a step in the pixel array, one row up or down, so diag and step can be added directly
    // to the indices.
    int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -int64_t{mWidth} : int64_t{mWidth};
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    int64_t p1 = int64_t{y1} * mWidth + x1, p2 = int64_t{y2} * mWidth + x2;
    int64_t diag = sx + sy;
    // Along the longer axis every step; across it when the error says.
    const bool steep = dx < dy;
    const int64_t along = steep ? dy : dx, across = steep ? dx : dy, step = steep ? sy : sx;
    // The error is kept in doubled units to avoid fractions. For dx 4 and dy 2 it starts at -4,
    // goes to 0 (straight step), then to 4 (diagonal step, back to -4); the rows drawn are 0, 0,
    // 1, 2, 2.
    int64_t e = -along;
    for (int64_t i = along >> 1; i > 0; --i) {
        e += 2 * across;
        p[p1] = color;
        if (e > 0) {
            e -= 2 * along;
            p[p2] = color;
            p1 += diag;
            p2 -= diag;
        } else {
            p[p2] = color;
            p1 += step;
            p2 -= step;
        }
    }
    // An even length leaves one middle position, set from the first end; an odd length leaves two,
    // one for each end.
    p[p1] = color;
    if (along & 1) p[p2] = color;
}

// The right and bottom sides lie on column x + w and row y + h, so a width of 4 reaches over
// columns 0 to 4, one more than fillRect covers.
void IntGraphics::drawRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    int64_t X = int64_t{x} + mTranslation->x, Y = int64_t{y} + mTranslation->y;
    drawHLine(X, Y, w, mColor);
    drawHLine(X, Y + h, w, mColor);
    drawVLine(X, Y, h, mColor);
    drawVLine(X + w, Y, h, mColor);
}

// A negative or zero w or h makes the box empty and fills nothing. The colour is stored as it is,
// whatever its top byte.
void IntGraphics::fillRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    Box c = drawBox();
    int64_t ax = int64_t{x} + mTranslation->x, ay = int64_t{y} + mTranslation->y;
    Box d{std::max(c.left, ax), std::max(c.top, ay), std::min(c.right, ax + w), std::min(c.bottom, ay + h)};
    if (d.empty()) return;
    int32_t* p = mPixels->data();
    for (int64_t by = d.top; by < d.bottom; ++by)
        std::fill(p + by * mWidth + d.left, p + by * mWidth + d.right, mColor);
}

// Places the sprite's reference point at (x, y), so the frame's top-left lies refX to the left and
// refY above.
void IntGraphics::drawSprite(int32_t sprite, int32_t x, int32_t y, int32_t frame) {
    SpriteFrame f;
    if (!lookupSprite(sprite, frame, f)) return;
    drawImageInternal(f.image, int64_t{x} - f.refX, int64_t{y} - f.refY, f.width, f.height, f.srcX, f.srcY,
                      core::RM::getWidth(f.image), core::RM::getHeight(f.image));
}

// Anchor and reference point both count: x 100, width 20 and HCENTER give 90, from which
// drawSprite then takes refX.
void IntGraphics::drawSpriteAligned(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor) {
    SpriteFrame f;
    if (!lookupSprite(sprite, frame, f)) return;
    alignBox(x, y, f.width, f.height, anchor);
    drawSprite(sprite, x, y, frame);
}

void IntGraphics::drawString(int32_t text, int32_t x, int32_t y, int32_t anchor) {
    BitmapFont::drawString(*this, mFont, text, x, y, anchor);
}

void IntGraphics::drawSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                                int32_t anchor) {
    BitmapFont::drawSubString(*this, mFont, text, start, length, x, y, anchor);
}

void IntGraphics::drawChar(char16_t c, int32_t x, int32_t y, int32_t anchor) {
    BitmapFont::drawChar(*this, mFont, c, x, y, anchor);
}

// Each line is drawn with the full anchor, so only the block is shifted here: three lines of
// height 10 with BOTTOM start 20 higher, and the last one is anchored at y.
void IntGraphics::drawText(int32_t text, const ShortArray& lines, int32_t x, int32_t y, int32_t anchor) {
    if (!lines) {
        BitmapFont::drawString(*this, mFont, text, x, y, anchor);
        return;
    }
    // The block moves up for bottom only; a baseline block is not moved here.
    drawTextLines(*this, text, lines, x, y, anchor, TextSource::current().fontHeight(mFont), false);
}

}  // namespace core::graphics
