// The binary on the stepped clock in English, French and Japanese, driven by touches through the
// screens whose texts and panels a new player reads: the language menu with the chosen language,
// the options under their title, the dancers
// (menu 8, from the options) and a dancer's detail, the location popup with the new-dancer marker
// before and after the visit, the message band of a slow score service, and after a won level the
// notices on their cards, the results and the level statistics. The probes look for each text
// inside its box where the content lays it out on the 480 x 320 screen. Only the state a test
// needs is posted (the tutorial counted as played; the level's autoplay): every screen is reached
// by a tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "support/LateSave.h"
#include "support/LogTime.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/ScriptedRun.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readShot;
using testsupport::Shot;

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("screenstext") {}
};

bool white(const uint8_t* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
bool lit(const uint8_t* p) { return p[0] > 100 || p[1] > 100 || p[2] > 100; }
// The new-dancer marker's red tag, across the portrait's foot.
bool badgeRed(const uint8_t* p) { return p[0] > 150 && p[1] < 90 && p[2] < 90; }
bool yellow(const uint8_t* p) { return p[0] > 200 && p[1] > 150 && p[2] < 110; }
bool blue(const uint8_t* p) { return p[2] > 200 && p[0] < 120; }
bool black(const uint8_t* p) { return p[0] < 12 && p[1] < 12 && p[2] < 12; }

using Language = testsupport::RunLanguage;
constexpr auto& kLanguages = testsupport::kThreeLanguages;

// The three languages' runs side by side, each with the settings file `settings`.
std::vector<testsupport::Proc> runAll(const fs::path& root, const std::vector<std::string>& steps, int frames,
                                      const std::string& settings) {
    return testsupport::runLanguages(root, kLanguages, steps, frames, false, settings);
}

// All six languages' runs side by side, for the screens with the longest texts.
constexpr auto& kAllLanguages = testsupport::kSixLanguages;
std::vector<testsupport::Proc> runSix(const fs::path& root, const std::vector<std::string>& steps,
                                      int frames) {
    return testsupport::runLanguages(root, kAllLanguages, steps, frames, false, "");
}

// Rows of (x, y, w, h) holding a pixel that passes, as runs of rows: the text's lines.
template <typename F>
int linesIn(const Shot& s, int x, int y, int w, int h, F test) {
    int lines = 0;
    bool in = false;
    for (int j = y; j < y + h; ++j) {
        const bool any = s.count(x, j, w, 1, test) > 0;
        lines += any && !in ? 1 : 0;
        in = any;
    }
    return lines;
}

// In a row of the dancer detail (the band y .. y + h from x = 170), the grey label and the white
// value are apart: empty columns lie between the label's first column and the value's first.
bool labelApartFromValue(const Shot& s, int y, int h) {
    int firstLit = -1, firstWhite = -1;
    for (int x = 170; x < 430 && firstWhite < 0; ++x) {
        if (firstLit < 0 && s.count(x, y, 1, h, lit) > 0) firstLit = x;
        if (s.count(x, y, 1, h, [](const uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; }) > 0)
            firstWhite = x;
    }
    if (firstLit < 0 || firstWhite <= firstLit) return false;
    int gap = 0, best = 0;
    for (int x = firstLit; x < firstWhite; ++x) {
        gap = s.count(x, y, 1, h, lit) == 0 ? gap + 1 : 0;
        best = std::max(best, gap);
    }
    return best >= 3;
}

}  // namespace

