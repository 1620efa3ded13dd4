/*
 * Draws and measures text whose glyphs are pieces of one image per font. init reads a definition
 * table and keeps, for each usable font, its checked data, image and glyph offsets; later calls
 * trust those offsets, so data that fails the check is never stored. Drawing turns characters into
 * glyph ids, moves the position by the anchor, then clips to each piece and draws the image
 * shifted behind it. Measuring and drawing must advance by the same widths, or anchored text would
 * be misplaced.
 */
#include "core/graphics/BitmapFont.h"

#include <algorithm>

#include "base/Arith.h"
#include "core/graphics/IGXGraphics.h"
#include "core/graphics/TextSource.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"

namespace core::graphics {

using core::arith::add;
using core::arith::sub;

std::shared_ptr<Array<ByteArray>> BitmapFont::mFontData;
IntArray BitmapFont::mImages;
ByteArray BitmapFont::mFontIsExtended;
IntArray BitmapFont::mFontDefinitions;
ShortArray BitmapFont::mNumCharacterPerFont;
std::shared_ptr<Array<ShortArray>> BitmapFont::mCharOffsets;
ShortArray BitmapFont::sStringIDCache;

namespace {

// The header is followed by n two-byte character codes, n two-byte record offsets and the glyph
// records. Offsets count from the end of both tables: with 2 glyphs the codes start at 12, the
// offsets at 16 and the records at 20.
constexpr int32_t kHeader = 12;
// Byte 1 of the font data: the first piece of every glyph is an outline, drawn for the whole text
// before any other piece so that no outline covers a neighbour's fill.
constexpr int32_t kRingsFirst = 1;
constexpr int32_t kAllPieces = 127;  // the piece count is a signed byte

// The array holds signed bytes; the cast keeps values from 128 up from turning negative. Two-byte
// values are stored high byte first.
int32_t u8(const ByteArray& b, int32_t o) { return static_cast<uint8_t>((*b)[o]); }
int32_t s8(const ByteArray& b, int32_t o) { return (*b)[o]; }
int32_t u16(const ByteArray& b, int32_t o) { return (u8(b, o) << 8) | u8(b, o + 1); }
int32_t s16(const ByteArray& b, int32_t o) { return static_cast<int16_t>(u16(b, o)); }

// Moves (x, y) from the anchor point to the top-left of a one-line text of the font; the width
// is asked for only when the anchor is horizontal centre or right.
template <class Width>
void placeAtAnchor(int32_t font, int32_t anchor, Width width, int32_t& x, int32_t& y) {
    // Anchor 0 means top left, so nothing moves.
    if (anchor == 0) return;
    if (anchor & (IGXGraphics::HCENTER | IGXGraphics::RIGHT)) {
        const int32_t w = width();
        if (anchor & IGXGraphics::HCENTER)
            x = sub(x, w >> 1);
        else
            x = sub(x, w);
    }
    // For a height of 15, BOTTOM moves y up by 15 and VCENTER by 7. An anchor with none of the
    // three vertical flags leaves y at the top.
    const int32_t height = BitmapFont::getHeight(font);
    if (anchor & IGXGraphics::BOTTOM)
        y = sub(y, height);
    else if (anchor & IGXGraphics::VCENTER)
        y = sub(y, height >> 1);
    else if (anchor & IGXGraphics::BASELINE)
        y = sub(y, height - BitmapFont::getDecent(font));
}

}  // namespace

// One entry more than the 31 characters cacheStringIds accepts.
void BitmapFont::BitmapFont_globalStaticCreate() { sStringIDCache = newArray<int16_t>(32); }

void BitmapFont::BitmapFont_globalStaticDestroy() {
    mFontData.reset();
    mImages.reset();
    mFontIsExtended.reset();
    mFontDefinitions.reset();
    mNumCharacterPerFont.reset();
    mCharOffsets.reset();
    sStringIDCache.reset();
}

// Proves that every table, record and piece lies inside the data, since drawing reads them without
// further tests. The order of the tests matters: each length is checked before the bytes behind it
// are read.
bool BitmapFont::checkFontData(const ByteArray& data) {
    auto bad = [](const char* why) {
        debug::Debug::log(std::string("BitmapFont: font data refused: ") + why);
        return false;
    };
    if (!data || data->length() < kHeader) return bad("shorter than its header");
    const int32_t len = data->length();
    const int32_t n = s16(data, 8);
    if (n < 0) return bad("negative glyph count");
    const int32_t area = kHeader + 4 * n;
    if (area > len) return bad("glyph tables beyond the data");
    // A piece takes 8 bytes when its source position is stored in two-byte values and 6 when it is
    // stored in single bytes.
    const int32_t pieceSize = u8(data, 0) == 0x41 ? 8 : 6;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t o = area + s16(data, kHeader + 2 * n + 2 * j);
        // Offsets are kept in 16 bits: a record at 32768 or later would wrap.
        if (o < area || o > 32767 || o + 2 > len) return bad("glyph record outside the data");
        // A record is an advance width, a piece count and the pieces: 3 pieces of 6 bytes need 20
        // bytes from o.
        const int32_t pieces = s8(data, o + 1);
        if (pieces < 0 || o + 2 + pieces * pieceSize > len) return bad("glyph pieces beyond the data");
    }
    return true;
}

