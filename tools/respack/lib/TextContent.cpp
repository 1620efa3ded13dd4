#include "TextContent.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "StringTable.h"

namespace respack {

namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
    throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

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

std::vector<FontRowSource> parseFontSources(const std::string& text, const std::string& file) {
    std::vector<FontRowSource> rows;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        if (auto hash = raw.find('#'); hash != std::string::npos && raw.find_first_not_of(" \t") == hash) continue;
        std::istringstream words(raw);
        std::string word;
        if (!(words >> word)) continue;
        FontRowSource r;
        r.line = line;
        r.row = static_cast<int>(parseNumber(word, file, line, "row"));
        if (r.row != static_cast<int>(rows.size()))
            fail(file, line, "font row " + std::to_string(r.row) + " where row " + std::to_string(rows.size()) +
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
            if (!seen.insert(key).second) fail(file, line, key + " given twice");
            if (key == "data") {
                r.dataId = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "sheet") {
                r.sheetId = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "size") {
                r.spec.pixelSize = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "colour") {
                long c = parseNumber(value, file, line, key);
                if (c < 0 || c > 0xFFFFFFFFL) fail(file, line, "colour outside 32 bits");
                r.colour = static_cast<uint32_t>(c);
            } else if (key == "spacing") {
                r.spec.spacing = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "extra") {
                r.spec.extraHeight = static_cast<int>(parseNumber(value, file, line, key));
            } else if (key == "outline") {
                r.spec.outline = parseNumber(value, file, line, key) != 0;
            } else if (key == "faces") {
                std::istringstream list(value);
                std::string face;
                while (std::getline(list, face, ',')) {
                    FontFace f;
                    auto at = face.find('#');
                    f.path = face.substr(0, at);
                    if (at != std::string::npos) f.index = static_cast<int>(parseNumber(face.substr(at + 1), file, line, key));
                    if (f.path.empty()) fail(file, line, "empty face name");
                    r.spec.faces.push_back(f);
                }
            } else {
                fail(file, line, "unknown key " + key);
            }
        }
        if (none) {
            if (!seen.empty()) fail(file, line, "a row without a font takes no other values");
            r.dataId = r.sheetId = -1;
        } else {
            for (const char* k : {"data", "sheet", "size", "faces"})
                if (!seen.count(k)) fail(file, line, std::string("missing ") + k + "=");
            if (r.dataId < 0 || r.dataId > 2925 || r.sheetId < 0 || r.sheetId > 2925)
                fail(file, line, "resource ids lie in 0..2925");
            for (const auto& other : rows)
                for (int id : {other.dataId, other.sheetId})
                    if (id >= 0 && (id == r.dataId || id == r.sheetId))
                        fail(file, line, "resource " + std::to_string(id) + " already used on line " +
                                             std::to_string(other.line));
            if (r.dataId == r.sheetId) fail(file, line, "data and sheet need two resources");
        }
        rows.push_back(std::move(r));
    }
    if (rows.empty()) fail(file, line, "no font rows");
    return rows;
}

core::String requiredCharacters(const std::vector<std::vector<core::String>>& tables) {
    std::set<char16_t> all;
    for (char16_t c = 0x21; c < 0x7F; ++c) all.insert(c);
    for (const auto& t : tables)
        for (const auto& s : t) all.insert(s.begin(), s.end());
    return core::String(all.begin(), all.end());
}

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

std::vector<int32_t> sheetCells(const SheetImage& sheet) {
    return std::vector<int32_t>(sheet.argb.begin(), sheet.argb.end());
}

TextContent buildTextContent(const std::filesystem::path& contentDir) {
    TextContent out;
    out.languages = readLanguageSources(contentDir / "text");
    int count = 40;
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
    for (const auto& r : rows) {
        BuiltFont b{r, {}};
        if (r.dataId >= 0) {
            try {
                b.font = rasterizeFont(r.spec, chars);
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

}  // namespace respack
