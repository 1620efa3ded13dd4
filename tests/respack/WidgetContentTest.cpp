// Widget trees written as nested nodes become node rows, and the menu checks stop a content
// mistake with its file and line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ContentBuild.h"
#include "WidgetContent.h"
#include "support/ContentFolder.h"

namespace fs = std::filesystem;
using namespace respack;
using testsupport::expectContentError;

namespace {

// Each its own folder, named for these tests.
struct TempDir : testsupport::TempDir {
    // Only the label is passed on; making the folder is left to the shared base.
    TempDir() : testsupport::TempDir("widgets") {}
};

void write(const fs::path& p, const std::string& text) { testsupport::writeText(p, text); }

// Copies the stream whole, line breaks included. A file that cannot be opened gives an empty
// string, not an error.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The smallest menu content: two menus, one item, one softkey, two widget types.
const std::string kTables =
    "table menu_definitions 2925 int32\n"  // line 1
    "  columns v\n"
    "  R(menus)\n"
    "  R(items)\n"
    "  R(softkeys)\n"
    "  R(types)\n"
    "  R(nodes)\n"
    "  none\n"
    "  none\n"
    "  none\n"  // line 10
    "end\n"
    "table menus 10 int32\n"
    "  columns root sk0 sk1 entry exit custom flags\n"
    "  nodes.screen softkeys.back none none none none 0\n"  // line 14
    "  nodes.screen none none A(17,1) none none 0\n"        // line 15
    "end\n"
    "table items 11 int32\n"
    "  columns node image text act deact click enabled visible menu\n"
    "  nodes.button none none 0 0 A(18,0) C(2) C(2) 1\n"  // line 19
    "end\n"
    "table softkeys 12 int32\n"
    "  columns u image text action condition\n"
    "  back: 0 none none A(19) C(2)\n"  // line 23
    "end\n"
    "table types 13 int32\n"
    "  columns c0 c1 c2 c3 c4 c5 c6 sel c8 enabled c10 c11 c12 c13 c14 c15 c16 c17 c18 c19 c20 c21 c22 c23 "
    "c24 c25 c26\n"
    "  box:    4 0 none none 0 0 0 0 0 C(2) C(2) 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"     // line 27
    "  button: 4 0 none none 0 0 0 1 0 C(2) C(2) 0 0 none 0 0 0 0 0 0 0 0 0 0 0 0 1\n"  // line 28
    "end\n";

// Rows are numbered in written order: screen 0, title 1, list 2, then @4 moves button to row 4,
// with border 5 and label 6. The line with = adds no row; it hangs the later label under list. The
// line numbers noted here and in kTables are used by the cases below, so adding a line to either
// text means renumbering them.
const std::string kTree =
    "tree nodes 14 types=types\n"  // line 1
    "  screen box\n"
    "    title box\n"
    "    list box\n"
    "      = label\n"  // line 5
    "  @4 button button\n"
    "    border box\n"
    "  label box\n"  // line 8
    "end\n";

// Source and output folders of one build. A test that builds several times makes a new one each
// time, so nothing is left over from the build before.
struct Built {
    TempDir src, out;
};

// Writes the content with one line of one file replaced (line 0: nothing replaced).
void writeWith(Built& b, const std::string& file, int line, const std::string& replacement) {
    // Only the named file is changed; the other goes out as it stands, so a case differs from the
    // sample in one place.
    auto patch = [&](const std::string& name, const std::string& text) {
        if (name != file || line == 0) return text;
        std::istringstream in(text);
        std::string out, l;
        // Lines count from 1, as in the error messages. A replacement may hold line breaks of its
        // own and so push the later lines down, which is how cases add a row or a whole table.
        for (int n = 1; std::getline(in, l); ++n) out += (n == line ? replacement : l) + "\n";
        return out;
    };
    write(b.src.path / "menus/menus.res", patch("menus/menus.res", kTables));
    write(b.src.path / "menus/nodes.tree", patch("menus/nodes.tree", kTree));
}

}  // namespace

// Each row holds five cells, of which the second is the first child, the third the next sibling
// and the fifth the type; -1 means there is none. Title points to list as its sibling, and list
// points to row 6, which is written further down. Button stands beside screen at the top level,
// yet no sibling link joins them.
TEST(WidgetContent, NestedNodesBecomeFirstChildAndNextSiblingRows) {
    ContentSet set;
    set.parse(kTables, "menus.res");
    // The tree joins the same set as the tables, so that resolve can turn its type names into rows
    // of the types table: box is 0 and button is 1.
    parseTreeFile(set, kTree, "nodes.tree");
    set.resolve();
    const SourceTable* nodes = nullptr;
    for (const auto& t : set.tables)
        if (t.name == "nodes") nodes = &t;
    // Stops the test before the pointer is used if no table named nodes was made.
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->rows.size(), 7u);
    const std::vector<int32_t> expected = {
        0, 1,  -1, 0, 0,  // screen: first child title
        0, -1, 2,  0, 0,  // title: next sibling list
        0, 6,  -1, 0, 0,  // list: child label, placed from below
        0, -1, -1, 0, 0,  // row 3 passed over: an empty leaf
        0, 5,  -1, 0, 1,  // button of type 1 (button)
        0, -1, -1, 0, 0,  // border
        0, -1, -1, 0, 0,  // label
    };
    EXPECT_EQ(nodes->cells, expected);
    // A node's name becomes a constant with its row number, here 4 because of @4. The menu tables
    // refer to nodes through these names.
    EXPECT_EQ(set.constants.at("nodes.button"), 4);
    EXPECT_EQ(set.resourceIds.at("nodes"), 14);
}

