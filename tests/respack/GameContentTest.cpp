// The checks of the game's tables stop a content mistake with its file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContentSource.h"
#include "GameContent.h"

using namespace respack;

namespace {

// The smallest content the game's checks accept, one line per vector element (line n + 1).
std::vector<std::string> validLines() {
    // The tests find rows by their leading text and take the first match, so the order of the
    // tables matters: the first line starting with R(blip) has to be row 0 of the sounds. A new
    // line placed earlier with the same start would shift the cases to a wrong row.
    std::vector<std::string> l = {
        "gen sheet boot 2165 style=box frames=1 fw=4 fh=4 colours=0xFFFFFFFF",
        "gen sheet loading 2695 style=box frames=1 fw=4 fh=4 colours=0xFFFFFFFF",
        "gen sound blip 2240 own kind=click",
        "table sounds 563 int32",
        "  columns file fi fo u volume priority flags",
        "  R(blip) 0 0 0 100 1 0",
        "  R(blip) 0 0 0 100 1 0",
        "  R(blip) 15 15 0 80 5 2",
    };
    // Rows 3 to 69: a file where the game plays a fixed id, the crowd loops looping.
    for (int r = 3; r < 70; ++r) {
        // Rows 14 and 15 get flag 2. The case that gives row 15 flag 0 shows that the checks
        // demand it.
        const bool loop = r == 14 || r == 15;
        // Rows left without a file matter as much as those with one: rows 5 and 7 have none, and
        // the cases point a timeline event and a dancer's voice at them to provoke an error. Row
        // 16 has one, so the crowd shout and the timeline event below can name it.
        const bool file = r <= 4 || (r >= 14 && r <= 30) || r == 56 || r == 60 || r == 69;
        l.push_back(std::string("  ") + (file ? "R(blip)" : "none") + " 0 0 0 90 2 " + (loop ? "2" : "0"));
    }
    // Both small tables refer to sound row 16: the crowd shout as its only cell, the second
    // timeline row in its fifth column.
    for (const char* line :
         {"end", "table crowd_shouts 1566 int32", "  columns sound", "  16", "end", "table timeline 20 int32",
          "  columns a b c d e f g h i", "  0 10 0 4000 0 0 0 0 0", "  100 1 0 0 16 2 0 0 0", "end"})
        l.push_back(line);
    for (const char* line :
         {"table tracks 430 int32", "  columns music bpm beat0 intensity", "  0 125829120 0 none", "end",
          "table dancers 2693 int32",
          "  columns c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 c10 c11 c12 c13 c14 c15 c16 c17 c18 c19"})
        l.push_back(line);
    // Three dancers are the least the checks accept. The levels name dancers 1 and 0 as opponents,
    // and dancer 2 is the player's, which level 0 may not use as its opponent.
    for (int d = 0; d < 3; ++d) l.push_back("  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    l.push_back("end");
    l.push_back("table levels 2647 int32");
    l.push_back("  columns stage timeline o1 o2 e1 e2 e3 n1 n2 n3");
    // Opponents 1 and 0 differ, and both triples of medal scores rise from above 0 (10 20 30 and
    // 15 25 35). Exactly 29 rows are needed, levels 0 to 28.
    for (int r = 0; r < 29; ++r) l.push_back("  0 R(timeline) 1 0 10 20 30 15 25 35");
    l.push_back("end");
    l.push_back("table locations 2694 int32");
    l.push_back("  columns l0 l1 l2 l3 name dancer next notice notice3 achievement");
    for (int r = 0; r < 7; ++r) {
        std::string row = "  ";
        // 4 * r + s hands out levels 0 to 27 once each, so row 3 gets 12 13 14 15. Level 28 stays
        // out, because a location may not hold it, and level 0 lands in slot 0 of location 0,
        // where it must be.
        for (int s = 0; s < 4; ++s) row += std::to_string(4 * r + s) + " ";
        l.push_back(row + "0 none none 0 0 0");
    }
    l.push_back("end");
    l.push_back("gen sheet picture 1308 style=box frames=1 fw=4 fh=4 colours=0xFFFFFFFF");
    l.push_back("table sprites 2169 int16");
    l.push_back("  columns image frames refx refy fw fh perrow");
    // These 143 rows put the next one at row 143, the sprite whose frames the achievements use.
    // Its 59 frames match the 59 achievements.
    for (int r = 0; r < 143; ++r) l.push_back("  0 0 0 0 0 0 1");
    l.push_back("  0 59 0 0 20 20 10");
    l.push_back("end");
    l.push_back("table achievements 2142 int32");
    l.push_back("  columns title text picture frame");
    // Row r shows frame r, so the last row uses frame 58, the highest that exists; the case with
    // frame 59 goes one beyond.
    for (int r = 0; r < 59; ++r) l.push_back("  T(title) T(text) R(picture) " + std::to_string(r));
    l.push_back("end");
    l.push_back("table unlocks 2123 int32");
    l.push_back("  columns name text picture");
    // Seven rows serve notice bits 0 to 6. Replacing the last one leaves bit 6 without a row,
    // which one of the cases expects to be refused. The name may be none, the description may not.
    for (int r = 0; r < 7; ++r) l.push_back("  none T(text) R(picture)");
    l.push_back("end");
    return l;
}

// Gives the 0-based index of the nth line that begins with start, or -1 when there is none. The
// count goes down only on a matching line, because && skips nth-- for the others; swapping the two
// conditions would count lines instead of matches.
int lineOf(const std::vector<std::string>& lines, const std::string& start, int nth = 0) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0 && nth-- == 0) return static_cast<int>(i);
    return -1;
}

