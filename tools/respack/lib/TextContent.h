#pragma once
// The text side of the demo content: the six string tables from content/text/<lang>.txt and the
// bitmap fonts of content/fonts/fonts.txt, rasterised to cover every character the tables use.
//
// fonts.txt holds one font definition row per line:
//   <row> data=<id> sheet=<id> size=<px> colour=0xAARRGGBB faces=<file>[#index][,<file>...]
//         [spacing=<px>] [extra=<px>] [outline=0|1] [boot=0|1]
//   <row> none          (a row without a font)
// Face files are absolute or relative to /usr/share/fonts. Rows run from 0 without gaps.
#include <filesystem>
#include <string>
#include <vector>

#include "FontData.h"
#include "FontRasterizer.h"
#include "TextSource.h"

namespace respack {

struct ContentStage;

constexpr int kFontDefinitionTable = 1241;
constexpr int kFontDefinitionColumns = 6;

struct FontRowSource {
    int row = 0;
    int dataId = -1;  // -1: a row without a font
    int sheetId = -1;
    uint32_t colour = 0xFFFFFFFF;
    // Drawn before the pack is read (the boot screen): the sheet goes to sub-pack 0 with the data.
    bool boot = false;
    FontSpec spec;
    int line = 0;
};

// Throws std::runtime_error "file:line: what".
std::vector<FontRowSource> parseFontSources(const std::string& text, const std::string& file);

struct BuiltFont {
    FontRowSource source;
    RasterFont font;  // empty for a row without a font
};

struct TextContent {
    std::vector<TextSource> languages;               // kLanguages order
    std::vector<std::vector<uint8_t>> stringTables;  // the resource bytes, kLanguages order
    std::vector<BuiltFont> fonts;                    // by row
    std::vector<int32_t> fontDefinitions;            // rows x 6, row by row
};

// Every character a font must hold: those of the given tables and printable ASCII (numbers and
// signs the game formats at run time).
core::String requiredCharacters(const std::vector<std::vector<core::String>>& tables);

// The characters of the Japanese table (tables in kLanguages order) that no other table uses: the
// fonts take them from their CJK face.
core::String japaneseOnlyCharacters(const std::vector<std::vector<core::String>>& tables);

// Reads contentDir/text and contentDir/fonts/fonts.txt, checks them and builds everything.
// Throws std::runtime_error naming the source file and line of the first problem.
TextContent buildTextContent(const std::filesystem::path& contentDir);

// The content compiler's stage for texts and fonts: declares every text name (for T(name) in the
// tables) and the resource names string_<code>, font_definitions, font<row>_data and
// font<row>_sheet; then builds and places everything with addTextContent.
ContentStage textContentStage();

// Checks the text resources of a built data folder as the game reads them: six string tables of
// equal counts with the 40 templates, the font definition table, every font's data and sheet, and
// a glyph in every font for every character of every string table. One message per problem.
std::vector<std::string> verifyTextResources(const std::filesystem::path& dataDir);

// The font definition table's cells as the pack stores them.
std::vector<int32_t> fontDefinitionCells(const std::vector<FontRowSource>& rows);

// A font sheet as ARGB int cells, width columns by height rows.
std::vector<int32_t> sheetCells(const SheetImage& sheet);

struct CoverageFont {
    int row = 0;
    FontDataContent data;
};
// One message per character of a table that a font lacks (space, 0x93 and newline need none).
std::vector<std::string> checkGlyphCoverage(const std::vector<std::vector<core::String>>& tables,
                                            const std::vector<std::string>& tableNames,
                                            const std::vector<CoverageFont>& fonts);

}  // namespace respack
