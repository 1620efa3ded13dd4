// The binary on the stepped clock from the late save (every location won, three dancers), looked
// at as a player past the first location sees it: the language menu speaking the language just
// tapped, the world map after a progress reset naming its score the online board's, the islands
// of the world map holding their names inside the map's frame, the dancer detail's rows, and the
// results writing both percentages alike. Languages run side by side; every check reads shots'
// pixels and the log's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/BuiltText.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/ScriptedRun.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readShot;
using testsupport::Shot;

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("latesavelook") {}
};

bool white(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool pureWhite(const uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; }
bool lit(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 120; }
// The world map's sea and its shallows (blue); its land (green).
bool sea(const uint8_t* p) { return p[2] > p[0] + 60 && p[2] > p[1] + 25; }
bool land(const uint8_t* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 40; }

// Pixels of (x, y, w, h) whose test differs between two shots, b looked at `shift` columns to the
// right.
template <typename F>
int differing(const Shot& a, const Shot& b, int x, int y, int w, int h, F test, int shift = 0) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            const int k = std::clamp(i + shift, 0, b.width - 1);
            n += test(a.at(i, j)) != test(b.at(k, j)) ? 1 : 0;
        }
    return n;
}

// The same words in (x, y, w, h) of both shots, wherever each one starts in the box.
template <typename F>
int differingWords(const Shot& a, const Shot& b, int x, int y, int w, int h, F test) {
    auto start = [&](const Shot& s) {
        for (int i = x; i < x + w; ++i)
            if (s.count(i, y, 1, h, test) > 0) return i;
        return x;
    };
    return differing(a, b, x, y, w, h, test, start(b) - start(a));
}

bool columnLit(const Shot& s, int x, int y, int h, bool (*test)(const uint8_t*)) {
    return s.count(x, y, 1, h, test) > 0;
}

// Runs of rows of (x, y, w, h) holding a pixel that passes, at least `minHeight` rows tall.
std::vector<std::pair<int, int>> rowRuns(const Shot& s, int x, int y, int w, int h,
                                         bool (*test)(const uint8_t*), int minHeight) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int j = y; j <= y + h; ++j) {
        const bool any = j < y + h && s.count(x, j, w, 1, test) > 0;
        if (any && start < 0) start = j;
        if (!any && start >= 0) {
            if (j - start >= minHeight) runs.push_back({start, j - 1});
            start = -1;
        }
    }
    return runs;
}

// The baseline of the text in (x0 .. x1, y0 .. y1): the lowest row holding at least 40 % of the
// fullest row's pixels, so that thin descenders do not count.
int baseline(const Shot& s, int x0, int x1, int y0, int y1, bool (*test)(const uint8_t*)) {
    std::vector<int> counts;
    for (int y = y0; y <= y1; ++y) counts.push_back(s.count(x0, y, x1 - x0, 1, test));
    const int most = *std::max_element(counts.begin(), counts.end());
    for (int i = static_cast<int>(counts.size()) - 1; i >= 0; --i)
        if (most > 0 && counts[static_cast<std::size_t>(i)] * 10 >= most * 4) return y0 + i;
    return -1;
}

}  // namespace

// Tapping a language in the language menu (the main menu's third row) turns its row gold and at
// once puts the menu's own words, "Device language" and the softkey "Back", into that language,
// as the language's own menu shows them; the menu stays until Back is tapped.
TEST(LateSaveLookRun, TheLanguageMenuSpeaksTheLanguageTappedAtOnce) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    // The rows lie 37 px apart from y 43: English the first, French the second, Japanese the
    // sixth. Each language taps the next one's row.
    const std::map<std::string, std::pair<std::string, int>> next = {
        {"en", {"fr", 80}}, {"fr", {"ja", 228}}, {"ja", {"en", 43}}};
    const auto runs = testsupport::runLanguages(
        tmp.path, testsupport::kThreeLanguages,
        [&](const testsupport::RunLanguage& l) {
            return std::vector<std::string>{"12000 tap 240 186", "13500 shot own",
                                            "13600 tap 240 " + std::to_string(next.at(l.name).second),
                                            "14600 shot tapped", "15600 tap 452 303"};
        },
        560, true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        const std::string to = next.at(lang).first;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        const Shot own = readShot(tmp.path / lang / "own.png");
        const Shot tapped = readShot(tmp.path / lang / "tapped.png");
        const Shot theirs = readShot(tmp.path / to / "own.png");
        ASSERT_EQ(own.width, 480) << lang;
        ASSERT_EQ(tapped.width, 480) << lang;
        ASSERT_EQ(theirs.width, 480) << to;
        const int row = 43 + 37 * (to == "en" ? 0 : to == "fr" ? 1 : 5);
        EXPECT_GT(tapped.count(150, row - 10, 180, 20,
                               [](const uint8_t* p) { return p[0] > 200 && p[1] > 150 && p[2] < 110; }),
                  30)
            << lang << ": the row tapped is gold";
        // "Device language" (y 256 to 280) and "Back" (bottom right): the tapped language's own words.
        for (const auto& [what, box] : std::vector<std::pair<const char*, std::vector<int>>>{
                 {"Device language", {80, 256, 320, 24}}, {"Back", {360, 290, 120, 28}}}) {
            EXPECT_GT(differingWords(own, tapped, box[0], box[1], box[2], box[3], white), 40)
                << lang << " -> " << to << ": " << what << " changed";
            EXPECT_LE(differingWords(tapped, theirs, box[0], box[1], box[2], box[3], white), 10)
                << lang << " -> " << to << ": " << what << " as the " << to << " menu writes it";
        }
        // The menu stays open until Back applies the language and leaves it.
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {3, 5}))
            << runs[i].output;
        EXPECT_NE(runs[i].output.find("action 16 "), std::string::npos) << lang << runs[i].output;
    }
}

