#pragma once
// The device graphics that also draws ARGB int array resources (blended by their alpha through
// the platform context) and rotated int array images, rendered in software into a square
// transform buffer that reaches the context when flushed.
#include <array>

#include "core/graphics/MIDP10Graphics.h"

namespace core::graphics {

class MIDP20Graphics : public MIDP10Graphics {
  public:
    static constexpr const char* CLASS_NAME = "core.graphics.MIDP20Graphics";

    MIDP20Graphics();

    virtual void initTransformBuffer();
    // Zeroes the buffer pixels of columns x .. x + w - 1, rows y .. y + h - 1 (buffer coordinates).
    virtual void clearTransformBuffer(int32_t x, int32_t y, int32_t w, int32_t h);
    // Centres the buffer on r while nothing is pending.
    virtual void matchBufferPos(const core::Rect& r);
    virtual void flushTransformBuffer();
    virtual void blitRotated(const IntArray& pixels, int32_t w, int32_t h, int32_t size, int32_t cos,
                             int32_t sin, int32_t x, int32_t y);
    virtual void blitTransformed(const IntArray& pixels, std::array<std::array<int32_t, 2>, 3>& m,
                                 core::Rect& rect, int32_t w, int32_t h);
    virtual bool prepareBlit(int32_t x, int32_t y, int32_t size);
    virtual bool prepareBlit(int32_t x, int32_t y, int32_t w, int32_t h);

    void flushInternals() override { flushTransformBuffer(); }
    std::shared_ptr<IGXGraphics> allocateImageGraphics(int32_t id) override;
    void drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) override;
    void drawImageRegion(int32_t image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                         int32_t h) override;
    using MIDP10Graphics::fillRect;
    int32_t createImage(int32_t id, int32_t type, int32_t w, int32_t h) override;
    int32_t createImage(int32_t id, int32_t w, int32_t h) override;
    void drawImageAlignedRotated(int32_t image, int32_t x, int32_t y, int32_t anchor, int32_t angle) override;
    void drawImageRegionScaled(int32_t image, int32_t x, int32_t y, int32_t dstW, int32_t dstH, int32_t srcX,
                               int32_t srcY, int32_t srcW, int32_t srcH) override {}
    void drawSpriteScaled(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor,
                          int32_t scale) override {}
    // Logs a resource type that is neither an image (1) nor an int array (4).
    void checkImage(int32_t type) override;

    // What a test may look at: the transform buffer and its rectangles.
    const core::Rect& getDirtyRect() const { return mDirtyRect; }
    const core::Rect& getBufferRect() const { return mBufferRect; }
    const core::Rect& getBlitRect() const { return mBlitRect; }
    int32_t getTransformBufferSize() const { return mTransformBufferSize; }
    const IntArray& getTransformBuffer() const { return mTransformBuffer; }

  private:
    // The pixels of an int array resource when they cover its width x height, else null.
    static IntArray intImage(int32_t image, int32_t& w, int32_t& h);

    core::Rect mDirtyRect;
    core::Rect mBufferRect;
    core::Rect mBlitRect;
    core::Rect mDestRect;
    IntArray mTransformBuffer;
    int32_t mTransformBufferSize = 0;
    std::array<std::array<int32_t, 2>, 3> mTransform{};
};

}  // namespace core::graphics
