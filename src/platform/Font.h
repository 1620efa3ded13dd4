#pragma once
// The runtime's default font: a TrueType font of the system rasterised with FreeType at a fixed
// pixel size, anti-aliased. The font file is looked up when the font is first needed; without
// one, getDefaultFont throws core::IOException naming the places searched.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Types.h"

namespace platform {

class Font {
  public:
    static constexpr int kDefaultPixelSize = 16;

    struct Glyph {
        int advance = 0;  // pen advance in pixels
        int left = 0;     // bitmap offset from the pen
        int top = 0;      // bitmap top above the baseline
        int width = 0;
        int height = 0;
        std::vector<uint8_t> coverage;  // width * height, 0..255
    };

    // The shared default font (created on first use).
    static std::shared_ptr<Font> getDefaultFont();
    // Where the default font is looked for, in order.
    static std::vector<std::string> defaultFontCandidates();
    // The first candidate that is a readable file; throws core::IOException listing them all.
    static std::string findFontFile(const std::vector<std::string>& candidates);
    // Opens a font file at a pixel size; throws core::IOException when FreeType cannot load it.
    static std::shared_ptr<Font> load(const std::string& path, int pixelSize);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int getHeight() const { return mAscent + mDescent; }
    int getBaselinePosition() const { return mAscent; }
    int charWidth(char16_t c);
    int stringWidth(const core::String& s);
    // Width of s[offset, offset + length), clamped to the string.
    int substringWidth(const core::String& s, int offset, int length);

    // The glyph of a code point (missing glyphs give the font's own replacement).
    const Glyph& glyph(char32_t cp);

    // UTF-16 to code points; an unpaired surrogate becomes U+FFFD.
    static std::u32string codePoints(const char16_t* s, std::size_t n);

  private:
    Font() = default;
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    int mAscent = 0;
    int mDescent = 0;
    std::mutex mLock;
    std::unordered_map<char32_t, Glyph> mGlyphs;
};

}  // namespace platform