// After "Reset progress" the world map locks every location but the first, while the score above
// it stays: it is the game service's board, which the reset keeps (as its warning says). The map
// names it so: the score's words (text 35, the template the map fills) are the online board's in
// every language, and the score and the rank stand apart on one line above the map.
TEST(LateSaveLookRun, AfterAResetTheWorldMapNamesItsScoreTheOnlineOneInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    // The map, Back to the main menu, Options (its fourth row), Reset progress (the options'
    // ninth row), its confirm button, Back to the main menu, Play.
    const auto runs =
        testsupport::runLanguages(tmp.path, testsupport::kSixLanguages,
                                  {"12000 tap 240 98", "13400 shot before", "13500 tap 452 303",
                                   "14700 tap 240 209", "16000 tap 240 255", "17200 tap 240 240",
                                   "18400 tap 452 303", "19600 tap 240 98", "21000 shot after"},
                                  700, true);
    const std::map<std::string, std::string> online = {{"en", "Online"}, {"fr", "en ligne"},
                                                       {"de", "Online"}, {"es", "en línea"},
                                                       {"it", "online"}, {"ja", "オンライン"}};
    testsupport::BuiltText texts;
    ASSERT_TRUE(texts.loaded());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kSixLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_NE(runs[i].output.find("action 34 1 "), std::string::npos) << lang << ": the reset ran";
        const Shot before = readShot(tmp.path / lang / "before.png");
        const Shot after = readShot(tmp.path / lang / "after.png");
        ASSERT_EQ(after.width, 480) << lang;
        ASSERT_EQ(before.width, 480) << lang;
        // Germany's button (176, 136) open before, locked after: the progress is gone.
        const auto orange = [](const uint8_t* p) { return p[0] > 200 && p[2] < 80; };
        EXPECT_GT(before.count(164, 124, 24, 24, orange), 60) << lang << ": Germany won before";
        EXPECT_EQ(after.count(164, 124, 24, 24, orange), 0) << lang << ": Germany locked after";
        // The figure kept: the same words and number before and after the reset.
        EXPECT_LE(differing(before, after, 40, 4, 400, 30, white), 10) << lang << ": the board's figure kept";
        // The band above the map (y 4 to 34): the score from the left, the rank at the right, the
        // widest gap between them, well wider than a space between words.
        std::vector<int> columns;
        for (int x = 30; x < 460; ++x)
            if (columnLit(after, x, 4, 30, white)) columns.push_back(x);
        ASSERT_GE(columns.size(), 2u) << lang << ": no world score";
        int gap = 0;
        for (std::size_t k = 1; k < columns.size(); ++k) gap = std::max(gap, columns[k] - columns[k - 1]);
        EXPECT_GE(gap, 16) << lang << ": the score and the rank apart";
        EXPECT_LE(columns.back(), 440) << lang << ": the rank inside the band";
        // Both on the band's one line: nothing of them between the band and the map's frame.
        EXPECT_EQ(after.count(40, 30, 400, 10, white), 0) << lang << ": a second line under the band";
        // The words before the score are the online board's: its template (text 35) drawn with
        // the built font over them, and those words name the board so.
        const int language = lang == "en"   ? 0
                             : lang == "fr" ? 1
                             : lang == "it" ? 2
                             : lang == "de" ? 3
                             : lang == "es" ? 4
                                            : 5;
        const testsupport::Ink words = texts.draw(language, 35, 6);
        ASSERT_GT(words.width, 0) << lang;
        const int from = columns.front();
        EXPECT_LT(
            testsupport::inkDifference(testsupport::inkOf(after, from, 4, words.width, 30, white), words), 30)
            << lang << ": the score's words on screen are \"" << texts.text(language, 35) << "\"";
        EXPECT_NE(texts.text(language, 35).find(online.at(lang)), std::string::npos)
            << lang << ": " << texts.text(language, 35);
    }
}

