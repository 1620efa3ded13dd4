/*
 * Draws filled boxes, outlines and int-array images into a memory buffer that a test can read
 * back. All three shapes reach the buffer through `plot`, which drops whatever lies outside the
 * current clip or the canvas. `fillRect` and `drawRect` take the current colour, while `drawImage`
 * brings its own. `pushClip` has to come before `clipRect` and `popClip`, since both read the top
 * of the saved stack. The remaining drawing calls, and those for translation, font and alpha, do
 * nothing, so code relying on them leaves no trace here.
 */
#pragma once
// A small drawing interface for the font tests: ARGB pixels in memory, a clip stack, images taken
// from int-array resources (code 4, width x height cells) copied where their alpha is not 0, and a
// log of the colour and clip calls so tests can check what the font asks for.
#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include "core/graphics/IGXGraphics.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"

class PixelGraphics : public core::graphics::IGXGraphics {
  public:
    // Half-open: x + w and y + h are the first column and row outside, so a zero w or h means
    // empty.
    struct Box {
        int x, y, w, h;
    };

    PixelGraphics(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w * h), 0), clip{0, 0, w, h} {}

    int width, height;
    // Row by row from the top: with width 10, pixel (3, 2) is at index 23. Everything starts at
    // alpha 0, which `inked` counts as blank.
    std::vector<uint32_t> pixels;
    Box clip;
    std::vector<Box> saved;
    int32_t color = static_cast<int32_t>(0xFF123456);
    std::vector<std::string> log;  // setColor, fillRect, drawRect, drawImage calls

    // No bounds check; x and y must lie on the canvas.
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // The smallest box holding every pixel whose alpha is not 0, or w = 0.
    Box inked() const {
        // The limits start inside out, so the first inked pixel sets all four and x1 stays -1 when
        // there is none.
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) >> 24)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        // x1 and y1 are the last inked column and row, hence the + 1: columns 3 to 5 give a width
        // of 3.
        return x1 < 0 ? Box{0, 0, 0, 0} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // Boxes that don't meet would give a negative size, so it is held at 0: x spans 0-4 and 6-8
    // give x0 = 6, x1 = 4 and width 0.
    static Box intersect(Box a, Box b) {
        int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
        return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    // Overwrites without blending, alpha included. The canvas is checked apart from the clip
    // because `setClip` accepts a box reaching beyond it.
    void plot(int x, int y, uint32_t c) {
        if (x >= clip.x && y >= clip.y && x < clip.x + clip.w && y < clip.y + clip.h && x >= 0 && y >= 0 &&
            x < width && y < height)
            pixels[static_cast<std::size_t>(y * width + x)] = c;
    }

    void setGraphics(std::shared_ptr<platform::Graphics>) override {}
    std::shared_ptr<platform::Graphics> getGraphics() override { return nullptr; }
    void pushClip() override { saved.push_back(clip); }
    // Narrows the box last pushed, not the current clip, so a second call under the same push
    // replaces the first. With {0, 0, 100, 50} pushed, (90, 10, 20, 5) leaves {90, 10, 10, 5}.
    // False means nothing can show.
    bool clipRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
        clip = intersect(saved.back(), {x, y, w, h});
        return clip.w > 0 && clip.h > 0;
    }
    void popClip() override {
        clip = saved.back();
        saved.pop_back();
    }
    void drawImage(int32_t image, int32_t x, int32_t y) override {
        log.push_back("drawImage " + std::to_string(image));
        auto cells = core::RM::getInts(image);
        const int w = core::RM::getWidth(image), h = core::RM::getHeight(image);
        // Starts at the first cell inside the clip: with clip.y = 5 and y = 2, rows 0 to 2 are
        // skipped.
        for (int yy = std::max(0, clip.y - y); yy < h && y + yy < clip.y + clip.h; ++yy)
            for (int xx = std::max(0, clip.x - x); xx < w && x + xx < clip.x + clip.w; ++xx) {
                auto c = static_cast<uint32_t>((*cells)[yy * w + xx]);
                if (c >> 24) plot(x + xx, y + yy, c);
            }
    }
    void drawImageAligned(int32_t, int32_t, int32_t, int32_t) override {}
    void drawImageAlignedRotated(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void drawImageRegion(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void drawImageRegionScaled(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                               int32_t) override {}
    void drawSprite(int32_t, int32_t, int32_t, int32_t) override {}
    void drawSpriteScaled(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void drawSpriteAligned(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    int32_t getAlpha() override { return 255; }
    void setAlpha(int32_t) override {}
    // Returns the previous colour so that a caller can put it back.
    int32_t setColor(int32_t c) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "setColor %08X", static_cast<unsigned>(c));
        log.push_back(buf);
        int32_t old = color;
        color = c;
        return old;
    }
    int32_t getColor() override { return color; }
    void setFont(int32_t) override {}
    int32_t getFont() override { return 0; }
    void drawLine(int32_t, int32_t, int32_t, int32_t) override {}
    void drawRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
        log.push_back("drawRect " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
                      "," + std::to_string(h));
        // Both ends are included, so the outline spans w + 1 by h + 1 pixels, one more each way
        // than `fillRect` with the same arguments.
        for (int i = 0; i <= w; ++i)
            plot(x + i, y, static_cast<uint32_t>(color)), plot(x + i, y + h, static_cast<uint32_t>(color));
        for (int j = 0; j <= h; ++j)
            plot(x, y + j, static_cast<uint32_t>(color)), plot(x + w, y + j, static_cast<uint32_t>(color));
    }
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
        log.push_back("fillRect " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
                      "," + std::to_string(h));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) plot(x + i, y + j, static_cast<uint32_t>(color));
    }
    // Leaves the saved stack alone, so a later `clipRect` still starts from the pushed box.
    void setClip(int32_t x, int32_t y, int32_t w, int32_t h) override { clip = {x, y, w, h}; }
    std::shared_ptr<core::Rect> getClip() override {
        return std::make_shared<core::Rect>(clip.x, clip.y, clip.w, clip.h);
    }
    void pushTranslation() override {}
    void popTranslation() override {}
    void setTranslation(int32_t, int32_t) override {}
    void translate(int32_t, int32_t) override {}
    std::shared_ptr<core::Point> getTranslation() override { return nullptr; }
    void drawString(int32_t, int32_t, int32_t, int32_t) override {}
    void drawText(int32_t, const core::ShortArray&, int32_t, int32_t, int32_t) override {}
    void drawSubString(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void drawChar(char16_t, int32_t, int32_t, int32_t) override {}
    int32_t createImage(int32_t, int32_t, int32_t, int32_t) override { return -1; }
    int32_t createImage(int32_t, int32_t, int32_t) override { return -1; }
    std::shared_ptr<IGXGraphics> getImageGraphics(int32_t) override { return nullptr; }
    void flushInternals() override {}
    void setHint(int32_t, int32_t) override {}
    void setHint(int32_t, const std::any&) override {}
};
