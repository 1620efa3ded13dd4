// The binary on the stepped clock, driven by touches through the screens a new player meets, in
// English, French and Japanese (the system's language): the start, the main menu, the options with
// the credits and the progress reset, the tutorial's pause menu, the world map with a locked
// location, the location popup with a level's statistics and the dancer detail, a won level's
// results, the replay selection and a replay. Each screen is shot; the probes look at what a player
// needs to read it: pictures on every start frame, the symbols of the buttons, the words in their
// boxes, the one tap that resets the progress and the way back to the main menu.
#include <gtest/gtest.h>

#include <algorithm>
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

using testsupport::readShot;
using testsupport::Shot;

struct Folder : testsupport::RunFolder {
    explicit Folder(const std::string& lang) : RunFolder("screens-" + lang) {}
};

bool white(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool lit(const uint8_t* p) { return p[0] + p[1] + p[2] > 90; }
bool blueButton(const uint8_t* p) { return p[2] > 100 && p[2] > p[0] + 40; }
bool redButton(const uint8_t* p) { return p[0] > 110 && p[0] > p[1] + 50 && p[0] > p[2] + 50; }
bool dark(const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; }
bool gold(const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[2] < 120; }

// A round button of the menus at (x, y, 32 x 32): its disc and, in white, its symbol.
template <typename Disc>
void expectButton(const Shot& s, int x, int y, Disc disc, const std::string& what) {
    EXPECT_GT(s.count(x, y, 32, 32, disc), 150) << what << ": the button";
    EXPECT_GT(s.count(x, y, 32, 32, white), 50) << what << ": its symbol";
}

struct Step {
    int t;
    const char* what;  // "tap", "shot" or a script line's word ("post")
    int x = 0, y = 0;
    const char* arg = "";
};

// The level of the location's first slot plays itself (cheat 3, the one posted word) from 1 s after
// its tap; its notices and results follow at the same times in every language.
constexpr int kSlot = 34700;
const std::vector<Step> kTour = {
    {8500, "shot", 0, 0, "title"},  // the title splash, after the publisher's card
    {12400, "shot", 0, 0, "main"},
    {12500, "tap", 240, 223},  // main menu: Options
    {13500, "shot", 0, 0, "options"},
    {13600, "tap", 240, 229},  // Credits, the eighth of the rows at 47 + 26 n
    {14600, "shot", 0, 0, "credits"},
    {14700, "tap", 24, 24},  // roll them
    {15700, "shot", 0, 0, "roll"},
    {15800, "tap", 456, 24},   // back to the credits
    {16800, "tap", 456, 24},   // back to the options
    {17800, "tap", 240, 255},  // Reset progress, the ninth
    {18800, "shot", 0, 0, "confirm"},
    {18900, "tap", 240, -1},  // the confirm button, once (its height depends on the warning's lines)
    {19900, "shot", 0, 0, "options_after"},
    {20000, "tap", 452, 303},  // Back to the main menu
    {21000, "tap", 240, 112},  // Play: the world map, and the tutorial starts
    {23500, "shot", 0, 0, "tutorial"},
    {23600, "tap", 456, 60},  // the level's pause button
    {24600, "shot", 0, 0, "pause"},
    {24700, "tap", 240, 224},  // Main menu
    {26400, "shot", 0, 0, "main_again"},
    {26500, "tap", 240, 112},  // Play
    {27500, "shot", 0, 0, "map"},
    {27600, "tap", 256, 106},  // Brazil, locked
    {28600, "tap", 96, 96},    // Switzerland
    {29600, "shot", 0, 0, "popup"},
    {29700, "tap", 142, 160},  // the first slot's score: its statistics
    {30700, "shot", 0, 0, "stats"},
    {30800, "tap", 400, 20},   // their close button
    {31800, "tap", 134, 208},  // the dancer's portrait
    {32800, "shot", 0, 0, "dancer"},
    {32900, "tap", 456, 24},   // back from the dancer detail
    {kSlot, "tap", 140, 120},  // slot 1: level 0
    {kSlot + 1000, "post", 0, 0, "A(5,3)"},
    {kSlot + 3000, "shot", 0, 0, "level"},
    {kSlot + 24000, "tap", 240, 160},  // four achievement notices and an unlock notice
    {kSlot + 25400, "tap", 240, 160},
    {kSlot + 26800, "tap", 240, 160},
    {kSlot + 28200, "tap", 240, 160},
    {kSlot + 29600, "tap", 240, 160},
    {kSlot + 30800, "shot", 0, 0, "results"},
    {kSlot + 30900, "tap", 64, 24},  // the results' back button
    {kSlot + 32000, "shot", 0, 0, "popup_won"},
    {kSlot + 32100, "tap", 158, 98},  // slot 1's replay button
    {kSlot + 33200, "shot", 0, 0, "replays"},
    {kSlot + 33300, "tap", 240, 84},  // the winning dancer
    {kSlot + 34400, "shot", 0, 0, "replay"},
    {kSlot + 34500, "tap", 24, 296},   // the replay's back button
    {kSlot + 35800, "tap", 240, 160},  // the notice of a replay watched
    {kSlot + 37000, "tap", 360, 20},   // the replay selection's close button, over the popup's
    {kSlot + 38200, "tap", 360, 20},   // the location popup's close button
    {kSlot + 39200, "shot", 0, 0, "map_won"},
    {kSlot + 39300, "tap", 452, 303},  // Back to the main menu
    {kSlot + 40300, "shot", 0, 0, "main_end"},
};
constexpr int kFrames = (kSlot + 40500) / 33;

// Boot frames every 250 ms until the main menu.
constexpr int kBootShotEvery = 250, kBootShotsEnd = 12400;

std::string script(const fs::path& dir, int confirmY) {
    std::vector<std::pair<int, std::string>> lines;
    for (int t = kBootShotEvery; t < kBootShotsEnd; t += kBootShotEvery)
        lines.emplace_back(t, "shot " + (dir / ("boot_" + std::to_string(t) + ".png")).string());
    for (const Step& s : kTour) {
        const std::string at = " 0 " + std::to_string(s.x) + " " + std::to_string(s.y < 0 ? confirmY : s.y);
        if (std::string(s.what) == "tap") {
            lines.emplace_back(s.t, "down" + at);
            lines.emplace_back(s.t + 100, "up" + at);
        } else if (std::string(s.what) == "shot") {
            lines.emplace_back(s.t, "shot " + (dir / (std::string(s.arg) + ".png")).string());
        } else {
            lines.emplace_back(s.t, std::string(s.what) + " " + s.arg);
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [t, line] : lines) out += std::to_string(t) + " " + line + "\n";
    return out;
}

// Rows of the box (x, y, w, h) holding text pixels, grouped into lines of text.
int textLines(const Shot& s, int x, int y, int w, int h) {
    int lines = 0;
    bool in = false;
    for (int j = y; j < y + h; ++j) {
        const bool ink = s.count(x, j, w, 1, white) > 0;
        if (ink && !in) ++lines;
        in = ink;
    }
    return lines;
}

struct Language {
    const char* lang;
    int confirmY;  // where the progress reset's confirm button lies
};

class ScreensRun : public ::testing::TestWithParam<Language> {};

}  // namespace

TEST_P(ScreensRun, EveryScreenReadsAndLeadsBackByTouch) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    const std::string lang = GetParam().lang;
    Folder tmp(lang.substr(0, 2));
    std::ofstream(tmp.path / "tour.txt") << script(tmp.path, GetParam().confirmY);
    const testsupport::Proc p = testsupport::runVortana(
        "LANG=" + lang,
        "--headless --stepped-clock --frames " + std::to_string(kFrames) + " --resources " +
            (fs::path(VORTANA_BINARY_DIR) / "data").string() + " --data-dir " + (tmp.path / "save").string() +
            " --input " + (tmp.path / "tour.txt").string(),
        240);
    ASSERT_EQ(p.status, 0) << p.output;
    auto shot = [&](const std::string& name) {
        Shot s = readShot(tmp.path / (name + ".png"));
        EXPECT_EQ(s.width, 480) << name;
        return s;
    };

    // The start: no frame from the boot screen to the main menu is a plain black picture; the title
    // splash shows its picture over the game's name.
    for (int t = kBootShotEvery; t < kBootShotsEnd; t += kBootShotEvery) {
        const Shot boot = shot("boot_" + std::to_string(t));
        if (boot.width == 480) {
            EXPECT_GT(boot.count(0, 0, 480, 320, lit), 1500) << "a black frame at " << t << " ms";
        }
    }
    const Shot title = shot("title");
    if (title.width == 480) {
        EXPECT_GT(title.count(170, 60, 140, 140, redButton), 5000) << "the title picture";
        EXPECT_GT(title.count(150, 215, 180, 40, gold), 150) << "the game's name under it";
    }
    // The main menu: the name on top, "Quit" on the left and no dead "Back" on the right.
    for (const char* name : {"main", "main_again", "main_end"}) {
        const Shot m = shot(name);
        if (m.width != 480) continue;
        EXPECT_GT(m.count(170, 4, 140, 36, gold), 150) << name << ": the game's name";
        EXPECT_GT(m.count(0, 292, 70, 24, white), 10) << name << ": Quit";
        EXPECT_EQ(m.count(400, 292, 80, 24, white), 0) << name << ": no right softkey";
    }

    const std::vector<std::pair<int, int>> changes = menuChanges(p.output);
    auto changed = [&](std::vector<std::pair<int, int>> want) {
        auto at = changes.begin();
        for (const auto& c : want) {
            at = std::find(at, changes.end(), c);
            if (at == changes.end()) return false;
            ++at;
        }
        return true;
    };
    // One tap on the confirm button resets the progress and returns to the options.
    EXPECT_NE(p.output.find("action 34 1 "), std::string::npos) << p.output;
    EXPECT_TRUE(changed({{22, 17}, {17, 22}, {22, 5}})) << p.output;
    const Shot confirm = shot("confirm");
    if (confirm.width == 480) {
        expectButton(confirm, 440, 8, blueButton, "confirm reset: back");
        // The confirm button is a red face with its words on it, where the tap lands.
        const int y = GetParam().confirmY;
        EXPECT_GT(confirm.count(100, y - 8, 280, 16, redButton), 2500) << "confirm reset: the button's face";
        EXPECT_GT(confirm.count(100, y - 8, 280, 16, white), 30) << "confirm reset: its words";
    }
    // The pause menu's "Main menu" leads to the main menu once the tutorial is left.
    EXPECT_TRUE(changed({{19, 21}, {21, 19}, {19, 6}, {6, 5}})) << p.output;
    // The locked location opens nothing; Switzerland opens its popup, once.
    EXPECT_EQ(std::count(changes.begin(), changes.end(), std::make_pair(6, 7)), 1) << p.output;
    EXPECT_TRUE(changed({{5, 6},
                         {6, 7},
                         {7, 11},
                         {11, 7},
                         {7, 9},
                         {9, 7},
                         {7, 18},
                         {18, 19},
                         {19, 7},
                         {7, 13},
                         {13, 7},
                         {7, 10},
                         {10, 18},
                         {18, 19},
                         {19, 10},
                         {10, 7},
                         {7, 6},
                         {6, 5}}))
        << p.output;

    // Options: their rows on a panel as the main menu's, and no Quit, where a slip would end the game.
    const Shot options = shot("options");
    if (options.width == 480) {
        EXPECT_EQ(options.count(0, 292, 80, 24, white), 0) << "options: no Quit";
        EXPECT_GT(options.count(120, 40, 240, 220, blueButton), 30000) << "options: the rows on a panel";
    }
    // The credits: a back arrow and the round button that rolls them, a play triangle.
    const Shot credits = shot("credits");
    if (credits.width == 480) {
        expectButton(credits, 440, 8, blueButton, "credits: back");
        EXPECT_GT(credits.count(8, 8, 32, 32, white), 50) << "credits: the roll button's triangle";
        // The arrow points left: more of it in the left half of the button.
        EXPECT_GT(credits.count(440, 8, 16, 32, white), credits.count(456, 8, 16, 32, white))
            << "back points left";
    }
    // The tutorial's pause button (two bars) and the pause menu's title over its panel.
    const Shot tutorial = shot("tutorial");
    if (tutorial.width == 480) {
        expectButton(tutorial, 440, 44, blueButton, "the level's pause button");
    }
    const Shot pause = shot("pause");
    if (pause.width == 480) {
        EXPECT_GT(pause.count(180, 84, 120, 32, white), 150) << "the pause menu's title";
        EXPECT_GT(
            pause.count(140, 84, 200, 150, [](const uint8_t* q) { return q[2] > q[0] + 10 && q[2] > 40; }),
            10000)
            << "its panel";
        // The longest row, restarting the level, ends well inside the panel.
        auto panel = [](const uint8_t* q) { return q[2] > q[0] + 10 && q[2] > 40; };
        int right = 0;
        for (int x = 120; x < 480; ++x)
            if (pause.count(x, 178, 1, 20, white) > 0) right = x;
        EXPECT_GT(pause.count(right + 2, 178, 8, 20, panel), 100) << "the rows inside the panel";
    }

    // The world map: every location named under its button, the locked ones grey with a lock.
    const Shot map = shot("map");
    if (map.width == 480) {
        const int buttons[7][2] = {{80, 80},   {160, 120}, {240, 90}, {300, 150},
                                   {360, 100}, {120, 190}, {380, 200}};
        for (int i = 0; i < 7; ++i) {
            const int x = buttons[i][0], y = buttons[i][1];
            EXPECT_GT(map.count(x - 34, y + 32, 100, 18, white), 20) << "the name of location " << i;
            if (i > 0) {
                EXPECT_GT(map.count(x + 6, y + 6, 20, 20, white), 40) << "the lock of location " << i;
                EXPECT_EQ(map.count(x, y, 32, 32, gold), 0) << "location " << i << " looks locked";
            }
        }
        EXPECT_GT(
            map.count(80, 80, 32, 32, [](const uint8_t* q) { return q[0] > 200 && q[1] > 120 && q[2] < 60; }),
            200)
            << "the open location";
    }
    // The location popup: name, score and rank in their box, under them the hint that a coin
    // starts its level, each score under its slot inside its place (none under the locked slots),
    // the slot's number on its medal, the difficulties named.
    const Shot popup = shot("popup");
    if (popup.width == 480) {
        EXPECT_EQ(textLines(popup, 110, 8, 230, 62), 3) << "name, score and rank";
        EXPECT_EQ(textLines(popup, 110, 70, 260, 20), 1) << "the coins' hint";
        expectButton(popup, 344, 4, redButton, "the popup's close button");
        EXPECT_GT(popup.count(120, 100, 40, 40, dark), 20) << "slot 1's number";
        EXPECT_EQ(textLines(popup, 110, 144, 30, 34), 2) << "the first slot's score, on two lines";
        EXPECT_EQ(popup.count(172, 144, 196, 34, white), 0) << "no score under the locked slots";
        EXPECT_EQ(popup.count(110, 178, 30, 6, white) + popup.count(180, 178, 190, 6, white), 0)
            << "nothing between the scores and the portrait";
        // (boxes 84 wide at x 192 and 284 from y 198; the names keep 6 px from their edges)
        for (int i = 0; i < 2; ++i) {
            const int x = 192 + 92 * i;
            EXPECT_GT(popup.count(x + 6, 202, 72, 32, white), 20) << "difficulty " << i << " named";
            EXPECT_EQ(popup.count(x - 4, 198, 10, 40, white) + popup.count(x + 78, 198, 10, 40, white), 0)
                << "difficulty " << i << ": the name inside its box, clear of its edges";
        }
    }
    const Shot stats = shot("stats");
    if (stats.width == 480) {
        expectButton(stats, 384, 4, redButton, "the statistics' close button");
    }
    const Shot replays = shot("replays");
    if (replays.width == 480) {
        expectButton(replays, 344, 4, redButton, "the replay selection's close button");
    }
    const Shot dancer = shot("dancer");
    if (dancer.width == 480) {
        expectButton(dancer, 440, 8, redButton, "the dancer detail's close button");
    }

    // The results: back, retry (a circular arrow) and next (an arrow); no Quit.
    const Shot results = shot("results");
    if (results.width == 480) {
        expectButton(results, 48, 8, blueButton, "the results' back button");
        EXPECT_GT(results.count(64, 248, 72, 32, white), 60) << "retry's symbol";
        EXPECT_GT(results.count(344, 248, 72, 32, white), 60) << "next's symbol";
        EXPECT_GT(results.count(380, 248, 36, 32, white), results.count(344, 248, 36, 32, white))
            << "next points right";
        EXPECT_EQ(results.count(0, 292, 80, 24, white), 0) << "results: no Quit";
    }
    // The won level: its medal on the slot (gold) and on the map.
    const Shot won = shot("popup_won");
    if (won.width == 480) {
        EXPECT_GT(won.count(120, 100, 40, 40, gold), 300) << "the slot's gold medal";
    }
    // The replay: its back arrow, and no dead button in the other corner.
    const Shot replay = shot("replay");
    if (replay.width == 480) {
        expectButton(replay, 8, 280, blueButton, "the replay's back button");
        EXPECT_LT(replay.count(440, 280, 32, 32, white), 40) << "no button without a use";
    }
    const Shot level = shot("level");
    if (level.width == 480) {
        EXPECT_LT(level.count(8, 280, 32, 32, white), 40) << "no replay controls in a level";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreensRun,
                         ::testing::Values(Language{"en_GB.UTF-8", 230}, Language{"fr_FR.UTF-8", 248},
                                           Language{"ja_JP.UTF-8", 230}),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             return std::string(info.param.lang).substr(0, 2);
                         });
