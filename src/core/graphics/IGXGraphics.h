#pragma once
// The one 2D drawing interface of all screen code. Images, sprites, fonts and texts cross it as
// integer ids; positions are relative to the translation and the clip is held in the same user
// coordinates. Every implementation keeps its drawing inside its target.
#include <any>
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace platform {
class Graphics;
}

namespace core {
class Rect;
class Point;
}  // namespace core

namespace core::graphics {

class IGXGraphics {
  public:
    // Anchor bits.
    static constexpr int32_t HCENTER = 0x01;
    static constexpr int32_t VCENTER = 0x02;
    static constexpr int32_t LEFT = 0x04;
    static constexpr int32_t RIGHT = 0x08;
    static constexpr int32_t TOP = 0x10;
    static constexpr int32_t BOTTOM = 0x20;
    static constexpr int32_t BASELINE = 0x40;

    virtual ~IGXGraphics() = default;

    virtual void setGraphics(std::shared_ptr<platform::Graphics> g) = 0;
    virtual std::shared_ptr<platform::Graphics> getGraphics() = 0;
    virtual void pushClip() = 0;
    // clip := (clip saved by the last pushClip) intersected with the rectangle; true when not empty.
    virtual bool clipRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    virtual void popClip() = 0;
    virtual void drawImage(int32_t image, int32_t x, int32_t y) = 0;
    virtual void drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) = 0;
    virtual void drawImageAlignedRotated(int32_t image, int32_t x, int32_t y, int32_t anchor,
                                         int32_t angle) = 0;
    virtual void drawImageRegion(int32_t image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                 int32_t h) = 0;
    virtual void drawImageRegionScaled(int32_t image, int32_t x, int32_t y, int32_t dstW, int32_t dstH,
                                       int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH) = 0;
    virtual void drawSprite(int32_t sprite, int32_t x, int32_t y, int32_t frame) = 0;
    virtual void drawSpriteScaled(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor,
                                  int32_t scale) = 0;
    virtual void drawSpriteAligned(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor) = 0;
    virtual int32_t getAlpha() = 0;
    virtual void setAlpha(int32_t alpha) = 0;
    // Returns the colour it replaces.
    virtual int32_t setColor(int32_t color) = 0;
    virtual int32_t getColor() = 0;
    virtual void setFont(int32_t font) = 0;
    virtual int32_t getFont() = 0;
    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void drawRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    virtual void fillRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    virtual void setClip(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    // The implementation's own clip, not a copy: it follows every later clip or translation change.
    virtual std::shared_ptr<core::Rect> getClip() = 0;
    virtual void pushTranslation() = 0;
    virtual void popTranslation() = 0;
    virtual void setTranslation(int32_t x, int32_t y) = 0;
    virtual void translate(int32_t dx, int32_t dy) = 0;
    // The implementation's own translation point, not a copy.
    virtual std::shared_ptr<core::Point> getTranslation() = 0;
    virtual void drawString(int32_t text, int32_t x, int32_t y, int32_t anchor) = 0;
    // lines: [n, start0, length0, start1, length1, ...] from line breaking; null for one line.
    virtual void drawText(int32_t text, const ShortArray& lines, int32_t x, int32_t y, int32_t anchor) = 0;
    virtual void drawSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                               int32_t anchor) = 0;
    virtual void drawChar(char16_t c, int32_t x, int32_t y, int32_t anchor) = 0;
    // An off-screen image as a dynamic resource; id -1 registers a new id. Returns the id, or -1.
    virtual int32_t createImage(int32_t id, int32_t type, int32_t w, int32_t h) = 0;
    virtual int32_t createImage(int32_t id, int32_t w, int32_t h) = 0;
    // The drawing interface of dynamic image id, or null.
    virtual std::shared_ptr<IGXGraphics> getImageGraphics(int32_t id) = 0;
    virtual void flushInternals() = 0;
    virtual void setHint(int32_t hint, int32_t value) = 0;
    virtual void setHint(int32_t hint, const std::any& value) = 0;
};

}  // namespace core::graphics
