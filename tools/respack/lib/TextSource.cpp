/*
 * Turns text files, one per language, into lists of numbered and named strings and makes sure the
 * translations agree. Each line is cut into id, name and value while still raw bytes; then the
 * value is decoded from UTF-8, its escapes are resolved and the entry is appended. The first bad
 * line ends the work with an exception that names file and line. The comparison between languages
 * runs once all files are parsed and measures the others against the first.
 */
#include "TextSource.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "StringTable.h"

namespace respack {

// The order matters: readLanguageSources returns its results in it and takes the first row as the
// reference for the other five.
const LanguageTable kLanguages[6] = {{"en", 1739}, {"fr", 1737}, {"it", 1755},
                                     {"de", 1745}, {"es", 1740}, {"ja", 1752}};

namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
    throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

// Strict UTF-8 to 16-bit units; only the basic plane (the fonts hold 16-bit character codes).
core::String decodeLine(const std::string& s, const std::string& file, int line) {
    core::String out;
    std::size_t i = 0;
    while (i < s.size()) {
        // Where char is signed, a byte such as 0xE3 would be negative and pass the ASCII test
        // below, hence the cast.
        auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        std::size_t len;
        if (c < 0x80) {
            cp = c, len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            fail(file, line, "character outside the basic multilingual plane");
        } else {
            fail(file, line, "malformed UTF-8");
        }
        if (i + len > s.size()) fail(file, line, "malformed UTF-8");
        for (std::size_t k = 1; k < len; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) fail(file, line, "malformed UTF-8");
            // Each continuation byte adds six bits: E3 81 82 starts as 0x3, becomes 0xC1 and ends
            // as 0x3042.
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF))
            fail(file, line, "malformed UTF-8");
        out.push_back(static_cast<char16_t>(cp));
        i += len;
    }
    return out;
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

core::String unescape(const core::String& raw, const std::string& file, int line) {
    core::String out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char16_t c = raw[i];
        if (c != u'\\') {
            if (c < 0x20) fail(file, line, "control character in text (use an escape)");
            out.push_back(c);
            continue;
        }
        if (++i >= raw.size()) fail(file, line, "backslash at the end of the text");
        switch (raw[i]) {
            case u'n':
                out.push_back(u'\n');
                break;
            case u't':
                out.push_back(u'\t');
                break;
            case u's':
                out.push_back(u' ');
                break;
            case u'\\':
                out.push_back(u'\\');
                break;
            case u'u': {
                // i stands on the u, so the digits are at i + 1 to i + 4 and the last of them must
                // exist.
                if (i + 4 >= raw.size()) fail(file, line, "\\u needs four hex digits");
                int v = 0;
                for (int k = 1; k <= 4; ++k) {
                    int h = hexValue(raw[i + k]);
                    if (h < 0) fail(file, line, "\\u needs four hex digits");
                    v = v * 16 + h;
                }
                out.push_back(static_cast<char16_t>(v));
                i += 4;
                break;
            }
            default:
                fail(file, line, "unknown escape");
        }
    }
    return out;
}

bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The placeholders %1 .. %9 a text uses, as the template filler sees them.
std::set<int> placeholders(const core::String& s) {
    std::set<int> out;
    // Written as i + 1 < size, the bound also holds for an empty string, where size - 1 would
    // wrap. Only one digit counts, so %12 is seen as %1.
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == u'%' && s[i + 1] >= u'1' && s[i + 1] <= u'9') out.insert(s[i + 1] - u'0');
    return out;
}

std::string describe(const std::set<int>& p) {
    std::string out;
    for (int k : p) out += (out.empty() ? "%" : " %") + std::to_string(k);
    return out.empty() ? "none" : out;
}

}  // namespace