TEST(ScreensTextRun, OptionsDancersAndTheMarkerInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    // The main menu is up at 12 s (Play at y 98, Options at 209); the location popup's close
    // button at (360, 20); the options' rows under their title at 47 + 26 n (Dancers the sixth,
    // Reset the ninth); the dancers' one row (Nova, the dancer of the start) at the middle; the
    // detail's back button at (456, 24); the softkey "Back" at (452, 303).
    const std::vector<std::string> steps = {
        "11000 post A(24,2)",       "12000 tap 240 98",         "13000 tap 96 96",
        "14100 shot popup_before0", "14400 shot popup_before1", "14700 shot popup_before2",
        "14800 tap 360 20",         "15800 tap 452 303",        "16800 tap 240 209",
        "18100 shot options",       "18200 tap 240 177",        "19500 shot dancers",
        "19600 tap 240 168",        "21000 shot detail",        "21100 tap 456 24",
        "22300 tap 452 303",        "23400 tap 452 303",        "24400 tap 240 98",
        "25400 tap 96 96",          "26700 shot popup_after0",  "26900 shot popup_after1",
        "27100 shot popup_after2",
    };
    const auto runs = runAll(tmp.path, steps, 850, "");
    // A score service that never answers: its band stays from the start, shown over the popup.
    const auto slow = runAll(tmp.path / "slow",
                             {"11000 post A(24,2)", "12000 tap 240 98", "13000 tap 96 96", "14300 shot band"},
                             440, "GameServiceFaults = loadScores=hang\n");
    // One whose loading fails: its warning in the band.
    const auto failed = runAll(
        tmp.path / "failed", {"11000 post A(24,2)", "12000 tap 240 98", "13000 tap 96 96", "14300 shot band"},
        440, "GameServiceFaults = loadScores=fail(Communications)\n");
    // The language menu (the main menu's third row) shown for a few seconds, long enough for a
    // text too wide for its box to start running.
    const auto languages =
        runAll(tmp.path / "languages",
               {"11000 post A(24,2)", "12000 tap 240 186", "14000 shot languages0", "16000 shot languages1"},
               500, "");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = kLanguages[i].name;
        const fs::path dir = tmp.path / lang;
        const testsupport::Proc& p = runs[i];
        ASSERT_EQ(p.status, 0) << lang << p.output;

        // The chosen language is marked (gold) in its row (rows 37 px apart from y 43: English the
        // first, French the second, Japanese the sixth) and stands still inside the column of rows.
        ASSERT_EQ(languages[i].status, 0) << lang << languages[i].output;
        const int chosenRow = 43 + 37 * (lang == "en" ? 0 : lang == "fr" ? 1 : 5);
        for (const char* name : {"languages0", "languages1"}) {
            const Shot s = readShot(tmp.path / "languages" / lang / (std::string(name) + ".png"));
            ASSERT_EQ(s.width, 480) << lang;
            EXPECT_GT(s.count(150, chosenRow - 10, 180, 20, yellow), 30) << lang << ": the chosen language";
            EXPECT_EQ(s.count(0, 28, 150, 260, lit) + s.count(330, 28, 150, 260, lit), 0)
                << lang << " " << name << ": a language running out of its row";
        }

        const std::vector<int> want = {6, 7, 6, 5, 22, 8, 9, 8, 22, 5, 6, 7};
        const std::vector<int> seen = testsupport::menusChangedTo(p.output);
        EXPECT_TRUE(testsupport::inOrder(seen, want)) << lang << ": " << p.output;

        // The marker glows on the popup before the dancers were visited (in one of three shots spread
        // over its pulse) and is gone after.
        int before = 0, after = 0;
        for (int k = 0; k < 3; ++k) {
            const Shot b = readShot(dir / ("popup_before" + std::to_string(k) + ".png"));
            const Shot a = readShot(dir / ("popup_after" + std::to_string(k) + ".png"));
            ASSERT_EQ(b.width, 480) << lang;
            ASSERT_EQ(a.width, 480) << lang;
            before = std::max(before, b.count(106, 215, 56, 16, badgeRed));
            after = std::max(after, a.count(106, 215, 56, 16, badgeRed));
        }
        EXPECT_GT(before, 20) << lang << ": the new-dancer marker";
        EXPECT_EQ(after, 0) << lang << ": the marker after the dancers' screen";

        // The message band lies at the bottom, its icon there, the popup's title above clear.
        ASSERT_EQ(slow[i].status, 0) << lang << slow[i].output;
        const Shot band = readShot(tmp.path / "slow" / lang / "band.png");
        ASSERT_EQ(band.width, 480) << lang;
        EXPECT_GT(band.count(0, 280, 40, 40, blue), 100) << lang << ": the band's icon at the bottom";
        EXPECT_EQ(band.count(0, 0, 100, 60, blue), 0) << lang << ": nothing of the band on top";
        EXPECT_GT(band.count(105, 38, 180, 22, white), 30) << lang << ": the location's name";
        // The warning's words on one line inside the band, none running off the screen.
        ASSERT_EQ(failed[i].status, 0) << lang << failed[i].output;
        const Shot warning = readShot(tmp.path / "failed" / lang / "band.png");
        ASSERT_EQ(warning.width, 480) << lang;
        EXPECT_GT(warning.count(36, 282, 380, 30, white), 100) << lang << ": the warning";
        EXPECT_EQ(linesIn(warning, 36, 282, 380, 38, white), 1) << lang << ": the warning on one line";

        // The options: a title on top, the reset row well above the softkeys' line.
        const Shot options = readShot(dir / "options.png");
        ASSERT_EQ(options.width, 480) << lang;
        EXPECT_GT(options.count(160, 4, 160, 26, white), 60) << lang << ": the options' title";
        EXPECT_GT(options.count(100, 246, 280, 18, white), 30) << lang << ": the reset row";
        EXPECT_EQ(options.count(80, 272, 320, 48, lit), 0) << lang << ": no row on the softkeys' line";
        EXPECT_GT(options.count(400, 292, 80, 24, white), 10) << lang << ": the softkey Back";

        // The dancers: a title and the dancer's row on the panel.
        const Shot dancers = readShot(dir / "dancers.png");
        ASSERT_EQ(dancers.width, 480) << lang;
        EXPECT_GT(dancers.count(150, 8, 180, 32, white), 60) << lang << ": the dancers' title";
        EXPECT_GT(dancers.count(190, 158, 100, 20, [](const uint8_t* p) { return white(p) || yellow(p); }),
                  20)
            << lang << ": the dancer's name";

        // The detail: on its panel with nothing beside it, the portrait, and every label apart
        // from its value.
        const Shot detail = readShot(dir / "detail.png");
        ASSERT_EQ(detail.width, 480) << lang;
        // Beside the panel only the screens' dark backdrop.
        const auto unlit = [](const uint8_t* p) { return p[0] + p[1] + p[2] < 180; };
        EXPECT_EQ(detail.count(0, 40, 40, 280, unlit), 40 * 280) << lang << ": left of the panel";
        EXPECT_EQ(detail.count(440, 40, 40, 280, unlit), 40 * 280) << lang << ": right of the panel";
        // The panel shows under the rows and along its right edge (the outlined name is not
        // looked at), nothing of the screen behind it anywhere.
        EXPECT_EQ(detail.count(44, 200, 392, 110, black), 0) << lang << ": the panel under the rows";
        EXPECT_EQ(detail.count(396, 61, 40, 250, black), 0) << lang << ": the panel's right part";
        EXPECT_EQ(detail.count(44, 61, 392, 250, blue), 0) << lang << ": nothing of the screen behind";
        EXPECT_GT(detail.count(70, 85, 60, 64, yellow), 700) << lang << ": the portrait";
        EXPECT_GT(detail.count(170, 64, 120, 30, white), 60) << lang << ": the name";
        for (int row : {100, 124, 152, 176})
            EXPECT_TRUE(labelApartFromValue(detail, row, 18)) << lang << ": the profile row at y " << row;
    }
}

