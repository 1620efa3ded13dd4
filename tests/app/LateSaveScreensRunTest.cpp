// The binary on the stepped clock from the late save (every location won, three dancers), driven by
// touches through screens the first-location runs never fill: the dancers with a row each that
// opens his own detail, the location popup after the progress reset (one open slot, where the
// popup shown before had four), the rolling credits' way back and the replay selection over the
// location popup, a level's drag controls, the results' titles beside their back button and the
// portraits of the popup and the replay selection once tapped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/ScriptedRun.h"

namespace fs = std::filesystem;
using testsupport::readShot;
using testsupport::Shot;

namespace {

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("latesave") {}
};

bool white(const uint8_t* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
// A name in the list: white, or gold for the chosen dancer.
bool written(const uint8_t* p) { return white(p) || (p[0] > 200 && p[1] > 150 && p[2] < 110); }
// The test for the backing of dancer d's portrait: Kira (0) pink, Bolt (1) blue, Nova (2) yellow.
auto backing(int d) {
    static const int kColours[3][3] = {{232, 106, 140}, {74, 144, 226}, {245, 194, 66}};
    const int* c = kColours[d];
    return [c](const uint8_t* p) {
        return std::abs(p[0] - c[0]) + std::abs(p[1] - c[1]) + std::abs(p[2] - c[2]) < 24;
    };
}

// The dancers the log's detail openings (action 42, the dancer in the parameter's upper bits) name.
std::vector<int> detailsOpened(const std::string& log) {
    std::vector<int> out;
    for (std::size_t at = 0; (at = log.find("action 42 ", at)) != std::string::npos; ++at)
        out.push_back(std::stoi(log.substr(at + 10)) >> 11);
    return out;
}

}  // namespace

// The dancers (the options' sixth row) in all six languages: Nova, Kira and Bolt each on a row of
// his own down the panel (centres at y 118, 170, 222), his portrait at the left and his name beside
// it; a tap on each row opens that dancer's detail (its back button at (456, 24)).
TEST(LateSaveScreensRun, EveryDancerHasHisOwnRowThatOpensHisDetailInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {
        "12000 tap 240 209",  "13500 tap 240 177", "15000 shot dancers", "15200 tap 240 118",
        "16700 shot detail0", "16900 tap 456 24",  "18200 tap 240 170",  "19700 shot detail1",
        "19900 tap 456 24",   "21200 tap 240 222", "22700 shot detail2", "22900 tap 456 24",
    };
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kSixLanguages, steps, 740, true);
    const int rows[] = {118, 170, 222};
    const int dancers[] = {2, 0, 1};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kSixLanguages[i].name;
        const fs::path dir = tmp.path / lang;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;

        const Shot list = readShot(dir / "dancers.png");
        ASSERT_EQ(list.width, 480) << lang;
        // Nothing of a name between the rows: each stands beside its own portrait (the chosen
        // dancer's in gold).
        EXPECT_EQ(list.count(192, 132, 150, 24, written) + list.count(192, 184, 150, 24, written), 0)
            << lang << ": a name between the rows";
        for (int r = 0; r < 3; ++r) {
            EXPECT_GT(list.count(142, rows[r] - 22, 46, 44, backing(dancers[r])), 150)
                << lang << ": the portrait of row " << r;
            EXPECT_GT(list.count(192, rows[r] - 10, 120, 20, written), 20)
                << lang << ": the name of row " << r;
        }

        // Each row opened its own dancer: the log names him, and the detail shows his portrait.
        EXPECT_EQ(detailsOpened(runs[i].output), std::vector<int>(std::begin(dancers), std::end(dancers)))
            << lang << runs[i].output;
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {8, 9, 8, 9, 8, 9, 8}))
            << lang << runs[i].output;
        for (int r = 0; r < 3; ++r) {
            const Shot detail = readShot(dir / ("detail" + std::to_string(r) + ".png"));
            ASSERT_EQ(detail.width, 480) << lang;
            EXPECT_GT(detail.count(64, 94, 48, 48, backing(dancers[r])), 150)
                << lang << ": the detail of row " << r;
        }
    }
}

