// The timeline and taps-table checks stop a content mistake with its file and line.
#include <gtest/gtest.h>

#include <string>

#include "ContentBuild.h"
#include "TimelineContent.h"

using namespace respack;

namespace {

// Feeds small content texts through the timeline stage and looks either at the resulting table
// cells or at the error text. The base holds the tables the cases share, and its BPM stands for a
// beat rate that must be supplied before names are resolved: one test defines it as a constant,
// the check helper replaces it in the text. The helper then parses, declares, resolves and checks
// in that order, and turns a content error into a string so that one table of cases can cover
// accepted and refused input.
const char* const kBase = R"(
table tracks 430 int32
  columns music bpm beat0 intensity
  2240 BPM 0 none
end
table taps 900 int32
  columns beat lane kind
  4 0 tap
  5 1 tap
  6 0 hold
  8 0 end
  9 2 slide
  10 3 end
end
table outro_a 2573 int32
  columns start event duration a b c d e
  0 marker 4000 0 0 0 0 0
end
table outro_b 2603 int32
  columns start event duration a b c d e
  0 marker 4000 0 0 0 0 0
end
table outro_c 2523 int32
  columns start event duration a b c d e
  0 marker 4000 0 0 0 0 0
end
table levels 2647 int32
  columns stage timeline
  0 R(level)
end
)";

// Builds the base with `level` as the level's timeline rows and `extra` tables; "" when accepted.
std::string check(const std::string& level, const std::string& extra = "",
                  const std::string& bpm = "125829120", int musicMs = 96000) {
    // The level table comes last and its rows are pasted in as they are, so the level and extra
    // texts must end each row with a line break.
    std::string text =
        kBase + extra + "table level 901 int32\n  columns start event duration a b c d e\n" + level + "end\n";
    const std::string marker = "BPM";
    // Only the first match is replaced, and the search minds case: the column name bpm in the base
    // stays as it is.
    text.replace(text.find(marker), marker.size(), bpm);
    try {
        BuildContext ctx;
        ctx.set.parse(text, "t.res");
        timelineContentStage().declare(ctx);
        ctx.set.resolve();
        // Runs after resolve, because the checks read cells as numbers. The map gives music 2240
        // its length in milliseconds, so no sound file is needed.
        checkTimelines(ctx.set, {{2240, musicMs}});
        return "";
    } catch (const ContentError& e) {
        // Only content errors become text; another exception leaves the helper and fails the test.
        return e.what();
    }
}

// The tap line most cases start from: it begins at 1000 ms and plays the base's taps table. Cases
// add rows to it that clash with its span.
const std::string kTapline = "  1000 tapline 0 taps 0 none 0 0\n";

}  // namespace

// Pins the numbers behind the named forms. An event row of eight written values becomes nine
// cells, with the duration moved to the fourth; a tap row of three also becomes nine.
TEST(TimelineContent, NamedFormsBecomeEventAndTapRows) {
    BuildContext ctx;
    ctx.set.parse(std::string(kBase) + "const BPM = 125829120\n" +
                      "table level 901 int32\n  columns start event duration a b c d e\n" +
                      "  0 cut 1000 0 0 0 0 0\n  500 action 0 A(29, 2) C(2) 0 0 0\nend\n",
                  "t.res");
    timelineContentStage().declare(ctx);
    ctx.set.resolve();
    for (const auto& t : ctx.set.tables) {
        if (t.id == 901) {
            // A(29, 2) packs its argument above the low ten bits: 29 | 2 << 10 is 2077.
            EXPECT_EQ(t.cells, (std::vector<int32_t>{0, 5, 0, 1000, 0, 0, 0, 0, 0, 500, 6, 0, 0, 29 | 2 << 10,
                                                     2, 0, 0, 0}));
        }
        if (t.id == 900) {
            // Six rows of nine cells; checked first because the slices below index into them.
            ASSERT_EQ(t.cells.size(), 54u);
            // Row 2 is the hold on beat 6. Beats are stored in 64ths, so 6 becomes 384, and the
            // fourth cell names row 3, the end on the same lane.
            EXPECT_EQ(std::vector<int32_t>(t.cells.begin() + 18, t.cells.begin() + 27),
                      (std::vector<int32_t>{384, 0, 0, 3, -1, 0, 0, 0, 0}));
            // Row 4 is the slide on lane 2, and its end is row 5 on lane 3.
            EXPECT_EQ(t.cells[36 + 3], 5);
        }
    }
}

