// The binary on the stepped clock, by touch: the world map's location 0 opens its popup, whose four
// slots are won one after the other (each level ended at once by the win word); then the popup's
// close button leads back to the map. The new-dancer marker pulses away from the slots' scores; the
// popup shows the level just won in its score while the first notice is over it, as it does after
// the results; and on the map the won location's medal sits above its button, which stays whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/LogTime.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;
using testsupport::readShot;
using testsupport::Shot;
using testsupport::timeOf;

namespace {

constexpr int64_t kClock = 1700000000000;

// The shot of the 100 ms grid at or after t.
fs::path shotAt(const fs::path& dir, int64_t t) {
    return dir / (std::to_string((t + 99) / 100 * 100) + ".png");
}

// The medals' gold (shaded) and the location button's orange, told apart by their blue.
bool medalGold(const uint8_t* c) {
    return c[0] > 180 && c[1] > 140 && c[2] > 30 && c[2] < 90 && c[0] - c[2] > 120;
}
bool pinOrange(const uint8_t* c) { return c[0] > 200 && c[1] > 110 && c[1] < 175 && c[2] < 25; }

// The text of a line of the popup: pixels well brighter than its panel at (104, 40).
int textPixels(const Shot& s, int x, int y, int w, int h) {
    const uint8_t* p = s.at(104, 40);
    const int panel = p[0] + p[1] + p[2];
    return s.count(x, y, w, h, [&](const uint8_t* c) { return c[0] + c[1] + c[2] > panel * 8 / 5 + 60; });
}

}  // namespace

TEST(MapPopupRun, TheMarkerTheScoreAndTheMedalEachShowWhereTheyBelong) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("map-popup");
    // The main menu's Play (the tutorial counts as played), location 0 at (96, 96); then slot i at
    // (140 + 64 i, 120); the win word ends each level as its taps run; the notices are confirmed
    // and the results left; at last the popup's close button at (360, 20).
    std::vector<std::pair<int, std::string>> lines = {
        {11000, "post A(24,2)"}, {12000, "down 0 240 98"}, {12100, "up 0 240 98"},
        {13500, "down 0 96 96"}, {13600, "up 0 96 96"},
    };
    // Frames of the open popup once it has settled; the marker blinks, so some are dark.
    constexpr int kMarkerFrames = 12;
    for (int i = 0; i < kMarkerFrames; ++i)
        lines.push_back(
            {14700 + 33 * i, "shot " + (tmp.path / ("marker_" + std::to_string(i) + ".png")).string()});
    int t = 15500;
    for (int slot = 0; slot < 4; ++slot, t += 17000) {
        const std::string x = std::to_string(140 + 64 * slot);
        lines.insert(lines.end(), {{t, "down 0 " + x + " 120"}, {t + 100, "up 0 " + x + " 120"}});
        for (int d : {3000, 4000, 5000}) lines.push_back({t + d, "post A(83,3)"});
        for (int i = 0; i < 7; ++i) lines.push_back({t + 9000 + 800 * i, "post A(61)"});
        lines.push_back({t + 15000, "post A(19,0)"});
    }
    lines.insert(lines.end(), {{t + 200, "down 0 360 20"},
                               {t + 300, "up 0 360 20"},
                               {t + 2500, "shot " + (tmp.path / "map.png").string()}});
    // Every 100 ms through the first level's notices and results.
    for (int s = 21000; s <= 33000; s += 100)
        lines.push_back({s, "shot " + (tmp.path / (std::to_string(s) + ".png")).string()});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::ofstream script(tmp.path / "script.txt");
    for (const auto& [at, line] : lines) script << at << " " << line << "\n";
    script.close();
    const auto p = testsupport::runVortana(
        "", "--headless --stepped-clock --clock-start " + std::to_string(kClock) + " --frames " +
                std::to_string((t + 3000) * 31 / 1000) + " --resources " + built.string() + " --data-dir " +
                (tmp.path / "save").string() + " --input " + (tmp.path / "script.txt").string());
    ASSERT_EQ(p.status, 0) << p.output;
    std::size_t outcomes = 0;
    for (std::size_t at = 0; (at = p.output.find("outcome 1 ", at)) != std::string::npos; ++at) ++outcomes;
    ASSERT_EQ(outcomes, 4u) << p.output;

    // The marker pulses over the frames of the fresh popup: what differs from the first lies below
    // the scores of the slots (their places from y 144 to 178).
    {
        int moved = 0, overScores = 0;
        const Shot a = readShot(tmp.path / "marker_0.png");
        ASSERT_EQ(a.width, 480);
        for (int i = 1; i < kMarkerFrames; ++i) {
            const Shot b = readShot(tmp.path / ("marker_" + std::to_string(i) + ".png"));
            ASSERT_EQ(b.width, 480);
            int changed = 0;
            for (int y = 0; y < 320; ++y)
                for (int x = 0; x < 480; ++x) {
                    const uint8_t *u = a.at(x, y), *v = b.at(x, y);
                    if (std::abs(u[0] - v[0]) + std::abs(u[1] - v[1]) + std::abs(u[2] - v[2]) < 30) continue;
                    ++changed;
                    if (y < 180) ++overScores;
                }
            moved = std::max(moved, changed);
        }
        EXPECT_GT(moved, 20) << "the marker pulses";
        EXPECT_EQ(overScores, 0) << "the marker reaches into the slots' scores";
    }

    // The popup's score line ("Score: N") while the first notice is over it, and once the results
    // were left: the same number, the level's score, in both.
    {
        const int64_t notice = timeOf(p.output, "menu 7 -> 14 ", kClock);
        const int64_t back = timeOf(p.output, "menu 13 -> 7 ", kClock);
        ASSERT_GT(notice, 0) << p.output;
        ASSERT_GT(back, notice) << p.output;
        const Shot during = readShot(shotAt(tmp.path, notice + 700));
        const Shot after = readShot(shotAt(tmp.path, back + 800));
        ASSERT_EQ(during.width, 480);
        ASSERT_EQ(after.width, 480);
        const int now = textPixels(during, 160, 28, 120, 22), later = textPixels(after, 160, 28, 120, 22);
        EXPECT_GT(later, 100) << "the score after the results";
        EXPECT_GT(now, later * 7 / 10) << "the score under the first notice: " << now << " against " << later;
    }

    // Location 0's button at (80, 80) keeps its orange whole; its medal is above it.
    {
        const Shot map = readShot(tmp.path / "map.png");
        ASSERT_EQ(map.width, 480);
        EXPECT_GT(map.count(80, 46, 32, 32, medalGold), 400) << "the medal above the button";
        EXPECT_LT(map.count(80, 80, 32, 32, medalGold), 40) << "the medal over the button";
        EXPECT_GT(map.count(80, 80, 32, 32, pinOrange), 250) << "the button";
    }
}
