/*
 * Turns calls on the graphics interface into text lines of the form name, space, comma-separated
 * numbers, appended to one public list in call order. Most overrides pass their arguments straight
 * to a shared formatter; the colour calls write hexadecimal instead, since packed colours are hard
 * to read in decimal. Colour and font are also stored, so code that saves and restores them reads
 * back what it set. Getters, image creation and the internal flush leave no line, so a golden list
 * shows neither queries nor flushes.
 */
#pragma once
// A drawing interface that writes every call with its arguments into a list of lines, so tests can
// compare what a screen draws with a golden list. It is the GL 2D graphics' kind, so the
// four-coloured quads are recorded too. Colour, clip and translation are kept as the device
// graphics keep them; nothing is drawn.
#include <any>
#include <cstdio>
#include <string>
#include <vector>

#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "render3d/opengles/OGLGraphics.h"

class RecordingGraphics : public render3d::opengles::OGLGraphics {
  public:
    // No renderer behind it: every call is only written down.
    RecordingGraphics() : OGLGraphics(nullptr, nullptr) {}
    // Grows for the life of the object, as no method here empties it; a test that compares one
    // screen at a time has to clear it in between.
    std::vector<std::string> calls;
    // All bits set, so the first setColor returns -1, and handing that back is recorded as
    // "setColor FFFFFFFF".
    int32_t color = -1;
    int32_t font = 0;

    // The comma fold runs left to right, one step per argument, and first picks a space before the
    // first number and commas after it: rec("clipRect", 1, 2, 3, 4) gives "clipRect 1,2,3,4".
    // Without arguments the fold is empty and the bare name is stored, with no trailing space.
    template <class... A>
    void rec(const char* name, A... a) {
        std::string s = name;
        bool first = true;
        ((s += (first ? " " : ",") + std::to_string(a), first = false), ...);
        calls.push_back(s);
    }
    // The cast makes a negative colour print as its 32-bit pattern: -1 gives FFFFFFFF and 255
    // gives 000000FF. Eight digits and the terminator fit well inside the buffer.
    static std::string hex(int32_t c) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(c));
        return buf;
    }

    void setGraphics(std::shared_ptr<platform::Graphics>) override {}
    std::shared_ptr<platform::Graphics> getGraphics() override { return nullptr; }
    void pushClip() override { rec("pushClip"); }
    // The answer depends on this call's size alone, not on earlier clips: a width of 0 gives
    // false, which tells the caller that nothing would be visible. The line is written either way.
    bool clipRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
        rec("clipRect", x, y, w, h);
        return w > 0 && h > 0;
    }
    void popClip() override { rec("popClip"); }
    void drawImage(int32_t i, int32_t x, int32_t y) override { rec("drawImage", i, x, y); }
    void drawImageAligned(int32_t i, int32_t x, int32_t y, int32_t a) override {
        rec("drawImageAligned", i, x, y, a);
    }
    void drawImageAlignedRotated(int32_t i, int32_t x, int32_t y, int32_t a, int32_t r) override {
        rec("drawImageAlignedRotated", i, x, y, a, r);
    }
    void drawImageRegion(int32_t i, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w,
                         int32_t h) override {
        rec("drawImageRegion", i, x, y, sx, sy, w, h);
    }
    void drawImageRegionScaled(int32_t i, int32_t x, int32_t y, int32_t dw, int32_t dh, int32_t sx,
                               int32_t sy, int32_t sw, int32_t sh) override {
        rec("drawImageRegionScaled", i, x, y, dw, dh, sx, sy, sw, sh);
    }
    void drawSprite(int32_t s, int32_t x, int32_t y, int32_t f) override { rec("drawSprite", s, x, y, f); }
    void drawSpriteScaled(int32_t s, int32_t x, int32_t y, int32_t f, int32_t a, int32_t sc) override {
        rec("drawSpriteScaled", s, x, y, f, a, sc);
    }
    void drawSpriteAligned(int32_t s, int32_t x, int32_t y, int32_t f, int32_t a) override {
        rec("drawSpriteAligned", s, x, y, f, a);
    }
    // Stays 255 whatever setAlpha was given; alpha changes show up in the list alone.
    int32_t getAlpha() override { return 255; }
    void setAlpha(int32_t a) override { rec("setAlpha", a); }
    // Returns the previous colour so that callers can restore it; a repeated colour is still
    // recorded.
    int32_t setColor(int32_t c) override {
        calls.push_back("setColor " + hex(c));
        const int32_t old = color;
        color = c;
        return old;
    }
    int32_t getColor() override { return color; }
    void setFont(int32_t f) override {
        rec("setFont", f);
        font = f;
    }
    int32_t getFont() override { return font; }
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        rec("drawLine", x1, y1, x2, y2);
    }
    void drawRect(int32_t x, int32_t y, int32_t w, int32_t h) override { rec("drawRect", x, y, w, h); }
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h) override { rec("fillRect", x, y, w, h); }
    void setClip(int32_t x, int32_t y, int32_t w, int32_t h) override { rec("setClip", x, y, w, h); }
    std::shared_ptr<core::Rect> getClip() override { return clip; }
    void pushTranslation() override { rec("pushTranslation"); }
    void popTranslation() override { rec("popTranslation"); }
    void setTranslation(int32_t x, int32_t y) override { rec("setTranslation", x, y); }
    void translate(int32_t dx, int32_t dy) override { rec("translate", dx, dy); }
    std::shared_ptr<core::Point> getTranslation() override { return translation; }
    void drawString(int32_t t, int32_t x, int32_t y, int32_t a) override { rec("drawString", t, x, y, a); }
    // The array's contents are left out, so two calls that differ just there give the same line.
    void drawText(int32_t t, const core::ShortArray&, int32_t x, int32_t y, int32_t a) override {
        rec("drawText", t, x, y, a);
    }
    void drawSubString(int32_t t, int32_t s, int32_t l, int32_t x, int32_t y, int32_t a) override {
        rec("drawSubString", t, s, l, x, y, a);
    }
    // The character is written as its code number, so 'A' appears as 65.
    void drawChar(char16_t c, int32_t x, int32_t y, int32_t a) override { rec("drawChar", int(c), x, y, a); }
    // No image is made, and the -1 comes back without a line.
    int32_t createImage(int32_t, int32_t, int32_t, int32_t) override { return -1; }
    int32_t createImage(int32_t, int32_t, int32_t) override { return -1; }
    std::shared_ptr<IGXGraphics> getImageGraphics(int32_t) override { return nullptr; }
    void flushInternals() override {}
    void setHint(int32_t h, int32_t v) override { rec("setHint", h, v); }
    // A std::any has no general text form, so just the hint's number is recorded.
    void setHint(int32_t h, const std::any&) override { rec("setHint", h); }
    void fillQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                  int32_t y3, int32_t c0, int32_t c1, int32_t c2, int32_t c3) override {
        rec("fillQuad", x0, y0, x1, y1, x2, y2, x3, y3);
        // Extends the line rec has just pushed, so nothing may be recorded between the two
        // statements. The corners stay decimal and the four colours follow after a space in
        // hexadecimal.
        calls.back() += " " + hex(c0) + "," + hex(c1) + "," + hex(c2) + "," + hex(c3);
    }

    // getClip hands out this same object rather than a copy, so a change made through the returned
    // pointer is seen by later callers; translation is shared in the same way.
    std::shared_ptr<core::Rect> clip = std::make_shared<core::Rect>(0, 0, 480, 320);
    std::shared_ptr<core::Point> translation = std::make_shared<core::Point>();
};