TEST(ScreensTextRun, NoticesResultsAndStatisticsKeepTheirTextsInsideInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    // Level 0 won by autoplay from the first slot; a tap anywhere closes a notice; the results'
    // back button at (64, 24) leads to the popup, whose first score opens the statistics; their
    // close button leads back to it, whose replay button on the first coin opens the replays.
    const std::vector<std::string> steps = {
        "11000 post A(24,2)", "12500 tap 240 98",  "13500 tap 96 96",   "14500 tap 140 120",
        "15500 post A(5,3)",  "38400 shot notice", "38500 tap 240 160", "39900 tap 240 160",
        "41300 tap 240 160",  "42700 tap 240 160", "44000 shot unlock", "44100 tap 240 160",
        "45300 shot results", "45400 tap 64 24",   "46600 tap 142 160", "47900 shot stats",
        "48100 tap 400 20",   "49300 shot popup",  "49400 tap 158 98",  "50700 shot replays",
    };
    const auto runs = runAll(tmp.path, steps, 1560, "");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = kLanguages[i].name;
        const fs::path dir = tmp.path / lang;
        const testsupport::Proc& p = runs[i];
        ASSERT_EQ(p.status, 0) << lang << p.output;
        EXPECT_TRUE(
            testsupport::inOrder(testsupport::menusChangedTo(p.output), {14, 7, 16, 7, 13, 7, 11, 7, 10}))
            << lang << ": " << p.output;

        // The notices' title and text on their card (360 x 200 about the point (240, 153)), none
        // at the screen's edges where they stood before.
        for (const char* name : {"notice", "unlock"}) {
            const Shot s = readShot(dir / (std::string(name) + ".png"));
            ASSERT_EQ(s.width, 480) << lang << name;
            EXPECT_GT(s.count(70, 100, 340, 40, white), 40)
                << lang << ": the " << name << "'s text on its card";
            EXPECT_EQ(s.count(0, 0, 60, 320, white), 0) << lang << ": the " << name << " left of its card";
            EXPECT_EQ(s.count(60, 255, 360, 65, white), 0) << lang << ": the " << name << " under its card";
            // At the card's foot, the words that say a tap goes on.
            EXPECT_GT(s.count(100, 228, 280, 20, white), 30) << lang << ": the " << name << "'s tap hint";
        }
        const Shot notice = readShot(dir / "notice.png");
        EXPECT_GT(notice.count(140, 80, 200, 30, white), 40) << lang << ": the title";
        EXPECT_GT(notice.count(100, 58, 280, 20, yellow), 40) << lang << ": the words naming an achievement";

        const Shot results = readShot(dir / "results.png");
        ASSERT_EQ(results.width, 480) << lang;
        EXPECT_GT(results.count(140, 6, 200, 36, yellow), 100) << lang << ": the result's title";

        // The statistics' title on its two lines, clear of the close button (384 .. 416).
        const Shot stats = readShot(dir / "stats.png");
        ASSERT_EQ(stats.width, 480) << lang;
        EXPECT_EQ(linesIn(stats, 100, 4, 280, 60, yellow), 2) << lang << ": the title's lines";
        EXPECT_EQ(stats.count(378, 0, 60, 64, yellow), 0) << lang << ": the title under the close button";
        EXPECT_GT(stats.count(80, 72, 200, 100, white), 100) << lang << ": the statistics";

        // The popup's hint that a coin starts its level, between the statistics and the coins.
        const Shot popup = readShot(dir / "popup.png");
        ASSERT_EQ(popup.width, 480) << lang;
        EXPECT_GT(popup.count(110, 72, 260, 18, white), 60) << lang << ": the coins' hint";
        EXPECT_EQ(popup.count(372, 72, 108, 18, white), 0) << lang << ": the hint out of the popup";
        // The replays: a title at the top, left of the close button, and a hint under the dancers.
        const Shot replays = readShot(dir / "replays.png");
        ASSERT_EQ(replays.width, 480) << lang;
        EXPECT_GT(replays.count(110, 8, 230, 28, white), 80) << lang << ": the replays' title";
        EXPECT_GT(replays.count(102, 112, 276, 20, white), 60) << lang << ": the replays' hint";
        EXPECT_EQ(replays.count(0, 0, 100, 140, white), 0) << lang << ": left of the replays";
    }
}