// Builds parallel arrays with one entry per table row, the row number being the font number. A row
// without usable data keeps a null data entry, which isValidFont reports, so one bad font does not
// stop the others.
void BitmapFont::init(int32_t table) {
    const int32_t rows = std::max(0, RM::getHeight(table));
    mFontData = std::make_shared<Array<ByteArray>>(static_cast<std::size_t>(rows));
    mImages = newArray<int32_t>(static_cast<std::size_t>(rows));
    mFontIsExtended = newArray<int8_t>(static_cast<std::size_t>(rows));
    mNumCharacterPerFont = newArray<int16_t>(static_cast<std::size_t>(rows));
    mCharOffsets = std::make_shared<Array<ShortArray>>(static_cast<std::size_t>(rows));
    mFontDefinitions = RM::getInts(table);
    if (!mFontDefinitions || RM::getWidth(table) != DEFINITION_COLUMNS ||
        mFontDefinitions->length() < rows * DEFINITION_COLUMNS) {
        debug::Debug::log("BitmapFont: the font definition table is not an int table of 6 columns", table);
        // No font data has been stored at this point, so all fonts stay invalid; the zeroed table
        // only keeps the pointer and its size usable.
        mFontDefinitions = newArray<int32_t>(static_cast<std::size_t>(rows) * DEFINITION_COLUMNS);
        return;
    }
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t dataId = RM::getValue(table, r, COLUMN_DATA);
        if (dataId < 0) continue;
        RM::load(dataId);
        ByteArray data = RM::getBytes(dataId);
        if (!checkFontData(data)) {
            debug::Debug::log("BitmapFont: font row has no usable data", r);
            continue;
        }
        (*mFontData)[r] = data;
        (*mFontIsExtended)[r] = u8(data, 0) == 0x41 ? 1 : 0;
        (*mImages)[r] = RM::getValue(table, r, COLUMN_IMAGE);
        const int32_t n = RM::getShortFromBytes(data, 8);
        (*mNumCharacterPerFont)[r] = static_cast<int16_t>(n);
        // Offsets are stored as absolute positions in the data, so drawing can index directly:
        // with 2 glyphs a stored offset of 10 becomes 12 + 8 + 10 = 30.
        auto offsets = newArray<int16_t>(static_cast<std::size_t>(n));
        for (int32_t j = 0; j < n; ++j)
            (*offsets)[j] =
                static_cast<int16_t>(kHeader + 4 * n + RM::getShortFromBytes(data, kHeader + 2 * n + 2 * j));
        (*mCharOffsets)[r] = offsets;
    }
}

// The guard for every access to the font arrays; also false before init and after the statics are
// destroyed.
bool BitmapFont::isValidFont(int32_t font) {
    return mFontData && font >= 0 && font < mFontData->length() && (*mFontData)[font] != nullptr;
}

int32_t BitmapFont::getHeight(int32_t font) {
    if (!isValidFont(font)) return 0;
    const ByteArray& d = (*mFontData)[font];
    // Bytes 4 and 5 are the ascent and descent; byte 3 adds further height to the line.
    return s8(d, 3) + s8(d, 4) + s8(d, 5);
}

int32_t BitmapFont::getDecent(int32_t font) { return isValidFont(font) ? s8((*mFontData)[font], 5) : 0; }

// Answers the glyph's index, or one of the special ids for space, newline and no glyph; callers
// take ids of 0 or more as indexes. The codes must be in ascending order for the halving to work.
// Among 65, 66, 68 and 70, a search for 68 hits index 2 at once, while 67 narrows the range to
// nothing and is MISSING.
int32_t BitmapFont::charID(int32_t n, const ByteArray& data, char16_t c) {
    // Tested before the search, so a glyph listed under either code is not used.
    if (c == 0x20 || c == 0x93) return SPACE;
    if (c == 0x0A) return NEWLINE;
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t code = u16(data, kHeader + 2 * mid);
        if (c == code) return mid;
        if (c < code)
            hi = mid;
        else
            lo = mid + 1;
    }
    return MISSING;
}

int32_t BitmapFont::getStringWidth(int32_t font, const String& s) {
    return getSubstringWidth(font, s, 0, static_cast<int32_t>(s.size()));
}