// The pointer goes into entries and is good only until that vector changes; nullptr means the id
// is absent.
const TextEntry* TextSource::find(int id) const {
    for (const auto& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

// Ids index the result directly: ids 0 and 5 with minCount 3 give six strings, 1 to 4 empty. Ids
// must not be negative, which parseTextSource ensures by taking digits only.
std::vector<core::String> TextSource::table(int minCount) const {
    int count = minCount;
    for (const auto& e : entries) count = std::max(count, e.id + 1);
    std::vector<core::String> out(static_cast<std::size_t>(count));
    for (const auto& e : entries) out[static_cast<std::size_t>(e.id)] = e.text;
    return out;
}

TextSource parseTextSource(const std::string& utf8, const std::string& file) {
    TextSource src;
    src.file = file;
    std::map<int, int> ids;
    std::map<std::string, int> names;
    std::istringstream in(utf8);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::size_t p = raw.find_first_not_of(" \t");
        if (p == std::string::npos || raw[p] == '#') continue;
        std::size_t q = p;
        while (q < raw.size() && raw[q] >= '0' && raw[q] <= '9') ++q;
        // At most five digits keeps std::stoi within int, so a large id meets the range test below
        // instead of an out_of_range exception.
        if (q == p || q - p > 5) fail(file, line, "expected a text id");
        int id = std::stoi(raw.substr(p, q - p));
        if (id > 32766) fail(file, line, "text id above 32766");
        p = raw.find_first_not_of(" \t", q);
        if (p == q || p == std::string::npos) fail(file, line, "expected a name after the id");
        q = p;
        while (q < raw.size() && isNameChar(raw[q])) ++q;
        if (q == p) fail(file, line, "expected a name of a-z, 0-9 and _");
        std::string name = raw.substr(p, q - p);
        p = raw.find_first_not_of(" \t", q);
        if (p == std::string::npos || raw[p] != '=') fail(file, line, "expected '=' after the name");
        std::string value = raw.substr(p + 1);
        // Just one space after the = belongs to the syntax; a second one is part of the text.
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        if (auto it = ids.find(id); it != ids.end())
            fail(file, line,
                 "text id " + std::to_string(id) + " already given on line " + std::to_string(it->second));
        if (auto it = names.find(name); it != names.end())
            fail(file, line, "name " + name + " already given on line " + std::to_string(it->second));
        ids[id] = line;
        names[name] = line;
        // Blanks were trimmed while \s was still two characters, so a space written that way
        // survives.
        core::String text = unescape(decodeLine(value, file, line), file, line);
        // The limit is on encoded bytes, not characters: 21845 kana of three bytes each just fit,
        // one more does not.
        if (encodeModifiedUtf8(text).size() > 65535) fail(file, line, "text longer than 65535 bytes");
        src.entries.push_back({id, name, std::move(text), line});
    }
    return src;
}

TextSource readTextSource(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error(path.string() + ": cannot read");
    std::ostringstream s;
    s << f.rdbuf();
    return parseTextSource(s.str(), path.string());
}

std::vector<TextSource> readLanguageSources(const std::filesystem::path& textDir) {
    std::vector<TextSource> out;
    for (const auto& lang : kLanguages)
        out.push_back(readTextSource(textDir / (std::string(lang.code) + ".txt")));
    const TextSource& ref = out[0];
    // One id of 39 or more is enough, since table() fills the gaps below it with empty strings.
    if (std::none_of(ref.entries.begin(), ref.entries.end(), [](const TextEntry& e) { return e.id >= 39; }))
        fail(ref.file, 1, "a string table needs at least 40 strings (ids 0 to 39 are templates)");
    for (std::size_t l = 1; l < out.size(); ++l) {
        const TextSource& src = out[l];
        for (const auto& e : src.entries) {
            const TextEntry* r = ref.find(e.id);
            if (!r) fail(src.file, e.line, "text id " + std::to_string(e.id) + " is not in " + ref.file);
            if (r->name != e.name)
                fail(src.file, e.line,
                     "text id " + std::to_string(e.id) + " is " + r->name + " in " + ref.file);
            // Sets are compared, so a translation may reorder or repeat placeholders: %2 %1
            // matches %1 %2.
            if (placeholders(r->text) != placeholders(e.text))
                fail(src.file, e.line,
                     "placeholders " + describe(placeholders(e.text)) + " differ from " +
                         describe(placeholders(r->text)) + " in " + ref.file);
        }
        // The loop above finds ids the reference lacks; this one finds ids the translation lacks.
        // Both together mean equal id sets.
        for (const auto& r : ref.entries)
            if (!src.find(r.id))
                fail(src.file, 1,
                     "missing text " + std::to_string(r.id) + " " + r.name + " (" + ref.file + ":" +
                         std::to_string(r.line) + ")");
    }
    return out;
}

}  // namespace respack
