#pragma once
// The 2D drawing interface over the GL renderer: every call becomes a textured quad, a coloured
// quad or a line queued in the renderer's 2D pipe. Translation and clip are applied here, on the
// CPU, before anything is queued.
#include <array>
#include <cstdint>
#include <memory>

#include "core/graphics/IGXGraphics.h"
#include "core/math/Point.h"
#include "core/math/Point3D.h"
#include "core/math/Rect.h"

namespace render3d::opengles {

class RendererGLES;

class OGLGraphics : public virtual core::graphics::IGXGraphics {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.OGLGraphics";
    static constexpr int32_t STACK_SIZE = 8;

    // The renderer is not owned: it owns the 2D pipe and outlives its frames, and calls
    // releaseRenderer when it shuts down, after which every call draws nothing.
    OGLGraphics(RendererGLES* renderer, std::shared_ptr<platform::Graphics> device);

    void releaseRenderer() { mRenderer = nullptr; }
    RendererGLES* getRenderer() const { return mRenderer; }

    void setGraphics(std::shared_ptr<platform::Graphics> g) override { mGraphics = std::move(g); }
    std::shared_ptr<platform::Graphics> getGraphics() override { return mGraphics; }
    void pushClip() override;
    bool clipRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void popClip() override;
    void drawImage(int32_t image, int32_t x, int32_t y) override;
    void drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) override;
    void drawImageAlignedRotated(int32_t image, int32_t x, int32_t y, int32_t anchor, int32_t angle) override;
    void drawImageRegion(int32_t image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                         int32_t h) override;
    void drawImageRegionScaled(int32_t image, int32_t x, int32_t y, int32_t dstW, int32_t dstH, int32_t srcX,
                               int32_t srcY, int32_t srcW, int32_t srcH) override;
    void drawSprite(int32_t sprite, int32_t x, int32_t y, int32_t frame) override;
    void drawSpriteScaled(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor,
                          int32_t scale) override;
    void drawSpriteAligned(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor) override;
    int32_t getAlpha() override { return mAlpha; }
    void setAlpha(int32_t alpha) override;
    int32_t setColor(int32_t color) override;
    int32_t getColor() override { return mColor; }
    void setFont(int32_t font) override { mFont = font; }
    int32_t getFont() override { return mFont; }
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void drawRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void setClip(int32_t x, int32_t y, int32_t w, int32_t h) override;
    std::shared_ptr<core::Rect> getClip() override { return mClip; }
    void pushTranslation() override;
    void popTranslation() override;
    void setTranslation(int32_t x, int32_t y) override;
    void translate(int32_t dx, int32_t dy) override;
    std::shared_ptr<core::Point> getTranslation() override { return mTranslation; }
    void drawString(int32_t text, int32_t x, int32_t y, int32_t anchor) override;
    void drawText(int32_t text, const core::ShortArray& lines, int32_t x, int32_t y, int32_t anchor) override;
    void drawSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                       int32_t anchor) override;
    void drawChar(char16_t c, int32_t x, int32_t y, int32_t anchor) override;
    int32_t createImage(int32_t id, int32_t type, int32_t w, int32_t h) override { return -1; }
    int32_t createImage(int32_t id, int32_t w, int32_t h) override { return -1; }
    std::shared_ptr<core::graphics::IGXGraphics> getImageGraphics(int32_t id) override { return nullptr; }
    void flushInternals() override;
    void setHint(int32_t hint, int32_t value) override;
    void setHint(int32_t hint, const std::any& value) override;

    // Four corners with a colour each, translated and not clipped.
    virtual void fillQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                          int32_t y3, int32_t c0, int32_t c1, int32_t c2, int32_t c3);
    // The common path of images and sprites: target (x, y, w, h) shows source (sx, sy, sw, sh).
    virtual void drawImageInternal(int32_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                                   int32_t sy, int32_t sw, int32_t sh, int32_t angle);

  private:
    // The image's size from the texture cache; false for an id that names no texture.
    bool imageSize(int32_t image, int32_t& w, int32_t& h);

    std::shared_ptr<core::Rect> mClip;
    std::shared_ptr<core::Point> mTranslation;
    int32_t mColor = static_cast<int32_t>(0xFF000000u);
    int32_t mAlpha = 255;
    int32_t mFont = 0;
    core::Point3D mLineStart;
    core::Point3D mLineEnd;
    std::shared_ptr<platform::Graphics> mGraphics;
    std::array<int32_t, STACK_SIZE * 4> mClipStack{};
    int32_t mClipStackDepth = 0;
    std::array<int32_t, STACK_SIZE * 2> mTranslationStack{};
    int32_t mTranslationStackDepth = 0;
    RendererGLES* mRenderer;
};

}  // namespace render3d::opengles