// A level lost on normal without a press, in all six languages: the results' title (no medal) on
// one line inside its box, clear of the back button (48 .. 80) and of the panel's edges; the medal
// titles are as long as it or shorter in every language.
TEST(ScreensTextRun, TheResultsTitleOfALostLevelStaysWholeOnItsLineInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {"11000 post A(24,2)", "12500 tap 240 98",  "13500 tap 96 96",
                                            "14000 post A(43,1)", "14500 tap 140 120", "38000 shot results"};
    const auto runs = runSix(tmp.path / "lost", steps, 1160);
    for (std::size_t i = 0; i < std::size(kAllLanguages); ++i) {
        const std::string lang = kAllLanguages[i].name;
        const testsupport::Proc& p = runs[i];
        ASSERT_EQ(p.status, 0) << lang << p.output;
        EXPECT_NE(p.output.find("outcome 3 "), std::string::npos) << lang << ": the level lost";
        const Shot s = readShot(tmp.path / "lost" / lang / "results.png");
        ASSERT_EQ(s.width, 480) << lang;
        EXPECT_GT(s.count(84, 4, 312, 44, yellow), 100) << lang << ": the title";
        EXPECT_EQ(linesIn(s, 40, 0, 400, 64, yellow), 1) << lang << ": the title on one line";
        EXPECT_EQ(s.count(40, 0, 44, 64, yellow) + s.count(396, 0, 44, 64, yellow), 0)
            << lang << ": the title beside its box";
    }
}

