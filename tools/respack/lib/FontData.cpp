/*
 * Converts bitmap-font descriptions to and from their binary block: a 12-byte header, the sorted
 * character codes, one offset per glyph, then the glyph records. writeFontData() checks the ranges
 * while it builds the tables and records side by side, and readFontData() checks the bounds as it
 * follows the offsets back. findGlyph() is a binary search, so it depends on the ascending codes
 * that the writer produces and the reader insists on.
 */
#include "FontData.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace respack {

namespace {

void check(bool ok, const std::string& what) {
    if (!ok) throw std::invalid_argument("font data: " + what);
}
bool fitsS8(int v) { return v >= -128 && v <= 127; }
bool fitsU8(int v) { return v >= 0 && v <= 255; }
bool fitsS16(int v) { return v >= -32768 && v <= 32767; }

void put16(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}
void put8(std::vector<uint8_t>& out, int v) { out.push_back(static_cast<uint8_t>(v & 0xFF)); }

// Only the sheet position decides, since the other fields of a piece have the same width in both
// formats.
bool plainFits(const std::vector<FontGlyph>& glyphs) {
    for (const auto& g : glyphs)
        for (const auto& p : g.pieces)
            if (!fitsU8(p.sx) || !fitsU8(p.sy)) return false;
    return true;
}

}  // namespace

