// The binary on the stepped clock, driven by touches once it has booted: every menu a player can
// reach in the demo, opened and left by taps on its rows, buttons and softkeys at their places in
// the demo layout on the 480 x 320 screen. The credits are shot before and after a drag and while
// they roll by themselves: the text moves, the pinned back button does not. A won level leads on
// to the notices, the results and the replay selection, whose replay is left by its back button.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

using testsupport::menuChanges;

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("touchtour") {}
};

using testsupport::readShot;
using testsupport::Shot;

bool bright(const uint8_t* p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }
bool lit(const uint8_t* p) { return p[0] + p[1] + p[2] > 90; }

// Text pixels per screen row, left of the pinned back button.
std::vector<int> rowProfile(const Shot& s) {
    std::vector<int> rows(static_cast<std::size_t>(s.height), 0);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < 430; ++x) rows[static_cast<std::size_t>(y)] += bright(s.at(x, y)) ? 1 : 0;
    return rows;
}

// How far the text of `before` lies higher in `after`: the shift whose rows match best where
// both hold enough text, or -1 when none matches.
int textShift(const Shot& before, const Shot& after) {
    const std::vector<int> a = rowProfile(before), b = rowProfile(after);
    int best = -1;
    double bestScore = 0;
    for (int d = 0; d + 60 <= before.height; ++d) {
        long diff = 0, ink = 0;
        for (int y = 0; y + d < before.height; ++y) {
            diff += std::abs(a[static_cast<std::size_t>(y + d)] - b[static_cast<std::size_t>(y)]);
            ink += a[static_cast<std::size_t>(y + d)] + b[static_cast<std::size_t>(y)];
        }
        if (ink < 2000) continue;
        const double score = static_cast<double>(diff) / static_cast<double>(ink);
        if (best < 0 || score < bestScore) {
            best = d;
            bestScore = score;
        }
    }
    return bestScore < 0.1 ? best : -1;
}

template <typename F>
int countIn(const Shot& s, int x, int y, int w, int h, F test) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) n += test(s.at(i, j)) ? 1 : 0;
    return n;
}

struct Tap {
    int t, x, y;
};

