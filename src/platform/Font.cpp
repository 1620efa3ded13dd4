/*
 * Loads a TrueType face through FreeType and measures text by adding up glyph advances, without
 * kerning. Glyphs are rendered on first request and cached for the life of the font. Strings are
 * converted from UTF-16 to code points before glyph() is asked for them. One mutex guards the
 * shared default font and another, in each font, guards its face and cache.
 */
#include "platform/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {

struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first because closing the library also frees the faces opened from it. The
    // null checks let a load that failed halfway clean up.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {
std::mutex gDefaultLock;
std::shared_ptr<Font> gDefault;

// FreeType measures in 1/64 pixel; this rounds up to whole pixels, so 64 gives 1 and 65 gives 2.
int ceil26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }
}  // namespace

std::vector<std::string> Font::defaultFontCandidates() {
    // Debian's fonts-dejavu-core, then other common sans faces of Debian's font packages.
    return {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    };
}

std::string Font::findFontFile(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates) {
        std::error_code ec;
        // The error_code form does not throw, so an inaccessible path just moves the search on.
        // Opening the file then proves it can be read.
        if (std::filesystem::is_regular_file(path, ec)) {
            std::ifstream probe(path, std::ios::binary);
            if (probe.good()) return path;
        }
    }
    std::string message = "no font file for the default font; install fonts-dejavu-core (looked for";
    for (const std::string& path : candidates) message += " " + path;
    message += ")";
    throw core::IOException(message);
}

std::shared_ptr<Font> Font::load(const std::string& path, int pixelSize) {
    std::shared_ptr<Font> font(new Font());
    font->mImpl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&font->mImpl->library) != 0) throw core::IOException("FreeType failed to start");
    if (FT_New_Face(font->mImpl->library, path.c_str(), 0, &font->mImpl->face) != 0)
        throw core::IOException("cannot load font file " + path);
    FT_Face face = font->mImpl->face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        throw core::IOException("font file " + path + " has no size " + std::to_string(pixelSize));
    font->mAscent = ceil26(face->size->metrics.ascender);
    // FreeType gives the descender as negative below the baseline, hence the sign change: -250
    // becomes 250, which rounds up to 4 pixels.
    font->mDescent = ceil26(-face->size->metrics.descender);
    if (font->mAscent <= 0) font->mAscent = pixelSize;
    if (font->mDescent < 0) font->mDescent = 0;
    return font;
}

std::shared_ptr<Font> Font::getDefaultFont() {
    // Held through the load so that two threads cannot both create the font. If loading throws,
    // gDefault stays null and the next call tries again.
    std::lock_guard<std::mutex> lock(gDefaultLock);
    if (!gDefault) gDefault = load(findFontFile(defaultFontCandidates()), kDefaultPixelSize);
    return gDefault;
}

// Defined here because destroying mImpl needs the complete Impl type.
Font::~Font() = default;

const Font::Glyph& Font::glyph(char32_t cp) {
    // The lock covers rendering as well as the cache, since FreeType loads each glyph into the
    // face's single slot. The returned reference stays valid after unlocking: growing an
    // unordered_map does not move its elements, and nothing here erases them.
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mGlyphs.find(cp);
    if (it != mGlyphs.end()) return it->second;
    Glyph g;
    FT_Face face = mImpl->face;
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        FT_GlyphSlot slot = face->glyph;
        // Rounds to the nearest pixel: 95/64 gives 1, 96/64 gives 2.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        const FT_Bitmap& bm = slot->bitmap;
        // A glyph without pixels, such as a space, keeps its advance and has an empty bitmap.
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = static_cast<int>(bm.width);
            g.height = static_cast<int>(bm.rows);
            g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
            for (int row = 0; row < g.height; ++row) {
                // Rows may be padded, so the source moves by pitch while the copy is packed to the
                // width.
                const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
                for (int col = 0; col < g.width; ++col)
                    g.coverage[static_cast<std::size_t>(row) * g.width + col] = src[col];
            }
        }
    }
    // A glyph that failed to load is cached too, empty and with advance 0, so it is not tried
    // again.
    return mGlyphs.emplace(cp, std::move(g)).first->second;
}

std::u32string Font::codePoints(const char16_t* s, std::size_t n) {
    std::u32string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}

int Font::charWidth(char16_t c) {
    // A single unit cannot hold a pair, so either half is measured as the replacement character.
    char32_t cp = (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
    return glyph(cp).advance;
}

int Font::stringWidth(const core::String& s) { return substringWidth(s, 0, static_cast<int>(s.size())); }

int Font::substringWidth(const core::String& s, int offset, int length) {
    int64_t start = std::max<int64_t>(0, offset);
    // Added in 64 bits so that a large offset and length cannot overflow. An offset of -2 with
    // length 5 measures the first three units. A range that cuts a surrogate pair measures the
    // stray half as U+FFFD.
    int64_t end = std::min<int64_t>(static_cast<int64_t>(s.size()), static_cast<int64_t>(offset) + length);
    if (end <= start) return 0;
    int width = 0;
    for (char32_t cp : codePoints(s.data() + start, static_cast<std::size_t>(end - start)))
        width += glyph(cp).advance;
    return width;
}

}  // namespace platform
