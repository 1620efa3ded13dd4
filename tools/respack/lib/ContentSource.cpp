/*
 * Reads the .res text format and turns it into numbers in two passes. ContentSet::parse takes one
 * file's text at a time and collects constants, tables and "gen" lines, keeping cells as
 * unresolved SourceValue trees. ContentSet::resolve then looks up the names, packs actions and
 * conditions into 32-bit cells and checks ranges and placements. Resource, text and row names may
 * therefore be used before they are defined, while a "const" line sees only constants read
 * earlier. The files of a folder share one ContentSet and are parsed in sorted path order.
 */
#include "ContentSource.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace respack {

namespace {

std::string trim(const std::string& s) {
    // The casts matter: isspace is undefined for a negative char, which bytes above 127 can be.
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Dots are allowed after the first character so that a cell can name a row of another table as
// TABLE.ROW, the key under which parse() stores it.
bool isIdent(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    });
}

// Takes an optional sign, then decimal or 0x hex, and the whole text must be used up. A leading 0
// doesn't mean octal: "010" is 10 here, while intArgument with base 0 reads it as 8. `out` is
// written only on success.
bool parseNumber(const std::string& s, int64_t& out) {
    std::string t = s;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t = t.substr(1);
    }
    if (t.empty()) return false;
    int base = 10;
    // Needs a digit after the prefix. A bare "0x" stays decimal, stops at the x and fails the
    // check for leftover characters.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t = t.substr(2);
    }
    uint64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    // The limit applies before the sign, so results run from -0xFFFFFFFF to 0xFFFFFFFF. The
    // narrower limits of each table type are checked later in checkRange.
    if (v > 0xFFFFFFFFull) return false;
    out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

