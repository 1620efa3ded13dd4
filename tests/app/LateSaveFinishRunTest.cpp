// The binary on the stepped clock from the late save (every location won, three dancers), looked at
// where a player notices the finish of a screen: the stage's floor under the taps and behind the
// pause menu reaching the foot of the screen, the flow indicators beside the score pointing the
// way the flow goes, and the replay selection's portraits about its middle, as far apart as the
// layout puts them.
// Languages run side by side; every check reads shots' pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/ScriptedRun.h"

namespace fs = std::filesystem;
using testsupport::readShot;
using testsupport::Shot;

namespace {

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("latesavefinish") {}
};

// The stage's floor tiles, bright in a level and dimmed behind the pause menu: blue, where the
// stage's dark violet clear colour, dimmed or not, has nearly none.
bool floorTile(const uint8_t* p) { return p[2] > 50 && p[2] > 2 * p[0]; }
// A portrait's backing colour: Nova's yellow, Kira's pink, Bolt's blue.
bool backing(const uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) < 24;
}
bool novaBacking(const uint8_t* p) { return backing(p, 245, 194, 66); }
bool kiraBacking(const uint8_t* p) { return backing(p, 232, 106, 140); }
bool boltBacking(const uint8_t* p) { return backing(p, 74, 144, 226); }

// The columns of the replay selection's portrait row (x 100 .. 380, y 56 .. 112) that show a
// backing: the first and the last, or (480, -1) when none does.
template <class Backing>
std::pair<int, int> portraitColumns(const Shot& s, Backing&& colour) {
    int left = 480, right = -1;
    for (int x = 100; x < 380; ++x)
        if (s.count(x, 56, 1, 56, colour) > 0) {
            left = std::min(left, x);
            right = x;
        }
    return {left, right};
}

}  // namespace

// Switzerland's first level (its coin at (140, 120) on the popup) during its taps, shown in the
// poses, and behind the pause menu (the pause button at (456, 60)): at the foot of the screen,
// left and right of the buttons and the drag grooves (x 0 .. 90 and 390 .. 480, y 290 .. 320), the
// floor's tiles, not the stage's clear colour under the floor's near edge.
TEST(LateSaveFinishRun, TheFloorReachesTheFootDuringTheTapsAndBehindThePauseInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {"12000 tap 240 98", "13500 tap 96 96",  "15200 tap 140 120",
                                            "18000 shot taps0", "20000 shot taps1", "22000 shot taps2",
                                            "22500 tap 456 60", "24000 shot pause"};
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kThreeLanguages, steps, 740, true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {7, 18, 19, 21}))
            << lang << runs[i].output;
        for (const char* name : {"taps0", "taps1", "taps2", "pause"}) {
            const Shot s = readShot(tmp.path / lang / (std::string(name) + ".png"));
            ASSERT_EQ(s.width, 480) << lang;
            EXPECT_GE(s.count(0, 290, 90, 30, floorTile) + s.count(390, 290, 90, 30, floorTile),
                      2 * 90 * 30 * 95 / 100)
                << lang << " " << name << ": a band of the clear colour under the floor";
        }
    }
}

// The replay selection of Switzerland's first level (its replay button at (158, 98)), which only
// Nova won: her portrait stands in the middle of the popup (x 240), not where a third dancer's
// place would be.
TEST(LateSaveFinishRun, TheReplaySelectionsOnlyPortraitStandsInItsMiddleInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {"12000 tap 240 98", "13500 tap 96 96", "15200 tap 158 98",
                                            "16800 shot picker"};
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kThreeLanguages, steps, 520, true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {7, 10}))
            << lang << runs[i].output;
        const Shot s = readShot(tmp.path / lang / "picker.png");
        ASSERT_EQ(s.width, 480) << lang;
        const auto [left, right] = portraitColumns(s, novaBacking);
        ASSERT_GE(right, left) << lang << ": Nova's portrait";
        EXPECT_NEAR((left + right) / 2.0, 240.0, 3.0) << lang << ": the portrait's middle";
    }
}

