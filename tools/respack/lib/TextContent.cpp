/*
 * Builds the string tables and bitmap fonts of a content folder, places them as resources, and
 * checks them in a built data folder. The build runs from the language files and the font list
 * through parsing, the set of characters in use and rasterising to bytes and table cells. The
 * stage's declare step names the resources; its emit step runs the whole build and places the
 * results. The check goes the other way, from stored resources back to strings and glyphs. Tables
 * and languages are matched by index, so their order matters.
 */
#include "TextContent.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "ContentBuild.h"
#include "DataFolder.h"
#include "Dump.h"
#include "Pack.h"
#include "StringTable.h"
#include "TextureWriter.h"
#include "Verify.h"

namespace respack {

namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
    throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

// Base 0 accepts decimal, hex with 0x and octal with a leading 0, so 010 reads as 8. In 12px only
// two characters are used, so the size test throws; that and stol's own exceptions for no digits
// or overflow end in the same message.
long parseNumber(const std::string& v, const std::string& file, int line, const std::string& key) {
    try {
        std::size_t used = 0;
        long n = std::stol(v, &used, 0);
        if (used != v.size()) throw std::invalid_argument(v);
        return n;
    } catch (const std::exception&) {
        fail(file, line, "value of " + key + " is not a number: " + v);
    }
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error(p.string() + ": cannot read");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string hex(char16_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

}  // namespace

// Reads one row per line and checks it in full before adding it, so later lines are compared with
// finished rows. A problem throws at once through fail, and no partial list is returned.
std::vector<FontRowSource> parseFontSources(const std::string& text, const std::string& file) {
    std::vector<FontRowSource> rows;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        // A # starts a comment only as the first character after blanks, because inside a line it
        // marks the index of a face.
        if (auto hash = raw.find('#'); hash != std::string::npos && raw.find_first_not_of(" \t") == hash)
            continue;
        std::istringstream words(raw);
        std::string word;
        if (!(words >> word)) continue;
        FontRowSource r;
        r.line = line;
        r.row = static_cast<int>(parseNumber(word, file, line, "row"));
        // The row must equal the number of rows read so far, so a gap, a repeat or a swap fails,
        // and the result can be indexed by row number.
        if (r.row != static_cast<int>(rows.size()))
            fail(file, line,
                 "font row " + std::to_string(r.row) + " where row " + std::to_string(rows.size()) +
                     " comes next");
        std::set<std::string> seen;
        bool none = false;
        while (words >> word) {
            if (word == "none") {
                none = true;
                continue;
            }
            auto eq = word.find('=');
            if (eq == std::string::npos) fail(file, line, "expected key=value, found " + word);
            std::string key = word.substr(0, eq), value = word.substr(eq + 1);
            // insert reports false for a key already seen on this line. The same set later shows
            // which required keys are missing.
            if (!seen.insert(key).second) fail(file, line, key + " given twice");
            if (key == "data") {
                r.dataId = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "sheet") {
                r.sheetId = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "size") {
                r.spec.pixelSize = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "colour") {
                long c = parseNumber(value, file, line, key);
                // The range test comes before the cast, which would silently drop higher bits.
                // 0xFFFFFFFF itself still passes.
                if (c < 0 || c > 0xFFFFFFFFL) fail(file, line, "colour outside 32 bits");
                r.colour = static_cast<uint32_t>(c);
            } else if (key == "spacing") {
                r.spec.spacing = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "extra") {
                r.spec.extraHeight = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "outline") {
                r.spec.outline = parseNumber(value, file, line, key) != 0;
            } else if (key == "boot") {
                r.boot = parseNumber(value, file, line, key) != 0;
            } else if (key == "faces") {
                std::istringstream list(value);
                std::string face;
                // Split at commas, so a.ttf,b.ttc#2 gives a.ttf with the default index and b.ttc
                // with index 2. An empty name between two commas is refused below.
                while (std::getline(list, face, ',')) {
                    FontFace f;
                    auto at = face.find('#');
                    f.path = face.substr(0, at);
                    if (at != std::string::npos)
                        f.index = static_cast<int>(parseNumber(face.substr(at + 1), file, line, key));
                    if (f.path.empty()) fail(file, line, "empty face name");
                    r.spec.faces.push_back(f);
                }
            } else {
                fail(file, line, "unknown key " + key);
            }
        }
        // Judged only once the whole line is read, so none may stand before or after the values it
        // clashes with.
        if (none) {
            if (!seen.empty()) fail(file, line, "a row without a font takes no other values");
            r.dataId = r.sheetId = -1;
        } else {
            for (const char* k : {"data", "sheet", "size", "faces"})
                if (!seen.count(k)) fail(file, line, std::string("missing ") + k + "=");
            if (r.dataId < 0 || r.dataId > 2925 || r.sheetId < 0 || r.sheetId > 2925)
                fail(file, line, "resource ids lie in 0..2925");
            // Neither id may appear in an earlier row, in either role. Rows without a font hold -1
            // and are passed over by the id >= 0 test.
            for (const auto& other : rows)
                for (int id : {other.dataId, other.sheetId})
                    if (id >= 0 && (id == r.dataId || id == r.sheetId))
                        fail(file, line,
                             "resource " + std::to_string(id) + " already used on line " +
                                 std::to_string(other.line));
            if (r.dataId == r.sheetId) fail(file, line, "data and sheet need two resources");
        }
        rows.push_back(std::move(r));
    }
    if (rows.empty()) fail(file, line, "no font rows");
    return rows;
}

// The set drops duplicates and sorts by code, so the order of the texts does not affect the
// result. The fixed range runs from 0x21 to 0x7E; a space comes in only if a text uses it.
core::String requiredCharacters(const std::vector<std::vector<core::String>>& tables) {
    std::set<char16_t> all;
    for (char16_t c = 0x21; c < 0x7F; ++c) all.insert(c);
    for (const auto& t : tables)
        for (const auto& s : t) all.insert(s.begin(), s.end());
    return core::String(all.begin(), all.end());
}

// Gathers the Japanese characters and those of the other tables in two sets and keeps the first
// less the second. The index t picks the language, so leaving a table out would pair the later
// ones with the wrong language.
core::String japaneseOnlyCharacters(const std::vector<std::vector<core::String>>& tables) {
    std::set<char16_t> japanese, others;
    for (std::size_t t = 0; t < tables.size() && t < std::size(kLanguages); ++t)
        for (const auto& s : tables[t])
            (std::string(kLanguages[t].code) == "ja" ? japanese : others).insert(s.begin(), s.end());
    core::String out;
    for (char16_t c : japanese)
        if (!others.count(c)) out.push_back(c);
    return out;
}

// Each row gives six cells, to match kFontDefinitionColumns, with the data id and sheet id first,
// where verifyTextResources reads them. A row without a font gives six as well, starting -1, -1,
// 0, so row r begins at cell 6 * r.
std::vector<int32_t> fontDefinitionCells(const std::vector<FontRowSource>& rows) {
    std::vector<int32_t> cells;
    for (const auto& r : rows) {
        cells.push_back(r.dataId);
        cells.push_back(r.sheetId);
        cells.push_back(r.dataId < 0 ? 0 : r.spec.pixelSize);  // informative only
        cells.push_back(0);
        cells.push_back(0);
        cells.push_back(static_cast<int32_t>(r.colour));
    }
    return cells;
}

// Each pixel keeps its 32 bits and only becomes signed, so opaque white turns into -1.
std::vector<int32_t> sheetCells(const SheetImage& sheet) {
    return std::vector<int32_t>(sheet.argb.begin(), sheet.argb.end());
}

// The order counts: all tables must be complete before the character sets are taken from them, and
// the sets before a font is rasterised, or glyphs would be missing.
TextContent buildTextContent(const std::filesystem::path& contentDir) {
    TextContent out;
    out.languages = readLanguageSources(contentDir / "text");
    int count = 40;
    // A highest id of 57 in one language makes tables of 58 strings in all of them; 40 is the
    // least.
    for (const auto& l : out.languages)
        for (const auto& e : l.entries) count = std::max(count, e.id + 1);
    std::vector<std::vector<core::String>> tables;
    for (const auto& l : out.languages) {
        tables.push_back(l.table(count));  // equal counts: run-time ids must not collide with texts
        out.stringTables.push_back(writeStringTable(tables.back()));
    }
    const auto fontFile = contentDir / "fonts" / "fonts.txt";
    auto rows = parseFontSources(readFile(fontFile), fontFile.string());
    const core::String chars = requiredCharacters(tables);
    const core::String japanese = japaneseOnlyCharacters(tables);
    for (const auto& r : rows) {
        // A row without a font still gets an entry, with an empty font, so fonts keeps one element
        // per row.
        BuiltFont b{r, {}};
        if (r.dataId >= 0) {
            try {
                b.font = rasterizeFont(r.spec, chars, japanese);
            } catch (const std::exception& e) {
                fail(fontFile.string(), r.line, e.what());
            }
        }
        out.fonts.push_back(std::move(b));
    }
    out.fontDefinitions = fontDefinitionCells(rows);
    return out;
}

std::vector<std::string> checkGlyphCoverage(const std::vector<std::vector<core::String>>& tables,
                                            const std::vector<std::string>& tableNames,
                                            const std::vector<CoverageFont>& fonts) {
    std::vector<std::string> problems;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (const auto& f : fonts) {
            // Fresh for each pair of table and font, so a character missing from a font is
            // reported once for that table, with the first string that uses it, however often it
            // occurs.
            std::set<char16_t> reported;
            for (std::size_t s = 0; s < tables[t].size(); ++s) {
                for (char16_t c : tables[t][s]) {
                    if (c == 0x20 || c == 0x93 || c == 0x0A) continue;
                    if (findGlyph(f.data, c) || !reported.insert(c).second) continue;
                    problems.push_back(tableNames[t] + " string " + std::to_string(s) + ": font " +
                                       std::to_string(f.row) + " has no glyph for " + hex(c));
                }
            }
        }
    }
    return problems;
}

