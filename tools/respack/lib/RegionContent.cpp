/*
 * Turns layout text into 12-column integer tables and later checks the finished numbers. In the
 * declare step parseLayoutFile reads lines into a LayoutTree, using indentation to find parents;
 * at 'end' finishLayout works out the child ranges and adds the table and its name constants to
 * the ContentSet. In the emit step Checker goes over the tables that have the layout columns. A
 * region's id is also its row number, which is why gaps between ids must be filled with rows.
 */
#include "RegionContent.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "SourceTableView.h"

namespace respack {

namespace {

constexpr int kColumns = 12;
constexpr int kMaxRows = 32768;

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Base 0 lets the prefix choose: 0x10 gives 16 and 010 gives 8. stoll stops at the first character
// it cannot use, so the length test refuses 12abc; an empty or too large number throws and comes
// back as false.
bool number(const std::string& s, int64_t& out) {
    try {
        std::size_t used = 0;
        long long v = std::stoll(s, &used, 0);
        if (used != s.size()) return false;
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

SourceValue num(int64_t v, const SourcePos& pos) {
    SourceValue s;
    s.number = v;
    s.pos = pos;
    return s;
}

// A default Placement already means the pack. For subpack=7 the text after the first 8 characters
// gives 7; a number outside 0 to 255 ends in the same error as an unknown word.
Placement placement(const std::string& s, const SourcePos& pos) {
    Placement p;
    int64_t n = 0;
    if (s == "pack") return p;
    if (s == "own") {
        p.kind = Placement::Own;
    } else if (s.rfind("subpack=", 0) == 0 && number(s.substr(8), n) && n >= 0 && n <= 255) {
        p.kind = Placement::SubPack;
        p.subPack = static_cast<int>(n);
    } else {
        throw ContentError(pos, "unknown placement '" + s + "' (pack, own or subpack=N)");
    }
    return p;
}

// One region line of a layout being read. Links are indexes, not pointers, because the node vector
// moves its elements as it grows. The child count and first row in cells stay 0 until
// finishLayout.
struct RegionNode {
    int id = 0;
    std::string name;
    SourcePos pos;
    std::vector<SourceValue> cells;
    int parent = -1;  // index into the nodes
    std::vector<int> children;
};

struct LayoutTree {
    std::string name;
    int id = -1;
    Placement where;
    SourcePos pos;
    std::vector<RegionNode> nodes;
    std::map<int, int> byId;  // region id -> node index
};

// Code below uses positions in this list as bare numbers: 4 is the child count, 5 the first child
// row, 6 the type and 7 the visual.
const std::vector<std::string> kColumnNames = {"x",    "y",      "w",       "h",       "children", "first",
                                               "type", "visual", "visible", "enabled", "activate", "click"};

// A table with the layout rows' columns, as the layout files make them.
bool isLayout(const SourceTable& t) { return t.columns == kColumns && t.columnNames == kColumnNames; }

// Packs a sprite handle as bit 31 set, the frame in bits 16 to 30 and the sprite in the low 16
// bits: S(5,2) gives 0x80020005, negative as an int32. The frame stops at 32767 to keep clear of
// bit 31. Text in another form goes to parseCellValue.
SourceValue visual(const std::string& text, const SourcePos& pos) {
    if (text.rfind("S(", 0) == 0 && text.back() == ')') {
        const std::string inner = text.substr(2, text.size() - 3);
        const auto comma = inner.find(',');
        int64_t sprite = 0, frame = 0;
        if (comma == std::string::npos || !number(inner.substr(0, comma), sprite) ||
            !number(inner.substr(comma + 1), frame) || sprite < 0 || sprite > 0xFFFF || frame < 0 ||
            frame > 0x7FFF)
            throw ContentError(pos,
                               "a sprite visual is S(SPRITE,FRAME): sprite 0 to 65535, frame 0 to 32767");
        return num(static_cast<int32_t>(0x80000000u | (static_cast<uint32_t>(frame) << 16) |
                                        static_cast<uint32_t>(sprite)),
                   pos);
    }
    return parseCellValue(text, pos);
}

// Works in passes: find the child ranges, claim their rows, then emit a row for each number up to
// the highest id. Regions 0 and 5 alone give six rows.
void finishLayout(ContentSet& set, LayoutTree& layout) {
    if (!layout.byId.count(0)) throw ContentError(layout.pos, "layout '" + layout.name + "' has no region 0");
    int rows = 0;
    for (const auto& n : layout.nodes) rows = std::max(rows, n.id + 1);
    // Which node's range each row belongs to: a row has one parent at most.
    std::vector<int> owner(static_cast<std::size_t>(rows), -1);
    std::vector<SourcePos> ownerPos(static_cast<std::size_t>(rows));
    // The child range of each region, checked first against the path to the root.
    std::vector<std::pair<int, int>> ranges(layout.nodes.size(), {0, -1});
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        const RegionNode& n = layout.nodes[i];
        if (n.children.empty()) continue;
        int lo = kMaxRows, hi = -1;
        for (int c : n.children) {
            lo = std::min(lo, layout.nodes[static_cast<std::size_t>(c)].id);
            hi = std::max(hi, layout.nodes[static_cast<std::size_t>(c)].id);
        }
        ranges[i] = {lo, hi};
        // The walk starts at the region itself and goes up. The claim loop below would refuse such
        // a range too, but as an id used twice; testing here gives the exact reason.
        for (int a = static_cast<int>(i); a >= 0; a = layout.nodes[static_cast<std::size_t>(a)].parent) {
            const int aid = layout.nodes[static_cast<std::size_t>(a)].id;
            if (aid >= lo && aid <= hi)
                throw ContentError(
                    n.pos,
                    "the children of region " + std::to_string(n.id) + " take rows " + std::to_string(lo) +
                        " to " + std::to_string(hi) + ", which cover " +
                        (a == static_cast<int>(i) ? "its own row" : "its ancestor " + std::to_string(aid)));
        }
    }
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        RegionNode& n = layout.nodes[i];
        if (n.children.empty()) continue;
        const auto [lo, hi] = ranges[i];
        // Each row in the range must be a child of this region or no region at all. Children 10
        // and 12 also claim row 11, so a region 11 under another parent is an error.
        for (int r = lo; r <= hi; ++r) {
            auto it = layout.byId.find(r);
            const bool ownChild =
                it != layout.byId.end() &&
                layout.nodes[static_cast<std::size_t>(it->second)].parent == static_cast<int>(i);
            if (it != layout.byId.end() && !ownChild)
                throw ContentError(layout.nodes[static_cast<std::size_t>(it->second)].pos,
                                   "region id " + std::to_string(r) +
                                       " is used twice: it lies in the child rows " + std::to_string(lo) +
                                       " to " + std::to_string(hi) + " of region " + std::to_string(n.id) +
                                       " (" + n.pos.str() + ")");
            if (owner[static_cast<std::size_t>(r)] >= 0)
                throw ContentError(n.pos, "region id " + std::to_string(r) +
                                              " is used twice: it lies in the child rows of region " +
                                              std::to_string(owner[static_cast<std::size_t>(r)]) + " (" +
                                              ownerPos[static_cast<std::size_t>(r)].str() + ") as well");
            owner[static_cast<std::size_t>(r)] = n.id;
            ownerPos[static_cast<std::size_t>(r)] = n.pos;
        }
        // Counts rows, not children: children 10 and 12 give a count of 3 and a first row of 10,
        // since a row can only describe an unbroken range.
        n.cells[4] = num(hi - lo + 1, n.pos);
        n.cells[5] = num(lo, n.pos);
    }
    SourceTable t;
    t.name = layout.name;
    t.id = layout.id;
    t.typeCode = core::pack::INTS;
    t.placement = layout.where;
    t.pos = layout.pos;
    t.columnNames = kColumnNames;
    t.columns = kColumns;
    for (int r = 0; r < rows; ++r) {
        auto it = layout.byId.find(r);
        if (it != layout.byId.end()) {
            t.rows.push_back(layout.nodes[static_cast<std::size_t>(it->second)].cells);
            t.rowNames.push_back(layout.nodes[static_cast<std::size_t>(it->second)].name);
        } else {
            // A gap outside every child range has no owner, so its cells point at the layout line
            // instead.
            const SourcePos& p =
                r < static_cast<int>(ownerPos.size()) && owner[static_cast<std::size_t>(r)] >= 0
                    ? ownerPos[static_cast<std::size_t>(r)]
                    : layout.pos;
            t.rows.push_back({num(0, p), num(0, p), num(0, p), num(0, p), num(0, p), num(0, p), num(2, p),
                              num(-1, p), num(0, p), num(0, p), num(0, p), num(0, p)});
            t.rowNames.push_back("");
        }
    }
    // Region score with id 9 in layout hud becomes the constant hud.score with value 9. A second
    // region of the same name in the layout fails here.
    for (const auto& n : layout.nodes) {
        const std::string key = layout.name + "." + n.name;
        if (set.constants.count(key)) throw ContentError(n.pos, "'" + key + "' already names a constant");
        set.constants[key] = n.id;
    }
    // Must come before the push, which moves t away and leaves its name unspecified.
    set.declare(t.name, t.id, t.pos);
    set.tables.push_back(std::move(t));
}

// Reads finished tables rather than trees. Its rows hides the base class's row count of the same
// name, so that count is called as SourceTableView::rows.
struct Checker : SourceTableView {
    // Needs a table of at least one row, which finishLayout ensures by demanding region 0. Rows
    // the walk does not reach, such as fillers outside all ranges, are not looked at.
    void rows(const SourceTable& t) const {
        const int n = SourceTableView::rows(t);
        std::vector<int> parent(static_cast<std::size_t>(n), -2);  // -2 not reached
        // Depth first from row 0; the path is the chain of parents.
        std::vector<int> stack = {0};
        parent[0] = -1;
        while (!stack.empty()) {
            const int r = stack.back();
            stack.pop_back();
            const int count = cell(t, r, 4), first = cell(t, r, 5);
            if (count <= 0) continue;
            // The sum is done in 64 bits so that huge cell values cannot wrap. In a table of 10
            // rows, first 8 with count 3 gives 11 and fails.
            if (first < 0 || static_cast<int64_t>(first) + count > n)
                throw ContentError(pos(t, r, 5), "'" + t.name + "' row " + std::to_string(r) +
                                                     ": child rows " + std::to_string(first) + " to " +
                                                     std::to_string(static_cast<int64_t>(first) + count - 1) +
                                                     " pass the table (" + std::to_string(n) + " rows)");
            for (int a = r; a >= 0; a = parent[static_cast<std::size_t>(a)])
                if (a >= first && a < first + count)
                    throw ContentError(pos(t, r, 5),
                                       "'" + t.name + "' row " + std::to_string(r) +
                                           ": its child rows cover " +
                                           (a == r ? "its own row" : "its ancestor " + std::to_string(a)));
            for (int c = first; c < first + count; ++c) {
                // A row gets a parent once, so it is pushed at most once and the walk must end.
                if (parent[static_cast<std::size_t>(c)] != -2)
                    throw ContentError(pos(t, r, 5), "'" + t.name + "' row " + std::to_string(c) +
                                                         " is the child of two regions");
                parent[static_cast<std::size_t>(c)] = r;
                stack.push_back(c);
            }
        }
    }

