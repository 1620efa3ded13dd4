#pragma once
// Bitmap-font data blocks: metrics, the sorted character codes, glyph offsets and glyph records
// made of rectangular pieces of one sheet image. Plain fonts keep sheet coordinates in 8 bits,
// extended fonts (format byte 'A') in 16 bits.
#include <cstdint>
#include <optional>
#include <vector>

namespace respack {

struct FontPiece {
    int sx = 0, sy = 0;  // top-left corner in the sheet
    int dx = 0;          // from the pen position
    int dy = 0;          // height of the piece's bottom edge above the baseline
    int w = 0, h = 0;
};

struct FontGlyph {
    char16_t code = 0;
    int advance = 0;
    std::vector<FontPiece> pieces;
};

struct FontMetrics {
    int extraHeight = 0;
    int ascent = 0;
    int descent = 0;
    int spaceAdvance = 0;
    int spacing = 0;
    // Byte 1, bit 0: the first piece of every glyph (an outline) is drawn for the whole text before
    // the other pieces, so no outline covers a neighbour's fill.
    bool ringsFirst = false;
};

struct FontDataContent {
    bool extended = false;
    FontMetrics metrics;
    std::vector<FontGlyph> glyphs;  // ascending codes
};

enum class FontFormat { Automatic, Plain, Extended };

// Sorts the glyphs by code. Throws std::invalid_argument when a code repeats, a value does not
// fit its field, or a glyph record would start at byte 32768 or later (the reader keeps offsets
// in 16 bits). Automatic picks the plain format when every piece fits it.
std::vector<uint8_t> writeFontData(const FontMetrics& metrics, std::vector<FontGlyph> glyphs,
                                   FontFormat format = FontFormat::Automatic);

// Throws std::runtime_error on data that is truncated, out of order or points outside itself.
FontDataContent readFontData(const std::vector<uint8_t>& bytes);

// The glyph index of a character as the font's reader finds it, or nothing when the font lacks it.
std::optional<int> findGlyph(const FontDataContent& font, char16_t code);

}  // namespace respack
