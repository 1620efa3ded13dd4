#pragma once
// The base of the device graphics: a drawing interface over a platform graphics context. It keeps
// clip and translation (with their stacks) in user coordinates and in step with the context,
// colour and font, draws texts through the bitmap fonts or the context's font, draws sprite
// frames by narrowing the context's clip, and caches one drawing interface per dynamic image.
#include <array>
#include <cstdint>
#include <memory>

#include "core/graphics/IGXGraphics.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"

namespace core::graphics {

class AbstractGraphics : public virtual IGXGraphics {
  public:
    static constexpr int32_t STACK_SIZE = 8;
    static constexpr int32_t FIRST_DYNAMIC_ID = 2926;
    static constexpr int32_t DYNAMIC_COUNT = 8;

    // Entry i: the drawing interface of dynamic image 2926 + i, shared by all device graphics.
    static std::shared_ptr<Array<std::shared_ptr<IGXGraphics>>> sImageGraphics;
    static void AbstractGraphics_globalStaticCreate();
    static void AbstractGraphics_globalStaticDestroy();

    AbstractGraphics();

    void setGraphics(std::shared_ptr<platform::Graphics> g) override;
    std::shared_ptr<platform::Graphics> getGraphics() override { return mGraphics; }
    int32_t getFont() override { return mFont; }
    void setClip(int32_t x, int32_t y, int32_t w, int32_t h) override;
    bool clipRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void pushTranslation() override;
    void popTranslation() override;
    void pushClip() override;
    void popClip() override;
    void drawImage(int32_t image, int32_t x, int32_t y) override;
    void drawString(int32_t text, int32_t x, int32_t y, int32_t anchor) override;
    void drawChar(char16_t c, int32_t x, int32_t y, int32_t anchor) override;
    void drawText(int32_t text, const ShortArray& lines, int32_t x, int32_t y, int32_t anchor) override;
    void drawSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                       int32_t anchor) override;
    std::shared_ptr<core::Rect> getClip() override { return mClip; }
    void setAlpha(int32_t alpha) override {}
    int32_t getAlpha() override { return 255; }
    int32_t setColor(int32_t color) override;
    int32_t getColor() override { return mColor; }
    void setFont(int32_t font) override;
    void setTranslation(int32_t x, int32_t y) override;
    void translate(int32_t dx, int32_t dy) override;
    std::shared_ptr<core::Point> getTranslation() override { return mTranslation; }
    virtual void drawPlatformString(int32_t text, int32_t x, int32_t y, int32_t anchor);
    virtual void drawPlatformChar(char16_t c, int32_t x, int32_t y, int32_t anchor);
    virtual void drawPlatformSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                                       int32_t anchor);
    void drawSprite(int32_t sprite, int32_t x, int32_t y, int32_t frame) override;
    void drawSpriteAligned(int32_t sprite, int32_t x, int32_t y, int32_t frame, int32_t anchor) override;
    // Null for an id outside the dynamic ids 2926 to 2933.
    std::shared_ptr<IGXGraphics> getImageGraphics(int32_t id) override;
    void flushInternals() override {}
    virtual std::shared_ptr<IGXGraphics> allocateImageGraphics(int32_t id) { return nullptr; }
    void setHint(int32_t hint, int32_t value) override {}
    void setHint(int32_t hint, const std::any& value) override {}

  protected:
    // Empties the cache entry of a dynamic image that is being replaced.
    static void clearImageGraphics(int32_t id);
    // The context's clip set back to mClip.
    void restoreContextClip();

    std::shared_ptr<platform::Graphics> mGraphics;
    std::shared_ptr<core::Rect> mClip;
    std::shared_ptr<core::Point> mTranslation;
    int32_t mColor = static_cast<int32_t>(0xFFFFFFFFu);
    int32_t mFont = 0;
    std::array<core::Rect, STACK_SIZE> mClipStack;
    int32_t mClipDepth = 0;
    std::array<core::Point, STACK_SIZE> mTranslationStack;
    int32_t mTranslationDepth = 0;

  private:
    // Vertical centre turned into top by half the context font's height; the string in the
    // font's colour. Returns false when there is no context.
    bool preparePlatformText(int32_t& y, int32_t& anchor);
    template <class Draw>
    void drawInFontColor(Draw draw);
};

}  // namespace core::graphics
