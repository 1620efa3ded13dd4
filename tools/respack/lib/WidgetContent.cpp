/*
 * Turns nested tree text into flat five-column node tables, and later checks the resolved tables
 * for menu links that cannot be followed. parseTreeFile collects the nodes of a tree line by line
 * and hands them at 'end' to finishTree, which writes the child and sibling links and appends the
 * table to the ContentSet. Checker reads resolved cells through SourceTableView, so it must run
 * after names have become numbers. Both halves stop at the first problem by throwing a
 * ContentError with its source position. widgetContentStage binds them to the declare and emit
 * steps.
 */
#include "WidgetContent.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SourceTableView.h"
#include "core/resources/PackFormat.h"

namespace respack {

namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Base 0 lets stoll read decimal, 0x hex and leading-zero octal, so "0x10" gives 16 and "010"
// gives 8. The whole word must be used up, so "12a" is refused; no digits or an overflow make
// stoll throw, which becomes false too.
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

bool ident(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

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

struct Child {
    std::string name;  // the node placed here
    SourcePos pos;     // the line that places it
};

// row is the node's place in the finished table, which differs from its index in Tree::nodes once
// an @ROW has skipped rows. type stays as written until finishTree.
struct Node {
    std::string name;
    int row = 0;
    std::string type;
    SourcePos pos;
    std::vector<Child> children;
};

// One tree while its lines are read. byName maps a node name to its index in nodes, and rows is
// one past the highest row used, so it is both the next free row and the table's row count: after
// "@7" it is 8, though nodes may hold a single entry.
struct Tree {
    std::string name;
    int id = -1;
    Placement where;
    std::string types;
    SourcePos pos;
    std::vector<Node> nodes;
    std::map<std::string, std::size_t> byName;
    int rows = 0;
};

SourceValue num(int64_t v, const SourcePos& pos) {
    SourceValue s;
    s.number = v;
    s.pos = pos;
    return s;
}

// Checks the collected links, lays out blank rows, then fills in names, types and links. The
// checks come first because rowOf looks names up with at(), and a child can be a reference to a
// node that was never written.
void finishTree(ContentSet& set, Tree& tree) {
    // Where each node is placed as a child; a node has one parent at most.
    std::map<std::string, SourcePos> placedAt;
    // A second parent is refused because a row has a single next-sibling cell: the second list of
    // children would overwrite the link of the first. A node written nested and placed again with
    // '=' is caught here as well.
    for (const Node& n : tree.nodes)
        for (const Child& c : n.children) {
            if (!tree.byName.count(c.name))
                throw ContentError(c.pos, "tree '" + tree.name + "' has no node '" + c.name + "'");
            auto it = placedAt.find(c.name);
            if (it != placedAt.end())
                throw ContentError(c.pos,
                                   "node '" + c.name + "' already has a parent (" + it->second.str() + ")");
            placedAt[c.name] = c.pos;
        }
    SourceTable t;
    t.name = tree.name;
    t.id = tree.id;
    t.typeCode = 3;
    t.placement = tree.where;
    t.pos = tree.pos;
    t.columnNames = {"unused", "first", "next", "unused2", "type"};
    t.columns = 5;
    // Each row starts as a leaf without sibling and with type 0. Rows passed over by @ROW keep
    // these values and an empty name.
    for (int r = 0; r < tree.rows; ++r) {
        t.rows.push_back(
            {num(0, tree.pos), num(-1, tree.pos), num(-1, tree.pos), num(0, tree.pos), num(0, tree.pos)});
        t.rowNames.push_back("");
    }
    auto rowOf = [&](const std::string& name) { return tree.nodes[tree.byName.at(name)].row; };
    for (const Node& n : tree.nodes) {
        t.rowNames[static_cast<std::size_t>(n.row)] = n.name;
        for (auto& cell : t.rows[static_cast<std::size_t>(n.row)]) cell.pos = n.pos;
    }
    // The links carry the line that places the child, so a loop is reported where it is made.
    for (const Node& n : tree.nodes) {
        auto& row = t.rows[static_cast<std::size_t>(n.row)];
        int64_t v = 0;
        SourceValue type = num(0, n.pos);
        if (number(n.type, v)) {
            type.number = v;
        } else {
            // A type that is no number stays a name to be resolved later. With types=T and the
            // type Button, the constant T.Button is preferred when it is already declared;
            // otherwise the name goes out as written.
            type.kind = SourceValue::Name;
            const std::string local = tree.types + "." + n.type;
            type.name = !tree.types.empty() && set.constants.count(local) ? local : n.type;
        }
        row[4] = type;
        // For children A, B and C in rows 1, 4 and 5 the parent's column 1 becomes 1, A's column 2
        // becomes 4 and B's becomes 5; C keeps -1, which ends the list.
        if (!n.children.empty()) row[1] = num(rowOf(n.children[0].name), n.children[0].pos);
        for (std::size_t i = 0; i + 1 < n.children.size(); ++i) {
            auto& sibling = t.rows[static_cast<std::size_t>(rowOf(n.children[i].name))];
            sibling[2] = num(rowOf(n.children[i + 1].name), n.children[i + 1].pos);
        }
    }
    set.declare(t.name, t.id, t.pos);
    set.tables.push_back(std::move(t));
}

}  // namespace

// Works as a small state machine: while tree is empty it expects a header line, otherwise node
// lines up to 'end', so a file may hold several trees in a row. An error throws straight away, and
// constants declared by earlier lines stay in set.
void parseTreeFile(ContentSet& set, const std::string& text, const std::string& file) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    std::unique_ptr<Tree> tree;
    struct Open {
        std::size_t indent;
        std::string name;  // empty for a reference line
    };
    // The lines that can still take children, outermost first, with strictly rising indent. The
    // back is the parent of a deeper line that follows.
    std::vector<Open> open;
    while (std::getline(in, raw)) {
        SourcePos pos{file, ++lineNo};
        std::string line = raw.substr(0, raw.find('#'));
        auto w = words(line);
        if (w.empty()) continue;
        if (!tree) {
            if (w[0] != "tree" || w.size() < 3 || !ident(w[1]))
                throw ContentError(pos, "expected 'tree NAME ID [placement] [types=TABLE]'");
            tree = std::make_unique<Tree>();
            tree->name = w[1];
            tree->pos = pos;
            int64_t id = 0;
            if (!number(w[2], id) || id < 0 || id >= kPackIds)
                throw ContentError(pos, "resource id must be 0 to " + std::to_string(kPackIds - 1));
            tree->id = static_cast<int>(id);
            for (std::size_t i = 3; i < w.size(); ++i) {
                if (w[i].rfind("types=", 0) == 0)
                    tree->types = w[i].substr(6);
                else
                    tree->where = placement(w[i], pos);
            }
            open.clear();
            continue;
        }
        if (w[0] == "end" && w.size() == 1) {
            finishTree(set, *tree);
            tree.reset();
            continue;
        }
        // The indentation is counted in characters, so a tab would make it ambiguous. The whole
        // line up to a '#' is tested, so tabs between words are refused too.
        if (line.find('\t') != std::string::npos) throw ContentError(pos, "indent with spaces, not tabs");
        // Lines at the same or a deeper indentation are closed first, which leaves the nearest
        // shallower line as the parent. With indents 2, 4, 6, 4 the fourth line closes the third
        // and the second and becomes a child of the first.
        const std::size_t indent = line.find_first_not_of(' ');
        while (!open.empty() && open.back().indent >= indent) open.pop_back();
        if (!open.empty() && open.back().name.empty())
            throw ContentError(pos, "a node placed with '=' takes its children where it is written");
        // parent points into tree->nodes, so it must be used before the push_back at the end of
        // the loop, which may move the vector's elements.
        Node* parent = open.empty() ? nullptr : &tree->nodes[tree->byName.at(open.back().name)];
        if (w[0] == "=") {
            if (w.size() != 2 || !ident(w[1])) throw ContentError(pos, "expected '= NODE'");
            if (!parent)
                throw ContentError(pos, "'= " + w[1] + "' places a node, so it needs a parent above it");
            // The name is not looked up here, so a reference may come before the node it places;
            // finishTree checks it.
            parent->children.push_back({w[1], pos});
            // An empty name marks the reference, so that a deeper line below it is refused and not
            // attached to some other parent.
            open.push_back({indent, ""});
            continue;
        }
        Node n;
        n.pos = pos;
        n.row = tree->rows;
        std::size_t at = 0;
        if (w[0][0] == '@') {
            int64_t row = 0;
            // Rows move forward only, which keeps the row numbers unique. With rows 0 to 2 used,
            // @3 is the row the node would get anyway, @7 leaves 3 to 6 empty, and @2 is an error.
            // 32767 is the largest signed 16-bit value.
            if (!number(w[0].substr(1), row) || row < tree->rows || row > 32767)
                throw ContentError(pos, "row " + w[0].substr(1) + " must be a number from " +
                                            std::to_string(tree->rows) + " up (rows go up)");
            n.row = static_cast<int>(row);
            at = 1;
        }
        if (w.size() != at + 2 || !ident(w[at])) throw ContentError(pos, "expected '[@ROW] NODE TYPE'");
        n.name = w[at];
        n.type = w[at + 1];
        if (tree->byName.count(n.name)) throw ContentError(pos, "node '" + n.name + "' written twice");
        const std::string key = tree->name + "." + n.name;
        if (set.constants.count(key)) throw ContentError(pos, "'" + key + "' already names a constant");
        set.constants[key] = n.row;
        tree->rows = n.row + 1;
        if (parent) parent->children.push_back({n.name, pos});
        tree->byName[n.name] = tree->nodes.size();
        open.push_back({indent, n.name});
        tree->nodes.push_back(std::move(n));
    }
    if (tree) throw ContentError(tree->pos, "tree '" + tree->name + "' has no 'end'");
}