// From the late save (Nova won every level), Bolt wins Switzerland's first two levels and Kira its
// second (each chosen on her card in the dancers' list, each level ended by the win word): then
// the replay selection of the first level (Bolt and Nova), closed, and that of the second (all
// three), one after the other. Each selection centres its portraits 66 px apart, as the layout
// spaces them, each whole (its backing disc is 42 px wide): the second is not spaced after the
// places the first moved them to.
TEST(LateSaveFinishRun, TheReplaySelectionsSpaceTheirPortraitsAsTheLayoutAfterASmallerOneInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    // The options (240, 209), their dancers' list (240, 177), a dancer's row (Kira at y 170, Bolt at
    // 222), his card's back button (456, 24), back twice to the main menu (452, 303), Play (240,
    // 98), Switzerland (96, 96); a coin (x 140 + 64 i, y 120), the win word twice during its taps,
    // the results left (action 19); the popup's close button (360, 20), the map's back button. At
    // last the first coin's replay button (158, 98), closed, then the second's (222, 98).
    const std::vector<std::string> steps = {
        "12000 tap 240 209",  "13300 tap 240 177",  "14700 tap 240 222",  "16400 tap 456 24",
        "18000 tap 452 303",  "19200 tap 452 303",  "20400 tap 240 98",   "21900 tap 96 96",
        "23400 tap 140 120",  "27000 post A(83,3)", "28000 post A(83,3)", "34000 post A(19,0)",
        "36000 tap 204 120",  "39600 post A(83,3)", "40600 post A(83,3)", "46500 post A(19,0)",
        "48000 tap 360 20",   "49500 tap 452 303",  "51000 tap 240 209",  "52300 tap 240 177",
        "53700 tap 240 170",  "55400 tap 456 24",   "57000 tap 452 303",  "58200 tap 452 303",
        "59400 tap 240 98",   "60900 tap 96 96",    "62400 tap 204 120",  "66000 post A(83,3)",
        "67000 post A(83,3)", "73000 post A(19,0)", "75000 tap 158 98",   "76500 shot two",
        "77000 tap 360 20",   "78500 tap 222 98",   "80000 shot three"};
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kThreeLanguages, steps, 2470, true);
    struct Portrait {
        const char* who;
        bool (*colour)(const uint8_t*);
    };
    const Portrait kira{"Kira", kiraBacking}, bolt{"Bolt", boltBacking}, nova{"Nova", novaBacking};
    const struct {
        const char* shot;
        std::vector<std::pair<Portrait, int>> middles;  // each shown portrait's middle column
    } selections[] = {{"two", {{bolt, 207}, {nova, 273}}},
                      {"three", {{kira, 174}, {bolt, 240}, {nova, 306}}}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        ASSERT_EQ(testsupport::occurrences(runs[i].output, "outcome 1 "), 3) << lang << runs[i].output;
        EXPECT_EQ(testsupport::occurrences(runs[i].output, "menu 7 -> 10 "), 2) << lang << runs[i].output;
        for (const auto& selection : selections) {
            const Shot s = readShot(tmp.path / lang / (std::string(selection.shot) + ".png"));
            ASSERT_EQ(s.width, 480) << lang;
            for (const auto& [portrait, middle] : selection.middles) {
                const auto [left, right] = portraitColumns(s, portrait.colour);
                const std::string what = lang + " " + selection.shot + ": " + portrait.who + "'s portrait";
                ASSERT_GE(right, left) << what;
                EXPECT_NEAR((left + right) / 2.0, middle, 3.0) << what << "'s middle";
                EXPECT_GE(right - left + 1, 40) << what << " whole, not under another";
            }
        }
    }
}

// The flow indicators beside the score (x 158 .. 174 and 306 .. 322, y 9 .. 25) in Switzerland's
// first level: without a press the flow is low and each points down (its white chevron spreads
// widest in its top row and narrows to its tip in its bottom row, on a blue disc), played by itself
// (cheat 3) the flow is high and each points up (the other way round, on an orange disc). They
// pulse, so the shots spread over one pulse and the brightest is looked at.
TEST(LateSaveFinishRun, TheFlowIndicatorsPointDownAtLowFlowAndUpAtHighInThreeLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    std::vector<std::string> steps = {"12000 tap 240 98", "13500 tap 96 96", "15200 tap 140 120"};
    for (int k = 0; k < 6; ++k)
        steps.push_back(std::to_string(25000 + 85 * k) + " shot flow" + std::to_string(k));
    std::vector<std::string> autoplay = steps;
    autoplay.push_back("15500 post A(5,3)");
    const auto low =
        testsupport::runLanguages(tmp.path / "low", testsupport::kThreeLanguages, steps, 800, true);
    const auto high =
        testsupport::runLanguages(tmp.path / "high", testsupport::kThreeLanguages, autoplay, 800, true);
    const auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    const auto blue = [](const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 60; };
    const auto orange = [](const uint8_t* p) { return p[0] > 150 && p[0] > p[2] + 60; };
    // The columns from the first to the last white pixel of row y in (x .. x + 16), 0 for none.
    const auto span = [&](const Shot& s, int x, int y) {
        int first = -1, last = -1;
        for (int i = x; i < x + 16; ++i)
            if (white(s.at(i, y))) {
                if (first < 0) first = i;
                last = i;
            }
        return first < 0 ? 0 : last - first + 1;
    };
    for (std::size_t i = 0; i < low.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        for (const auto& [runs, name, down] :
             {std::tuple{&low, "low", true}, std::tuple{&high, "high", false}}) {
            const testsupport::Proc& p = (*runs)[i];
            ASSERT_EQ(p.status, 0) << lang << " " << name << p.output;
            for (int x : {158, 306}) {
                int most = 0, top = 0, bottom = 0, disc = 0;
                for (int k = 0; k < 6; ++k) {
                    const Shot s = readShot(tmp.path / name / lang / ("flow" + std::to_string(k) + ".png"));
                    ASSERT_EQ(s.width, 480) << lang;
                    const int n = s.count(x, 9, 16, 16, white);
                    if (n <= most) continue;
                    most = n;
                    int y0 = 9, y1 = 24;
                    while (y0 < 24 && span(s, x, y0) == 0) ++y0;
                    while (y1 > y0 && span(s, x, y1) == 0) --y1;
                    top = span(s, x, y0);
                    bottom = span(s, x, y1);
                    disc = down ? s.count(x, 9, 16, 16, blue) : s.count(x, 9, 16, 16, orange);
                }
                const std::string what = lang + " " + name + " flow, the indicator at x " + std::to_string(x);
                ASSERT_GE(most, 6) << what << ": no mark on it";
                EXPECT_GT(disc, 40) << what << ": its disc";
                if (down)
                    EXPECT_GT(top, bottom + 2) << what << ": the mark does not point down";
                else
                    EXPECT_GT(bottom, top + 2) << what << ": the mark does not point up";
            }
        }
    }
}
