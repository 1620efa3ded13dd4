// The binary on the stepped clock from the late save (every location won, three dancers), looked at
// where a player notices the finish of a screen: the stage's floor under the taps and behind the
// pause menu reaching the foot of the screen, the flow indicators beside the score pointing the
// way the flow goes, and the replay selection's portrait in its middle.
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
// Nova's yellow portrait backing.
bool novaBacking(const uint8_t* p) {
    return std::abs(p[0] - 245) + std::abs(p[1] - 194) + std::abs(p[2] - 66) < 24;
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
        int left = 480, right = -1;
        for (int x = 100; x < 380; ++x)
            if (s.count(x, 56, 1, 56, novaBacking) > 0) {
                left = std::min(left, x);
                right = x;
            }
        ASSERT_GE(right, left) << lang << ": Nova's portrait";
        EXPECT_NEAR((left + right) / 2.0, 240.0, 3.0) << lang << ": the portrait's middle";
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
