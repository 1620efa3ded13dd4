#pragma once
// The software 2D drawing interface over an int array of ARGB pixels (pixel (x, y) at
// width * y + x). Colours are stored with their alpha byte; images and sprite sheets are int
// array resources copied pixel by pixel, fully transparent pixels skipped; texts go through the
// bitmap fonts. Every write is clipped to the clip and to the buffer itself, so a clip reaching
// past the buffer never writes outside the array.
#include <array>
#include <cstdint>
#include <memory>

#include "core/graphics/IGXGraphics.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"

namespace core::graphics {

class IntGraphics : public virtual IGXGraphics {
  public:
    static constexpr int32_t STACK_SIZE = 8;  // entries 1 to 7 hold saved levels

    // Takes pixels without copying (a new zeroed array of width * height when null).
    IntGraphics(int32_t width, int32_t height, IntArray pixels = nullptr);

    bool clipRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    std::shared_ptr<core::Rect> getClip() override { return mClip; }
    int32_t getColor() override { return mColor; }
    int32_t getFont() override { return mFont; }
    std::shared_ptr<platform::Graphics> getGraphics() override { return mGraphics; }
    void pushTranslation() override;
    void popTranslation() override;
    void pushClip() override;
    void popClip() override;
    void setClip(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void setAlpha(int32_t alpha) override {}
    int32_t getAlpha() override { return 255; }
    int32_t setColor(int32_t color) override;
    void setFont(int32_t font) override { mFont = font; }
    void setGraphics(std::shared_ptr<platform::Graphics> g) override { mGraphics = std::move(g); }
    void setTranslation(int32_t x, int32_t y) override;
    void translate(int32_t dx, int32_t dy) override;
    std::shared_ptr<core::Point> getTranslation() override { return mTranslation; }
    void drawImage(int32_t image, int32_t x, int32_t y) override;
    void drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) override;
    void drawImageRegion(int32_t image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                         int32_t h) override;
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    // Buffer coordinates (already translated), clipped; the run is length pixels from (x, y).
    void drawHLine(int64_t x, int64_t y, int64_t length, int32_t color);
    void drawVLine(int64_t x, int64_t y, int64_t length, int32_t color);
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color);
    void drawRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void drawSpriteAligned(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor) override;
    void drawSprite(int32_t sprite, int32_t x, int32_t y, int32_t frame) override;
    void drawSpriteScaled(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor,
                          int32_t scale) override {}
    void drawString(int32_t text, int32_t x, int32_t y, int32_t anchor) override;
    void drawChar(char16_t c, int32_t x, int32_t y, int32_t anchor) override;
    void drawText(int32_t text, const ShortArray& lines, int32_t x, int32_t y, int32_t anchor) override;
    void drawSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                       int32_t anchor) override;
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    const IntArray& getBuffer() const { return mPixels; }
    int32_t getBufferWidth() const { return mWidth; }
    int32_t getBufferHeight() const { return mHeight; }
    int32_t createImage(int32_t id, int32_t type, int32_t w, int32_t h) override { return -1; }
    int32_t createImage(int32_t id, int32_t w, int32_t h) override { return -1; }
    std::shared_ptr<IGXGraphics> getImageGraphics(int32_t id) override { return nullptr; }
    void drawImageAlignedRotated(int32_t image, int32_t x, int32_t y, int32_t anchor,
                                 int32_t angle) override {}
    void drawImageRegionScaled(int32_t image, int32_t x, int32_t y, int32_t dstW, int32_t dstH, int32_t srcX,
                               int32_t srcY, int32_t srcW, int32_t srcH) override {}
    void flushInternals() override {}
    void setHint(int32_t hint, int32_t value) override {}
    void setHint(int32_t hint, const std::any& value) override {}

    // A rectangle in buffer coordinates, 64 bits wide so translated edges never wrap.
    struct Box {
        int64_t left, top, right, bottom;
        bool empty() const { return right <= left || bottom <= top; }
    };
    // Cohen-Sutherland outcode of (x, y) against r: 1 left, 2 right, 4 above, 8 below.
    static int32_t getOutCode(const Box& r, int64_t x, int64_t y);
    // Clips the segment to r (inclusive of right - 1 and bottom - 1); the end points go to
    // mLineRect (left = x1, top = y1, right = x2, bottom = y2). False when nothing is left.
    bool clipLine(const Box& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2);

  protected:
    // Copies the w x h region at (srcX, srcY) of an int array image with row length W and H rows
    // to (x, y); pixels with alpha 0 are skipped.
    void drawImageInternal(int32_t image, int64_t x, int64_t y, int64_t w, int64_t h, int64_t srcX,
                           int64_t srcY, int64_t W, int64_t H);
    // Unclipped writers: their callers have clipped to the buffer.
    void drawClippedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color);
    void drawClippedHLine(int32_t x, int32_t y, int32_t length, int32_t color);
    void drawClippedVLine(int32_t x, int32_t y, int32_t length, int32_t color);

  private:
    // The clip moved into buffer coordinates and cut to the buffer.
    Box drawBox() const;

    std::shared_ptr<core::Rect> mClip;
    core::Rect mBounds;
    core::Rect mLineRect;
    std::shared_ptr<core::Point> mTranslation;
    int32_t mColor = static_cast<int32_t>(0xFFFFFFFFu);
    int32_t mFont = 0;
    std::shared_ptr<platform::Graphics> mGraphics;
    std::array<core::Rect, STACK_SIZE> mClipStack;
    int32_t mClipDepth = 0;
    std::array<core::Point, STACK_SIZE> mTranslationStack;
    int32_t mTranslationDepth = 0;
    int32_t mWidth;
    int32_t mHeight;
    IntArray mPixels;
};

}  // namespace core::graphics
