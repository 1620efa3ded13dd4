// The tutorial as a new player sees it, in the binary on the stepped clock, in English, French
// and Japanese, without a single press: each explanation stands on a dark backing of its own and
// inside the screen, the holding and the sliding lessons show a picture of a finger on a ball's
// trail, and a missed ball is marked at its button with the red cross of an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;
using testsupport::readShot;
using testsupport::Shot;

namespace {

constexpr int64_t kClock = 1700000000000;
// The level clock of the tutorial starts at this game-clock time after the main menu's Play.
constexpr int64_t kLevel = 13216;

bool white(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }

struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
// Where the explanation's white letters lie: the rows of white in the screen's left part (a
// lesson's picture lies at the right), and in those rows every white pixel.
Box letters(const Shot& s) {
    Box b;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < 330; ++x)
            if (white(s.at(x, y))) b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    for (int y = std::max(0, b.y0); y <= b.y1; ++y)
        for (int x = 0; x < s.width; ++x)
            if (white(s.at(x, y))) b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
    return b;
}

// The share of the letters' box that is near black around the letters: their backing.
double backing(const Shot& s, const Box& b) {
    int dark = 0, other = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) {
            const uint8_t* c = s.at(x, y);
            if (std::max({c[0], c[1], c[2]}) < 30)
                ++dark;
            else if (std::max({c[0], c[1], c[2]}) < 120)
                ++other;
        }
    return dark + other > 0 ? double(dark) / (dark + other) : 0;
}

}  // namespace

class TutorialLookRun : public ::testing::TestWithParam<const char*> {};

TEST_P(TutorialLookRun, ExplanationsStandOnABackingInsideTheScreenWithPicturesOfWhatTheySay) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    const std::string env = std::string("LANG=") + GetParam(), lang = std::string(GetParam()).substr(0, 2);
    testsupport::RunFolder tmp("tutorial-look-" + lang);
    // Lesson 0's explanation (no picture), its taps (all missed), lesson 1's explanation, then the
    // holding and the sliding lessons' explanations with their pictures.
    const std::pair<const char*, int64_t> shots[] = {
        {"taps", 2500}, {"missed", 8000}, {"timing", 27500}, {"holds", 52000}, {"slides", 100500}};
    const fs::path dir = tmp.path / lang;
    fs::create_directories(dir);
    std::string text = "12000 down 0 240 98\n12100 up 0 240 98\n";
    for (const auto& [name, t] : shots)
        text += std::to_string(kLevel + t) + " shot " + (dir / (std::string(name) + ".png")).string() + "\n";
    std::ofstream(dir / "script.txt") << text;
    const auto p = testsupport::runVortana(
        env, "--headless --stepped-clock --clock-start " + std::to_string(kClock) +
                 " --frames 3450 --resources " + (fs::path(VORTANA_BINARY_DIR) / "data").string() +
                 " --data-dir " + (dir / "save").string() + " --input " + (dir / "script.txt").string());
    ASSERT_EQ(p.status, 0) << p.output;
    ASSERT_NE(p.output.find("state 6 -> 7 t=" + std::to_string(kClock + kLevel - 49)), std::string::npos)
        << "the shots were placed for this start\n"
        << p.output;
    std::map<std::string, Shot> s;
    for (const auto& [name, t] : shots) {
        s[name] = readShot(dir / (std::string(name) + ".png"));
        ASSERT_EQ(s[name].width, 480) << name;
    }
    // A lesson without a picture centres lines of at most 400 pixels; one with a picture
    // gives them the screen less its margins.
    for (const auto& [name, margin] :
         {std::pair<const char*, int>{"taps", 40}, {"timing", 40}, {"holds", 4}, {"slides", 4}}) {
        SCOPED_TRACE(name);
        const Box b = letters(s[name]);
        ASSERT_GT(b.x1, b.x0) << "no explanation";
        EXPECT_GE(b.x0, margin) << "a line runs to the screen's left edge";
        EXPECT_LE(b.x1, 480 - margin) << "a line runs to the screen's right edge";
        EXPECT_GT(backing(s[name], b), 0.8) << "the letters stand on the dimmed stage itself";
    }
    // The pictures of the holding and the sliding lessons at the bottom right, over the
    // explanation: the fingertip on a ball's trail.
    const auto skin = [](const uint8_t* c) {
        return c[0] > 200 && c[1] > 160 && c[1] < 220 && c[2] > 120 && c[2] < 190;
    };
    EXPECT_GT(s["holds"].count(330, 170, 150, 110, skin), 40) << "the holding lesson's fingertip";
    EXPECT_GT(s["slides"].count(330, 150, 150, 110, skin), 40) << "the sliding lesson's fingertip";
    // Lesson 0's missed balls: the red cross at the button.
    EXPECT_GT(s["missed"].count(100, 200, 280, 80,
                                [](const uint8_t* c) { return c[0] > 200 && c[1] < 90 && c[2] < 90; }),
              40)
        << "the missed ball's mark";
}

INSTANTIATE_TEST_SUITE_P(Languages, TutorialLookRun,
                         ::testing::Values("en_GB.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 2);
                         });
