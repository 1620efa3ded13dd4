#pragma once
// Fixtures of the text tests: string tables, font data and sheets built with the content writer and
// placed straight into resource slots.
#include <gtest/gtest.h>

#include "Entry.h"
#include "FontData.h"
#include "FontRasterizer.h"
#include "StringTable.h"
#include "core/graphics/BitmapFont.h"
#include "core/resources/RM.h"
#include "localization/Text.h"
#include "support/ResourceFolder.h"

namespace textfixture {

inline core::ByteArray bytes(const std::vector<uint8_t>& b) {
    auto a = core::newArray<int8_t>(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) (*a)[static_cast<int64_t>(i)] = static_cast<int8_t>(b[i]);
    return a;
}

inline void putBytes(int32_t id, const std::vector<uint8_t>& b) {
    core::RM::setResource(bytes(b), id, 2, 1, static_cast<int32_t>(b.size()));
}

inline void putInts(int32_t id, int32_t columns, int32_t rows, std::vector<int32_t> cells) {
    core::RM::setResource(core::newArray<int32_t>(std::move(cells)), id, 4, columns, rows);
}

// Fonts in which every listed character is one unit wide (no pieces), space advance 1, spacing 0.
inline std::vector<uint8_t> unitFontData(const core::String& chars, int ascent = 8, int descent = 2) {
    std::vector<respack::FontGlyph> glyphs;
    for (char16_t c : chars)
        if (c != u' ' && c != u'\n') glyphs.push_back({c, 1, {}});
    return respack::writeFontData({0, ascent, descent, 1, 0}, glyphs);
}

// A private resource folder in which string tables are files of their own, as in the game.
class TextTest : public ResourceFolder {
  protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        core::RM::RM_globalStaticCreate();
        core::RM::initialize();
        localization::Text::Text_globalStaticCreate();
        core::graphics::BitmapFont::BitmapFont_globalStaticCreate();
        localization::Text::sLanguageIndex = -1;
        localization::Text::sRTStringHandle = 0;
        localization::Text::sCachedStringInfoIndex = 0;
    }
    void TearDown() override {
        core::graphics::BitmapFont::BitmapFont_globalStaticDestroy();
        localization::Text::Text_globalStaticDestroy();
        localization::Text::sLanguageIndex = -1;
        ResourceFolder::TearDown();
    }
    // The string table file of language l.
    void putStrings(int32_t language, const std::vector<core::String>& strings) {
        putTable(language, respack::writeStringTable(strings));
    }
    void putTable(int32_t language, const std::vector<uint8_t>& table) {
        writeFile("r" + std::to_string(localization::Text::LOCALE_DATA_IDS[language]) + ".bin",
                  respack::Entry::byteBlock(table).encode());
    }
    static std::string s(const localization::StringRef& r) { return r ? core::toUtf8(*r) : "<null>"; }
};

}  // namespace textfixture