    // The rectangle of a row in the root's coordinates (the root's own offset included).
    static bool world(const SourceTable& t, int row, std::vector<int>& parents, int64_t& x, int64_t& y) {
        if (row < 0 || row >= SourceTableView::rows(t) || parents[static_cast<std::size_t>(row)] == -2)
            return false;
        x = y = 0;
        // Offsets are relative to the parent, so x values of 4 at the root, 100 below it and 10 at
        // the row give 114.
        for (int r = row; r >= 0; r = parents[static_cast<std::size_t>(r)])
            x += cell(t, r, 0), y += cell(t, r, 1);
        return true;
    }

    // rows must have passed on the table first: the parent loop here writes child ranges without a
    // bounds test, and world follows the chain until it meets -1, so a cycle would never end.
    void hud(const SourceTable& t) const {
        const int n = SourceTableView::rows(t);
        std::vector<int> parents(static_cast<std::size_t>(n), -2);
        parents[0] = -1;
        for (int r = 0; r < n; ++r)
            for (int c = cell(t, r, 5); cell(t, r, 4) > 0 && c < cell(t, r, 5) + cell(t, r, 4); ++c)
                parents[static_cast<std::size_t>(c)] = r;
        auto need = [&](int id, int64_t& x, int64_t& y) {
            if (!world(t, id, parents, x, y))
                throw ContentError(
                    t.pos, "'" + t.name + "' (the heads-up display) needs region " + std::to_string(id));
        };
        // Lane origins lie at 750/1024 of the screen's vertical centre; a hit point above them
        // would leave the beat lines without an end.
        const int64_t originY = ((static_cast<int64_t>(cell(t, 0, 3)) / 2) * 750) >> 10;
        for (int lane = 0; lane < 4; ++lane) {
            int64_t x = 0, y = 0;
            need(76 + lane, x, y);
            const int64_t cy = y + cell(t, 76 + lane, 3) / 2;
            // A centre exactly on the origin is refused too. A root height of 320 puts the origin
            // at 160 * 750 >> 10 = 117, so the centre must be at y 118 or more.
            if (cy <= originY)
                throw ContentError(
                    pos(t, 76 + lane, 1),
                    "'" + t.name + "' lane " + std::to_string(lane) + ": its hit point (region " +
                        std::to_string(76 + lane) + ", centre y " + std::to_string(cy) +
                        ") must lie below the lane origin (y " + std::to_string(originY) + ")");
        }
        const int buttons[4] = {56, 57, 65, 64};
        std::vector<std::pair<int64_t, int64_t>> centres;
        for (int b = 0; b < 4; ++b) {
            int64_t x = 0, y = 0;
            need(buttons[b], x, y);
            const int w = cell(t, buttons[b], 2), h = cell(t, buttons[b], 3);
            if (w <= 0 || h <= 0)
                throw ContentError(pos(t, buttons[b], 2), "'" + t.name + "' button " + std::to_string(b) +
                                                              " (region " + std::to_string(buttons[b]) +
                                                              ") has no size");
            // Centres are in root coordinates, so buttons under different parents can be compared:
            // x 10 with width 20 and x 15 with width 10 share centre x 20.
            const std::pair<int64_t, int64_t> c{x + w / 2, y + h / 2};
            for (std::size_t o = 0; o < centres.size(); ++o)
                if (centres[o] == c)
                    throw ContentError(pos(t, buttons[b], 0), "'" + t.name + "' button " + std::to_string(b) +
                                                                  " lies at the same place as button " +
                                                                  std::to_string(o));
            centres.push_back(c);
        }
    }