// Joins the lines into one source text, takes it through parse, resolve and the game's checks, and
// returns the error message, or an empty string if all three accept it. Only ContentError is
// turned into text; another exception fails the test that called.
std::string check(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    try {
        ContentSet set;
        // T(title) and T(text) refer to these ids, which the source lines themselves do not
        // define. Text 77, used by one of the cases, is not among them and so has to be reported
        // as nonexistent.
        set.textIds = {{"title", 400}, {"text", 460}};
        set.parse(text, "game.res");
        set.resolve();
        checkGameContent(set);
    } catch (const ContentError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// The rejections in the next test mean something only while this passes: as the unchanged content
// is accepted, an error there must come from the one changed line.
TEST(GameContent, AcceptsTheSmallestGame) { EXPECT_EQ(check(validLines()), ""); }

TEST(GameContent, RejectsWhatTheGameCannotRead) {
    const std::vector<std::string> base = validLines();
    // Each index is that of a table's row 0. The rows of a table sit on consecutive lines, so row
    // n is found by adding n, as level5 and location3 do.
    const int level0 = lineOf(base, "  0 R(timeline)"), location0 = lineOf(base, "  0 1 2 3 ");
    const int level5 = level0 + 5, location3 = location0 + 3;
    const int achievement0 = lineOf(base, "  T(title)"), unlock0 = lineOf(base, "  none T(text)");
    const int sound0 = lineOf(base, "  R(blip)");
    // Each case swaps one line and gives a part of the message it must cause. To take a row away
    // it puts '# none' there, which is not read as a row, so the lines below keep their numbers.
    // Messages count lines from 1 and the indexes from 0, hence the + 1: the row at sound0 + 7 is
    // reported at line sound0 + 8.
    struct Case {
        const char* name;
        int line;  // replaced (0-based); -1 deletes the line after `at`
        std::string text;
        std::string error;
    } cases[] = {
        {"easy scores fall", level5, "  0 R(timeline) 1 0 10 30 20 15 25 35",
         "game.res:" + std::to_string(level5 + 1) +
             ": 'levels' row 5: medal scores must rise from above 0: 20 after 30"},
        {"a normal score of 0", level5, "  0 R(timeline) 1 0 10 20 30 0 25 35",
         "game.res:" + std::to_string(level5 + 1) +
             ": 'levels' row 5: medal scores must rise from above 0: 0 after 0"},
        {"no timeline", level5, "  0 77 1 0 10 20 30 15 25 35",
         "'levels' row 5: timeline 77 is no int32 table of 9 columns"},
        {"opponent out of range", level5, "  0 R(timeline) 3 0 10 20 30 15 25 35",
         "'levels' row 5: opponent 3 is no row of 'dancers'"},
        {"both opponents the same", level5, "  0 R(timeline) 1 1 10 20 30 15 25 35",
         "'levels' row 5: the other opponent must differ from the opponent"},
        {"level 0 against the player", level0, "  0 R(timeline) 2 0 10 20 30 15 25 35",
         "'levels' row 0: level 0's opponent must not be dancer 2, the player's"},
        {"an empty location", location3, "  none none none none 0 none none 0 0 0",
         "game.res:" + std::to_string(location3 + 1) +
             ": 'locations' row 3: a location needs at least one level"},
        {"a level in two locations", location3, "  12 13 14 0 0 none none 0 0 0",
         "'locations' row 3: level 0 is already in location 0"},
        {"the tutorial in a location", location3, "  12 13 14 28 0 none none 0 0 0",
         "'locations' row 3: level 28 is no level of a location (0 to 27)"},
        {"level 0 elsewhere", location0, "  1 2 3 none 0 none none 0 0 0",
         "'locations' row 0: level 0, the one open from the start, must be location 0's slot 0"},
        {"a track without a beat", lineOf(base, "  0 125829120"), "  0 0 0 none",
         "'tracks' row 0: the beat rate must be above 0"},
        {"menu music that stops", lineOf(base, "  R(blip) 15 15 0 80 5 2"), "  R(blip) 15 15 0 80 5 0",
         "'sounds' row 2: the menu music must loop (flag 2)"},
        {"a sound file that does not exist", sound0 + 7, "  2241 0 0 0 90 2 0",
         "game.res:" + std::to_string(sound0 + 8) + ": 'sounds' row 7: sound file 2241 does not exist"},
        {"level music with a fade-in", sound0, "  R(blip) 5 0 0 100 1 0",
         "'sounds' row 0: music must start without a fade-in (0 or 1 ticks)"},
        {"no outro sting", sound0 + 60, "  none 0 0 0 90 2 0",
         "'sounds' row 60: an outro needs its sound file"},
        {"a crowd loop that stops", sound0 + 15, "  R(blip) 0 0 0 90 2 0",
         "'sounds' row 15: a crowd loop must loop (flag 2)"},
        {"a sound row too few", sound0 + 69, "# none", "'sounds' needs 70 rows"},
        {"a dancer's voice without a file", lineOf(base, "  0 0 0 0 0 0 0 0 0 0"),
         "  0 0 7 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
         "'dancers' row 0: sound 7 has no row with a file in 'sounds'"},
        {"a crowd shout beyond the table", lineOf(base, "  16"), "  70",
         "'crowd_shouts' row 0: sound 70 has no row with a file in 'sounds'"},
        {"no crowd shouts", lineOf(base, "  16"), "# none",
         "'crowd_shouts' (crowd shouts) needs 1 rows, it has 0"},
        {"a timeline sound without a file", lineOf(base, "  100 1 0 0 16"), "  100 1 0 0 5 2 0 0 0",
         "'timeline' row 1: sound 5 has no row with a file in 'sounds'"},
        {"no loading picture", 1, "# none", "picture 2695 of the boot screens is missing"},
        {"a dancer too few", lineOf(base, "  0 0 0 0 0 0 0 0 0 0"), "# none",
         "'dancers' (dancers) needs 3 rows, it has 2"},
        {"a level too few", level5, "# none", "'levels' needs exactly 29 rows"},
        {"an achievement too few", achievement0, "# none", "'achievements' needs exactly 59 rows"},
        {"an icon frame beyond the sprite", achievement0 + 58, "  T(title) T(text) R(picture) 59",
         "game.res:" + std::to_string(achievement0 + 59) +
             ": 'achievements' row 58: frame 59 is not one of the 59 frames of sprite 143"},
        {"an achievement text that does not exist", achievement0 + 3, "  T(title) 77 R(picture) 3",
         "'achievements' row 3: text 77 does not exist"},
        {"an achievement without its picture", achievement0 + 4, "  T(title) T(text) 1309 4",
         "'achievements' row 4: picture 1309 does not exist"},
        {"a location notice without its row", location3, "  12 13 14 15 0 none none 9 0 0",
         "game.res:" + std::to_string(location3 + 1) +
             ": 'locations' row 3: notice bit 9 has no row in 'unlocks'"},
        {"a dancer notice beyond the bits", lineOf(base, "  0 0 0 0 0 0 0 0 0 0"),
         "  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 31 0 0 0", "'dancers' row 0: notice bit 31 is not 0 to 30"},
        {"no row for the new-level notice", unlock0 + 6, "# none", "notice bit 6 has no row in 'unlocks'"},
        {"an unlock without its description", unlock0 + 6, "  none none R(picture)",
         "'unlocks' row 6: text -1 does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one mistake does not carry over into the next.
        std::vector<std::string> lines = base;
        // A start that lineOf did not find gives -1, which the cast below would turn into a huge
        // index.
        ASSERT_GE(c.line, 0);
        lines[static_cast<std::size_t>(c.line)] = c.text;
        const std::string error = check(lines);
        // Searching for a part, not comparing the whole, lets most cases leave out the file and
        // line in front; those that build the 'game.res:' prefix check the position as well.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