// A location popup shows the scores of its own open slots only: Switzerland with its four won
// levels, then, after the progress reset (the options' ninth row and its button), with its one
// open level; and once that level is won, with the second one open again. The score places lie
// under the coins at x 110 + 64 i, y 144 .. 178.
TEST(LateSaveScreensRun, APopupShowsTheScoresOfItsOwnOpenSlotsOnlyInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    std::vector<std::string> steps = {
        "12000 tap 240 98",   "13500 tap 96 96",    "15000 shot before",  "15200 tap 360 20",
        "16500 tap 452 303",  "17800 tap 240 209",  "19300 tap 240 255",  "20800 tap 240 230",
        "22200 tap 452 303",  "23500 tap 240 98",   "25200 tap 96 96",    "26700 shot reset",
        "27000 tap 140 120",  "30000 post A(83,3)", "31000 post A(83,3)", "32000 post A(83,3)",
        "42000 post A(19,0)", "44000 shot won",
    };
    for (int k = 0; k < 7; ++k) steps.push_back(std::to_string(36000 + 800 * k) + " post A(61)");
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kThreeLanguages, steps, 1370, true);
    const auto placeLit = [](const Shot& s, int place) {
        return s.count(110 + 64 * place, 144, 60, 34, white);
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        const fs::path dir = tmp.path / lang;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_NE(runs[i].output.find("action 34 1 "), std::string::npos) << lang << ": the reset";
        EXPECT_NE(runs[i].output.find("outcome 1 "), std::string::npos) << lang << ": the level won";

        const Shot before = readShot(dir / "before.png"), reset = readShot(dir / "reset.png"),
                   won = readShot(dir / "won.png");
        ASSERT_EQ(before.width, 480) << lang;
        ASSERT_EQ(reset.width, 480) << lang;
        ASSERT_EQ(won.width, 480) << lang;
        for (int place = 0; place < 4; ++place) {
            EXPECT_GT(placeLit(before, place), 30) << lang << ": the score of slot " << place << " before";
            if (place == 0)
                EXPECT_GT(placeLit(reset, place), 15) << lang << ": the open slot's score after the reset";
            else
                EXPECT_EQ(placeLit(reset, place), 0) << lang << ": a score under the locked slot " << place;
            if (place < 2)
                EXPECT_GT(placeLit(won, place), 15) << lang << ": the score of the open slot " << place;
            else
                EXPECT_EQ(placeLit(won, place), 0) << lang << ": a score under the locked slot " << place;
        }
    }
}

// Back from the rolling credits (the credits' round button at (24, 24), the back button at
// (456, 24)) leads to the options; the replay selection (the first coin's replay button) covers the
// whole location popup: none of its scores (y 144 .. 178) nor its difficulty buttons (y 188 .. 228)
// show under it.
TEST(LateSaveScreensRun, TheRollingCreditsGoBackToTheOptionsAndTheReplaysCoverThePopupInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {
        "12000 tap 240 209", "13500 tap 240 229", "15200 tap 24 24",    "18200 tap 456 24",
        "20500 shot back",   "20700 tap 452 303", "22000 tap 240 98",   "23500 tap 96 96",
        "24900 shot popup",  "25000 tap 158 98",  "26500 shot replays",
    };
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kThreeLanguages, steps, 830, true);
    const auto green = [](const uint8_t* p) { return p[1] > 150 && p[0] < 120 && p[2] < 120; };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        const fs::path dir = tmp.path / lang;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        const std::vector<int> menus = testsupport::menusChangedTo(runs[i].output);
        EXPECT_TRUE(testsupport::inOrder(menus, {22, 23, 24, 22, 5, 6, 7, 10})) << lang << runs[i].output;

        // Back on the options: their panel (blue) with its rows.
        const Shot back = readShot(dir / "back.png");
        ASSERT_EQ(back.width, 480) << lang;
        EXPECT_GT(back.count(110, 40, 260, 220, [](const uint8_t* p) { return p[2] > 120 && p[0] < 60; }),
                  20000)
            << lang << ": the options' panel";

        const Shot popup = readShot(dir / "popup.png"), replays = readShot(dir / "replays.png");
        ASSERT_EQ(popup.width, 480) << lang;
        ASSERT_EQ(replays.width, 480) << lang;
        EXPECT_GT(popup.count(110, 144, 256, 34, white), 100) << lang << ": the popup's scores";
        EXPECT_GT(popup.count(220, 188, 150, 40, green), 500) << lang << ": the popup's Easy";
        EXPECT_EQ(replays.count(110, 144, 256, 34, white), 0)
            << lang << ": the popup's scores under the replays";
        EXPECT_EQ(replays.count(220, 188, 150, 40, green), 0)
            << lang << ": the popup's Easy under the replays";
        EXPECT_GT(replays.count(110, 8, 230, 28, white), 80) << lang << ": the replays' title";
    }
}