int32_t BitmapFont::getSubstringWidth(int32_t font, const String& s, int32_t offset, int32_t count) {
    if (count <= 0) return 0;
    // Added in 64 bits so that a very large count cannot overflow before it is cut to the text's
    // length. A negative offset uses up part of the count: offset -2 with count 5 ends at 3.
    const int64_t end =
        std::min<int64_t>(static_cast<int64_t>(s.size()), static_cast<int64_t>(offset) + count);
    return getStringWidthInternal(font, s, offset, static_cast<int32_t>(end), nullptr);
}

// Adds up what drawSubString moves its pen by, including the spacing after the last character:
// three glyphs of width 5 with spacing 1 give 18. ids may be null; then each character is looked
// up here.
int32_t BitmapFont::getStringWidthInternal(int32_t font, const String& s, int32_t from, int32_t to,
                                           const ShortArray& ids) {
    if (!isValidFont(font)) return 0;
    const ByteArray& data = (*mFontData)[font];
    const int32_t n = (*mNumCharacterPerFont)[font];
    const ShortArray& offsets = (*mCharOffsets)[font];
    const int32_t space = s8(data, 6), spacing = s8(data, 7);
    const int32_t first = from;  // ids[0] belongs to the character at from
    from = std::max(from, 0);
    to = std::min(to, static_cast<int32_t>(s.size()));
    int32_t width = 0;
    for (int32_t i = from; i < to; ++i) {
        const int32_t id = ids ? (*ids)[i - first] : charID(n, data, s[static_cast<std::size_t>(i)]);
        // A newline has no width, just as it does not move the pen when drawn.
        if (id == NEWLINE) continue;
        // Spaces and characters without a glyph both take the width of a space.
        if (id < 0)
            width = add(width, spacing + space);
        else
            width = add(width, spacing + s8(data, (*offsets)[id]));
    }
    return width;
}

// Looks the characters up once for measuring and for one or two drawing passes. The result is a
// shared buffer that the next call overwrites, so it must not be kept. A null answer is no
// failure: for long or out-of-range pieces of text, callers look up each character themselves.
ShortArray BitmapFont::cacheStringIds(int32_t n, const ByteArray& data, const String& s, int32_t from,
                                      int32_t to) {
    if (to - from > 31 || !sStringIDCache) return nullptr;
    if (from < 0 || to > static_cast<int32_t>(s.size())) return nullptr;
    for (int32_t i = from; i < to; ++i)
        (*sStringIDCache)[i - from] = static_cast<int16_t>(charID(n, data, s[static_cast<std::size_t>(i)]));
    return sStringIDCache;
}

void BitmapFont::drawString(IGXGraphics& g, int32_t font, int32_t text, int32_t x, int32_t y,
                            int32_t anchor) {
    // Length -1 stands for everything to the end of the text.
    drawSubString(g, font, text, 0, -1, x, y, anchor);
}

// Narrows the clip the caller saved when drawing began, like a glyph piece: a clip saved here
// would be the previous glyph's and hide the box.
void BitmapFont::drawMissing(IGXGraphics& g, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (g.clipRect(x, y, w, h)) {
        // The text's colour is put back afterwards, so a box does not change it for what follows.
        const int32_t old = g.getColor();
        g.setColor(static_cast<int32_t>(0xFFFF0000u));
        g.fillRect(x, y, w, h);
        g.setColor(static_cast<int32_t>(0xFFFFFF00u));
        g.drawRect(x, y, w - 1, h - 1);
        g.setColor(old);
    }
}

// Draws pieces fromPiece up to but not including toPiece of the record at o. The caller must have
// saved a clip, because each clipRect starts again from it.
void BitmapFont::drawGlyph(IGXGraphics& g, const ByteArray& data, bool extended, int32_t o, int32_t image,
                           int32_t x, int32_t baseline, int32_t fromPiece, int32_t toPiece) {
    const int32_t pieces = std::min(s8(data, o + 1), toPiece);
    // Skips the width, the piece count and the pieces before fromPiece.
    int32_t p = o + 2 + fromPiece * (extended ? 8 : 6);
    for (int32_t k = fromPiece; k < pieces; ++k) {
        int32_t sx, sy;
        if (extended) {
            sx = s16(data, p);
            sy = s16(data, p + 2);
            p += 4;
        } else {
            sx = u8(data, p);
            sy = u8(data, p + 1);
            p += 2;
        }
        const int32_t dx = s8(data, p), dy = s8(data, p + 1), w = u8(data, p + 2), h = u8(data, p + 3);
        p += 4;
        // dy raises the piece's lower edge above the baseline. With baseline 50, h 12 and dy -3
        // the top is at 41, so three rows hang below the baseline.
        const int32_t px = add(x, dx), py = sub(sub(baseline, h), dy);
        // Shifts the whole image so that (sx, sy) falls on (px, py): with px 21 and sx 64 the
        // image is drawn at -43.
        if (g.clipRect(px, py, w, h)) g.drawImage(image, sub(px, sx), sub(py, sy));
    }
}