// The script of the taps (a press and, 100 ms later, the release at the same point) and the other
// lines, in the order of their times.
std::string scriptOf(const std::vector<Tap>& taps, const std::string& more) {
    std::string script = more;
    for (const Tap& tap : taps) {
        const std::string at = " 0 " + std::to_string(tap.x) + " " + std::to_string(tap.y) + "\n";
        script += std::to_string(tap.t) + " down" + at + std::to_string(tap.t + 100) + " up" + at;
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < script.size();) {
        const std::size_t end = script.find('\n', at);
        lines.push_back(script.substr(at, end - at));
        at = end + 1;
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

testsupport::Proc runTour(const Folder& tmp, const std::string& script, int frames) {
    std::ofstream(tmp.path / "tour.txt") << script;
    return testsupport::runVortana("LANG=en_GB.UTF-8", "--headless --stepped-clock --frames " +
                                                           std::to_string(frames) + " --resources " +
                                                           (fs::path(VORTANA_BINARY_DIR) / "data").string() +
                                                           " --data-dir " + (tmp.path / "save").string() +
                                                           " --input " + (tmp.path / "tour.txt").string());
}

// The menu changes after the main menu first came up.
std::vector<std::pair<int, int>> changesFromMainMenu(const std::string& output) {
    std::vector<std::pair<int, int>> changes = menuChanges(output);
    const auto main = std::find(changes.begin(), changes.end(), std::make_pair(2, 5));
    changes.erase(changes.begin(), main == changes.end() ? main : main + 1);
    return changes;
}

}  // namespace

TEST(TouchTourRun, EveryMenuAPlayerReachesOpensAndClosesByTouch) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::string shot = " shot " + tmp.path.string() + "/";
    // Each step: a tap (or a drag) at its time, commented with what it hits. The main menu is up
    // at 12.5 s; its rows lie at y = 112, 149, 186, 223, the options (under their title) at 47 + 26 n;
    // the back button of the scrolling screens and the dancer detail at (456, 24), the softkey
    // "Back" at (452, 303); the popups are drawn from the top of the screen.
    const std::vector<Tap> taps = {
        {12500, 240, 186},  // main menu: Language
        {13500, 240, 43},   // English
        {13800, 452, 303},  // Back
        {14800, 240, 223},  // main menu: Options
        {15800, 240, 47},   // Sound: off
        {16100, 240, 47},   // Sound: on
        {16400, 240, 229},  // Credits
        {17500, 24, 24},    // roll the credits
        {21100, 456, 24},   // back: past the credits read by hand to the options
        {23600, 240, 229},  // Credits again
        {26100, 456, 24},   // back to the options
        {27100, 240, 203},  // Achievements
        {28100, 456, 24},   // back
        {29100, 240, 255},  // Reset progress: the confirmation
        {30100, 456, 24},   // its back button
        {31100, 452, 303},  // Back to the main menu
        {32100, 240, 112},  // Play: the world map, and the tutorial starts at once
        {34000, 456, 60},   // the level's pause button
        {35000, 240, 224},  // pause menu: Main menu leaves the tutorial for the main menu
        {36500, 240, 112},  // Play: the world map again
        {37500, 96, 96},    // location 0
        {38700, 142, 160},  // the first slot's score: its statistics
        {39900, 400, 20},   // their close button
        {41100, 134, 208},  // the dancer's portrait in the location popup
        {42400, 456, 24},   // back from the dancer detail
        {43600, 360, 20},   // the location popup's close button
        {44800, 452, 303},  // Back from the world map
    };
    std::string script = "17400" + shot + "credits.png\n";
    script += "18500" + shot + "roll_early.png\n21000" + shot + "roll_late.png\n";
    // A drag up by 100 pixels on the credits opened again after the way back from the rolling
    // ones; the finger rests before it is lifted, so the layout does not glide on.
    script +=
        "25100 down 0 240 260\n25150 move 0 240 235\n25200 move 0 240 210\n25250 move 0 240 185\n"
        "25300 move 0 240 160\n25350 move 0 240 160\n25400 up 0 240 160\n";
    script += "26000" + shot + "dragged.png\n42300" + shot + "dancer.png\n";
    auto p = runTour(tmp, scriptOf(taps, script), 1400);
    ASSERT_EQ(p.status, 0) << p.output;

    // From the main menu on, exactly these changes, each made by one of the taps (the way back
    // from the rolling credits passes the credits read by hand on to the options).
    const std::vector<std::pair<int, int>> want = {
        {5, 3},   {3, 5},   {5, 22},  {22, 23}, {23, 24}, {24, 23}, {23, 22}, {22, 23}, {23, 22}, {22, 15},
        {15, 22}, {22, 17}, {17, 22}, {22, 5},  {5, 6},   {6, 18},  {18, 19}, {19, 21}, {21, 19}, {19, 6},
        {6, 5},   {5, 6},   {6, 7},   {7, 11},  {11, 7},  {7, 9},   {9, 7},   {7, 6},   {6, 5},
    };
    EXPECT_EQ(changesFromMainMenu(p.output), want) << p.output;
    for (const char* action :
         {"action 12 0 ", "action 24 5 ", "action 18 23 ", "action 18 24 ", "action 18 15 ", "action 18 17 ",
          "action 26 0 ", "action 29 4 ", "action 32 0 ", "action 36 23 ", "action 40 229 ", "action 42 "})
        EXPECT_NE(p.output.find(action), std::string::npos) << action;

    const Shot credits = readShot(tmp.path / "credits.png");
    const Shot dragged = readShot(tmp.path / "dragged.png");
    ASSERT_EQ(credits.width, 480);
    ASSERT_EQ(dragged.width, 480);
    EXPECT_GT(countIn(credits, 180, 10, 120, 30, bright), 50) << "the title on top";
    // The drag moved the text up by its length, the back button stayed where it is.
    EXPECT_NEAR(textShift(credits, dragged), 100, 2);
    int same = 0;
    for (int y = 12; y < 36; ++y)
        for (int x = 444; x < 468; ++x)
            same += std::equal(credits.at(x, y), credits.at(x, y) + 3, dragged.at(x, y)) ? 1 : 0;
    EXPECT_EQ(same, 24 * 24) << "the pinned back button";
    EXPECT_EQ(countIn(credits, 448, 16, 16, 16, lit), 16 * 16) << "the back button is drawn";
    EXPECT_GT(countIn(credits, 444, 12, 24, 24, bright), 60) << "with its arrow";

    // The rolling credits creep up by themselves.
    const int rolled = textShift(readShot(tmp.path / "roll_early.png"), readShot(tmp.path / "roll_late.png"));
    EXPECT_GT(rolled, 20) << "rolled by " << rolled;

    // The dancer detail shows the dancer's name.
    const Shot dancer = readShot(tmp.path / "dancer.png");
    ASSERT_EQ(dancer.width, 480);
    EXPECT_GT(countIn(dancer, 150, 45, 150, 35, bright), 50);
}