    void run() const {
        for (const auto& t : set.tables) {
            if (!isLayout(t)) continue;
            rows(t);
            if (t.id == kHudLayout) hud(t);
        }
    }
};

}  // namespace

// A null layout means the reader is between blocks, so one file can hold several layouts. lineNo
// rises before anything is skipped, so positions match the file.
void parseLayoutFile(ContentSet& set, const std::string& text, const std::string& file) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    std::unique_ptr<LayoutTree> layout;
    std::vector<std::pair<std::size_t, int>> open;  // indent, node index
    while (std::getline(in, raw)) {
        SourcePos pos{file, ++lineNo};
        std::string line = raw.substr(0, raw.find('#'));
        auto w = words(line);
        if (w.empty()) continue;
        if (!layout) {
            int64_t id = 0;
            if (w[0] != "layout" || w.size() < 3 || w.size() > 4 || !number(w[2], id))
                throw ContentError(pos, "expected 'layout NAME ID [placement]'");
            if (id < 0 || id >= kPackIds)
                throw ContentError(pos, "resource id must be 0 to " + std::to_string(kPackIds - 1));
            layout = std::make_unique<LayoutTree>();
            layout->name = w[1];
            layout->id = static_cast<int>(id);
            layout->pos = pos;
            if (w.size() == 4) layout->where = placement(w[3], pos);
            open.clear();
            continue;
        }
        if (w[0] == "end" && w.size() == 1) {
            finishLayout(set, *layout);
            layout.reset();
            continue;
        }
        // Indent is a count of characters, in which a tab would count as one. Tabs between words
        // are refused as well.
        if (line.find('\t') != std::string::npos) throw ContentError(pos, "indent with spaces, not tabs");
        // Dropping the open regions at this indent or deeper leaves the nearest shallower one as
        // the parent. After indents 2, 4 and 6, a line at 4 becomes a child of the region at 2.
        const std::size_t indent = line.find_first_not_of(' ');
        while (!open.empty() && open.back().first >= indent) open.pop_back();
        RegionNode n;
        n.pos = pos;
        int64_t id = 0;
        if (w.size() < 6 || !number(w[0], id))
            throw ContentError(pos, "expected 'ID NAME X Y W H [key=value ...]'");
        if (id < 0 || id >= kMaxRows)
            throw ContentError(pos, "region id must be 0 to " + std::to_string(kMaxRows - 1));
        n.id = static_cast<int>(id);
        n.name = w[1];
        if (layout->byId.count(n.id))
            throw ContentError(
                pos, "region id " + std::to_string(n.id) + " is used twice (" +
                         layout->nodes[static_cast<std::size_t>(layout->byId[n.id])].pos.str() + ")");
        // Cells 4 and 5 keep this 0 in a region without children, where Checker stops descending.
        // Defaults go in before the keys are read so that a key can replace them.
        n.cells.assign(kColumns, num(0, pos));
        for (int c = 0; c < 4; ++c) n.cells[static_cast<std::size_t>(c)] = parseCellValue(w[2 + c], pos);
        n.cells[6] = num(1, pos);
        n.cells[7] = num(-1, pos);
        static const std::map<std::string, int> kKeys = {{"type", 6},    {"visual", 7},    {"visible", 8},
                                                         {"enabled", 9}, {"activate", 10}, {"click", 11}};
        for (std::size_t i = 6; i < w.size(); ++i) {
            const auto eq = w[i].find('=');
            auto key = eq == std::string::npos ? kKeys.end() : kKeys.find(w[i].substr(0, eq));
            if (key == kKeys.end())
                throw ContentError(
                    pos, "unknown '" + w[i] + "' (type=, visual=, visible=, enabled=, activate= or click=)");
            // Only the first '=' splits the word. When a key is repeated the last value stands.
            const std::string value = w[i].substr(eq + 1);
            n.cells[static_cast<std::size_t>(key->second)] =
                key->second == 7 ? visual(value, pos) : parseCellValue(value, pos);
        }
        // The index the node will get; the parent, byId and open store it, and the push comes last
        // because it moves n away.
        const int index = static_cast<int>(layout->nodes.size());
        if (!open.empty()) {
            n.parent = open.back().second;
            layout->nodes[static_cast<std::size_t>(n.parent)].children.push_back(index);
        } else if (n.id != 0 || index != 0) {
            throw ContentError(pos, "region " + std::to_string(n.id) +
                                        " has no parent: a layout is one tree under region 0");
        }
        layout->byId[n.id] = index;
        open.push_back({indent, index});
        layout->nodes.push_back(std::move(n));
    }
    // finishLayout runs at 'end' alone, so without this test an unclosed layout would vanish with
    // no error.
    if (layout) throw ContentError(layout->pos, "layout '" + layout->name + "' has no 'end'");
}

void checkLayoutContent(const ContentSet& set) { Checker{{set}}.run(); }

// The work is split because the checks need plain numbers: declare makes tables whose cells may
// still be unresolved, and emit looks at them afterwards.
ContentStage regionContentStage() {
    ContentStage stage;
    stage.name = "regions";
    stage.declare = [](BuildContext& ctx) {
        namespace fs = std::filesystem;
        std::vector<fs::path> files;
        for (auto& e : fs::recursive_directory_iterator(ctx.contentDir))
            if (e.is_regular_file() && e.path().extension() == ".layout") files.push_back(e.path());
        // Directory iteration has no fixed order; sorting makes the table order and the first
        // reported error the same on each run.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            parseLayoutFile(ctx.set, ss.str(), fs::relative(f, ctx.contentDir).string());
        }
    };
    stage.emit = [](BuildContext& ctx) { checkLayoutContent(ctx.set); };
    return stage;
}

}  // namespace respack
