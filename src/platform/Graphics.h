#pragma once
// The runtime's 2D graphics context over an ARGB8888 image: clip, translation, an opaque
// drawing colour, a font, and drawing of lines, rectangles, images, image regions, strings and
// ARGB int arrays. Positions are relative to the translation. The clip is kept inside the image,
// so no operation ever writes outside the target's pixels, whatever its arguments.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Types.h"

namespace platform {

class Font;
class Image;

class Graphics {
  public:
    // Anchor bits. Images and strings: right wins over horizontal centre, bottom over vertical
    // centre and baseline; 0 means top + left.
    static constexpr int HCENTER = 0x01;
    static constexpr int VCENTER = 0x02;
    static constexpr int LEFT = 0x04;
    static constexpr int RIGHT = 0x08;
    static constexpr int TOP = 0x10;
    static constexpr int BOTTOM = 0x20;
    static constexpr int BASELINE = 0x40;

    explicit Graphics(std::shared_ptr<Image> target);

    const std::shared_ptr<Image>& getTarget() const { return mTarget; }

    // Clip, in translated coordinates. setClip replaces it, clipRect intersects with it; both
    // keep it inside the image.
    void setClip(int x, int y, int w, int h);
    void clipRect(int x, int y, int w, int h);
    int getClipX() const;
    int getClipY() const;
    int getClipWidth() const;
    int getClipHeight() const;

    void translate(int dx, int dy);
    int getTranslateX() const { return mTx; }
    int getTranslateY() const { return mTy; }

    // The alpha byte is ignored: the context draws opaque. getColor answers 0x00RRGGBB.
    void setColor(int argb);
    int getColor() const { return static_cast<int>(mColor & 0xFFFFFFu); }

    // The font of the string operations; the default font until set.
    void setFont(std::shared_ptr<Font> font);
    std::shared_ptr<Font> getFont();

    // A line with both end points included.
    void drawLine(int x1, int y1, int x2, int y2);
    // The outline covers (w + 1) x (h + 1) pixels; nothing for a negative size.
    void drawRect(int x, int y, int w, int h);
    void fillRect(int x, int y, int w, int h);

    // Source pixels are blended over the target by their alpha. A null image draws nothing.
    void drawImage(const std::shared_ptr<Image>& image, int x, int y, int anchor);
    // The w x h region at (srcX, srcY) of the image, untransformed, placed by the anchor; the
    // part of the region outside the image is left out.
    void drawRegion(const std::shared_ptr<Image>& image, int srcX, int srcY, int w, int h, int x, int y,
                    int anchor);

    void drawString(const core::String& s, int x, int y, int anchor);
    void drawSubstring(const core::String& s, int offset, int length, int x, int y, int anchor);
    void drawChar(char16_t c, int x, int y, int anchor);

    // Draws w x h pixels of an ARGB array: pixel (x + i, y + j) comes from index
    // offset + j * scanLength + i. With processAlpha each pixel is blended by its alpha, without
    // it every pixel is opaque. Only pixels inside the clip are read; one of them outside the
    // array throws core::IndexOutOfBoundsException before anything is drawn.
    void drawRGB(const int32_t* rgb, std::size_t length, int offset, int scanLength, int x, int y, int w,
                 int h, bool processAlpha);

    // Blends colour c over d by c's alpha (source over).
    static uint32_t blend(uint32_t d, uint32_t c);

  private:
    struct Box {
        int64_t x0, y0, x1, y1;  // absolute, right and bottom exclusive
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    Box clipBox(int64_t x, int64_t y, int64_t w, int64_t h) const;  // translated rect within the clip
    void plot(int64_t ax, int64_t ay);                              // absolute, tested against the clip
    void drawStringRun(const std::u32string& cps, int x, int y, int anchor);
    void blitImage(const Image& image, int64_t srcX, int64_t srcY, int64_t w, int64_t h, int64_t x,
                   int64_t y);

    std::shared_ptr<Image> mTarget;
    std::shared_ptr<Font> mFont;
    Box mClip;  // always inside the image
    int mTx = 0;
    int mTy = 0;
    uint32_t mColor = 0xFF000000u;
};

}  // namespace platform
