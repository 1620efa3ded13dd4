// The 3D stage in the binary on the stepped clock: level 0 entered from the world map, shots in
// the intro and during the taps show the stage and the dancer, the same in two runs started at
// one clock moment. With the camera trace: one camera step per painted live frame, none in the
// taps, and the won medal's sparks in the outro.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

using Rgba = testsupport::Shot;
Rgba readPng(const fs::path& path) { return testsupport::readShot(path); }

// Pixels of the rectangle [x0, x1) x [y0, y1) that `pick` takes.
template <class Pick>
int count(const Rgba& a, int x0, int x1, int y0, int y1, Pick pick) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += pick(a.at(x, y)) ? 1 : 0;
    return n;
}

// The stage's floor: the blue of its tiles; the dancer: the colours of his clothes, not the
// backdrop's violet.
bool floorBlue(const uint8_t* c) { return c[2] > c[0] + 40; }
bool dancerColour(const uint8_t* c) {
    return (c[1] > c[0] + 40 && c[1] > c[2] + 40) || (c[0] > 100 && c[1] > 100 && c[2] > 100);
}

const char* kToLevel0 =
    "11000 post A(24,2)\n"
    "12000 down 0 240 98\n"
    "12100 up 0 240 98\n"
    "13500 post A2(36, 23, 0)\n"
    "14500 post A2(37, 308, 0)\n"
    "15500 post A(5,3)\n";

}  // namespace

TEST(StageRun, TheLevelShowsTheStageAndTheDancerTheSameInEveryRun) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    const fs::path tmp = fs::temp_directory_path() / ("vortana-stage-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    for (int run = 0; run < 2; ++run) {
        const fs::path dir = tmp / std::to_string(run);
        fs::create_directories(dir);
        std::ofstream(dir / "level.txt") << kToLevel0 << "17000 shot " << (dir / "intro.png").string() << "\n"
                                         << "24000 shot " << (dir / "taps.png").string() << "\n";
        // The random numbers start from the clock: both runs start it at the same moment.
        auto p = testsupport::runVortana(
            "", "--headless --stepped-clock --clock-start 1700000000000 --frames 800 --resources " +
                    built.string() + " --data-dir " + (dir / "save").string() + " --input " +
                    (dir / "level.txt").string());
        ASSERT_EQ(p.status, 0) << p.output;
        EXPECT_EQ(p.output.find("camera step"), std::string::npos) << "trace lines only when asked";
    }
    for (const char* shot : {"intro.png", "taps.png"}) {
        SCOPED_TRACE(shot);
        const Rgba a = readPng(tmp / "0" / shot);
        ASSERT_EQ(a.width, 480);
        ASSERT_EQ(a.height, 320);
        const Rgba b = readPng(tmp / "1" / shot);
        ASSERT_EQ(a.px.size(), b.px.size());
        int differ = 0;
        for (std::size_t i = 0; i < a.px.size(); i += 4)
            differ += a.px[i] != b.px[i] || a.px[i + 1] != b.px[i + 1] || a.px[i + 2] != b.px[i + 2];
        EXPECT_EQ(differ, 0);
        // The floor below the dancer, and the dancer in the middle of the view.
        int floor = 0;
        for (int x = 0; x < 480; x += 4) floor += count(a, x, x + 1, 200, 230, floorBlue);
        EXPECT_GT(floor, 500);
        EXPECT_GT(count(a, 215, 265, 110, 200, dancerColour), 50);
    }
    fs::remove_all(tmp);
}

namespace {

struct Event {
    std::string what;
    int64_t t = 0;
};

// The camera steps, state and menu changes and tap sections of a log, in order.
std::vector<Event> events(const std::string& output) {
    static const std::regex kLine(
        "(camera step id=-?[0-9]+|state -?[0-9]+ -> -?[0-9]+|menu -?[0-9]+ -> -?[0-9]+ dir=-?[0-9]+|"
        "tapline start|tapline end) t=([0-9]+)");
    std::vector<Event> out;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), kLine); it != std::sregex_iterator();
         ++it) {
        std::string what = (*it)[1];
        if (what.rfind("camera step", 0) == 0) what = "camera step";
        if (what.rfind("menu", 0) == 0) what = what.substr(0, what.find(" dir="));
        out.push_back({what, std::stoll((*it)[2])});
    }
    return out;
}

int64_t timeOf(const std::vector<Event>& log, const std::string& what) {
    for (const Event& e : log)
        if (e.what == what) return e.t;
    return -1;
}