// A level's drag controls (Switzerland's first level, its taps under way, the knobs at rest half
// way): under each pair of buttons a groove runs from under one button's centre (x 120 and 280) to
// under the other's (200 and 360) at y 302 .. 316, a light rim round a dark slot, and the knob on
// it (from x 149 or 150, and 160 px further) is a rounded grip, not a box: its corners show the
// groove, its face dark ridges in the middle and a dark arrow at either side. Over the buttons a
// rail at y 239 joins the pair, and the marker on it (from x 156 or 157) is a pointer down: light
// at its top, dark and narrow at its foot.
TEST(LateSaveScreensRun, TheDragControlsAreGripsOnTheirGroovesInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {"12000 tap 240 98", "13500 tap 96 96", "15200 tap 140 120",
                                            "20000 shot level0", "22000 shot level1"};
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kThreeLanguages, steps, 700, true);
    const auto light = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    const auto dark = [](const uint8_t* p) { return p[0] + p[1] + p[2] < 200; };
    // The rim is pale: over the floor's blue it takes a little of it, but stays no colour of its own.
    const auto grey = [](const uint8_t* p) {
        return p[0] > 80 && std::abs(p[0] - p[1]) < 24 && std::abs(p[0] - p[2]) < 60 &&
               std::abs(p[1] - p[2]) < 40;
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {5, 6, 7, 18, 19}))
            << lang << runs[i].output;
        for (const char* name : {"level0", "level1"}) {
            const Shot s = readShot(tmp.path / lang / (std::string(name) + ".png"));
            ASSERT_EQ(s.width, 480) << lang;
            const std::string what = lang + " " + name;
            for (int d = 0; d < 2; ++d) {
                const int k = 150 + 160 * d, m = 157 + 160 * d;
                // The groove beside the knob: its light rim above and below a dark slot.
                for (int x : {k - 24, k + 36}) {
                    EXPECT_GT(s.count(x, 304, 8, 1, grey) + s.count(x, 313, 8, 1, grey), 8)
                        << what << ": the groove's rim at x " << x;
                    EXPECT_EQ(s.count(x, 307, 8, 2, dark), 16) << what << ": the groove's slot at x " << x;
                }
                // The knob: rounded corners, dark ridges and arrows on its face.
                for (int cx : {k, k + 19})
                    for (int cy : {302, 315})
                        EXPECT_FALSE(light(s.at(cx, cy))) << what << ": a square corner";
                EXPECT_GT(s.count(k, 303, 20, 5, light), 30) << what << ": the knob's face";
                EXPECT_GE(s.count(k + 7, 304, 6, 7, dark), 8) << what << ": the knob's ridges";
                EXPECT_GE(s.count(k + 1, 305, 5, 5, dark) + s.count(k + 14, 305, 5, 5, dark), 8)
                    << what << ": the knob's arrows";
                // The rail over the buttons, and the marker on it pointing down.
                for (int x : {m - 26, m + 28})
                    EXPECT_GT(
                        s.count(x, 238, 4, 3, [](const uint8_t* p) { return p[0] > 150 && p[2] > 150; }), 2)
                        << what << ": the rail at x " << x;
                EXPECT_GE(s.count(m - 1, 237, 7, 1, light), 2) << what << ": the marker's top";
                EXPECT_EQ(s.count(m - 1, 240, 8, 2, light), 0) << what << ": the marker's foot";
                EXPECT_GE(s.count(m - 1, 240, 8, 1, dark), 1) << what << ": the marker's tip";
            }
        }
    }
}

