/*
 * Renders the requested characters with FreeType and produces a bitmap font: one sheet image plus
 * the metrics and glyph data that refer to it. rasterizeFont() opens the faces, chooses one for
 * each character and copies each rendered glyph into tiles through toBitmap(). pack() then gives
 * the tiles their places in the sheet, and only after that can the glyph pieces be written, since
 * they hold those places. writeFontData() finally turns metrics and glyphs into the binary block.
 */
#include "FontRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

namespace respack {

namespace {

struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

std::string hex(char16_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// FreeType measures in 64ths of a pixel, and adding 32 rounds to the nearest whole one: 100 (about
// 1.56 pixels) gives 132 >> 6 = 2.
int round26_6(long v) { return static_cast<int>((v + 32) >> 6); }

// One image on the sheet.
struct Tile {
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    int sx = 0, sy = 0;  // place in the sheet
};

struct Bitmap {
    char16_t code = 0;
    int advance = 0;
    int left = 0, top = 0;  // FreeType's bitmap_left / bitmap_top of the fill
    Tile fill;              // white, the coverage as alpha
    Tile ring;              // outlined fonts: black, one pixel wider on every side
};

// Coverage as white with alpha; with an outline, also the coverage grown by one pixel in black,
// drawn under every fill of the text.
Bitmap toBitmap(const FT_GlyphSlot slot, char16_t code, bool outline) {
    Bitmap b;
    b.code = code;
    b.advance = round26_6(slot->advance.x);
    const FT_Bitmap& fb = slot->bitmap;
    if (fb.pixel_mode != FT_PIXEL_MODE_GRAY && fb.width > 0)
        throw std::runtime_error("unexpected bitmap mode for " + hex(code));
    b.left = slot->bitmap_left;
    b.top = slot->bitmap_top;
    // A glyph without pixels keeps its advance. Both tiles stay at width 0, which later steps take
    // as nothing to place or draw.
    if (fb.width == 0 || fb.rows == 0) return b;
    const int w = static_cast<int>(fb.width), h = static_cast<int>(fb.rows);
    b.fill.w = w;
    b.fill.h = h;
    b.fill.argb.assign(static_cast<std::size_t>(w * h), 0);
    // Reads 0 outside the bitmap, so the outline pass can look past the edges. Rows are pitch
    // bytes apart, which need not equal the width.
    auto cov = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h ? fb.buffer[static_cast<long>(y) * fb.pitch + x] : 0;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (uint32_t a = cov(x, y)) b.fill.argb[y * w + x] = a << 24 | 0xFFFFFF;
    if (!outline) return b;
    b.ring.w = w + 2;
    b.ring.h = h + 2;
    b.ring.argb.assign(static_cast<std::size_t>(b.ring.w * b.ring.h), 0);
    for (int y = 0; y < b.ring.h; ++y)
        for (int x = 0; x < b.ring.w; ++x) {
            // Takes the strongest coverage among the pixel and its eight neighbours. The ring is
            // shifted by one, so its corner (0, 0) lies over fill position (-1, -1) and touches
            // only the fill's own corner pixel.
            int a = 0;
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) a = std::max(a, cov(x - 1 + ox, y - 1 + oy));
            b.ring.argb[y * b.ring.w + x] = static_cast<uint32_t>(a) << 24;
        }
    return b;
}

// Shelf packing, tallest first, one pixel apart; the sheet is a power of two on each side.
SheetImage pack(std::vector<Tile*> order) {
    // Similar heights share a shelf and waste little room. The stable sort keeps tiles of equal
    // height in their given order, so the same input gives the same sheet.
    std::stable_sort(order.begin(), order.end(), [](const Tile* a, const Tile* b) { return a->h > b->h; });
    // Each width starts the layout afresh and overwrites the places from the narrower attempt.
    for (int width = 64; width <= 4096; width *= 2) {
        int x = 1, y = 1, shelf = 0;
        bool fits = true;
        for (Tile* g : order) {
            if (g->w + 2 > width) {
                fits = false;
                break;
            }
            // Starts a new shelf when the tile and its gap pass the right edge. At width 64, tiles
            // 20 wide go to x = 1, 22 and 43, and the fourth wraps.
            if (x + g->w + 1 > width) {
                x = 1;
                y += shelf + 1;
                shelf = 0;
            }
            g->sx = x;
            g->sy = y;
            x += g->w + 1;
            shelf = std::max(shelf, g->h);
        }
        int used = y + shelf + 1;
        // The sheet may not become taller than it is wide, so a layout needing 70 rows at width 64
        // is tried again at 128. With no tiles, 2 rows are used and the sheet is a blank 64 x 2.
        if (!fits || used > width) continue;
        int height = 1;
        while (height < used) height *= 2;
        SheetImage sheet;
        sheet.width = width;
        sheet.height = height;
        sheet.argb.assign(static_cast<std::size_t>(width) * height, 0);
        for (const Tile* g : order)
            for (int yy = 0; yy < g->h; ++yy)
                for (int xx = 0; xx < g->w; ++xx)
                    sheet.argb[static_cast<std::size_t>(g->sy + yy) * width + g->sx + xx] =
                        g->argb[yy * g->w + xx];
        return sheet;
    }
    throw std::runtime_error("glyphs do not fit a 4096 x 4096 sheet");
}

}  // namespace

// A relative name is taken from the system font directory. Whether the file exists only shows when
// the face is opened.
std::string resolveFontPath(const std::string& name) {
    std::filesystem::path p(name);
    if (p.is_absolute()) return name;
    return (std::filesystem::path("/usr/share/fonts") / p).string();
}

RasterFont rasterizeFont(const FontSpec& spec, const core::String& chars, const core::String& japaneseOnly) {
    if (spec.faces.empty()) throw std::runtime_error("a font needs at least one face");
    if (spec.pixelSize < 4 || spec.pixelSize > 100) throw std::runtime_error("pixel size outside 4..100");
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw)) throw std::runtime_error("FreeType does not start");
    Library lib(raw);
    // Declared after the library so that the faces are destroyed first. FT_Done_FreeType also
    // frees the faces still open, and releasing them afterwards would touch freed memory.
    std::vector<Face> faces;
    FT_Face cjk = nullptr;  // the first face with kana
    for (const auto& f : spec.faces) {
        FT_Face face = nullptr;
        std::string path = resolveFontPath(f.path);
        if (FT_New_Face(lib.get(), path.c_str(), f.index, &face))
            throw std::runtime_error("cannot open font face " + path + " #" + std::to_string(f.index));
        // Handed to its owner before anything else can throw, so the face is released on every way
        // out.
        faces.emplace_back(face);
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.pixelSize)))
            throw std::runtime_error(path + " has no size " + std::to_string(spec.pixelSize));
        // U+3042 is a hiragana letter and serves as the test for kana. The pointer is borrowed
        // from the list of faces.
        if (!cjk && FT_Get_Char_Index(face, 0x3042)) cjk = face;
    }
    // The minimum can only enlarge the CJK face: pixel size 10 with a minimum of 12 gives 12,
    // while size 16 stays 16.
    const int cjkSize = std::max(spec.pixelSize, spec.minCjkPixelSize);

    RasterFont font;
    FT_Face first = faces[0].get();
    const int pad = spec.outline ? 1 : 0;
    // The line metrics and the space are read before the character loop, which may set this same
    // face to the CJK size. FreeType's descender is negative below the baseline, hence the change
    // of sign for the descent.
    font.metrics.ascent = round26_6(first->size->metrics.ascender) + pad;
    font.metrics.descent = round26_6(-first->size->metrics.descender) + pad;
    font.metrics.extraHeight = spec.extraHeight;
    font.metrics.spacing = spec.spacing;
    font.metrics.ringsFirst = spec.outline;
    if (FT_Load_Char(first, ' ', FT_LOAD_DEFAULT) == 0)
        font.metrics.spaceAdvance = round26_6(first->glyph->advance.x);
    else
        font.metrics.spaceAdvance = spec.pixelSize / 3;

    // The set drops repeats and yields the characters in ascending order.
    const std::set<char16_t> wanted(chars.begin(), chars.end());
    const std::set<char16_t> japanese(japaneseOnly.begin(), japaneseOnly.end());
    std::vector<Bitmap> bitmaps;
    for (char16_t c : wanted) {
        // These codes get no glyph; the space is covered by spaceAdvance. The test must come
        // before the next one, which would refuse 0x0A as a control character.
        if (c == 0x20 || c == 0x93 || c == 0x0A) continue;
        if (c < 0x20) throw std::runtime_error("control character " + hex(c) + " cannot be drawn");
        FT_Face face = nullptr;
        FT_UInt index = 0;
        // What only Japanese texts use is drawn like the kanji around it.
        if (cjk && japanese.count(c) && (index = FT_Get_Char_Index(cjk, c))) face = cjk;
        // The faces are tried in the order of the specification and the first that has the
        // character wins. Index 0 is FreeType's mark for a missing glyph.
        for (auto& f : faces) {
            if (face) break;
            index = FT_Get_Char_Index(f.get(), c);
            if (index) face = f.get();
        }
        if (!face) throw std::runtime_error("no face of the font has character " + hex(c));
        // Below some size the strokes of kanji run together into grey.
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(face == cjk ? cjkSize : spec.pixelSize)))
            throw std::runtime_error("no size " + std::to_string(cjkSize) + " for " + hex(c));
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
            throw std::runtime_error("FreeType cannot render " + hex(c));
        // Copies the pixels out at once, because the next load into this face reuses its glyph
        // slot.
        bitmaps.push_back(toBitmap(face->glyph, c, spec.outline));
        const Bitmap& b = bitmaps.back();
        if (b.fill.w > 0) {
            // The line box holds every glyph, accents and outlines included.
            font.metrics.ascent = std::max(font.metrics.ascent, b.top + pad);
            // The rows below the baseline are the height less the top: a fill 16 high with top 12
            // reaches 4 below, or 5 with an outline.
            font.metrics.descent = std::max(font.metrics.descent, b.fill.h - b.top + pad);
        }
    }
    // Holds pointers into bitmaps, so that vector must not grow or move from here on. pack()
    // writes the sheet positions back through them.
    std::vector<Tile*> tiles;
    for (auto& b : bitmaps) {
        if (b.ring.w > 0) tiles.push_back(&b.ring);
        if (b.fill.w > 0) tiles.push_back(&b.fill);
    }
    font.sheet = pack(tiles);
    for (const auto& b : bitmaps) {
        FontGlyph g;
        g.code = b.code;
        g.advance = b.advance;
        // The ring has to be the first piece, since ringsFirst has the first piece of each glyph
        // drawn ahead of the others.
        for (const Tile* t : {&b.ring, &b.fill}) {
            if (t->w == 0) continue;
            if (t->w > 255 || t->h > 255)
                throw std::runtime_error("glyph " + hex(b.code) + " larger than 255 pixels");
            const int grow = t == &b.ring ? 1 : 0;
            // The vertical offset is that of the bottom edge above the baseline. A fill with top
            // 12 and height 16 gives -4; its ring, 18 high and one pixel further up, gives 12 + 1
            // - 18 = -5.
            g.pieces.push_back({t->sx, t->sy, b.left - grow, b.top + grow - t->h, t->w, t->h});
        }
        font.glyphs.push_back(std::move(g));
    }
    // No format is passed, so the data becomes extended only when some tile starts beyond sheet
    // coordinate 255.
    font.data = writeFontData(font.metrics, font.glyphs);
    return font;
}

}  // namespace respack