namespace {

// Content without texts and fonts (small test sets) builds without them; one without the other is
// a mistake.
bool hasTextContent(const std::filesystem::path& dir) {
    const bool text = std::filesystem::exists(dir / "text"),
               fonts = std::filesystem::exists(dir / "fonts" / "fonts.txt");
    if (text != fonts)
        throw std::runtime_error((dir / (text ? "fonts/fonts.txt" : "text")).string() +
                                 ": missing (texts and fonts come together)");
    return text;
}

}  // namespace

// The two steps share no state apart from the context: emit reads and parses the sources again. On
// content without texts both return early and add nothing.
ContentStage textContentStage() {
    ContentStage stage;
    stage.name = "text";
    stage.declare = [](BuildContext& ctx) {
        const auto textDir = ctx.contentDir / "text";
        const auto fontFile = ctx.contentDir / "fonts" / "fonts.txt";
        if (!hasTextContent(ctx.contentDir)) return;
        // Held in a local: the range-for would otherwise walk a destroyed temporary.
        const auto sources = readLanguageSources(textDir);
        // Names come from the first language alone, so its entries decide which text ids can be
        // found by name.
        for (const auto& e : sources.front().entries) ctx.set.textIds[e.name] = e.id;
        for (const auto& lang : kLanguages)
            ctx.set.declare(std::string("string_") + lang.code, lang.resourceId,
                            {(textDir / (std::string(lang.code) + ".txt")).string(), 1});
        ctx.set.declare("font_definitions", kFontDefinitionTable, {fontFile.string(), 1});
        for (const auto& r : parseFontSources(readFile(fontFile), fontFile.string())) {
            if (r.dataId < 0) continue;
            const std::string row = "font" + std::to_string(r.row);
            ctx.set.declare(row + "_data", r.dataId, {fontFile.string(), r.line});
            ctx.set.declare(row + "_sheet", r.sheetId, {fontFile.string(), r.line});
        }
    };
    stage.emit = [](BuildContext& ctx) {
        if (!hasTextContent(ctx.contentDir)) return;
        TextContent content = buildTextContent(ctx.contentDir);
        const auto fontFile = (ctx.contentDir / "fonts" / "fonts.txt").string();
        // stringTables, languages and kLanguages share one order, so index l means the same
        // language in all three.
        for (std::size_t l = 0; l < content.stringTables.size(); ++l)
            ctx.place(kLanguages[l].resourceId, {Placement::Own, -1},
                      Entry::byteBlock(content.stringTables[l]), {content.languages[l].file, 1});
        const Placement sub0{Placement::SubPack, 0};
        ctx.place(kFontDefinitionTable, sub0,
                  Entry::intTable(kFontDefinitionColumns, static_cast<int32_t>(content.fonts.size()),
                                  content.fontDefinitions),
                  {fontFile, 1});
        for (const auto& f : content.fonts) {
            // declare named no resources for such a row; only the definition table records it,
            // with ids of -1.
            if (f.source.dataId < 0) continue;
            ctx.place(f.source.dataId, sub0, Entry::byteBlock(f.font.data), {fontFile, f.source.line});
            // The sheets are most of the bytes: in the pack each is a step of the start-up load,
            // where in sub-pack 0 all would be part of its one preload. A font drawn before the
            // pack is read needs its sheet there all the same.
            ctx.place(f.source.sheetId, f.source.boot ? sub0 : Placement{Placement::Pack, -1},
                      pictureTexture(f.font.sheet.width, f.font.sheet.height, f.font.sheet.argb),
                      {fontFile, f.source.line});
        }
    };
    return stage;
}

