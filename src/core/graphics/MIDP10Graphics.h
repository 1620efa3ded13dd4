#pragma once
// The device graphics for image resources (the platform's image objects) and primitives drawn
// through the platform context; makes off-screen images and their drawing interfaces.
#include "core/graphics/AbstractGraphics.h"

namespace core::graphics {

class MIDP10Graphics : public AbstractGraphics {
  public:
    static constexpr const char* CLASS_NAME = "core.graphics.MIDP10Graphics";

    void drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) override;
    // Logs anchors that lack a horizontal or vertical part or carry the baseline bit.
    virtual void checkAlignmentImage(int32_t anchor);
    void drawImageRegion(int32_t image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                         int32_t h) override;
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    virtual void drawRect(const core::Rect& r);
    void drawRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    virtual void fillRect(const core::Rect& r);
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    int32_t createImage(int32_t id, int32_t type, int32_t w, int32_t h) override;
    int32_t createImage(int32_t id, int32_t w, int32_t h) override;
    void drawImageAlignedRotated(int32_t image, int32_t x, int32_t y, int32_t anchor,
                                 int32_t angle) override {}
    void drawImageRegionScaled(int32_t image, int32_t x, int32_t y, int32_t dstW, int32_t dstH, int32_t srcX,
                               int32_t srcY, int32_t srcW, int32_t srcH) override {}
    void drawSpriteScaled(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor,
                          int32_t scale) override {}
    // Logs when the resource is not an image.
    virtual void checkImage(int32_t id);
    std::shared_ptr<IGXGraphics> allocateImageGraphics(int32_t id) override;
};

}  // namespace core::graphics