void BitmapFont::drawSubString(IGXGraphics& g, int32_t font, int32_t text, int32_t offset, int32_t length,
                               int32_t x, int32_t y, int32_t anchor) {
    if (!isValidFont(font)) return;
    auto str = TextSource::current().text(text);
    if (!str) return;  // a text id without a text draws nothing
    const String& s = *str;
    // Set only after the early returns, so each path that changes the colour also reaches the line
    // that restores it.
    const int32_t oldColor = g.setColor((*mFontDefinitions)[font * DEFINITION_COLUMNS + COLUMN_COLOR]);
    const int32_t n = static_cast<int32_t>(s.size());
    // Offset and end are forced into the text here, so the loops below need no bounds tests; an
    // offset past the end gives an empty range.
    offset = std::clamp(offset, 0, n);
    if (length < 0) length = n - offset;
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(offset) + length, n));

    const ByteArray& data = (*mFontData)[font];
    const int32_t glyphs = (*mNumCharacterPerFont)[font];
    const ShortArray& offsets = (*mCharOffsets)[font];
    const bool extended = (*mFontIsExtended)[font] != 0;
    const int32_t image = (*mImages)[font];
    const int32_t ascent = s8(data, 4), space = s8(data, 6), spacing = s8(data, 7);
    // Has to come before the anchor is applied, as the width lambda measures with these ids.
    ShortArray ids = cacheStringIds(glyphs, data, s, offset, end);

    auto width = [&] { return getStringWidthInternal(font, s, offset, end, ids); };
    placeAtAnchor(font, anchor, width, x, y);

    const int32_t baseline = add(y, ascent);
    // Pieces fromPiece up to toPiece of every glyph; the missing-glyph boxes with the last pieces.
    auto pass = [&](int32_t fromPiece, int32_t toPiece) {
        // Each pass starts again at the left edge and moves by the same widths, so the second pass
        // lands exactly on the first.
        int32_t pen = x;
        for (int32_t i = offset; i < end; ++i) {
            const int32_t id =
                ids ? (*ids)[i - offset] : charID(glyphs, data, s[static_cast<std::size_t>(i)]);
            if (id == SPACE) {
                pen = add(pen, space + spacing);
            } else if (id == MISSING) {
                // True in just one pass of either scheme, (1, 127) or (0, 127), so each box is
                // drawn once and over the outlines.
                if (toPiece > 1) drawMissing(g, pen, y, space, ascent);
                pen = add(pen, space + spacing);
            } else if (id >= 0) {
                const int32_t o = (*offsets)[id];
                drawGlyph(g, data, extended, o, image, pen, baseline, fromPiece, toPiece);
                pen = add(pen, s8(data, o) + spacing);
            }
            // A newline neither draws nor moves the pen.
        }
    };
    // Saves the caller's clip: every piece is clipped against this saved copy, and popClip brings
    // it back at the end.
    g.pushClip();
    // Outlines of the whole text first, then the remaining pieces over them.
    if (u8(data, 1) & kRingsFirst) {
        pass(0, 1);
        pass(1, kAllPieces);
    } else {
        pass(0, kAllPieces);
    }
    g.popClip();
    g.setColor(oldColor);
}

// A single glyph has no neighbour to cover, so all its pieces are drawn in one go, whatever the
// outline flag says. A space or newline draws nothing.
void BitmapFont::drawChar(IGXGraphics& g, int32_t font, char16_t c, int32_t x, int32_t y, int32_t anchor) {
    if (!isValidFont(font)) return;
    g.pushClip();
    const ByteArray& data = (*mFontData)[font];
    const int32_t id = charID((*mNumCharacterPerFont)[font], data, c);
    const int32_t ascent = s8(data, 4), space = s8(data, 6), spacing = s8(data, 7);
    // The 0 is only a filler: o is read as a record position only when id is a glyph index.
    const int32_t o = id >= 0 ? (*(*mCharOffsets)[font])[id] : 0;
    auto width = [&] { return id == NEWLINE ? 0 : id < 0 ? space + spacing : s8(data, o) + spacing; };
    placeAtAnchor(font, anchor, width, x, y);
    if (id == MISSING)
        drawMissing(g, x, y, space, ascent);
    else if (id >= 0)
        drawGlyph(g, data, (*mFontIsExtended)[font] != 0, o, (*mImages)[font], x, add(y, ascent), 0,
                  kAllPieces);
    g.popClip();
}

}  // namespace core::graphics