// A level of the late save (every location won, three dancers) lost without a press on normal,
// its options set by touch first: the still stage and the beat lines on (English, French and
// Japanese), or left off (all six languages). Through the taps the four buttons' rings show at the
// lanes' hit points in the lanes' colours, and no dark square stands in the band's top-left
// corner; the outro's loss line stays bright on the dimmed stage for seconds; the results show
// their title.
TEST(ScreensTextRun, ALostLevelShowsItsButtonsAndSaysTheBattleWasLost) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    // The main menu's Options (y 209), the beat lines' and the still stage's rows (73, 99), the
    // softkey Back; Play, Switzerland, its first slot; shots every 250 ms from the level on.
    std::vector<std::string> common = {"12500 tap 240 209", "15500 tap 452 303", "16700 tap 240 98",
                                       "18300 tap 96 96", "19800 tap 140 120"};
    for (int t = 21000; t <= 41000; t += 250)
        common.push_back(std::to_string(t) + " shot s" + std::to_string(t));
    std::vector<std::string> still = common;
    still.insert(still.end(), {"14000 tap 240 73", "14500 tap 240 99"});
    struct Run {
        const Language* lang;
        bool still;
    };
    std::vector<Run> cases;
    for (const Language& l : kLanguages) cases.push_back({&l, true});
    for (const Language& l : kAllLanguages) cases.push_back({&l, false});
    std::vector<std::future<testsupport::Proc>> started;
    for (const Run& c : cases) {
        const fs::path dir = tmp.path / ((c.still ? "still-" : "plain-") + std::string(c.lang->name));
        ASSERT_TRUE(testsupport::copyLateSave(dir / "save"));
        started.push_back(std::async(std::launch::async, [&, c, dir] {
            return testsupport::runSteps(dir, *c.lang, c.still ? still : common, 1260, false, "");
        }));
    }
    const auto lum = [](const uint8_t* p) { return (p[0] * 3 + p[1] * 6 + p[2]) / 10; };
    const int laneColours[4][3] = {
        {0xE9, 0x12, 0x02}, {0x00, 0x79, 0xD6}, {0xD6, 0xA1, 0x00}, {0x25, 0xB6, 0x03}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string lang = cases[i].lang->name, what = (cases[i].still ? "still " : "plain ") + lang;
        const fs::path dir = tmp.path / ((cases[i].still ? "still-" : "plain-") + lang);
        const testsupport::Proc p = started[i].get();
        ASSERT_EQ(p.status, 0) << what << p.output;
        if (cases[i].still) {
            EXPECT_NE(p.output.find("action 24 0 "), std::string::npos) << what << ": the beat lines on";
            EXPECT_NE(p.output.find("action 24 4 "), std::string::npos) << what << ": the still stage on";
        }
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(p.output), {22, 5, 6, 7, 18, 19, 13}))
            << what << ": " << p.output;
        const int64_t start = testsupport::timeInRun(p.output, "tapline start"),
                      lost = testsupport::timeInRun(p.output, "outcome 3 "),
                      results = testsupport::timeInRun(p.output, "menu 7 -> 13 ");
        ASSERT_GT(start, 0) << what << p.output;
        ASSERT_GT(lost, start) << what << ": the level lost";
        ASSERT_GT(results, lost) << what;
        const auto shotAt = [&](int64_t t) {
            const int64_t grid = std::clamp<int64_t>((t + 249) / 250 * 250, 21000, 41000);
            return readShot(dir / ("s" + std::to_string(grid) + ".png"));
        };

        // Each button's ring round its lane's hit point (80 px apart from x 120, at y 272), in its
        // lane's colour, in one of the taps' shots at least (a ball may lie over it in others).
        int ring[4] = {0, 0, 0, 0}, cornerEdge = 0;
        for (int64_t t = start + 1000; t < lost - 250; t += 250) {
            const Shot s = shotAt(t);
            ASSERT_EQ(s.width, 480) << what << " " << t;
            for (int b = 0; b < 4; ++b) {
                int n = 0;
                for (int y = 244; y < 300; ++y)
                    for (int x = 92 + 80 * b; x < 148 + 80 * b; ++x) {
                        const double d = std::hypot(x + 0.5 - (120 + 80 * b), y + 0.5 - 272);
                        const uint8_t* c = s.at(x, y);
                        const bool near = std::abs(c[0] - laneColours[b][0]) < 40 &&
                                          std::abs(c[1] - laneColours[b][1]) < 40 &&
                                          std::abs(c[2] - laneColours[b][2]) < 40;
                        n += d > 20.5 && d < 23.5 && near ? 1 : 0;
                    }
                ring[b] = std::max(ring[b], n);
            }
            // The band's corner (4 .. 28): no faint dark square (a step of a few levels) at its
            // foot (y 25 inside, 30 below) or its left side (x 8 inside, 2 beside).
            int edge = 0;
            for (int k = 8; k < 25; ++k)
                edge += (lum(s.at(k, 30)) - lum(s.at(k, 25)) >= 3 ? 1 : 0) +
                        (lum(s.at(2, k)) - lum(s.at(8, k)) >= 3 ? 1 : 0);
            cornerEdge = std::max(cornerEdge, edge);
        }
        for (int b = 0; b < 4; ++b) EXPECT_GT(ring[b], 150) << what << ": the ring of button " << b;
        EXPECT_LT(cornerEdge, 8) << what << ": a dark square in the band's top-left corner";

        // The loss line, white over the dimmed stage, one second and two seconds into the outro.
        for (int64_t after : {1000, 2000}) {
            const Shot s = shotAt(lost + after);
            ASSERT_EQ(s.width, 480) << what;
            EXPECT_GT(s.count(20, 135, 360, 35, white), 150)
                << what << ": the loss line " << after << " ms in";
        }
        // The results' title (which words it shows: EndingsAndDancersRun).
        const Shot r = shotAt(results + 1500);
        ASSERT_EQ(r.width, 480) << what;
        EXPECT_GT(r.count(84, 4, 312, 44, yellow), 100) << what << ": the results' title";
    }
}

