// The demo's look drawn by the content generators, in the binary on the stepped clock, by touch:
// the main menu stands on a dark stage rather than on black, the world map shows land in a sea,
// the location popup's portrait is the player's dancer in his own skin and shirt, so is his row
// on the dancers' screen beside his name, and the achievements list has an icon of its family's
// colour on each row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;
using testsupport::readShot;
using testsupport::Shot;

namespace {

int sum(const uint8_t* c) { return c[0] + c[1] + c[2]; }
bool sea(const uint8_t* c) { return c[2] > 90 && c[2] > c[0] + 40 && c[2] > c[1] + 20; }
bool land(const uint8_t* c) { return c[1] > 100 && c[1] > c[0] + 40 && c[1] > c[2] + 40; }
// Dancer 2's skin and shirt (the colours of his 3D model).
bool skin(const uint8_t* c) {
    return c[0] > 170 && c[0] < 230 && c[1] > 115 && c[1] < 175 && c[2] > 80 && c[2] < 140;
}
bool shirt(const uint8_t* c) { return c[1] > 130 && c[1] > c[0] + 60 && c[1] > c[2] + 40; }

}  // namespace

TEST(DemoLookRun, MenusMapPortraitsAndIconsAreDrawnPictures) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("demo-look");
    const auto shot = [&](const char* name) {
        return "shot " + (tmp.path / (std::string(name) + ".png")).string();
    };
    // Main menu; Play: the map; location 0: its popup, and again once its dancer's card (his
    // portrait) was opened and left. Then Options and Achievements, and Options and Dancers.
    std::ofstream(tmp.path / "map.txt")
        << "11000 post A(24,2)\n12400 " << shot("main") << "\n12500 down 0 240 98\n12600 up 0 240 98\n13400 "
        << shot("map") << "\n13500 down 0 96 96\n13600 up 0 96 96\n14400 " << shot("popup")
        << "\n14500 down 0 134 200\n14600 up 0 134 200\n16000 down 0 456 24\n16100 up 0 456 24\n17500 "
        << shot("popup_seen") << "\n";
    std::ofstream(tmp.path / "icons.txt")
        << "11000 post A(24,2)\n12000 down 0 240 223\n12100 up 0 240 223\n"
        << "13000 down 0 240 203\n13100 up 0 240 203\n14200 " << shot("icons") << "\n";
    std::ofstream(tmp.path / "dancers.txt")
        << "11000 post A(24,2)\n12000 down 0 240 223\n12100 up 0 240 223\n"
        << "13000 down 0 240 177\n13100 up 0 240 177\n14200 " << shot("dancers") << "\n";
    for (const char* run : {"map", "icons", "dancers"}) {
        const auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 560 --resources " +
                                                       built.string() + " --data-dir " +
                                                       (tmp.path / run / "save").string() + " --input " +
                                                       (tmp.path / (std::string(run) + ".txt")).string());
        ASSERT_EQ(p.status, 0) << p.output;
    }

    // Beside the main menu's panel: a picture, not black, and dark enough for white words.
    const Shot main = readShot(tmp.path / "main.png");
    ASSERT_EQ(main.width, 480);
    EXPECT_GT(main.count(0, 40, 130, 240, [](const uint8_t* c) { return sum(c) > 24; }), 130 * 240 / 2);
    EXPECT_EQ(main.count(0, 40, 130, 240, [](const uint8_t* c) { return sum(c) > 180; }), 0);

    // The map's backdrop (40, 40, 400 x 220): both sea and land.
    const Shot map = readShot(tmp.path / "map.png");
    ASSERT_EQ(map.width, 480);
    EXPECT_GT(map.count(40, 40, 400, 220, sea), 8000) << "the sea";
    EXPECT_GT(map.count(40, 40, 400, 220, land), 20000) << "the land";

    // The popup's portrait (110, 184, 48 x 48) of dancer 2: his face and his green shirt, which
    // the new-dancer tag covers until his card was opened.
    const Shot popup = readShot(tmp.path / "popup.png"), seen = readShot(tmp.path / "popup_seen.png");
    ASSERT_EQ(popup.width, 480);
    ASSERT_EQ(seen.width, 480);
    EXPECT_GT(popup.count(110, 184, 48, 48, skin), 60) << "the face";
    EXPECT_GT(seen.count(110, 184, 48, 48, skin), 60) << "the face";
    EXPECT_GT(seen.count(110, 184, 48, 48, shirt), 60) << "the shirt";

    // The achievements' first rows (43 px apart, icons at x 10 to 30; not yet earned, so dimmed):
    // the medals' gold star four times, then a play count in red.
    const Shot icons = readShot(tmp.path / "icons.png");
    ASSERT_EQ(icons.width, 480);
    const auto gold = [](const uint8_t* c) { return c[0] > 50 && c[1] > c[2] + 25 && c[1] * 10 > c[0] * 6; };
    const auto red = [](const uint8_t* c) {
        return c[0] > 50 && c[0] > c[1] + 30 && c[0] > c[2] + 30 && c[1] * 10 < c[0] * 5;
    };
    for (int row = 0; row < 4; ++row) {
        EXPECT_GT(icons.count(10, 10 + 43 * row, 20, 20, gold), 60) << row;
        EXPECT_EQ(icons.count(10, 10 + 43 * row, 20, 20, red), 0) << row;
    }
    EXPECT_GT(icons.count(10, 10 + 43 * 4, 20, 20, red), 60) << "a play count's icon";
    EXPECT_EQ(icons.count(10, 10 + 43 * 4, 20, 20, gold), 0) << "a play count's icon";

    // The dancers' screen: the dancer's portrait (at the panel's left, 140 to 188) beside his name.
    const Shot dancers = readShot(tmp.path / "dancers.png");
    ASSERT_EQ(dancers.width, 480);
    EXPECT_GT(dancers.count(140, 144, 48, 48, skin), 60) << "the dancer's face";
    EXPECT_GT(dancers.count(140, 144, 48, 48, shirt), 60) << "the dancer's shirt";
    // His name is white, or gold as the chosen dancer's.
    EXPECT_GT(dancers.count(190, 156, 100, 24, [&](const uint8_t* c) { return sum(c) > 600 || gold(c); }), 20)
        << "his name";
}