// The world map's islands in all six languages: every location's name lies on its island's land,
// nothing of its letters on the sea or the shallows round the coast, and no island reaches the
// map's frame.
TEST(LateSaveLookRun, EveryIslandHoldsItsNameInsideTheMapsFrameInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kSixLanguages,
                                                {"12000 tap 240 98", "13400 shot map"}, 420, true);
    // The names' boxes on the screen (the map's backdrop at 40, 40).
    const int names[][2] = {{46, 112}, {126, 152}, {206, 122}, {266, 182}, {326, 132}, {86, 222}, {346, 232}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kSixLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        const Shot map = readShot(tmp.path / lang / "map.png");
        ASSERT_EQ(map.width, 480) << lang;
        for (int k = 0; k < 7; ++k) {
            int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
            for (int y = names[k][1]; y < names[k][1] + 18; ++y)
                for (int x = names[k][0] - 10; x < names[k][0] + 110; ++x)
                    if (pureWhite(map.at(x, y)))
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x),
                        y1 = std::max(y1, y);
            ASSERT_GE(x1, 0) << lang << ": the name of location " << k;
            EXPECT_EQ(map.count(x0 - 3, y0 - 3, x1 - x0 + 7, y1 - y0 + 7, sea), 0)
                << lang << ": the name of location " << k << " runs over the sea (" << x0 << " to " << x1
                << ")";
        }
        // Four pixels inside the frame (which runs along the backdrop's edge), all round: no land.
        EXPECT_EQ(map.count(44, 44, 4, 212, land) + map.count(432, 44, 4, 212, land), 0) << lang << ": sides";
        EXPECT_EQ(map.count(44, 44, 392, 4, land) + map.count(44, 252, 392, 4, land), 0)
            << lang << ": top, foot";
    }
}

// The dancer detail (the options' sixth row, the dancers' row): its four profile rows evenly
// spaced, and in each row the grey label on the same baseline as its white value (the Latin
// scripts; Japanese has no baseline to compare).
TEST(LateSaveLookRun, TheDancerDetailsRowsAreEvenAndTheirLabelsOnTheValuesLine) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const auto runs = testsupport::runLanguages(
        tmp.path, testsupport::kThreeLanguages,
        {"12000 tap 240 209", "13300 tap 240 177", "14700 tap 240 168", "16200 shot detail"}, 500, true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        const Shot s = readShot(tmp.path / lang / "detail.png");
        ASSERT_EQ(s.width, 480) << lang;
        const auto rows = rowRuns(s, 215, 90, 205, 140, pureWhite, 5);
        ASSERT_EQ(rows.size(), 4u) << lang << ": four profile rows";
        // The rows are found by their values' tops, and kana tops differ by a pixel from word to
        // word, so Japanese is allowed one more.
        const int slack = lang == "ja" ? 2 : 1;
        for (std::size_t r = 1; r + 1 < rows.size(); ++r)
            EXPECT_LE(std::abs((rows[r + 1].first - rows[r].first) - (rows[1].first - rows[0].first)), slack)
                << lang << ": the gap above row " << r + 1;
        if (lang == "ja") continue;
        for (const auto& [top, bottom] : rows) {
            int value = 170;
            while (value < 430 && !columnLit(s, value, top, bottom - top + 1, pureWhite)) ++value;
            EXPECT_EQ(baseline(s, 170, value - 3, top - 4, bottom + 4, lit),
                      baseline(s, value, 430, top - 4, bottom + 4, pureWhite))
                << lang << ": the label of the row at y " << top;
        }
    }
}

// A level won again from the late save (Switzerland's first, by autoplay): the results' hit
// ratio ("100.00%") and beat timing ("100%") write the percent sign alike, as close to the number
// in both, in all six languages.
TEST(LateSaveLookRun, TheResultsWriteBothPercentagesAlikeInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const auto runs = testsupport::runLanguages(
        tmp.path, testsupport::kSixLanguages,
        {"12000 tap 240 98", "13600 tap 96 96", "15000 tap 140 120", "16000 post A(5,3)", "39000 tap 240 160",
         "40400 tap 240 160", "41800 tap 240 160", "43200 tap 240 160", "45000 shot results"},
        1400, true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kSixLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        const Shot s = readShot(tmp.path / lang / "results.png");
        ASSERT_EQ(s.width, 480) << lang;
        // The three statistics rows under the title: hit ratio, errors, beat timing.
        const auto rows = rowRuns(s, 56, 50, 370, 80, pureWhite, 5);
        ASSERT_EQ(rows.size(), 3u) << lang << ": three statistics rows";
        // The empty columns between the percent sign (the row's last glyph) and the number.
        auto gapBeforeLast = [&](const std::pair<int, int>& row) {
            const int h = row.second - row.first + 1;
            int x = 430;
            while (x > 56 && !columnLit(s, x, row.first, h, lit)) --x;
            while (x > 56 && columnLit(s, x, row.first, h, lit)) --x;
            int gap = 0;
            while (x > 56 && !columnLit(s, x, row.first, h, lit)) --x, ++gap;
            return gap;
        };
        EXPECT_LE(std::abs(gapBeforeLast(rows[0]) - gapBeforeLast(rows[2])), 1)
            << lang << ": hit ratio " << gapBeforeLast(rows[0]) << " px, beat timing "
            << gapBeforeLast(rows[2]) << " px before the percent sign";
    }
}