// The progress reset's confirmation (the options' ninth row) in all six languages: the warning's
// lines keep a margin of 10 pixels inside their red panel (x 10 .. 470).
TEST(ScreensTextRun, TheResetWarningKeepsAMarginInsideItsPanelInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const auto runs =
        runSix(tmp.path / "reset",
               {"11000 post A(24,2)", "12000 tap 240 209", "13500 tap 240 255", "15000 shot reset"}, 520);
    for (std::size_t i = 0; i < std::size(kAllLanguages); ++i) {
        const std::string lang = kAllLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        const Shot s = readShot(tmp.path / "reset" / lang / "reset.png");
        ASSERT_EQ(s.width, 480) << lang;
        EXPECT_GT(s.count(30, 60, 420, 140, white), 200) << lang << ": the warning";
        EXPECT_EQ(s.count(0, 50, 20, 160, white) + s.count(460, 50, 20, 160, white), 0)
            << lang << ": the warning at its panel's edges";
    }
}

// The achievements (menu 15, from the options' seventh row) and the credits (the eighth) in three
// languages: an achievement's title over its description beside its icon, the description on one
// line where the list has room (Japanese too, which has no spaces to break at), and the credits'
// first paragraph across the screen's width, not a column of short lines.
TEST(ScreensTextRun, AchievementsAndCreditsUseTheWidthOfTheirBoxes) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const auto achievements = runAll(
        tmp.path / "achievements",
        {"11000 post A(24,2)", "12000 tap 240 209", "13500 tap 240 203", "15500 shot achievements"}, 540, "");
    const auto credits = runAll(
        tmp.path / "credits",
        {"11000 post A(24,2)", "12000 tap 240 209", "13500 tap 240 229", "15500 shot credits"}, 540, "");
    auto yellowRow = [](const Shot& s, int y) { return s.count(100, y, 280, 1, yellow) > 0; };
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        const std::string lang = kLanguages[i].name;
        ASSERT_EQ(achievements[i].status, 0) << lang << achievements[i].output;
        ASSERT_EQ(credits[i].status, 0) << lang << credits[i].output;

        // The first row (y 0 .. 48): its title and its one-line description, right of the icon
        // (x 8 .. 32), nothing left of it; the second row's title follows at once.
        const Shot list = readShot(tmp.path / "achievements" / lang / "achievements.png");
        ASSERT_EQ(list.width, 480) << lang;
        EXPECT_GT(list.count(8, 4, 26, 30, [](const uint8_t* p) { return !black(p); }), 100)
            << lang << ": the first icon";
        EXPECT_EQ(linesIn(list, 34, 0, 400, 48, lit), 2) << lang << ": the first row's title and description";
        EXPECT_GT(list.count(34, 48, 300, 20, lit), 30) << lang << ": the second row's title";
        EXPECT_EQ(list.count(0, 0, 8, 320, lit), 0) << lang << ": a text left of the icons";

        // The credits' first paragraph: from under the title down to the first heading (gold).
        const Shot screen = readShot(tmp.path / "credits" / lang / "credits.png");
        ASSERT_EQ(screen.width, 480) << lang;
        int heading = 48;
        while (heading < 320 && !yellowRow(screen, heading)) ++heading;
        ASSERT_LT(heading, 200) << lang << ": the team's heading";
        int left = 480, right = -1;
        for (int x = 0; x < 480; ++x)
            if (screen.count(x, 48, 1, heading - 52, white) > 0) {
                left = std::min(left, x);
                right = x;
            }
        EXPECT_GT(right - left, 360) << lang << ": the first paragraph's width";
    }
}