TEST(TimelineContent, RejectsWhatThePlayStateAndTheBuilderCannotRun) {
    std::string dense = "table dense 905 int32\n  columns beat lane kind\n";
    // All 70 taps share beat 4, spread over lanes 0 to 3, so they are pending together.
    for (int i = 0; i < 70; ++i) dense += "  4 " + std::to_string(i % 4) + " tap\n";
    dense += "end\n";
    std::string chain;
    // Tables 910 to 915 each inject the next one, and 916 closes the chain with a marker. Entered
    // from the level, that nests well past the limit of 4 without any table injecting itself, so
    // the depth check must answer and not the loop check.
    for (int i = 0; i < 6; ++i)
        chain += "table chain" + std::to_string(i) + " " + std::to_string(910 + i) +
                 " int32\n  columns start event duration a b c d e\n  0 action 0 A(55, " +
                 std::to_string(911 + i) + ") C(2) 0 0 0\nend\n";
    chain +=
        "table chain6 916 int32\n  columns start event duration a b c d e\n  0 marker 10 0 0 0 0 0\nend\n";
    struct Case {
        std::string level, extra, bpm;
        int musicMs;
        std::string error;
    } cases[] = {
        {kTapline, "", "125829120", 96000, ""},
        {kTapline, "", "0", 96000, "beat rate must be above 0"},
        {kTapline, "", "125829120", 7000, "music 2240 lasts 7000 ms"},
        {kTapline, "", "125829120", 12000, "intro offset"},
        {"  1000 tapline 0 dense 0 none 0 0\n", dense, "125829120", 96000, "70 taps are pending at once"},
        {"  1000 tapline 0 bad 0 none 0 0\n",
         "table bad 906 int32\n  columns a b c d e f g h i\n  256 0 0 0 -1 0 0 0 0\nend\n", "125829120",
         96000, "drag end row 0 is not after the row"},
        {kTapline + "  6000 skippable 2000 0 0 0 0 0\n", "", "125829120", 96000, "skippable span overlaps"},
        {kTapline + "  3000 timescale 500 512 0 0 0 0\n", "", "125829120", 96000, "time scale inside"},
        {"  0 action 0 A(55, 901) C(2) 0 0 0\n", "", "125829120", 96000, "injects itself"},
        {"  0 action 0 A(55, 910) C(2) 0 0 0\n", chain, "125829120", 96000, "deep; at most 4"},
        {"  0 marker 0 1 0 0 0 0\n  500 jump 0 1 C(2) 0 0 0\n", "", "125829120", 96000,
         "does not move forward"},
        {"  0 action 0 A(13) 0 0 0 0\n", "", "125829120", 96000, "condition word 0"},
        {"  500 marker 0 1 0 0 0 0\n  0 marker 0 2 0 0 0 0\n", "", "125829120", 96000,
         "events must be in start order"},
        {"  0 wobble 0 0 0 0 0 0\n", "", "125829120", 96000, "unknown event 'wobble'"},
        {"  0 camera 0 0 0 0 0 0\n", "", "125829120", 96000, "camera 0 is no row of table 8"},
        {"  0 animtrack 0 seq short 0 0 1\n",
         "table seq 907 int32\n  columns a\n  1\nend\ntable short 908 int32\n  columns a b\n  1 2\nend\n",
         "125829120", 96000, "fewer than 12 ints"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string got = check(c.level, c.extra, c.bpm, c.musicMs);
        if (c.error.empty()) {
            EXPECT_EQ(got, "");
        } else {
            EXPECT_NE(got.find(c.error), std::string::npos) << got;
            // A search backwards from position 0 can match only at the start, so this asks that
            // the message opens with the file name.
            EXPECT_EQ(got.rfind("t.res:", 0), 0u) << got;
        }
    }
    // A hold needs its end; a slide ends on the other lane of its pair.
    BuildContext ctx;
    // Both mistakes are thrown by declare, before names are resolved. Each text gets a context of
    // its own, as both use table id 900.
    ctx.set.parse("table t 900 int32\n  columns beat lane kind\n  4 0 hold\nend\n", "h.res");
    EXPECT_THROW(timelineContentStage().declare(ctx), ContentError);
    BuildContext slide;
    // Lane 2 is outside lane 0's pair; the base's slide from lane 2 to lane 3 shows the accepted
    // form.
    slide.set.parse("table t 900 int32\n  columns beat lane kind\n  4 0 slide\n  5 2 end\nend\n", "s.res");
    EXPECT_THROW(timelineContentStage().declare(slide), ContentError);
}
