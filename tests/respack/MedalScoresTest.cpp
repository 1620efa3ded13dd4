// Medal scores worked out from a level's taps: the most a perfect run scores, and the M(P) cells
// of the levels table that it fills in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContentBuild.h"
#include "MedalScores.h"
#include "TimelineContent.h"

using namespace respack;

namespace {

// The value is 120 * 1048576, the same rate the tracks table in build holds.
constexpr int32_t kBpm120 = 125829120;  // 500 ms a beat

struct Row {
    // dragEnd is the index of the row where a hold ends, counted within the same list, and -1
    // means a plain tap. Inserting a row before a hold therefore means adjusting its dragEnd.
    int beat, lane, dragEnd = -1, state = 0;
};
std::vector<int32_t> cells(const std::vector<Row>& rows) {
    std::vector<int32_t> out;
    // Writes nine cells a row, with positions in 64ths of a beat: beat 24 becomes 1536.
    for (const Row& r : rows)
        out.insert(out.end(), {r.beat * 64, r.lane, 0, r.dragEnd, -1, 0, r.state, 0, 0});
    return out;
}
int64_t most(const std::vector<Row>& rows) {
    return maximumScore(cells(rows), static_cast<int>(rows.size()), kBpm120, 0);
}

// Builds a level whose taps are `taps` and whose levels row is `levelRow`; "" or the error.
std::string build(const std::string& taps, const std::string& levelRow,
                  std::vector<int32_t>* levels = nullptr,
                  const std::string& timeline = "  1000 tapline 0 taps 0 none 0 0\n") {
    // The level's timeline is table 901 and uses the ten-tap table or whatever taps holds; the
    // easy table with its single tap counts only if the timeline names it.
    const std::string text =
        "table tracks 430 int32\n  columns music bpm beat0 intensity\n  0 125829120 0 none\nend\n"
        "table taps 900 int32\n  columns beat lane kind\n" +
        taps +
        "end\n"
        "table easy 902 int32\n  columns beat lane kind\n  4 0 tap\nend\n"
        "table level 901 int32\n  columns start event duration a b c d e\n" +
        timeline +
        "end\n"
        "table levels 2647 int32\n  columns stage timeline o1 o2 e1 e2 e3 n1 n2 n3\n" +
        levelRow + "end\n";
    try {
        BuildContext ctx;
        ctx.set.parse(text, "t.res");
        // The order matters: the timeline tables are declared while names are still open, resolve
        // then turns R(level) into 901, and the medal scores are filled last, when a level row can
        // be followed to its timeline.
        timelineContentStage().declare(ctx);
        ctx.set.resolve();
        fillMedalScores(ctx.set);
        for (const auto& t : ctx.set.tables)
            if (t.id == 2647 && levels) *levels = t.cells;
        return "";
    } catch (const ContentError& e) {
        return e.what();
    }
}

}  // namespace

TEST(MedalScores, APerfectRunScoresEveryTapAndEveryHold) {
    std::vector<Row> level0;
    for (int i = 0; i < 20; ++i) level0.push_back({4 + i, i % 4});
    // The loop made rows 0 to 19, so these are rows 20 to 23. Row 20 is held until row 21, beats
    // 24 to 26 or 1000 ms, and row 22 until row 23, 500 ms. Without the last 200 ms of each, 800
    // and 300 ms score.
    level0.insert(level0.end(), {{24, 0, 21}, {26, 0}, {28, 2, 23}, {29, 3}});
    std::vector<Row> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({4 + i, i % 4});
    struct Case {
        const char* name;
        std::vector<Row> rows;
        int64_t score;
    } cases[] = {
        // 9 x 100 + 10 x 200 + 5 x 300, the hold 800 ms and the slide 300 ms at multiplier 2.
        {"level 0", level0, 4400 + 720 + 270},
        {"the tenth hit at multiplier 1", ten, 900 + 200},
        {"a row never queued", {{4, 0}, {5, 1, -1, 4}}, 100},
        // Held only once the end (beat 10) is queued, 2.8 beats ahead, until 200 ms before it.
        {"a hold longer than the look-ahead", {{4, 0, 1}, {10, 0}}, 200 + 359},
        {"no taps", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(most(c.rows), c.score) << c.name;
    // With a beat rate of 0 no time can be worked out, and the result must be 0 rather than a
    // division by zero.
    EXPECT_EQ(maximumScore(cells(ten), 10, 0, 0), 0);
}

TEST(MedalScores, SharesOfTheMaximumFillTheMedalColumns) {
    std::vector<int32_t> levels;
    // Ten taps score 1100; the easy table's one tap 100.
    std::string taps;
    for (int i = 0; i < 10; ++i)
        taps += "  " + std::to_string(4 + i) + " " + std::to_string(i % 4) + " tap\n";
    ASSERT_EQ(build(taps, "  0 R(level) 1 0 M(30) M(60) M(85) M(45) M(70) M(90)\n", &levels), "");
    // Shares are rounded down to a multiple of ten: 85% of 1100 is 935 and becomes 930, 45% is 495
    // and becomes 490. With no easy table named, both difficulties use the same 1100.
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 901, 1, 0, 330, 660, 930, 490, 770, 990}));
    ASSERT_EQ(build(taps, "  0 R(level) 1 0 M(30) M(60) M(85) M(45) M(70) M(90)\n", &levels,
                    "  1000 tapline 0 taps 0 easy 0 0\n"),
              "");
    // Now the easy columns come from the easy table's 100 points, where 85% becomes 80, while the
    // normal columns keep their values.
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 901, 1, 0, 30, 60, 80, 490, 770, 990}));
}

TEST(MedalScores, RefusesSharesItCannotWorkOut) {
    const std::string taps = "  4 0 tap\n";
    struct Case {
        const char* name;
        std::string row, timeline, error;
    } cases[] = {
        {"outside the medal columns", "  0 R(level) M(5) 0 1 2 3 4 5 6\n",
         "  1000 tapline 0 taps 0 none 0 0\n", "M(...) is a medal score of the levels table"},
        {"no percentage", "  0 R(level) 1 0 M(0) 2 3 4 5 6\n", "  1000 tapline 0 taps 0 none 0 0\n",
         "M(...) takes one percentage 1 to 100"},
        {"no tap section", "  0 R(level) 1 0 M(10) 2 3 4 5 6\n", "  0 marker 4000 0 0 0 0 0\n",
         "'levels' row 0: M(...) needs a tap section in the level's timeline"},
        {"a track that is no row", "  0 R(level) 1 0 M(10) 2 3 4 5 6\n", "  1000 tapline 0 taps 3 none 0 0\n",
         "the tap section's track 3 is no row of the tracks"},
    };
    // Each case spoils either the level row or the timeline. The message has to contain the
    // expected text and also begin with the source name, which the search at position 0 checks.
    for (const Case& c : cases) {
        const std::string error = build(taps, c.row, nullptr, c.timeline);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.rfind("t.res:", 0), 0u) << c.name;
    }
}