// Splits a row into cells at whitespace, keeping parenthesised groups whole.
std::vector<std::string> splitCells(const std::string& line, const SourcePos& pos) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : line) {
        if (c == '(') ++depth;
        if (c == ')') {
            // Caught as soon as depth drops below zero, so ")(" is refused although its brackets
            // balance in number.
            if (--depth < 0) throw ContentError(pos, "unbalanced ')'");
        }
        // Whitespace inside brackets stays in the cell: "A(3, 5) 7" gives the two cells "A(3, 5)"
        // and "7".
        if (std::isspace(static_cast<unsigned char>(c)) && depth == 0) {
            if (!cur.empty()) out.push_back(cur), cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (depth != 0) throw ContentError(pos, "unbalanced '('");
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Tries the forms in a fixed order: number, "none", function call, plain name. Names are only
// stored here and looked up in resolve(), so an unknown name passes this step. Arguments of A, C
// and A2 go through this function again and may be calls themselves.
SourceValue parseValue(const std::string& text, const SourcePos& pos) {
    SourceValue v;
    v.pos = pos;
    std::string s = trim(text);
    if (s.empty()) throw ContentError(pos, "empty value");
    if (parseNumber(s, v.number)) {
        v.kind = SourceValue::Number;
        return v;
    }
    // "none" is a reserved word for -1, and since it is tested before names, a constant called
    // "none" could not be reached from a cell.
    if (s == "none") {
        v.number = -1;
        return v;
    }
    auto open = s.find('(');
    if (open != std::string::npos) {
        if (s.back() != ')') throw ContentError(pos, "bad value '" + s + "'");
        std::string fn = s.substr(0, open);
        std::string inner = s.substr(open + 1, s.size() - open - 2);
        std::vector<std::string> parts;
        std::string cur;
        // Only commas outside nested brackets separate arguments: "A(C(1,2),3)" splits into
        // "C(1,2)" and "3".
        int depth = 0;
        for (char c : inner) {
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if (c == ',' && depth == 0) {
                parts.push_back(trim(cur));
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        // Empty brackets give no parts at all, while a trailing comma gives an empty last part:
        // "A(1,)" has two, and the second is refused as an empty value.
        if (!trim(cur).empty() || !parts.empty()) parts.push_back(trim(cur));
        if (fn == "A" || fn == "C" || fn == "A2") {
            std::size_t want = fn == "A2" ? 3 : 0;
            if (want ? parts.size() != want : (parts.empty() || parts.size() > 2))
                throw ContentError(
                    pos, fn + "(...) takes " + (want ? "3 arguments" : "1 or 2 arguments") + ": '" + s + "'");
            v.kind = fn == "A"   ? SourceValue::Action
                     : fn == "C" ? SourceValue::Condition
                                 : SourceValue::Action2;
            for (auto& p : parts) v.args.push_back(parseValue(p, pos));
            return v;
        }
        // The percentage must be a literal number, not a constant. It stays in v.number, since
        // resolve() writes 0 into the cell for this kind.
        if (fn == "M") {
            int64_t share = 0;
            if (parts.size() != 1 || !parseNumber(parts[0], share) || share < 1 || share > 100)
                throw ContentError(pos, "M(...) takes one percentage 1 to 100: '" + s + "'");
            v.kind = SourceValue::MedalShare;
            v.number = share;
            return v;
        }
        if (fn == "R" || fn == "T") {
            if (parts.size() != 1 || !isIdent(parts[0]))
                throw ContentError(pos, fn + "(...) takes one name: '" + s + "'");
            v.kind = fn == "R" ? SourceValue::ResourceRef : SourceValue::TextRef;
            v.name = parts[0];
            return v;
        }
        throw ContentError(pos, "unknown function '" + fn + "'");
    }
    if (!isIdent(s)) throw ContentError(pos, "bad value '" + s + "'");
    v.kind = SourceValue::Name;
    v.name = s;
    return v;
}

// "pack" returns a Placement as constructed, so it means the same as giving no placement.
Placement parsePlacement(const std::string& s, const SourcePos& pos) {
    Placement p;
    if (s == "pack") return p;
    if (s == "own") {
        p.kind = Placement::Own;
        return p;
    }
    if (s.rfind("subpack=", 0) == 0) {
        int64_t n = 0;
        if (!parseNumber(s.substr(8), n) || n < 0 || n > 255)
            throw ContentError(pos, "sub-pack number must be 0 to 255: '" + s + "'");
        p.kind = Placement::SubPack;
        p.subPack = static_cast<int>(n);
        return p;
    }
    throw ContentError(pos, "unknown placement '" + s + "' (pack, own or subpack=N)");
}

int typeCodeOf(const std::string& t, const SourcePos& pos) {
    if (t == "sizemap") return core::pack::SCREEN_MAP;
    if (t == "int8") return core::pack::BYTES;
    if (t == "uint8") return core::pack::UBYTES;
    if (t == "int16") return core::pack::SHORTS;
    if (t == "uint16") return core::pack::USHORTS;
    if (t == "int32") return core::pack::INTS;
    throw ContentError(pos, "unknown table type '" + t + "' (int8, uint8, int16, uint16, int32, sizemap)");
}

int parseId(const std::string& s, const SourcePos& pos) {
    int64_t id = 0;
    if (!parseNumber(s, id) || id < 0 || id >= kPackIds)
        throw ContentError(pos, "resource id must be 0 to " + std::to_string(kPackIds - 1) + ": '" + s + "'");
    return static_cast<int>(id);
}

}  // namespace

// A missing key gives the fallback, but a key with a bad value is an error. "12px" converts but
// leaves characters over, so it falls out of the try block to the same throw that a failed
// conversion reaches through the empty catch. With base 0 the prefix picks the base: 0x10 is 16
// and 010 is 8.
int intArgument(const SourceGenerator& g, const std::string& key, int fallback, int base) {
    auto it = g.args.find(key);
    if (it == g.args.end()) return fallback;
    try {
        std::size_t used = 0;
        int v = std::stoi(it->second, &used, base);
        if (used == it->second.size()) return v;
    } catch (const std::exception&) {
    }
    throw ContentError(g.pos, key + "=" + it->second + " is not a number");
}

// The id takes bits 0 to 9 and the parameter the 22 bits above: id 5 with parameter 3 gives 5 + 3
// * 1024 = 3077. Shifting as unsigned keeps a negative parameter well defined, and its top ten
// bits drop off. Ranges are not checked here; the Resolver does that before it calls.
int32_t packAction(int32_t id, int32_t param) {
    return static_cast<int32_t>(static_cast<uint32_t>(id) | (static_cast<uint32_t>(param) << 10));
}
// The id takes bits 0 to 9, `a` bits 10 to 20 and `b` bits 21 to 31: 1, 2, 3 gives 1 + 2 * 1024 +
// 3 * 2097152 = 6293505. The masks stop a large `a` from running into `b`. A `b` of 1024 or more
// sets the top bit, so the result is negative.
int32_t packAction2(int32_t id, int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(id) | ((static_cast<uint32_t>(a) & 2047u) << 10) |
                                ((static_cast<uint32_t>(b) & 2047u) << 21));
}

// Keeps names and ids unique in both directions, across tables and generators alike. The map is
// keyed by name, so finding a clash of ids takes a walk through it.
void ContentSet::declare(const std::string& name, int id, const SourcePos& pos) {
    if (resourceIds.count(name))
        throw ContentError(pos, "resource name '" + name + "' already used at " + namePos[name].str());
    for (auto& [n, i] : resourceIds)
        if (i == id)
            throw ContentError(pos, "resource id " + std::to_string(id) + " already used by '" + n + "'");
    resourceIds[name] = id;
    namePos[name] = pos;
}

void ContentSet::parse(const std::string& text, const std::string& file) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Non-null while between "table" and "end", and it decides how a line is read: inside a table
    // "const" or "gen" is not a directive but the first cell of a row.
    SourceTable* table = nullptr;
    while (std::getline(in, raw)) {
        ++lineNo;
        SourcePos pos{file, lineNo};
        // A '#' cuts the line wherever it stands, even inside brackets.
        auto hash = raw.find('#');
        std::string line = trim(hash == std::string::npos ? raw : raw.substr(0, hash));
        if (line.empty()) continue;
        auto words = splitCells(line, pos);
        // The line is not empty after trimming, so splitCells returned at least one word.
        const std::string& head = words[0];
        if (table) {
            if (head == "end") {
                if (table->columns == 0)
                    throw ContentError(table->pos, "table '" + table->name + "' has no columns line");
                table = nullptr;
                continue;
            }
            if (head == "columns") {
                if (words.size() < 2) throw ContentError(pos, "columns needs at least one name");
                table->columnNames.assign(words.begin() + 1, words.end());
                table->columns = static_cast<int>(table->columnNames.size());
                continue;
            }
            if (table->columns == 0) throw ContentError(pos, "rows before the columns line");
            std::string rowName;
            std::size_t first = 0;
            // A first word such as "gold:" names the row and is not a cell. The colon must end the
            // word, so "gold:5" is read as a value and refused.
            if (head.back() == ':' && head.size() > 1) {
                rowName = head.substr(0, head.size() - 1);
                if (!isIdent(rowName)) throw ContentError(pos, "bad row name '" + rowName + "'");
                first = 1;
            }
            std::vector<SourceValue> row;
            for (std::size_t i = first; i < words.size(); ++i) row.push_back(parseValue(words[i], pos));
            // The row name is already left out of this count.
            if (static_cast<int>(row.size()) != table->columns)
                throw ContentError(pos, "row has " + std::to_string(row.size()) + " values, table '" +
                                            table->name + "' has " + std::to_string(table->columns) +
                                            " columns");
            if (!rowName.empty()) {
                // A row name is a constant holding the row's index.
                std::string key = table->name + "." + rowName;
                if (constants.count(key)) throw ContentError(pos, "row name '" + rowName + "' used twice");
                // Taken before the row is pushed, so the first row gets 0. The table name in the
                // key lets two tables use the same row name.
                constants[key] = static_cast<int64_t>(table->rows.size());
            }
            table->rows.push_back(std::move(row));
            // Unnamed rows add an empty string, which keeps rowNames in step with rows.
            table->rowNames.push_back(rowName);
            continue;
        }
        if (head == "const") {
            // const NAME = value
            if (words.size() != 4 || words[2] != "=" || !isIdent(words[1]))
                throw ContentError(pos, "expected 'const NAME = number'");
            int64_t v = 0;
            if (!parseNumber(words[3], v)) {
                // A constant may copy another one, but only one already read, since this lookup
                // happens during parsing.
                auto it = constants.find(words[3]);
                if (it == constants.end()) throw ContentError(pos, "unknown constant '" + words[3] + "'");
                v = it->second;
            }
            if (constants.count(words[1]))
                throw ContentError(pos, "constant '" + words[1] + "' defined twice");
            constants[words[1]] = v;
        } else if (head == "table") {
            // table NAME ID TYPE [placement] [lz]
            if (words.size() < 4 || !isIdent(words[1]))
                throw ContentError(pos, "expected 'table NAME ID TYPE [pack|own|subpack=N] [plain]'");
            SourceTable t;
            t.name = words[1];
            t.id = parseId(words[2], pos);
            t.typeCode = typeCodeOf(words[3], pos);
            t.pos = pos;
            // The words after the type may come in any order, and of several placements the last
            // one counts.
            for (std::size_t i = 4; i < words.size(); ++i) {
                if (words[i] == "plain")
                    t.plain = true;
                else
                    t.placement = parsePlacement(words[i], pos);
            }
            // Declared before the push, so a table with a name or id in use is never added to the
            // list.
            declare(t.name, t.id, pos);
            tables.push_back(std::move(t));
            table = &tables.back();
        } else if (head == "gen") {
            // gen KIND NAME ID [placement] [key=value ...]
            if (words.size() < 4 || !isIdent(words[2]))
                throw ContentError(pos, "expected 'gen KIND NAME ID [placement] [key=value ...]'");
            SourceGenerator g;
            g.kind = words[1];
            g.name = words[2];
            g.id = parseId(words[3], pos);
            g.pos = pos;
            for (std::size_t i = 4; i < words.size(); ++i) {
                auto eq = words[i].find('=');
                // Tested before the key=value form, because "subpack=3" also contains '=' and
                // would otherwise become a generator argument.
                if (words[i] == "pack" || words[i] == "own" || words[i].rfind("subpack=", 0) == 0) {
                    g.placement = parsePlacement(words[i], pos);
                } else if (eq != std::string::npos && eq > 0) {
                    // Splits at the first '=', so the value may contain more of them. A key given
                    // twice keeps its last value.
                    g.args[words[i].substr(0, eq)] = words[i].substr(eq + 1);
                } else {
                    throw ContentError(pos, "bad generator argument '" + words[i] + "'");
                }
            }
            // The kind is not checked here; buildContent refuses an unknown one when it looks for
            // the generator.
            declare(g.name, g.id, pos);
            generators.push_back(std::move(g));
        } else {
            throw ContentError(pos, "unknown directive '" + head + "'");
        }
        // A pointer into the vector stays valid until the next push; tables are pushed only above.
    }
    // `table` lives only for this call, so a table can't run on into the next file.
    if (table) throw ContentError(table->pos, "table '" + table->name + "' has no 'end'");
}

namespace {

// Works out the number of one cell, calling itself for the arguments of actions and conditions.
// The table is needed so that a cell can use the row names of its own table without a prefix.
struct Resolver {
    ContentSet& set;
    const SourceTable& table;

    int64_t value(const SourceValue& v) {
        switch (v.kind) {
            case SourceValue::Number:
                return v.number;
            case SourceValue::MedalShare:
                return 0;
            // The first match wins: a constant, then a row of this table, then a resource. A
            // constant therefore hides a row of the same name. "TABLE.ROW" for another table is
            // found by the first lookup, as row names are stored among the constants.
            case SourceValue::Name: {
                auto c = set.constants.find(v.name);
                if (c != set.constants.end()) return c->second;
                auto local = set.constants.find(table.name + "." + v.name);
                if (local != set.constants.end()) return local->second;
                auto r = set.resourceIds.find(v.name);
                if (r != set.resourceIds.end()) return r->second;
                throw ContentError(v.pos, "unknown name '" + v.name + "'");
            }
            case SourceValue::ResourceRef: {
                auto r = set.resourceIds.find(v.name);
                if (r == set.resourceIds.end())
                    throw ContentError(v.pos, "reference to missing resource '" + v.name + "'");
                return r->second;
            }
            // textIds is not filled by parse(), so the text names must be registered before
            // resolve() runs.
            case SourceValue::TextRef: {
                auto t = set.textIds.find(v.name);
                if (t == set.textIds.end())
                    throw ContentError(v.pos, "reference to missing text '" + v.name + "'");
                return t->second;
            }
            case SourceValue::Action:
            case SourceValue::Condition: {
                int64_t id = value(v.args[0]);
                // A missing parameter counts as 0. "none" gives -1, which is allowed here but
                // refused by A2, whose parameters can't be negative.
                int64_t p = v.args.size() > 1 ? value(v.args[1]) : 0;
                if (id < 0 || id > 1023)
                    throw ContentError(v.pos, "action or condition id must be 0 to 1023");
                // 22 signed bits run from -2097152 to 2097151. Beyond that, packAction would drop
                // high bits and store another number without notice.
                if (p < -(1 << 21) || p >= (1 << 21))
                    throw ContentError(v.pos, "parameter must fit 22 signed bits");
                return packAction(static_cast<int32_t>(id), static_cast<int32_t>(p));
            }
            case SourceValue::Action2: {
                int64_t id = value(v.args[0]), a = value(v.args[1]), b = value(v.args[2]);
                if (id < 0 || id > 1023) throw ContentError(v.pos, "action id must be 0 to 1023");
                if (a < 0 || a > 2047 || b < 0 || b > 2047)
                    throw ContentError(v.pos, "A2 parameters must be 0 to 2047");
                return packAction2(static_cast<int32_t>(id), static_cast<int32_t>(a),
                                   static_cast<int32_t>(b));
            }
        }
        return 0;
    }
};

// Checks the 64-bit value before it is narrowed. SCREEN_MAP shares the signed 16-bit range, so a
// width, height or resource id in a map may not exceed 32767.
void checkRange(int64_t v, int typeCode, const SourcePos& pos) {
    int64_t lo = INT32_MIN, hi = 0xFFFFFFFFll;  // int32 cells also take unsigned hex such as 0xFF000000
    switch (typeCode) {
        case core::pack::BYTES:
            lo = -128, hi = 127;
            break;
        case core::pack::UBYTES:
            lo = 0, hi = 255;
            break;
        case core::pack::SHORTS:
        case core::pack::SCREEN_MAP:
            lo = -32768, hi = 32767;
            break;
        case core::pack::USHORTS:
            lo = 0, hi = 65535;
            break;
        default:
            break;
    }
    if (v < lo || v > hi)
        throw ContentError(pos, "value " + std::to_string(v) + " does not fit the table's type");
}

}  // namespace

// Fills each table's cells first and checks placements afterwards, since the screen-size map
// checks read resource ids from those cells.
void ContentSet::resolve() {
    for (auto& t : tables) {
        // Starting from an empty list means a second call replaces the cells instead of doubling
        // them.
        t.cells.clear();
        if (t.rows.size() > 65535)
            throw ContentError(t.pos, "table '" + t.name + "' has more than 65535 rows");
        Resolver r{*this, t};
        for (auto& row : t.rows)
            for (auto& cell : row) {
                int64_t v = r.value(cell);
                checkRange(v, t.typeCode, cell.pos);
                // Going through uint32_t keeps the bit pattern of large unsigned values:
                // 0xFF000000 is stored as -16777216.
                t.cells.push_back(static_cast<int32_t>(static_cast<uint32_t>(v)));
            }
    }
    // Sub-pack n keeps its index in slot n: nothing else may live there.
    auto checkSubPack = [&](const Placement& p, const SourcePos& pos) {
        if (p.kind != Placement::SubPack) return;
        // Walks resourceIds instead of the tables, so names registered by other code before
        // resolve() count too.
        for (auto& [name, id] : resourceIds)
            if (id == p.subPack)
                throw ContentError(pos, "sub-pack " + std::to_string(p.subPack) + " needs id " +
                                            std::to_string(p.subPack) + " for its index, but '" + name +
                                            "' uses it");
    };
    for (auto& t : tables) checkSubPack(t.placement, t.pos);
    // A screen-size map's versions are read again from their own files on every new choice.
    auto placementOf = [&](int id, const Placement** p, bool* isMap) {
        // Searches tables and generators only, so a version of a screen-size map must come from a
        // "table" or "gen" line. The placement is handed back as a pointer into those lists, which
        // don't change during resolve().
        for (auto& t : tables)
            if (t.id == id) {
                *p = &t.placement;
                *isMap = t.typeCode == core::pack::SCREEN_MAP;
                return true;
            }
        for (auto& g : generators)
            if (g.id == id) {
                *p = &g.placement;
                *isMap = false;
                return true;
            }
        return false;
    };
    for (auto& t : tables) {
        if (t.typeCode != core::pack::SCREEN_MAP) continue;
        // Must come before the loop below, which takes the third cell of each row. tableEntry
        // relies on the same three columns.
        if (t.columns != 3)
            throw ContentError(t.pos, "a screen-size map has the columns width height resource");
        if (t.rows.empty()) throw ContentError(t.pos, "a screen-size map needs at least one version");
        if (t.placement.kind != Placement::Pack)
            throw ContentError(t.pos, "a screen-size map must stay in the pack");
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            // Cells lie row after row, so the resource id of row r is at 3r + 2: index 2 for the
            // first row, 5 for the second.
            int id = t.cells[r * 3 + 2];
            const Placement* p = nullptr;
            bool isMap = false;
            if (!placementOf(id, &p, &isMap))
                throw ContentError(t.rows[r][2].pos,
                                   "version resource " + std::to_string(id) + " does not exist");
            if (isMap) throw ContentError(t.rows[r][2].pos, "a version cannot itself be a screen-size map");
            if (p->kind != Placement::Own)
                throw ContentError(t.rows[r][2].pos, "a version must be an own-file resource");
        }
    }
    for (auto& g : generators) checkSubPack(g.placement, g.pos);
}

// Only parses. The caller still has to register outside names and then call resolve() before the
// cells hold numbers.
ContentSet parseContentDir(const std::string& dir) {
    namespace fs = std::filesystem;
    ContentSet set;
    std::vector<fs::path> files;
    // With an error code is_directory doesn't throw, so an unreadable path ends in the same
    // ContentError as a missing folder.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw ContentError({dir, 0}, "content folder not found");
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".res") files.push_back(e.path());
    // Directory iteration has no fixed order. Sorting makes the result repeatable, and it matters
    // for constants: a file can use those of files sorted before it, but not of later ones.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // Error positions name the file relative to the content folder.
        set.parse(ss.str(), fs::relative(f, dir).string());
    }
    return set;
}

// Gives code outside this file the same cell syntax as table rows. The result is unresolved: a
// name, R(...) or T(...) comes back as text, not as an id.
SourceValue parseCellValue(const std::string& text, const SourcePos& pos) { return parseValue(text, pos); }

}  // namespace respack