TEST(TouchTourRun, AfterAWonLevelTheNoticesResultsAndReplaysByTouch) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::string shot = " shot " + tmp.path.string() + "/";
    // The tutorial counts as played and level 0 plays itself (cheat 3): the only posted words.
    // The notices and the results follow the level; a notice closes at a tap anywhere.
    const std::vector<Tap> taps = {
        {12500, 240, 112},  // main menu: Play
        {13500, 96, 96},    // location 0
        {14500, 140, 120},  // slot 0: level 0
        {38500, 240, 160},  // the four achievement notices
        {39900, 240, 160},  //
        {41300, 240, 160},  //
        {42700, 240, 160},  //
        {44100, 240, 160},  // the unlock notice
        {45400, 64, 24},    // the results' back button
        {46600, 158, 98},   // slot 0's replay button, shown now that it was won
        {47800, 240, 84},   // the winning dancer in the replay selection
        {49000, 24, 296},   // the replay's back button
        {50300, 240, 160},  // the notice of a replay watched
        {51500, 360, 20},   // the replay selection's close button
        {52700, 360, 20},   // the location popup's close button
    };
    const std::string more = "11000 post A(24,2)\n15500 post A(5,3)\n45300" + shot + "results.png\n46500" +
                             shot + "popup.png\n47700" + shot + "replays.png\n";
    auto p = runTour(tmp, scriptOf(taps, more), 1625);
    ASSERT_EQ(p.status, 0) << p.output;

    const std::vector<std::pair<int, int>> want = {
        {5, 6},   {6, 7},   {7, 18},  {18, 19}, {19, 7},  {7, 14}, {14, 7}, {7, 14}, {14, 7},
        {7, 14},  {14, 7},  {7, 14},  {14, 7},  {7, 16},  {16, 7}, {7, 13}, {13, 7}, {7, 10},
        {10, 18}, {18, 19}, {19, 10}, {10, 14}, {14, 10}, {10, 7}, {7, 6},
    };
    EXPECT_EQ(changesFromMainMenu(p.output), want) << p.output;
    for (const char* action :
         {"action 61 0 ", "action 62 0 ", "action 38 312 ", "action 39 2 ", "action 58 0 "})
        EXPECT_NE(p.output.find(action), std::string::npos) << action;
    EXPECT_TRUE(std::regex_search(p.output, std::regex("outcome 1 grade=2 score=[0-9]+ t="))) << p.output;

    // The buttons are drawn where the taps find them: the replay button on slot 0 and the dancer's
    // portrait in the replay selection.
    const Shot popup = readShot(tmp.path / "popup.png");
    const Shot replays = readShot(tmp.path / "replays.png");
    ASSERT_EQ(popup.width, 480);
    ASSERT_EQ(replays.width, 480);
    // The replay button: a green disc with its white play triangle.
    auto green = [](const uint8_t* q) { return q[1] > q[0] + 40 && q[1] > q[2] + 20; };
    EXPECT_GT(countIn(popup, 152, 90, 16, 16, green), 80) << "the replay button";
    EXPECT_GT(countIn(popup, 152, 90, 16, 16, bright), 15) << "the replay button's triangle";
    EXPECT_EQ(countIn(replays, 230, 74, 20, 20, lit), 400) << "the dancer's portrait";
    const Shot results = readShot(tmp.path / "results.png");
    ASSERT_EQ(results.width, 480);
    EXPECT_GT(countIn(results, 140, 8, 200, 32, lit), 200) << "the result's title";
}
