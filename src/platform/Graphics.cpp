/*
 * Draws lines, rectangles, images, text and raw pixel arrays in software into the ARGB pixels of
 * one target image. Callers use translated coordinates; the drawing methods add mTx and mTy and
 * cut the result to mClip, which is held in absolute pixels and stays within the image. That clip
 * is what keeps the raw pixel writes in bounds. Lines and rectangles overwrite with the opaque
 * colour, while images and text go through blend. Coordinates are widened to 64 bits before they
 * are added, so extreme int arguments do not overflow.
 */
#include "platform/Graphics.h"

#include <algorithm>
#include <vector>

#include "base/Arith.h"
#include "platform/Font.h"
#include "platform/Image.h"

namespace platform {

namespace {
// Placement of a w x h box by an anchor: right wins over horizontal centre, bottom over vertical
// centre and baseline.
int64_t anchorX(int64_t x, int64_t w, int anchor) {
    if (anchor & Graphics::RIGHT) return x - w;
    // Halving truncates, so a box 5 wide starts 2 pixels left of x.
    if (anchor & Graphics::HCENTER) return x - w / 2;
    return x;
}
int64_t anchorY(int64_t y, int64_t h, int64_t baseline, int anchor) {
    if (anchor & Graphics::BOTTOM) return y - h;
    if (anchor & Graphics::VCENTER) return y - h / 2;
    if (anchor & Graphics::BASELINE) return y - baseline;
    return y;
}
}  // namespace

Graphics::Graphics(std::shared_ptr<Image> target) : mTarget(std::move(target)) {
    if (!mTarget) throw core::NullPointerException("graphics context without a target image");
    mClip = {0, 0, mTarget->getWidth(), mTarget->getHeight()};
}

// Puts c over d, both ARGB with colour channels not multiplied by alpha.
uint32_t Graphics::blend(uint32_t d, uint32_t c) {
    uint32_t a = c >> 24;
    if (a == 255) return c;
    if (a == 0) return d;
    uint32_t da = d >> 24;
    uint32_t ia = 255 - a;
    if (da == 255) {
        // Adding 127 rounds to nearest. Red at alpha 128 over opaque black gives (255 * 128 + 127)
        // / 255 = 128, so the result is 0xFF800000.
        uint32_t r = (((c >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * ia + 127) / 255;
        uint32_t g = (((c >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * ia + 127) / 255;
        uint32_t b = ((c & 0xFF) * a + (d & 0xFF) * ia + 127) / 255;
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    // Source over a translucent target: weights a * 255 and da * (255 - a).
    uint32_t ws = a * 255;
    uint32_t wd = da * ia;
    // Cannot be 0, since a is at least 1 here, so the divisions in ch are defined. With a = 128
    // and da = 128, ws is 32640, wd is 16256 and the sum 48896, giving outA 192.
    uint32_t sum = ws + wd;  // = outA * 255
    uint32_t outA = (sum + 127) / 255;
    auto ch = [&](int shift) {
        return ((((c >> shift) & 0xFF) * ws + ((d >> shift) & 0xFF) * wd + sum / 2) / sum) & 0xFF;
    };
    return (outA << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// Translates the box and intersects it with the current clip. Without overlap the result can have
// x1 below x0 or y1 below y0; loops running from low to high then do nothing, but code using the
// edges in another way must check.
Graphics::Box Graphics::clipBox(int64_t x, int64_t y, int64_t w, int64_t h) const {
    int64_t ax = x + mTx;
    int64_t ay = y + mTy;
    Box b{std::max(ax, mClip.x0), std::max(ay, mClip.y0), std::min(ax + w, mClip.x1),
          std::min(ay + h, mClip.y1)};
    if (w <= 0 || h <= 0) b.x1 = b.x0;
    return b;
}

void Graphics::setClip(int x, int y, int w, int h) {
    Box bounds{0, 0, mTarget->getWidth(), mTarget->getHeight()};
    // clipBox can only shrink mClip, so the clip is widened to the whole image first. clipRect
    // leaves this step out and therefore narrows the existing clip.
    mClip = bounds;
    mClip = clipBox(x, y, w, h);
}

void Graphics::clipRect(int x, int y, int w, int h) { mClip = clipBox(x, y, w, h); }

// Reported in user coordinates: a clip starting at absolute 10 reads as 0 after translate(10, 0).
int Graphics::getClipX() const { return core::arith::toInt(mClip.x0 - mTx); }
int Graphics::getClipY() const { return core::arith::toInt(mClip.y0 - mTy); }
int Graphics::getClipWidth() const { return static_cast<int>(std::max<int64_t>(0, mClip.x1 - mClip.x0)); }
int Graphics::getClipHeight() const { return static_cast<int>(std::max<int64_t>(0, mClip.y1 - mClip.y0)); }

void Graphics::translate(int dx, int dy) {
    // Translations accumulate. mClip is absolute and does not move with them.
    mTx = core::arith::add(mTx, dx);
    mTy = core::arith::add(mTy, dy);
}

// The alpha byte of the argument is dropped: 0x80FF0000 becomes 0xFFFF0000.
void Graphics::setColor(int argb) { mColor = 0xFF000000u | (static_cast<uint32_t>(argb) & 0xFFFFFFu); }

void Graphics::setFont(std::shared_ptr<Font> font) { mFont = std::move(font); }

std::shared_ptr<Font> Graphics::getFont() {
    // Chosen on first use, so setting a null font brings the default font back.
    if (!mFont) mFont = Font::getDefaultFont();
    return mFont;
}

void Graphics::plot(int64_t ax, int64_t ay) {
    if (ax < mClip.x0 || ax >= mClip.x1 || ay < mClip.y0 || ay >= mClip.y1) return;
    mTarget->pixels()[ay * mTarget->stride() + ax] = mColor;
}

void Graphics::drawLine(int x1, int y1, int x2, int y2) {
    if (mClip.empty()) return;
    int64_t ax = int64_t{x1} + mTx, ay = int64_t{y1} + mTy;
    int64_t bx = int64_t{x2} + mTx, by = int64_t{y2} + mTy;
    int64_t dx = bx - ax, dy = by - ay;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // A single point has majorLen 0, which would be the divisor in the loop below.
    if (adx == 0 && ady == 0) {
        plot(ax, ay);
        return;
    }
    // Walk only the steps of the major axis that fall inside the clip; the minor coordinate of
    // step i is the nearest pixel to the ideal line (ties rounded up).
    bool xMajor = adx >= ady;
    int64_t major0 = xMajor ? ax : ay, minor0 = xMajor ? ay : ax;
    int64_t majorLen = xMajor ? adx : ady, minorLen = xMajor ? ady : adx;
    int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    int64_t lo = xMajor ? mClip.x0 : mClip.y0, hi = (xMajor ? mClip.x1 : mClip.y1) - 1;
    int64_t i0, i1;
    // Turns the clip's inclusive range on the major axis into step numbers. Walking backwards,
    // step i lies at major0 - i, so the two bounds change places.
    if (majorStep > 0) {
        i0 = lo - major0;
        i1 = hi - major0;
    } else {
        i0 = major0 - hi;
        i1 = major0 - lo;
    }
    // Steps 0 and majorLen are the two end points, and both are drawn. A line far longer than the
    // image costs only the steps within the clip.
    i0 = std::max<int64_t>(i0, 0);
    i1 = std::min<int64_t>(i1, majorLen);
    for (int64_t i = i0; i <= i1; ++i) {
        // Needs 128 bits, because lengths near 2^32 make the product approach 2^65. For a line
        // from (0, 0) to (4, 2), steps 0 to 4 give offsets 0, 1, 1, 2, 2.
        __int128 num = static_cast<__int128>(2) * i * minorLen + majorLen;
        int64_t off = static_cast<int64_t>(num / (static_cast<__int128>(2) * majorLen));
        int64_t major = major0 + majorStep * i, minor = minor0 + minorStep * off;
        if (xMajor)
            plot(major, minor);
        else
            plot(minor, major);
    }
}

void Graphics::drawRect(int x, int y, int w, int h) {
    if (w < 0 || h < 0) return;
    // The outline covers w + 1 by h + 1 pixels: w = 3 touches columns x to x + 3. Zero sizes still
    // draw a line or a point.
    int64_t W = int64_t{w} + 1, H = int64_t{h} + 1;
    const int64_t rows[4][4] = {
        {x, y, W, 1}, {x, int64_t{y} + h, W, 1}, {x, y, 1, H}, {int64_t{x} + w, y, 1, H}};
    for (const auto& r : rows) {
        Box b = clipBox(r[0], r[1], r[2], r[3]);
        for (int64_t yy = b.y0; yy < b.y1; ++yy)
            for (int64_t xx = b.x0; xx < b.x1; ++xx) mTarget->pixels()[yy * mTarget->stride() + xx] = mColor;
    }
}

void Graphics::fillRect(int x, int y, int w, int h) {
    Box b = clipBox(x, y, w, h);
    for (int64_t yy = b.y0; yy < b.y1; ++yy) {
        uint32_t* row = mTarget->pixels() + yy * mTarget->stride();
        // With an inverted box, x1 would lie before x0 and std::fill would get a reversed range;
        // the max makes that range empty.
        std::fill(row + b.x0, row + std::max(b.x0, b.x1), mColor);
    }
}

void Graphics::blitImage(const Image& image, int64_t srcX, int64_t srcY, int64_t w, int64_t h, int64_t x,
                         int64_t y) {
    // Keep the source inside the image, moving the destination with it.
    int64_t sx0 = std::max<int64_t>(srcX, 0), sy0 = std::max<int64_t>(srcY, 0);
    // With srcX = -2 and w = 10 on a wide enough image, columns 0 to 7 are used, and the
    // destination starts 2 pixels further right.
    int64_t sx1 = std::min<int64_t>(srcX + w, image.getWidth()),
            sy1 = std::min<int64_t>(srcY + h, image.getHeight());
    if (sx1 <= sx0 || sy1 <= sy0) return;
    // Destination in translated user coordinates -> clipped absolute box.
    Box b = clipBox(x + (sx0 - srcX), y + (sy0 - srcY), sx1 - sx0, sy1 - sy0);
    if (b.empty()) return;
    int64_t ax = x + (sx0 - srcX) + mTx, ay = y + (sy0 - srcY) + mTy;  // absolute place of (sx0, sy0)
    const uint32_t* src = image.pixels();
    std::vector<uint32_t> copy;
    // Without the copy, overlapping areas would read pixels this same call had already changed.
    if (&image == mTarget.get()) {  // drawing an image onto itself reads the pixels before the writes
        copy.assign(image.pixels(),
                    image.pixels() + static_cast<std::size_t>(image.stride()) * image.getHeight());
        src = copy.data();
    }
    uint32_t* dst = mTarget->pixels();
    for (int64_t yy = b.y0; yy < b.y1; ++yy) {
        // May be negative until xx is added. On the first row with sy0 = 0, sx0 = 3 and ax = 10 it
        // is -7, and xx = 10 reads source pixel 3.
        int64_t srow = (sy0 + (yy - ay)) * image.stride() + sx0 - ax;  // + xx: the source pixel
        uint32_t* drow = dst + yy * mTarget->stride();
        for (int64_t xx = b.x0; xx < b.x1; ++xx) drow[xx] = blend(drow[xx], src[srow + xx]);
    }
}

void Graphics::drawImage(const std::shared_ptr<Image>& image, int x, int y, int anchor) {
    if (!image) return;
    int64_t w = image->getWidth(), h = image->getHeight();
    // The baseline is passed as 0, so a BASELINE anchor places an image as if by its top edge.
    blitImage(*image, 0, 0, w, h, anchorX(x, w, anchor), anchorY(y, h, 0, anchor));
}

void Graphics::drawRegion(const std::shared_ptr<Image>& image, int srcX, int srcY, int w, int h, int x, int y,
                          int anchor) {
    if (!image || w <= 0 || h <= 0) return;
    blitImage(*image, srcX, srcY, w, h, anchorX(x, w, anchor), anchorY(y, h, 0, anchor));
}

void Graphics::drawStringRun(const std::u32string& cps, int x, int y, int anchor) {
    std::shared_ptr<Font> font = getFont();
    int64_t width = 0;
    // The whole run is measured before drawing, because right and centre anchors need its width.
    for (char32_t cp : cps) width += font->glyph(cp).advance;
    int64_t left = anchorX(x, width, anchor);
    int64_t top = anchorY(y, font->getHeight(), font->getBaselinePosition(), anchor);
    int64_t penX = left + mTx;
    int64_t baseline = top + font->getBaselinePosition() + mTy;
    uint32_t rgb = mColor & 0xFFFFFFu;
    uint32_t* dst = mTarget->pixels();
    for (char32_t cp : cps) {
        const Font::Glyph& g = font->glyph(cp);
        int64_t gx = penX + g.left, gy = baseline - g.top;
        int64_t x0 = std::max(gx, mClip.x0), x1 = std::min(gx + g.width, mClip.x1);
        int64_t y0 = std::max(gy, mClip.y0), y1 = std::min(gy + g.height, mClip.y1);
        for (int64_t yy = y0; yy < y1; ++yy) {
            // coverage holds g.width entries per row. It becomes the alpha of the text colour, and
            // zero coverage leaves the target pixel alone.
            int64_t row = (yy - gy) * g.width - gx;  // + xx: the coverage of pixel xx
            uint32_t* drow = dst + yy * mTarget->stride();
            for (int64_t xx = x0; xx < x1; ++xx)
                if (uint32_t cov = g.coverage[row + xx]) drow[xx] = blend(drow[xx], (cov << 24) | rgb);
        }
        // Advances for glyphs outside the clip too, so the rest of the run keeps its place.
        penX += g.advance;
    }
}

void Graphics::drawString(const core::String& s, int x, int y, int anchor) {
    drawStringRun(Font::codePoints(s.data(), s.size()), x, y, anchor);
}

void Graphics::drawSubstring(const core::String& s, int offset, int length, int x, int y, int anchor) {
    int64_t start = std::max<int64_t>(0, offset);
    // Uses the offset before clamping, so offset -2 with length 5 draws the units 0 to 2. Ranges
    // outside the string are cut, not rejected.
    int64_t end = std::min<int64_t>(static_cast<int64_t>(s.size()), int64_t{offset} + length);
    if (end <= start) return;
    drawStringRun(Font::codePoints(s.data() + start, static_cast<std::size_t>(end - start)), x, y, anchor);
}

void Graphics::drawChar(char16_t c, int x, int y, int anchor) {
    drawStringRun(Font::codePoints(&c, 1), x, y, anchor);
}

void Graphics::drawRGB(const int32_t* rgb, std::size_t length, int offset, int scanLength, int x, int y,
                       int w, int h, bool processAlpha) {
    // Clipping comes before the bounds check, so array elements for hidden pixels are not read and
    // cannot cause the exception.
    Box b = clipBox(x, y, w, h);
    if (b.empty()) return;
    int64_t ax = int64_t{x} + mTx, ay = int64_t{y} + mTy;
    // Index of absolute pixel (xx, yy): offset + (yy - ay) * scan + (xx - ax). It is linear in
    // both, so the corners of the clipped box bound every index read.
    auto index = [&](int64_t xx, int64_t yy) { return int64_t{offset} + (yy - ay) * scanLength + (xx - ax); };
    // Taking the minimum and maximum of the corners also covers a negative scanLength. The check
    // runs before the first write, so a rejected call leaves the target unchanged.
    int64_t corners[4] = {index(b.x0, b.y0), index(b.x1 - 1, b.y0), index(b.x0, b.y1 - 1),
                          index(b.x1 - 1, b.y1 - 1)};
    int64_t lo = *std::min_element(corners, corners + 4), hi = *std::max_element(corners, corners + 4);
    if (rgb == nullptr || lo < 0 || hi >= static_cast<int64_t>(length))
        throw core::IndexOutOfBoundsException("drawRGB reads pixel " + std::to_string(lo < 0 ? lo : hi) +
                                              " of an array of " + std::to_string(length));
    uint32_t* dst = mTarget->pixels();
    for (int64_t yy = b.y0; yy < b.y1; ++yy) {
        uint32_t* drow = dst + yy * mTarget->stride();
        for (int64_t xx = b.x0; xx < b.x1; ++xx) {
            uint32_t p = static_cast<uint32_t>(rgb[index(xx, yy)]);
            // Without processAlpha the source's alpha byte is replaced by 255 and the pixel
            // overwrites the target.
            drow[xx] = processAlpha ? blend(drow[xx], p) : (p | 0xFF000000u);
        }
    }
}

}  // namespace platform
