// The binary on the stepped clock through the whole flow: boot, main menu, a tap on "Play", the
// world map, a location and its first slot by posted action words, level 0 with autoplay, the
// pause menu, the outro, the notices, the results and back; shots of the screens on the way. And
// the same level on normal without a press: lost at the 21st miss, with the play recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

using testsupport::inOrder;

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("screens") {}
};

std::vector<std::pair<std::string, int>> changes(const std::string& output) {
    static const std::regex kChange("(state|menu) -?[0-9]+ -> (-?[0-9]+)(?: dir=-?[0-9]+)? t=");
    std::vector<std::pair<std::string, int>> out;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), kChange); it != std::sregex_iterator();
         ++it)
        out.emplace_back((*it)[1], std::stoi((*it)[2]));
    return out;
}

// Width and height of a PNG file, from its header chunk.
std::pair<int, int> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (!in || h[1] != 'P' || h[12] != 'I') return {0, 0};
    auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
    return {be(16), be(20)};
}

const char* kStart =
    // The tutorial counts as played, so the world map does not start it.
    "11000 post A(24,2)\n"
    "12000 down 0 240 98\n"
    "12100 up 0 240 98\n"
    "13500 post A2(36, 23, 0)\n";

}  // namespace

TEST(GameScreensRun, TheTourFromTheBootToALevelAndBack) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::pair<int, std::string>> shots = {
        {200, "menu0"},     {3600, "menu1"},  {6000, "menu2"},   {11500, "menu5"},  {12300, "camera1"},
        {12450, "camera2"}, {13000, "menu6"}, {14700, "menu18"}, {20000, "menu19"}, {21800, "menu21"},
    };
    std::ofstream script(tmp.path / "tour.txt");
    const char* rest[] = {"14500 post A2(37, 308, 0)", "15500 post A(5,3)",  "21000 post A(26,0)",
                          "22500 post A(28)",          "42000 post A(61)",   "43000 post A(61)",
                          "44000 post A(61)",          "45000 post A(19,0)", "46000 post A(19,0)",
                          "48000 post A(19,0)",        "49000 post A(19,0)"};
    std::vector<std::string> lines(std::begin(rest), std::end(rest));
    std::istringstream start(kStart);
    for (std::string l; std::getline(start, l);) lines.push_back(l);
    for (const auto& [t, name] : shots)
        lines.push_back(std::to_string(t) + " shot " + (tmp.path / (name + ".png")).string());
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    for (const std::string& l : lines) script << l << "\n";
    script.close();

    auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 1600 --resources " +
                                             built.string() + " --data-dir " + (tmp.path / "save").string() +
                                             " --input " + (tmp.path / "tour.txt").string());
    ASSERT_EQ(p.status, 0) << p.output;
    std::vector<int> menus, states;
    for (const auto& [kind, to] : changes(p.output)) (kind == "menu" ? menus : states).push_back(to);
    EXPECT_TRUE(inOrder(menus, {0, 1, 2, 5, 6, 7, 18, 19, 21, 19, 7, 14, 7, 16, 7, 13, 7, 6})) << p.output;
    EXPECT_TRUE(inOrder(states, {1, 4, 5, 6, 7, 8, 7, 6})) << p.output;
    EXPECT_NE(p.output.find("action 36 23 "), std::string::npos);
    EXPECT_NE(p.output.find("action 5 3 "), std::string::npos);
    EXPECT_TRUE(std::regex_search(p.output, std::regex("outcome 1 grade=2 score=[0-9]+ t="))) << p.output;
    for (const auto& [t, name] : shots) {
        const auto [w, h] = pngSize(tmp.path / (name + ".png"));
        EXPECT_EQ(w, 480) << name;
        EXPECT_EQ(h, 320) << name;
    }
}

TEST(GameScreensRun, NoPressesOnNormalLoseAtThe21stMiss) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    std::ofstream(tmp.path / "loss.txt") << kStart << "14000 post A(43,1)\n14500 post A2(37, 308, 0)\n";
    const fs::path save = tmp.path / "save";
    auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 1000 --resources " +
                                             built.string() + " --data-dir " + save.string() + " --input " +
                                             (tmp.path / "loss.txt").string());
    ASSERT_EQ(p.status, 0) << p.output;
    // Every judged tap up to the outcome is a miss, and the outcome follows the 21st, which comes
    // with the 22nd (two lanes at once).
    static const std::regex kEvent(
        "(tap lane=[0-3] offset=-?[0-9]+ ([a-z]+)|outcome ([0-9]) grade=(-?[0-9]+))");
    int misses = 0, outcome = 0, grade = 0;
    for (auto it = std::sregex_iterator(p.output.begin(), p.output.end(), kEvent);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[3].matched) {
            outcome = std::stoi((*it)[3]);
            grade = std::stoi((*it)[4]);
            break;
        }
        EXPECT_EQ((*it)[2], "miss");
        ++misses;
    }
    EXPECT_EQ(misses, 22) << p.output;
    EXPECT_EQ(outcome, 3);
    EXPECT_EQ(grade, -1);

    // The progress record keeps the play (column 7) and no medal (columns 1 and 8).
    const std::string out = testsupport::storeDump(save, "progress");
    const std::vector<int> c = testsupport::progressRow(out, 0);
    ASSERT_EQ(c.size(), 14u) << out;
    EXPECT_LT(c[1], 0) << "no medal";
    EXPECT_EQ(c[7], 1) << "one play";
    EXPECT_EQ(c[8], 0) << "no medal won";
}
