// Region layouts written as trees with fixed ids become layout rows with consecutive children and
// invisible filler rows; the checks stop a layout mistake at its file and line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ContentSource.h"
#include "RegionContent.h"

using namespace respack;

namespace {

// Buttons 0 to 3 at regions 56, 57, 65, 64 and the lane hit points 76 to 79 under the root.
const std::vector<std::string> kHud = {
    "layout hud 2830",                                  // 1
    "0 root 0 0 480 320",                               // 2
    "  56 button_0 10 250 40 40 visual=S(89,0)",        // 3
    "  57 button_1 60 250 40 40 type=3 click=A(26,0)",  // 4
    "  64 button_3 160 250 40 40",                      // 5
    "  65 button_2 110 250 40 40",                      // 6
    "  76 hit_0 26 266 8 8",                            // 7
    "  77 hit_1 76 266 8 8",                            // 8
    "  78 hit_2 126 266 8 8",                           // 9
    "  79 hit_3 176 266 8 8",                           // 10
    "end",                                              // 11
};

std::string text(std::vector<std::string> lines, int line = 0, const std::string& replacement = "") {
    if (line > 0) lines[static_cast<std::size_t>(line - 1)] = replacement;
    std::ostringstream out;
    for (const auto& l : lines) out << l << "\n";
    return out.str();
}

// Takes layout text, table text or both; an empty string skips that parser. A ContentError from
// any step leaves through here, so a test can catch it around one call.
ContentSet compile(const std::string& layout, const std::string& tables = "") {
    ContentSet set;
    if (!tables.empty()) set.parse(tables, "tables.res");
    if (!layout.empty()) parseLayoutFile(set, layout, "hud.layout");
    set.resolve();
    // The check runs after resolve() and for both kinds of source, so a hand-written table meets
    // the same rules as a layout.
    checkLayoutContent(set);
    return set;
}

}  // namespace

// The rows are indexed by region id, not by their order in the text, so the highest id, 79, gives
// 80 rows.
TEST(RegionContent, ChildrenTakeConsecutiveRowsAndGapsBecomeInvisibleRows) {
    ContentSet set = compile(text(kHud));
    ASSERT_EQ(set.tables.size(), 1u);
    const SourceTable& t = set.tables[0];
    EXPECT_EQ(t.id, 2830);
    ASSERT_EQ(t.rows.size(), 80u);
    // A row has 12 cells: x y w h children first type visual visible enabled activate click.
    // cell(57, 6), the type of region 57, is therefore cells[690].
    auto cell = [&](int r, int c) { return t.cells[static_cast<std::size_t>(r * 12 + c)]; };
    EXPECT_EQ(cell(0, 4), 24);  // rows 56 to 79
    EXPECT_EQ(cell(0, 5), 56);
    // S(89,0) is stored as 89 with the top bit set. That value is too large for a positive int32,
    // hence the cast to the negative number with the same bits.
    EXPECT_EQ(cell(56, 7), static_cast<int32_t>(0x80000000u | 89u));
    EXPECT_EQ(cell(57, 6), 3);
    EXPECT_EQ(cell(57, 11), packAction(26, 0));
    EXPECT_EQ(cell(65, 0), 110);
    // These are the first and last rows of the two gaps among the root's children, 58 to 63 and 66
    // to 75. A filler has type 2, no visual and width 0.
    for (int filler : {58, 63, 66, 75}) {
        EXPECT_EQ(cell(filler, 6), 2) << filler;
        EXPECT_EQ(cell(filler, 7), -1) << filler;
        EXPECT_EQ(cell(filler, 2), 0) << filler;
    }
    EXPECT_EQ(set.constants.at("hud.button_2"), 65);
}

// Puts one mistake at a time into the good layout and checks the reported line as well as the
// message.
TEST(RegionContent, MistakesStopTheBuildAtTheirLine) {
    struct Case {
        int line;
        const char* replacement;
        int errorLine;
        const char* message;
    } cases[] = {
        {4, "  56 again 60 250 40 40", 4, "used twice"},
        // Region 56's children take rows 55 to 58: its own row among them.
        {3, "  56 button_0 10 250 40 40\n    55 a 0 0 1 1\n    58 b 0 0 1 1", 3, "its own row"},
        // Region 110 under 100: its children 99 and 101 take rows that cover its parent 100.
        {10,
         "  79 hit_3 176 266 8 8\n  100 group 0 0 1 1\n    110 inner 0 0 1 1\n      99 x 0 0 1 1\n"
         "      101 y 0 0 1 1",
         12, "its ancestor 100"},
        // A child of region 1 inside the root's child rows.
        {10, "  79 hit_3 176 266 8 8\n  90 group 0 0 1 1\n    60 inner 0 0 1 1", 12, "used twice"},
        {7, "  76 hit_0 26 100 8 8", 7, "below the lane origin"},
        {4, "  57 button_1 60 250 0 40", 4, "has no size"},
        {4, "  57 button_1 10 250 40 40", 4, "same place as button 0"},
        {2, "  0 root 0 0 480 320 visual=S(70000,0)", 2, "sprite visual"},
        {3, "  56 button_0 10 250 40 40 colour=3", 3, "unknown 'colour=3'"},
    };
    for (const auto& c : cases) {
        try {
            compile(text(kHud, c.line, c.replacement));
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << "built, expected an error for: " << c.replacement;
        } catch (const ContentError& e) {
            EXPECT_EQ(e.pos.line, c.errorLine) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Children ranges are checked on plain rows too: columns 4 and 5 hold the count and the first
// child. In a table of two rows, 3 children from row 1 would need rows 1 to 3; 2 children from row
// 0 would include row 0 itself.
TEST(RegionContent, LayoutRowsWrittenAsATableAreCheckedToo) {
    const std::string head =
        "table plain 100 int32\n"
        "  columns x y w h children first type visual visible enabled activate click\n";
    struct Case {
        const char* rows;
        int errorLine;
        const char* message;
    } cases[] = {
        {"  0 0 10 10 3 1 1 -1 0 0 0 0\n  0 0 1 1 0 0 1 -1 0 0 0 0\n", 3, "pass the table"},
        {"  0 0 10 10 1 1 1 -1 0 0 0 0\n  0 0 1 1 1 0 1 -1 0 0 0 0\n", 4, "its ancestor 0"},
        {"  0 0 10 10 2 0 1 -1 0 0 0 0\n  0 0 1 1 0 0 1 -1 0 0 0 0\n", 3, "its own row"},
    };
    for (const auto& c : cases) {
        try {
            compile("", head + c.rows + "end\n");
            ADD_FAILURE() << "built, expected: " << c.message;
        } catch (const ContentError& e) {
            EXPECT_EQ(e.pos.line, c.errorLine) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}
