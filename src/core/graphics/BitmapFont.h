#pragma once
// Bitmap fonts: the rows of the font definition table, each a font data block (metrics, sorted
// character codes, glyph records of rectangular pieces) and a sheet image the pieces are cut from.
// A glyph is drawn piece by piece: the clip is narrowed to the piece and the whole sheet is drawn
// shifted so that the piece's region lands under it.
//
// A font whose data has bit 0 of byte 1 set draws the first piece of every glyph of a text (its
// outline) before all other pieces.
//
// Fonts are checked when they load; a row without data, data that does not hold together, or a
// font id outside the table is no font: its metrics are 0 and it draws nothing.
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace core::graphics {

class IGXGraphics;

class BitmapFont {
  public:
    // Glyph indices besides 0 .. N - 1.
    static constexpr int32_t MISSING = -1;
    static constexpr int32_t SPACE = -2;
    static constexpr int32_t NEWLINE = -3;

    static constexpr int32_t DEFINITION_COLUMNS = 6;
    static constexpr int32_t COLUMN_DATA = 0;
    static constexpr int32_t COLUMN_IMAGE = 1;
    static constexpr int32_t COLUMN_COLOR = 5;

    static void init(int32_t fontDefinitionTable);

    static int32_t getHeight(int32_t font);
    static int32_t getDecent(int32_t font);
    static int32_t charID(int32_t n, const ByteArray& fontData, char16_t c);

    static int32_t getStringWidth(int32_t font, const String& s);
    static int32_t getSubstringWidth(int32_t font, const String& s, int32_t offset, int32_t count);
    static int32_t getStringWidthInternal(int32_t font, const String& s, int32_t from, int32_t to,
                                          const ShortArray& ids);
    static ShortArray cacheStringIds(int32_t n, const ByteArray& fontData, const String& s, int32_t from,
                                     int32_t to);

    static void drawString(IGXGraphics& g, int32_t font, int32_t text, int32_t x, int32_t y, int32_t anchor);
    static void drawSubString(IGXGraphics& g, int32_t font, int32_t text, int32_t offset, int32_t length,
                              int32_t x, int32_t y, int32_t anchor);
    static void drawChar(IGXGraphics& g, int32_t font, char16_t c, int32_t x, int32_t y, int32_t anchor);

    // True when the font id names a loaded font.
    static bool isValidFont(int32_t font);
    // Whether a font data block holds together: every table and glyph record inside the block and
    // every record below byte 32768. The reason goes to the log.
    static bool checkFontData(const ByteArray& data);

    static void BitmapFont_globalStaticCreate();
    static void BitmapFont_globalStaticDestroy();

    static std::shared_ptr<Array<ByteArray>> mFontData;
    static IntArray mImages;
    static ByteArray mFontIsExtended;  // 1 where byte 0 of the font data is 'A'
    static IntArray mFontDefinitions;
    static ShortArray mNumCharacterPerFont;
    static std::shared_ptr<Array<ShortArray>> mCharOffsets;
    static ShortArray sStringIDCache;

  private:
    static void drawGlyph(IGXGraphics& g, const ByteArray& data, bool extended, int32_t offset, int32_t image,
                          int32_t x, int32_t baseline, int32_t fromPiece, int32_t toPiece);
    static void drawMissing(IGXGraphics& g, int32_t x, int32_t y, int32_t w, int32_t h);
};

}  // namespace core::graphics