// Camera steps in (from, to]: each one on its own frame, so their number is the frames' number.
std::vector<int64_t> stepsIn(const std::vector<Event>& log, int64_t from, int64_t to) {
    std::vector<int64_t> t;
    for (const Event& e : log)
        if (e.what == "camera step" && e.t > from && e.t <= to) t.push_back(e.t);
    return t;
}

}  // namespace

// Level 0 with autoplay and `--trace camera`: the camera steps once in every paint that draws the
// live view, the intro up to the taps and the outro to the level's end, also while the pause
// menu slides in over the level and stays (both menus' pre-draws run then); not during the taps,
// which show the poses. The won medal's sparks rise in the outro where none were before.
TEST(StageRun, TheCameraStepsOncePerLiveFrameAndTheMedalSparksRiseInTheOutro) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    const fs::path dir = fs::temp_directory_path() / ("vortana-camera-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The taps end at 32571 ms and the outro (4 s, its last second a cut to black) with them;
    // the pause comes after the sparks' shot.
    std::ofstream(dir / "level.txt") << kToLevel0 << "15950 shot " << (dir / "live.png").string() << "\n"
                                     << "35000 shot " << (dir / "sparks.png").string() << "\n"
                                     << "35100 post A(26,0)\n35600 post A(28)\n";
    auto p = testsupport::runVortana(
        "", "--headless --stepped-clock --trace camera --frames 1150 --resources " + built.string() +
                " --data-dir " + (dir / "save").string() + " --input " + (dir / "level.txt").string());
    ASSERT_EQ(p.status, 0) << p.output;
    const std::vector<Event> log = events(p.output);
    const int64_t level = timeOf(log, "state 6 -> 7"), left = timeOf(log, "state 7 -> 6");
    const int64_t start = timeOf(log, "tapline start"), end = timeOf(log, "tapline end");
    const int64_t pause = timeOf(log, "menu 19 -> 21"), resume = timeOf(log, "menu 21 -> 19");
    ASSERT_GT(level, 0) << p.output;
    ASSERT_TRUE(level < start && start < end && end < pause && pause < resume && resume < left) << p.output;
    // The level's first paint is menu 18's; from the next one on every paint draws the live view
    // until the taps start (in the paint before that tick), and again from the paint after the
    // taps end.
    const auto frames = [](int64_t from, int64_t to) { return static_cast<std::size_t>((to - from) / 33); };
    const std::vector<int64_t> intro = stepsIn(log, level, start);
    EXPECT_EQ(intro.size(), frames(level, start));
    EXPECT_TRUE(stepsIn(log, start, end).empty()) << "the taps show the poses";
    const std::vector<int64_t> outro = stepsIn(log, end, left);
    EXPECT_EQ(outro.size(), frames(end, left));
    for (const auto* run : {&intro, &outro})
        for (std::size_t i = 1; i < run->size(); ++i) EXPECT_EQ((*run)[i] - (*run)[i - 1], 33) << (*run)[i];
    // The pause menu over the level: its slide in and the frames it stays (its slide out is in
    // the outro's count).
    EXPECT_EQ(stepsIn(log, pause - 33, resume).size(), frames(pause - 33, resume));

    // The sparks: bright gold, orange, white and pale blue points in the sky above the far-off
    // stage (the pause button at the right kept out), where the live stage (its gold pillar
    // aside, under the intro's portraits) has no pale blue ones.
    const auto spark = [](const uint8_t* c) {
        return std::max({c[0], c[1], c[2]}) >= 160 && c[0] + c[1] + c[2] >= 360;
    };
    const auto warm = [&](const uint8_t* c) { return spark(c) && c[0] >= 200 && c[2] <= 150; };
    const auto cool = [&](const uint8_t* c) { return spark(c) && c[2] >= 200; };
    const Rgba live = readPng(dir / "live.png"), sparks = readPng(dir / "sparks.png");
    ASSERT_EQ(live.width, 480);
    ASSERT_EQ(sparks.width, 480);
    EXPECT_EQ(count(live, 0, 430, 64, 168, cool), 0);
    EXPECT_GT(count(sparks, 0, 430, 20, 168, spark), 100);
    EXPECT_GT(count(sparks, 0, 430, 20, 168, warm), 10);
    EXPECT_GT(count(sparks, 0, 430, 20, 168, cool), 10);
    // The live stage: the floor and the dancer between the taps.
    EXPECT_GT(count(live, 0, 480, 200, 230, floorBlue), 2000);
    EXPECT_GT(count(live, 215, 265, 110, 200, dancerColour), 50);
    fs::remove_all(dir);
}
