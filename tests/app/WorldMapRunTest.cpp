// The binary on the stepped clock: real touches on the world map's location 0 button and on slot 0
// of the location popup (points of the demo layout on the 480x320 screen) start level 0, played
// with autoplay and the debug display on; the notices, the results and back lead to the popup, where
// slot 1, which the win opened, starts the next level. Shots of the map, the popup half-zoomed and
// settled (twice, for the new-item marker's turn), the level with the debug display and the popup
// after the win.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

using testsupport::inOrder;
using testsupport::menusChangedTo;

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("worldmap") {}
};

}  // namespace

TEST(WorldMapRun, TouchesOpenALocationAndItsFirstSlotAndTheWinShowsOnTheSlot) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::pair<int, std::string>> shots = {
        {13000, "worldmap"},    {13850, "popup_half"},  {14400, "popup_settled"},
        {14433, "popup_blink"}, {20000, "level_debug"}, {49300, "popup_after_win"}};
    // The tutorial counts as played (option 2), the main menu's Play, the map's location 0 at
    // (96, 96), slot 0 at (140, 120); cheats 3 (autoplay) and 0 (debug display) entered; then the
    // notices and the results left, and slot 1 at (204, 120) tapped.
    std::vector<std::string> lines = {"11000 post A(24,2)",   "12000 down 0 240 98", "12100 up 0 240 98",
                                      "13500 down 0 96 96",   "13600 up 0 96 96",    "14500 down 0 140 120",
                                      "14600 up 0 140 120",   "15500 post A(5,3)",   "15600 post A(5,0)",
                                      "42000 post A(61)",     "43000 post A(61)",    "44000 post A(61)",
                                      "45000 post A(19,0)",   "46000 post A(19,0)",  "48000 post A(19,0)",
                                      "49600 down 0 204 120", "49700 up 0 204 120"};
    for (const auto& [t, name] : shots)
        lines.push_back(std::to_string(t) + " shot " + (tmp.path / (name + ".png")).string());
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    std::ofstream script(tmp.path / "map.txt");
    for (const std::string& l : lines) script << l << "\n";
    script.close();

    auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 1700 --resources " +
                                             built.string() + " --data-dir " + (tmp.path / "save").string() +
                                             " --input " + (tmp.path / "map.txt").string());
    ASSERT_EQ(p.status, 0) << p.output;
    // The clicks came from the regions, not from posted words.
    EXPECT_NE(p.output.find("action 36 23 "), std::string::npos) << p.output;
    EXPECT_NE(p.output.find("action 37 308 "), std::string::npos) << p.output;
    EXPECT_TRUE(std::regex_search(p.output, std::regex("outcome 1 grade=[0-9]+ score=[0-9]+ t=")))
        << p.output;
    // Slot 1's click (its region 309 and slot 1 in one word) starts level 1, location 0's second.
    EXPECT_NE(p.output.find("action 37 " + std::to_string(309 + (1 << 11)) + " "), std::string::npos)
        << "slot 1 taken after the win";
    EXPECT_NE(p.output.find("action 25 1 "), std::string::npos) << p.output;
    EXPECT_TRUE(inOrder(menusChangedTo(p.output), {5, 6, 7, 18, 19, 7, 13, 7, 18, 19})) << p.output;
    std::size_t starts = 0;
    for (std::size_t at = 0; (at = p.output.find("state 6 -> 7 ", at)) != std::string::npos; ++at) ++starts;
    EXPECT_EQ(starts, 2u) << "level 1 started from the popup";
    for (const auto& [t, name] : shots) EXPECT_TRUE(fs::exists(tmp.path / (name + ".png"))) << name;
}