namespace {

// An entry holds its bytes as 64-bit values; the cast keeps the low eight bits, so a byte held as
// -1 comes out as 0xFF.
std::vector<uint8_t> asBytes(const EntryInfo& e) {
    std::vector<uint8_t> out;
    out.reserve(e.values.size());
    for (int64_t v : e.values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

}  // namespace

// Collects problems instead of stopping at the first. A bad string table or font is skipped and
// the rest still checked, but without a usable definition table the check ends, as it is the only
// way to find the fonts. A standard exception inside the try becomes one more message.
std::vector<std::string> verifyTextResources(const std::filesystem::path& dir) {
    std::vector<std::string> problems;
    DataFolder data(dir);
    std::string why;
    try {
        // A folder whose pack names none of the text resources carries no texts to check.
        bool any = false;
        for (int32_t id : {kFontDefinitionTable, kLanguages[0].resourceId, kLanguages[1].resourceId,
                           kLanguages[2].resourceId, kLanguages[3].resourceId, kLanguages[4].resourceId,
                           kLanguages[5].resourceId})
            any = any || data.word(id) != 0;
        if (!any) return problems;
        std::vector<std::vector<core::String>> tables;
        std::vector<std::string> names;
        for (const auto& lang : kLanguages) {
            const std::string name =
                std::string("string table ") + lang.code + " (" + std::to_string(lang.resourceId) + ")";
            auto e = data.entry(lang.resourceId, why);
            if (!e) {
                problems.push_back(name + ": " + why);
                continue;
            }
            try {
                // If this throws, nothing is added to either list, so tables and names stay the
                // same length.
                tables.push_back(readStringTable(asBytes(*e)));
                names.push_back(name);
            } catch (const std::exception& ex) {
                problems.push_back(name + ": " + ex.what());
                continue;
            }
            if (tables.back().size() < 40) problems.push_back(name + ": fewer than 40 strings");
            // Compared with the first table that could be read, which need not be that of the
            // first language.
            if (tables.back().size() != tables.front().size())
                problems.push_back(name + ": " + std::to_string(tables.back().size()) + " strings where " +
                                   names.front() + " has " + std::to_string(tables.front().size()));
        }
        auto defs = data.entry(kFontDefinitionTable, why);
        if (!defs) {
            problems.push_back("font definition table (1241): " + why);
            return problems;
        }
        // The loop below steps a fixed 6 cells a row, so another width would take ids from the
        // wrong cells.
        if ((defs->word & CODE_MASK) != INTS || defs->width != kFontDefinitionColumns) {
            problems.push_back("font definition table (1241): not an int table of 6 columns");
            return problems;
        }
        std::vector<CoverageFont> fonts;
        for (int32_t row = 0; row < defs->height; ++row) {
            const int32_t dataId = static_cast<int32_t>(defs->values[static_cast<std::size_t>(row * 6)]);
            const int32_t sheetId = static_cast<int32_t>(defs->values[static_cast<std::size_t>(row * 6 + 1)]);
            const std::string name = "font " + std::to_string(row);
            if (dataId < 0) continue;
            auto fd = data.entry(dataId, why);
            if (!fd) {
                problems.push_back(name + " data: " + why);
                continue;
            }
            FontDataContent content;
            try {
                content = readFontData(asBytes(*fd));
            } catch (const std::exception& ex) {
                problems.push_back(name + " data (" + std::to_string(dataId) + "): " + ex.what());
                continue;
            }
            auto sheet = data.entry(sheetId, why);
            if (!sheet) {
                problems.push_back(name + " sheet: " + why);
            } else {
                // A piece at x 250 of width 8 ends at 258 and fails on a sheet 256 wide. The break
                // leaves only the piece loop, so each glyph is reported at most once.
                for (const auto& g : content.glyphs)
                    for (const auto& p : g.pieces)
                        if (p.sx < 0 || p.sy < 0 || p.sx + p.w > sheet->width || p.sy + p.h > sheet->height) {
                            problems.push_back(name + ": the piece of character " + std::to_string(g.code) +
                                               " lies outside its sheet " + std::to_string(sheetId));
                            break;
                        }
            }
            // A font whose sheet is missing or too small still counts here, since coverage needs
            // only its data.
            fonts.push_back({row, std::move(content)});
        }
        if (fonts.empty()) problems.push_back("font definition table (1241): no font");
        auto missing = checkGlyphCoverage(tables, names, fonts);
        problems.insert(problems.end(), missing.begin(), missing.end());
        // These hold pointers into fonts, so fonts must not change until the line-start check is
        // done.
        std::vector<VerifyFont> broken;
        for (const auto& f : fonts) broken.push_back({f.row, &f.data});
        // With a table skipped, index l would no longer match kLanguages, so this runs only when
        // all of them were read.
        for (std::size_t l = 0; l < tables.size() && tables.size() == std::size(kLanguages); ++l) {
            if (std::string(kLanguages[l].code) != "ja") continue;
            auto starts = checkJapaneseLineStarts(tables[l], broken);
            problems.insert(problems.end(), starts.begin(), starts.end());
        }
    } catch (const std::exception& ex) {
        problems.push_back(std::string("text resources: ") + ex.what());
    }
    return problems;
}

}  // namespace respack
