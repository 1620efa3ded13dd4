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

int round26_6(long v) { return static_cast<int>((v + 32) >> 6); }

struct Bitmap {
    char16_t code = 0;
    int advance = 0;
    int left = 0, top = 0;  // FreeType's bitmap_left / bitmap_top
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    int sx = 0, sy = 0;  // place in the sheet
};

// Coverage as white with alpha; with an outline, a black ring one pixel wide under it.
Bitmap toBitmap(const FT_GlyphSlot slot, char16_t code, bool outline) {
    Bitmap b;
    b.code = code;
    b.advance = round26_6(slot->advance.x);
    const FT_Bitmap& fb = slot->bitmap;
    if (fb.pixel_mode != FT_PIXEL_MODE_GRAY && fb.width > 0)
        throw std::runtime_error("unexpected bitmap mode for " + hex(code));
    int pad = outline && fb.width > 0 ? 1 : 0;
    b.w = static_cast<int>(fb.width) + 2 * pad;
    b.h = static_cast<int>(fb.rows) + 2 * pad;
    b.left = slot->bitmap_left - pad;
    b.top = slot->bitmap_top + pad;
    if (fb.width == 0 || fb.rows == 0) {
        b.w = b.h = 0;
        return b;
    }
    std::vector<int> cov(static_cast<std::size_t>(b.w * b.h), 0);
    for (unsigned y = 0; y < fb.rows; ++y)
        for (unsigned x = 0; x < fb.width; ++x)
            cov[(y + pad) * b.w + x + pad] = fb.buffer[static_cast<long>(y) * fb.pitch + x];
    b.argb.assign(cov.size(), 0);
    for (int y = 0; y < b.h; ++y) {
        for (int x = 0; x < b.w; ++x) {
            int a = cov[y * b.w + x];
            int ring = 0;
            if (pad)
                for (int oy = -1; oy <= 1; ++oy)
                    for (int ox = -1; ox <= 1; ++ox) {
                        int xx = x + ox, yy = y + oy;
                        if (xx >= 0 && yy >= 0 && xx < b.w && yy < b.h)
                            ring = std::max(ring, cov[yy * b.w + xx]);
                    }
            // Glyph over its outline: white where covered, black where only the ring reaches.
            int alpha = std::max(a, ring);
            if (alpha == 0) continue;
            int grey = alpha ? (255 * a) / alpha : 0;
            b.argb[y * b.w + x] = (static_cast<uint32_t>(alpha) << 24) | (grey << 16) | (grey << 8) | grey;
        }
    }
    return b;
}

// Shelf packing, tallest first, one pixel apart; the sheet is a power of two on each side.
SheetImage pack(std::vector<Bitmap>& glyphs) {
    std::vector<Bitmap*> order;
    for (auto& g : glyphs)
        if (g.w > 0) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(),
                     [](const Bitmap* a, const Bitmap* b) { return a->h > b->h; });
    for (int width = 64; width <= 4096; width *= 2) {
        int x = 1, y = 1, shelf = 0;
        bool fits = true;
        for (Bitmap* g : order) {
            if (g->w + 2 > width) {
                fits = false;
                break;
            }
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
        if (!fits || used > width) continue;
        int height = 1;
        while (height < used) height *= 2;
        SheetImage sheet;
        sheet.width = width;
        sheet.height = height;
        sheet.argb.assign(static_cast<std::size_t>(width) * height, 0);
        for (const Bitmap* g : order)
            for (int yy = 0; yy < g->h; ++yy)
                for (int xx = 0; xx < g->w; ++xx)
                    sheet.argb[static_cast<std::size_t>(g->sy + yy) * width + g->sx + xx] =
                        g->argb[yy * g->w + xx];
        return sheet;
    }
    throw std::runtime_error("glyphs do not fit a 4096 x 4096 sheet");
}

}  // namespace

std::string resolveFontPath(const std::string& name) {
    std::filesystem::path p(name);
    if (p.is_absolute()) return name;
    return (std::filesystem::path("/usr/share/fonts") / p).string();
}

RasterFont rasterizeFont(const FontSpec& spec, const core::String& chars) {
    if (spec.faces.empty()) throw std::runtime_error("a font needs at least one face");
    if (spec.pixelSize < 4 || spec.pixelSize > 100) throw std::runtime_error("pixel size outside 4..100");
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw)) throw std::runtime_error("FreeType does not start");
    Library lib(raw);
    std::vector<Face> faces;
    for (const auto& f : spec.faces) {
        FT_Face face = nullptr;
        std::string path = resolveFontPath(f.path);
        if (FT_New_Face(lib.get(), path.c_str(), f.index, &face))
            throw std::runtime_error("cannot open font face " + path + " #" + std::to_string(f.index));
        faces.emplace_back(face);
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.pixelSize)))
            throw std::runtime_error(path + " has no size " + std::to_string(spec.pixelSize));
    }

    RasterFont font;
    FT_Face first = faces[0].get();
    font.metrics.ascent = round26_6(first->size->metrics.ascender) + (spec.outline ? 1 : 0);
    font.metrics.descent = round26_6(-first->size->metrics.descender) + (spec.outline ? 1 : 0);
    font.metrics.extraHeight = spec.extraHeight;
    font.metrics.spacing = spec.spacing;
    if (FT_Load_Char(first, ' ', FT_LOAD_DEFAULT) == 0)
        font.metrics.spaceAdvance = round26_6(first->glyph->advance.x);
    else
        font.metrics.spaceAdvance = spec.pixelSize / 3;

    std::set<char16_t> wanted(chars.begin(), chars.end());
    std::vector<Bitmap> bitmaps;
    for (char16_t c : wanted) {
        if (c == 0x20 || c == 0x93 || c == 0x0A) continue;
        if (c < 0x20) throw std::runtime_error("control character " + hex(c) + " cannot be drawn");
        FT_Face face = nullptr;
        FT_UInt index = 0;
        for (auto& f : faces) {
            index = FT_Get_Char_Index(f.get(), c);
            if (index) {
                face = f.get();
                break;
            }
        }
        if (!face) throw std::runtime_error("no face of the font has character " + hex(c));
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
            throw std::runtime_error("FreeType cannot render " + hex(c));
        bitmaps.push_back(toBitmap(face->glyph, c, spec.outline));
    }
    font.sheet = pack(bitmaps);
    for (const auto& b : bitmaps) {
        FontGlyph g;
        g.code = b.code;
        g.advance = b.advance;
        if (b.w > 0) {
            if (b.w > 255 || b.h > 255)
                throw std::runtime_error("glyph " + hex(b.code) + " larger than 255 pixels");
            g.pieces.push_back({b.sx, b.sy, b.left, b.top - b.h, b.w, b.h});
        }
        font.glyphs.push_back(std::move(g));
    }
    font.data = writeFontData(font.metrics, font.glyphs);
    return font;
}

}  // namespace respack
