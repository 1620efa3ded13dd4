// The binary on the stepped clock: level 0 won by itself (cheat 3) and lost (no presses). In the
// outro the player's own move plays, so the level screen shows his picture at the right with the
// battle result overlay above the dancer: the medal on its ribbon after the win, its empty place
// after the loss.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/LogTime.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;
using testsupport::readShot;
using testsupport::Shot;

namespace {

constexpr int64_t kClock = 1700000000000;

// The medal's gold, and the grey rim of the overlay without a medal.
bool gold(const uint8_t* c) { return c[0] > 220 && c[1] > 170 && c[1] < 230 && c[2] < 110; }
bool grey(const uint8_t* c) {
    return c[0] > 120 && c[0] < 175 && c[2] > c[0] && c[2] < c[0] + 40 && c[1] > c[0] - 10 && c[1] < c[2];
}

}  // namespace

TEST(BattleResultRun, TheOutroShowsThePlayersPictureWithTheMedalOrItsEmptyPlace) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("battle-result");
    struct Case {
        const char* what;
        const char* autoplay;
        const char* outcome;
    } cases[] = {{"won", "15500 post A(5,3)\n", "outcome 1 "}, {"lost", "", "outcome 3 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text =
            "11000 post A(24,2)\n12000 down 0 240 98\n12100 up 0 240 98\n13500 down 0 96 96\n"
            "13600 up 0 96 96\n14500 down 0 140 120\n14600 up 0 140 120\n";
        text += c.autoplay;
        // Shots every 250 ms from the level's start; the one 1.5 s into the outro is looked at.
        for (int t = 17000; t <= 38000; t += 250)
            text += std::to_string(t) + " shot " + (tmp.path / (std::to_string(t) + ".png")).string() + "\n";
        fs::remove_all(tmp.path / "save");
        std::ofstream(tmp.path / "script.txt") << text;
        const auto p = testsupport::runVortana(
            "", "--headless --stepped-clock --clock-start " + std::to_string(kClock) +
                    " --frames 1250 --resources " + built.string() + " --data-dir " +
                    (tmp.path / "save").string() + " --input " + (tmp.path / "script.txt").string());
        ASSERT_EQ(p.status, 0) << p.output;
        const int64_t outro = testsupport::timeOf(p.output, c.outcome, kClock);
        ASSERT_GE(outro, 0) << p.output;
        const int64_t t = (outro + 1500 + 249) / 250 * 250;
        const Shot s = readShot(tmp.path / (std::to_string(t) + ".png"));
        ASSERT_EQ(s.width, 480) << t;
        // The overlay's card over the stage at (140, 40, 200 x 64), the medal in its middle.
        const int medal = s.count(215, 52, 50, 50, gold), rim = s.count(140, 40, 200, 64, grey);
        if (std::string(c.what) == "won") {
            EXPECT_GT(medal, 300) << "the medal of the battle result";
        } else {
            EXPECT_LT(medal, 20) << "no medal after a loss";
            EXPECT_GT(rim, 300) << "the empty place of the medal";
        }
        // The performing dancer's picture (the player's portrait, larger) at the right.
        EXPECT_GT(s.count(396, 88, 72, 72, gold), 500) << "the player's picture";
    }
}
