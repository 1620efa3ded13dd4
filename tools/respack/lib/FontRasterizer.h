#pragma once
// Makes bitmap fonts from TrueType/OpenType files with FreeType: every wanted character is
// rendered (antialiased, white with the coverage as alpha, so a drawing colour can tint it),
// packed into one sheet image, and described as a font data block with one piece per glyph.
#include <cstdint>
#include <string>
#include <vector>

#include "FontData.h"
#include "base/Types.h"

namespace respack {

struct FontFace {
    std::string path;
    int index = 0;  // face within a collection (.ttc)
};

// The smallest size at which the demo fonts' kanji stay legible.
constexpr int kMinCjkPixelSize = 14;

struct FontSpec {
    std::vector<FontFace> faces;  // a character comes from the first face that has it; metrics from the first
    int pixelSize = 16;
    int spacing = 0;
    int extraHeight = 0;
    bool outline = false;  // a one-pixel black outline around every glyph
    // Glyphs of the CJK face (the first face with kana) are drawn at least this large.
    int minCjkPixelSize = kMinCjkPixelSize;
};

struct SheetImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // row by row, 0xAARRGGBB
    uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
};

struct RasterFont {
    FontMetrics metrics;
    std::vector<FontGlyph> glyphs;  // ascending codes
    SheetImage sheet;
    std::vector<uint8_t> data;  // the font data block
};

// chars may repeat and come in any order; space (0x20), 0x93 and newline need no glyph and are
// skipped. A character is taken from the first face that has it, except that the characters of
// japaneseOnly come from the CJK face when it has them. An outlined font's glyphs have two pieces,
// the black ring and the white fill, and its data asks for every ring of a text to be drawn before
// the fills. The ascent and descent cover every glyph. Throws std::runtime_error naming the face
// or character when a face cannot be opened, no face has a character, another control character
// is asked for, or a glyph is too large.
RasterFont rasterizeFont(const FontSpec& spec, const core::String& chars,
                         const core::String& japaneseOnly = {});

// Resolves a face file named in content: absolute, or relative to /usr/share/fonts.
std::string resolveFontPath(const std::string& name);

}  // namespace respack