std::vector<uint8_t> writeFontData(const FontMetrics& m, std::vector<FontGlyph> glyphs, FontFormat format) {
    std::sort(glyphs.begin(), glyphs.end(),
              [](const FontGlyph& a, const FontGlyph& b) { return a.code < b.code; });
    // After sorting, equal codes stand next to each other, so comparing neighbours finds every
    // repeat.
    for (std::size_t i = 1; i < glyphs.size(); ++i)
        check(glyphs[i].code != glyphs[i - 1].code, "character " + std::to_string(glyphs[i].code) + " twice");
    // Each glyph takes four table bytes, so 8000 of them put the records at 12 + 32000 = 32012,
    // still within signed 16 bits. The records are checked one by one below.
    check(glyphs.size() <= 8000, "more glyphs than the offsets can address");
    check(fitsS8(m.extraHeight) && fitsS8(m.ascent) && fitsS8(m.descent) && fitsS8(m.spaceAdvance) &&
              fitsS8(m.spacing),
          "metrics outside -128..127");
    // Extended is honoured even when the plain form would do. Plain is not widened: a piece that
    // does not fit is refused by the next check.
    bool extended = format == FontFormat::Extended || (format == FontFormat::Automatic && !plainFits(glyphs));
    check(extended || plainFits(glyphs), "a piece lies beyond sheet coordinate 255 in a plain font");

    const int n = static_cast<int>(glyphs.size());
    std::vector<uint8_t> out;
    put8(out, extended ? 0x41 : 0);
    put8(out, m.ringsFirst ? 1 : 0);
    put8(out, 0);
    put8(out, m.extraHeight);
    put8(out, m.ascent);
    put8(out, m.descent);
    put8(out, m.spaceAdvance);
    put8(out, m.spacing);
    put16(out, n);
    put16(out, 0);
    for (const auto& g : glyphs) put16(out, g.code);

    // Collected apart from the tables because the offsets come first in the block, and each one is
    // simply the size of the records written so far.
    std::vector<uint8_t> records;
    // Header, n codes and n offsets of two bytes each: with 3 glyphs the records begin at byte 24.
    const int area = 12 + 4 * n;
    for (const auto& g : glyphs) {
        int offset = static_cast<int>(records.size());
        // The stored offset counts from the start of the records, but the limit applies to the
        // position in the whole block. With 100 glyphs the records start at 412, so the last may
        // begin at offset 32355 at most.
        check(area + offset <= 32767, "glyph records reach beyond byte 32767");
        put16(out, offset);
        check(fitsS8(g.advance), "advance of character " + std::to_string(g.code) + " outside -128..127");
        // The reader takes the count as a signed byte, so 128 would come back negative.
        check(g.pieces.size() <= 127, "more than 127 pieces in character " + std::to_string(g.code));
        put8(records, g.advance);
        put8(records, static_cast<int>(g.pieces.size()));
        for (const auto& p : g.pieces) {
            const std::string where = " of a piece of character " + std::to_string(g.code);
            check(fitsS8(p.dx) && fitsS8(p.dy), "offset" + where + " outside -128..127");
            check(fitsU8(p.w) && fitsU8(p.h), "size" + where + " outside 0..255");
            if (extended) {
                check(fitsS16(p.sx) && fitsS16(p.sy), "sheet position" + where + " outside 16 bits");
                put16(records, p.sx);
                put16(records, p.sy);
            } else {
                put8(records, p.sx);
                put8(records, p.sy);
            }
            put8(records, p.dx);
            put8(records, p.dy);
            put8(records, p.w);
            put8(records, p.h);
        }
    }
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

FontDataContent readFontData(const std::vector<uint8_t>& b) {
    // The lambdas below index without a bounds check, so need() must cover a range before it is
    // read.
    auto need = [&](std::size_t end, const char* what) {
        if (end > b.size()) throw std::runtime_error(std::string("font data truncated in ") + what);
    };
    auto s8 = [&](std::size_t o) { return static_cast<int>(static_cast<int8_t>(b[o])); };
    auto u16 = [&](std::size_t o) { return (b[o] << 8) | b[o + 1]; };
    need(12, "the header");
    FontDataContent f;
    f.extended = b[0] == 0x41;
    f.metrics = {s8(3), s8(4), s8(5), s8(6), s8(7), (b[1] & 1) != 0};
    int n = static_cast<int16_t>(u16(8));
    if (n < 0) throw std::runtime_error("font data with a negative glyph count");
    const std::size_t area = 12 + 4 * static_cast<std::size_t>(n);
    need(area, "the glyph tables");
    const std::size_t pieceSize = f.extended ? 8 : 6;
    for (int i = 0; i < n; ++i) {
        FontGlyph g;
        g.code = static_cast<char16_t>(u16(12 + 2 * i));
        // A repeated code fails here too, which keeps the search in findGlyph() unambiguous.
        if (i > 0 && g.code <= f.glyphs.back().code) throw std::runtime_error("font data codes out of order");
        // The offset is read as signed, so a damaged one can point back into the tables; the lower
        // bound in the next check refuses that.
        long o = static_cast<long>(area) + static_cast<int16_t>(u16(12 + 2 * n + 2 * i));
        if (o >= 32768 || o < static_cast<long>(area))
            throw std::runtime_error("font data glyph offset out of range");
        std::size_t at = static_cast<std::size_t>(o);
        // Checked in two steps: the first two bytes give the piece count, and only then is the
        // length of the whole record known.
        need(at + 2, "a glyph record");
        g.advance = s8(at);
        int pieces = s8(at + 1);
        if (pieces < 0) throw std::runtime_error("font data with a negative piece count");
        need(at + 2 + pieceSize * static_cast<std::size_t>(pieces), "a glyph record");
        for (int k = 0; k < pieces; ++k) {
            std::size_t p = at + 2 + pieceSize * static_cast<std::size_t>(k);
            FontPiece piece;
            if (f.extended) {
                piece.sx = static_cast<int16_t>(u16(p));
                piece.sy = static_cast<int16_t>(u16(p + 2));
                // Moves past the sheet position, four bytes here and two in the plain form, so the
                // remaining four fields are read by the same code.
                p += 4;
            } else {
                piece.sx = b[p];
                piece.sy = b[p + 1];
                p += 2;
            }
            piece.dx = s8(p);
            piece.dy = s8(p + 1);
            piece.w = b[p + 2];
            piece.h = b[p + 3];
            g.pieces.push_back(piece);
        }
        f.glyphs.push_back(std::move(g));
    }
    return f;
}

std::optional<int> findGlyph(const FontDataContent& font, char16_t code) {
    auto it = std::lower_bound(font.glyphs.begin(), font.glyphs.end(), code,
                               [](const FontGlyph& g, char16_t c) { return g.code < c; });
    // lower_bound gives the first code not below the wanted one, so a missing character lands on
    // its successor or the end.
    if (it == font.glyphs.end() || it->code != code) return std::nullopt;
    return static_cast<int>(it - font.glyphs.begin());
}

}  // namespace respack