// ---------------------------------------------------------------------------------- checks

namespace {

// The rules for a resolved content set, in the order set by run(). Later checks index tables with
// values that earlier ones have proved in range, so the order must be kept.
struct Checker : SourceTableView {
    // A row reference of t's column c into target; negative values are "none" when allowed.
    static void rowRef(const SourceTable& t, int r, int c, const SourceTable& target, bool noneAllowed,
                       const std::string& what) {
        const int32_t v = cell(t, r, c);
        if (v < 0 && noneAllowed) return;
        if (v < 0 || v >= rows(target))
            throw ContentError(pos(t, r, c), "'" + t.name + "' row " + std::to_string(r) + ": " + what + " " +
                                                 std::to_string(v) + " is no row of '" + target.name + "' (" +
                                                 std::to_string(rows(target)) + " rows)");
    }

    void wordsIn32BitTables() const {
        for (const auto& t : set.tables) {
            if (t.typeCode == core::pack::INTS) continue;
            for (const auto& row : t.rows)
                for (const auto& v : row)
                    if (v.kind == SourceValue::Action || v.kind == SourceValue::Action2 ||
                        v.kind == SourceValue::Condition)
                        throw ContentError(v.pos,
                                           "table '" + t.name +
                                               "' is an 8- or 16-bit table: action and condition words "
                                               "need int32");
        }
    }