// The results' title of a lost level (Switzerland's first, no press) and then of the same level
// won with gold, in all six languages: one line of gold, at least 6 px clear of the results' back
// button (x 48 .. 80) and as far from the panel's right edge.
TEST(LateSaveScreensRun, TheResultsTitlesKeepClearOfTheBackButtonInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {
        "12000 tap 240 98",   "13500 tap 96 96",   "15200 tap 140 120",  "40000 shot lost",
        "40200 post A(19,0)", "41700 tap 140 120", "44700 post A(83,3)", "45700 post A(83,3)",
        "46700 post A(83,3)", "57000 shot gold",
    };
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kSixLanguages, steps, 1760, true);
    const auto yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 150 && p[2] < 110; };
    // Gold and its antialiased edge on the dark panel; the back button is blue and white.
    const auto warm = [](const uint8_t* p) { return p[0] > 90 && p[0] > p[2] + 50; };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kSixLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_NE(runs[i].output.find("outcome 3 "), std::string::npos) << lang << ": the level lost";
        EXPECT_NE(runs[i].output.find("outcome 1 grade=2 "), std::string::npos) << lang << ": the gold";
        for (const char* name : {"lost", "gold"}) {
            const Shot s = readShot(tmp.path / lang / (std::string(name) + ".png"));
            ASSERT_EQ(s.width, 480) << lang;
            const std::string what = lang + " " + name;
            int left = 480, right = -1;
            for (int x = 40; x < 440; ++x)
                if (s.count(x, 20, 1, 40, warm) > 0) {
                    left = std::min(left, x);
                    right = x;
                }
            EXPECT_GT(s.count(84, 20, 312, 40, yellow), 100) << what << ": the title";
            EXPECT_GE(left, 87) << what << ": the title's left end beside the back button";
            EXPECT_LE(right, 392) << what << ": the title's right end";
        }
    }
}

// The replay selection and the location popup show each dancer's own portrait after a tap on it:
// Nova's portrait on the popup (x 112 .. 160, y 186 .. 234) opens her detail and is still hers
// when the popup is back; her portrait in the replay selection starts her replay, and through the
// fade into its level start no portrait of Kira shows anywhere.
TEST(LateSaveScreensRun, APortraitTappedStaysItsDancersInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {
        "12000 tap 240 98", "13500 tap 96 96",  "15000 tap 136 210", "16500 shot detail", "16700 tap 456 24",
        "18000 shot popup", "18200 tap 158 98", "19600 shot picker", "19700 tap 240 86",  "19833 shot fade0",
        "19900 shot fade1", "20000 shot fade2", "20100 shot fade3",
    };
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kThreeLanguages, steps, 640, true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        const fs::path dir = tmp.path / lang;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {7, 9, 7, 10, 18, 19}))
            << lang << runs[i].output;
        EXPECT_EQ(detailsOpened(runs[i].output), std::vector<int>{2}) << lang << runs[i].output;
        EXPECT_NE(runs[i].output.find("action 39 2 "), std::string::npos) << lang << ": Nova's replay";

        const Shot detail = readShot(dir / "detail.png"), popup = readShot(dir / "popup.png"),
                   picker = readShot(dir / "picker.png");
        ASSERT_EQ(detail.width, 480) << lang;
        ASSERT_EQ(popup.width, 480) << lang;
        ASSERT_EQ(picker.width, 480) << lang;
        EXPECT_GT(detail.count(64, 94, 48, 48, backing(2)), 150) << lang << ": Nova's detail";
        EXPECT_GT(popup.count(108, 182, 56, 56, backing(2)), 150) << lang << ": Nova's portrait on the popup";
        EXPECT_EQ(popup.count(0, 0, 480, 320, backing(0)), 0) << lang << ": Kira on the popup";
        EXPECT_GT(picker.count(210, 56, 60, 60, backing(2)), 150) << lang << ": Nova in the replays";
        for (int k = 0; k < 4; ++k) {
            const Shot s = readShot(dir / ("fade" + std::to_string(k) + ".png"));
            ASSERT_EQ(s.width, 480) << lang;
            EXPECT_EQ(s.count(0, 0, 480, 200, backing(0)), 0) << lang << ": Kira in the fade, shot " << k;
        }
        EXPECT_GT(readShot(dir / "fade0.png").count(0, 0, 480, 200, backing(2)), 150)
            << lang << ": Nova leaving with the replays";
    }
}