// The unchanged sample has to build; otherwise the cases below could fail for a reason other than
// the line they replace.
TEST(WidgetContent, TheMenuSampleBuilds) {
    Built b;
    writeWith(b, "", 0, "");
    EXPECT_NO_THROW(buildContent(b.src.path, b.out.path));
}

TEST(WidgetContent, MistakesStopTheBuildAtTheirLine) {
    struct Case {
        const char* file;
        int line;
        const char* replacement;
        int errorLine;
        const char* message;
    } cases[] = {
        {"menus/nodes.tree", 5, "      = screen", 5, "loops"},
        {"menus/nodes.tree", 8, "  label box\n    = list", 9, "already has a parent"},
        {"menus/nodes.tree", 5, "      = nobody", 5, "no node 'nobody'"},
        {"menus/nodes.tree", 6, "  @2 button button", 6, "rows go up"},
        {"menus/nodes.tree", 7, "    border missing_type", 7, "unknown name 'missing_type'"},
        {"menus/menus.res", 14, "  99 softkeys.back none none none none 0", 14, "root node 99"},
        {"menus/menus.res", 14, "  nodes.screen 3 none none none none 0", 14, "softkey 3"},
        {"menus/menus.res", 19, "  nodes.button none none 0 0 A(18,0) C(2) C(2) 2", 19, "menu id 2"},
        {"menus/menus.res", 19, "  nodes.button none none 0 0 A(18,0) 0 C(2) 1", 19, "write C(2)"},
        {"menus/menus.res", 19, "  nodes.button none none 0 0 A(18,130) C(2) C(2) 1", 19, "menu 130"},
        {"menus/menus.res", 28, "  button: 4 0 none none 0 0 0 1 0 0 C(2) 0 0 none 0 0 0 0 0 0 0 0 0 0 0 0 1",
         28, "write C(2)"},
        {"menus/menus.res", 21, "table softkeys 12 int16", 23, "8- or 16-bit"},
        {"menus/menus.res", 4, "  20", 4, "names resource 20"},
        {"menus/menus.res", 19, "  nodes.button none none 0 0 A(24,9) C(2) C(2) 1", 19, "9 is no option"},
        {"menus/menus.res", 23, "  back: 0 none none A(15,2) C(2)", 23, "takes 1 (on) or 0 (off)"},
        {"menus/menus.res", 29,
         "end\ntable vis 2924 int32\n  columns o t u a b va vb act\n  5 none 0 none none 2 0 13\nend", 32,
         "option 5 (sound) needs the values 1 and 0"},
        {"menus/menus.res", 29,
         "end\ntable vis 2924 int32\n  columns o t u a b va vb act\n  9 none 0 none none 1 0 0\nend", 32,
         "option 9 is no option"},
    };
    for (const auto& c : cases) {
        Built b;
        SCOPED_TRACE(std::string(c.file) + ":" + std::to_string(c.line));
        // The content is written anew for each case, with exactly one line exchanged.
        writeWith(b, c.file, c.line, c.replacement);
        expectContentError(b.src.path, b.out.path, c.file, c.errorLine, c.message);
    }
}

TEST(WidgetContent, ASiblingLoopInAPlainNodeTableIsFound) {
    Built b;
    // Only the menu tables come from the sample. The node table below takes the place of the tree
    // file and keeps the names screen and button, which the menus and items refer to.
    write(b.src.path / "menus/menus.res", kTables);
    write(b.src.path / "menus/nodes.res",
          "table nodes 14 int16\n  columns u first next u2 type\n"
          "  screen: 0 1 -1 0 0\n  0 -1 2 0 0\n  0 -1 1 0 0\n  button: 0 -1 -1 0 1\nend\n");
    expectContentError(b.src.path, b.out.path, "menus/nodes.res", 5, "next sibling");
}

TEST(WidgetContent, MoreThan128MenusStop) {
    Built b;
    std::string tables = kTables;
    std::string rows;
    // With the two menus of the sample this makes 129, one more than allowed, so the ids run from
    // 0 to 128.
    for (int i = 0; i < 127; ++i) rows += "  nodes.screen none none none none none 0\n";
    // The search text includes the following table's head, so the rows land before the end of
    // menus and not of an earlier table.
    tables.insert(tables.find("end\ntable items"), rows);
    write(b.src.path / "menus/menus.res", tables);
    write(b.src.path / "menus/nodes.tree", kTree);
    expectContentError(b.src.path, b.out.path, "menus/menus.res", 16 + 126, "menu id 128");
}

// One line of the demo's trees made into a child loop stops the real build at that line.
TEST(WidgetContent, DemoTreeWithAChildLoopNamesItsLine) {
    TempDir src, out;
    // Works on a copy, so the changed line never reaches the real content folder.
    fs::copy(fs::path(VORTANA_SOURCE_DIR) / "content", src.path, fs::copy_options::recursive);
    const fs::path tree = src.path / "menus" / "widgets.tree";
    std::istringstream in(read(tree));
    std::string text, l;
    int loopLine = 0;
    for (int n = 1; std::getline(in, l); ++n) {
        // Compares the whole line with its indentation. The reference put in its place keeps the
        // same depth, so it hangs button under the same parent as the border it replaces.
        if (l == "    button_border item_border") {
            l = "    = button";
            loopLine = n;
        }
        text += l + "\n";
    }
    // If the demo's tree no longer holds that line, nothing was changed and the build would prove
    // nothing, so the test fails here.
    ASSERT_GT(loopLine, 0);
    write(tree, text);
    expectContentError(src.path, out.path, "menus/widgets.tree", loopLine, "loops");
}