    void menuIdsOfActions(const SourceTable& menus) const {
        for (const auto& t : set.tables)
            for (int r = 0; r < rows(t); ++r)
                for (int c = 0; c < t.columns; ++c) {
                    if (t.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].kind !=
                        SourceValue::Action)
                        continue;
                    // An action word holds its id in the low 10 bits and a parameter above them.
                    // Menu 5 with action 17 is 5 * 1024 + 17 = 5137: 5137 & 1023 gives 17 and 5137
                    // >> 10 gives 5.
                    const int32_t w = cell(t, r, c), id = w & 1023, menu = w >> 10;
                    if ((id == 17 || id == 18) && (menu < 0 || menu >= rows(menus)))
                        throw ContentError(pos(t, r, c), "action " + std::to_string(id) + " names menu " +
                                                             std::to_string(menu) + ", which '" + menus.name +
                                                             "' does not have");
                }
    }

    // Needs the first-child and next-sibling columns already checked by rowRef, since their values
    // index state directly. The stack is kept by hand so that a long sibling chain does not use up
    // the call stack.
    void nodeLoops(const SourceTable& nodes) const {
        // Depth-first along both chains: meeting a row that is still open is a loop.
        const int n = rows(nodes);
        std::vector<int> state(static_cast<std::size_t>(n), 0);  // 0 new, 1 open, 2 done
        // Starting from each row also finds loops that no root leads into. If row 0 has first
        // child 1 and row 1 has next sibling 0, the walk opens 0, then 1, then meets 0 still open
        // and reports row 1.
        for (int start = 0; start < n; ++start) {
            if (state[static_cast<std::size_t>(start)]) continue;
            std::vector<std::pair<int, int>> stack = {{start, 1}};  // row, next column to follow
            state[static_cast<std::size_t>(start)] = 1;
            while (!stack.empty()) {
                // row and col refer into the stack, so col is advanced before a push, and neither
                // is used after push_back, which may move the entries.
                auto& [row, col] = stack.back();
                // Both links have been followed, so the row is done; reaching it again from
                // elsewhere is no loop.
                if (col > 2) {
                    state[static_cast<std::size_t>(row)] = 2;
                    stack.pop_back();
                    continue;
                }
                const int c = col++;
                const int32_t to = cell(nodes, row, c);
                if (to < 0) continue;
                if (state[static_cast<std::size_t>(to)] == 1)
                    throw ContentError(pos(nodes, row, c),
                                       "'" + nodes.name + "' row " + std::to_string(row) + ": its " +
                                           (c == 1 ? "first child" : "next sibling") + ", row " +
                                           std::to_string(to) + ", leads back to itself: the tree loops");
                if (state[static_cast<std::size_t>(to)] == 0) {
                    state[static_cast<std::size_t>(to)] = 1;
                    stack.push_back({to, 1});
                }
            }
        }
    }

