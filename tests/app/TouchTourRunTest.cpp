// The binary on the stepped clock, driven by touches alone once it has booted: every menu a player
// can reach in the demo without finishing a level, opened and left by taps on its rows, buttons and
// softkeys at their places in the demo layout on the 480 x 320 screen. The credits are shot before
// and after a drag and while they roll by themselves: the text moves, the pinned back button not.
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

#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path = fs::temp_directory_path() / ("vortana-touchtour-" + std::to_string(::getpid()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> px;  // RGBA rows
    const uint8_t* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

Shot readShot(const fs::path& file) {
    Shot s;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, file.c_str())) return s;
    img.format = PNG_FORMAT_RGBA;
    s.px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, s.px.data(), 0, nullptr)) return {};
    s.width = static_cast<int>(img.width);
    s.height = static_cast<int>(img.height);
    return s;
}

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

std::vector<std::pair<int, int>> menuChanges(const std::string& output) {
    static const std::regex kChange("menu (-?[0-9]+) -> (-?[0-9]+) dir=-?[0-9]+ t=");
    std::vector<std::pair<int, int>> out;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), kChange); it != std::sregex_iterator();
         ++it)
        out.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return out;
}

}  // namespace

TEST(TouchTourRun, EveryMenuAPlayerReachesOpensAndClosesByTouch) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::string shot = " shot " + tmp.path.string() + "/";
    // Each step: a tap (or a drag) at its time, commented with what it hits. The main menu is up
    // at 12.5 s; its rows lie at y = 98, 135, 172, 209, those of the options at 34 + 37 n; the
    // back button of the scrolling screens and the dancer detail at (456, 24), the softkey "Back"
    // at (452, 303); the popups are drawn from the top of the screen.
    struct Tap {
        int t, x, y;
    };
    const std::vector<Tap> taps = {
        {12500, 240, 172},  // main menu: Language
        {13500, 240, 43},   // English
        {13800, 452, 303},  // Back
        {14800, 240, 209},  // main menu: Options
        {15800, 240, 34},   // Sound: off
        {16100, 240, 34},   // Sound: on
        {16400, 240, 256},  // Credits
        {17500, 24, 24},    // roll the credits
        {21100, 456, 24},   // back to the credits read by hand
        {23100, 456, 24},   // back to the options
        {24100, 240, 219},  // Achievements
        {25100, 456, 24},   // back
        {26100, 240, 293},  // Reset progress: the confirmation
        {27100, 456, 140},  // its back button
        {28100, 452, 303},  // Back to the main menu
        {29100, 240, 98},   // Play: the world map, and the tutorial starts at once
        {31000, 456, 60},   // the level's pause button
        {32000, 240, 206},  // pause menu: Main menu leaves the tutorial for the world map
        {33000, 96, 96},    // location 0
        {34200, 142, 160},  // the first slot's score: its statistics
        {35400, 400, 20},   // their close button
        {36600, 134, 200},  // the dancer's portrait in the location popup
        {37900, 456, 24},   // back from the dancer detail
        {39100, 360, 20},   // the location popup's close button
        {40300, 452, 303},  // Back from the world map
    };
    std::string script;
    for (const Tap& tap : taps) {
        const std::string at = " 0 " + std::to_string(tap.x) + " " + std::to_string(tap.y) + "\n";
        script += std::to_string(tap.t) + " down" + at + std::to_string(tap.t + 100) + " up" + at;
    }
    script += "17400" + shot + "credits.png\n";
    script += "18500" + shot + "roll_early.png\n21000" + shot + "roll_late.png\n";
    // A drag up by 100 pixels on the credits, after the way back from the rolling ones; the finger
    // rests before it is lifted, so the layout does not glide on.
    script +=
        "22100 down 0 240 260\n22150 move 0 240 235\n22200 move 0 240 210\n22250 move 0 240 185\n"
        "22300 move 0 240 160\n22350 move 0 240 160\n22400 up 0 240 160\n";
    script += "23000" + shot + "dragged.png\n37800" + shot + "dancer.png\n";
    // Script lines must not go back in time.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < script.size();) {
        const std::size_t end = script.find('\n', at);
        lines.push_back(script.substr(at, end - at));
        at = end + 1;
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    std::ofstream out(tmp.path / "tour.txt");
    for (const std::string& l : lines) out << l << "\n";
    out.close();

    auto p = testsupport::runVortana(
        "LANG=en_GB.UTF-8", "--headless --stepped-clock --frames 1260 --resources " + built.string() +
                                " --data-dir " + (tmp.path / "save").string() + " --input " +
                                (tmp.path / "tour.txt").string());
    ASSERT_EQ(p.status, 0) << p.output;

    // From the main menu on, exactly these changes, each made by one of the taps.
    std::vector<std::pair<int, int>> changes = menuChanges(p.output);
    const auto main = std::find(changes.begin(), changes.end(), std::make_pair(2, 5));
    ASSERT_NE(main, changes.end()) << p.output;
    changes.erase(changes.begin(), main + 1);
    const std::vector<std::pair<int, int>> want = {
        {5, 22}, {22, 5}, {5, 3},  {3, 23}, {23, 24}, {24, 23}, {23, 3},  {3, 15},  {15, 3},
        {3, 17}, {17, 3}, {3, 5},  {5, 6},  {6, 18},  {18, 19}, {19, 21}, {21, 19}, {19, 6},
        {6, 7},  {7, 11}, {11, 7}, {7, 9},  {9, 7},   {7, 6},   {6, 5},
    };
    EXPECT_EQ(changes, want) << p.output;
    for (const char* action :
         {"action 12 0 ", "action 24 5 ", "action 18 23 ", "action 18 24 ", "action 18 15 ", "action 18 17 ",
          "action 26 0 ", "action 29 0 ", "action 36 23 ", "action 40 229 ", "action 42 "})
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
    EXPECT_EQ(countIn(credits, 444, 12, 24, 24, lit), 24 * 24) << "the back button is drawn";

    // The rolling credits creep up by themselves.
    const int rolled = textShift(readShot(tmp.path / "roll_early.png"), readShot(tmp.path / "roll_late.png"));
    EXPECT_GT(rolled, 20) << "rolled by " << rolled;

    // The dancer detail shows the dancer's name.
    const Shot dancer = readShot(tmp.path / "dancer.png");
    ASSERT_EQ(dancer.width, 480);
    EXPECT_GT(countIn(dancer, 150, 45, 150, 35, bright), 50);
}