    // Options are the nine ints of the options record; the game reads option 5 as "== 1"
    // where the sound reads it as "not 0", so only 1 and 0 mean the same to both.
    void options() const {
        auto optionError = [](const SourcePos& p, const std::string& what, int32_t v) {
            throw ContentError(p, what + " " + std::to_string(v) + " is no option: options are 0 to 8");
        };
        if (const SourceTable* vis = byId(kVisualOptions)) {
            if (vis->columns < 8 && !vis->rows.empty())
                throw ContentError(vis->pos, "'" + vis->name + "' (visual options) needs 8 columns");
            for (int r = 0; r < rows(*vis); ++r) {
                const int32_t option = cell(*vis, r, 0);
                if (option < 0 || option > 8) optionError(pos(*vis, r, 0), "option", option);
                if (option == 5 && (cell(*vis, r, 5) != 1 || cell(*vis, r, 6) != 0))
                    throw ContentError(pos(*vis, r, 5),
                                       "option 5 (sound) needs the values 1 and 0: the game "
                                       "tests it for 1");
            }
        }
        for (const auto& t : set.tables)
            for (int r = 0; r < rows(t); ++r)
                for (int c = 0; c < t.columns; ++c) {
                    if (t.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].kind !=
                        SourceValue::Action)
                        continue;
                    const int32_t w = cell(t, r, c), id = w & 1023, p = w >> 10;
                    if (id == 24 && (p < 0 || p > 8)) optionError(pos(t, r, c), "action 24 toggles", p);
                    if (id == 15 && p != 0 && p != 1)
                        throw ContentError(pos(t, r, c), "action 15 sets sound option " + std::to_string(p) +
                                                             ": it takes 1 (on) or 0 (off)");
                }
    }

    // The first two checks need no menu definitions, so they also apply to a set without them;
    // such a set then ends here without an error.
    void run() const {
        wordsIn32BitTables();
        options();
        const SourceTable* defs = byId(kMenuDefinitions);
        if (!defs) return;
        if (defs->cells.size() < 8) throw ContentError(defs->pos, "the menu definitions hold 8 entries");
        auto defPos = [&](int i) -> const SourcePos& {
            return pos(*defs, i / defs->columns, i % defs->columns);
        };
        // Follows entry i to its table and insists on a least number of columns, so that the cell
        // calls below stay inside the row.
        auto need = [&](int i, const char* what, int columns) -> const SourceTable& {
            const int32_t id = defs->cells[static_cast<std::size_t>(i)];
            const SourceTable* t = byId(id);
            if (!t || t->typeCode == core::pack::SCREEN_MAP)
                throw ContentError(defPos(i), std::string("entry ") + std::to_string(i) + " (" + what +
                                                  ") names resource " + std::to_string(id) + ", no table");
            if (t->columns < columns)
                throw ContentError(
                    t->pos, "'" + t->name + "' (" + what + ") needs " + std::to_string(columns) + " columns");
            return *t;
        };
        const SourceTable& menus = need(0, "menus", 7);
        const SourceTable& items = need(1, "menu items", 9);
        const SourceTable& softkeys = need(2, "softkeys", 5);
        const SourceTable& types = need(3, "widget types", 27);
        const SourceTable& nodes = need(4, "widget nodes", 5);
        for (int i : {6, 7}) {
            const int32_t id = defs->cells[static_cast<std::size_t>(i)];
            bool known = id == -1;
            for (const auto& [name, rid] : set.resourceIds) known = known || rid == id;
            if (!known)
                throw ContentError(defPos(i), "entry " + std::to_string(i) + " names resource " +
                                                  std::to_string(id) + ", which does not exist");
        }

        if (rows(menus) > 128)
            throw ContentError(pos(menus, 128, 0), "menu id 128 does not fit: menu ids are 0 to 127");
        for (int r = 0; r < rows(menus); ++r) {
            rowRef(menus, r, 0, nodes, false, "root node");
            rowRef(menus, r, 1, softkeys, true, "softkey");
            rowRef(menus, r, 2, softkeys, true, "softkey");
        }
        for (int r = 0; r < rows(types); ++r)
            if (cell(types, r, 7) == 1 && cell(types, r, 9) == 0)
                throw ContentError(pos(types, r, 9), "widget type " + std::to_string(r) +
                                                         " is selectable with enabled condition 0: it could "
                                                         "never be picked (write C(2))");
        for (int r = 0; r < rows(nodes); ++r) {
            rowRef(nodes, r, 1, nodes, true, "first child");
            rowRef(nodes, r, 2, nodes, true, "next sibling");
            rowRef(nodes, r, 4, types, false, "widget type");
        }
        nodeLoops(nodes);
        for (int r = 0; r < rows(items); ++r) {
            rowRef(items, r, 0, nodes, false, "node");
            rowRef(items, r, 8, menus, false, "menu id");
            // Both lookups are in range by now: the item's node was checked just above, the node's
            // type in the loop over nodes.
            const int32_t type = cell(nodes, cell(items, r, 0), 4);
            if (cell(types, type, 7) == 1 && cell(items, r, 6) == 0)
                throw ContentError(pos(items, r, 6), "item " + std::to_string(r) +
                                                         " is selectable with enabled condition 0: it could "
                                                         "never be picked (write C(2))");
        }
        menuIdsOfActions(menus);
    }
};

}  // namespace

void checkMenuContent(const ContentSet& set) { Checker{{set}}.run(); }

// declare parses and registers; the checks wait for emit, when the cells hold resolved numbers.
// This emit writes nothing itself and can only stop the build by throwing.
ContentStage widgetContentStage() {
    ContentStage stage;
    stage.name = "widgets";
    stage.declare = [](BuildContext& ctx) {
        namespace fs = std::filesystem;
        std::vector<fs::path> files;
        for (auto& e : fs::recursive_directory_iterator(ctx.contentDir))
            if (e.is_regular_file() && e.path().extension() == ".tree") files.push_back(e.path());
        // Directory iteration has no specified order, so sorting keeps the order of the tables,
        // and the error met first, the same on each run.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            parseTreeFile(ctx.set, ss.str(), fs::relative(f, ctx.contentDir).string());
        }
    };
    stage.emit = [](BuildContext& ctx) { checkMenuContent(ctx.set); };
    return stage;
}

}  // namespace respack
