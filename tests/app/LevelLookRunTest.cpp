// Level 0 as a player sees it, in the binary on the stepped clock: scripted presses give a perfect,
// an early and a late hit, runs to x2, x3 and x5, a miss and a false tap, each shown at its lane;
// the intro, the three outros (medal, no medal, lost) and a replay show the whole dancer, dancing;
// each new multiplier pops its own badge, a press on the score shows the hint card, full flow
// burns under the respect bar and the two dancers' portraits flank the bars.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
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
const char* const kToLevel0 =
    "11000 post A(24,2)\n12000 down 0 240 98\n12100 up 0 240 98\n13500 post A2(36, 23, 0)\n"
    "14500 post A2(37, 308, 0)\n";
// Easy instead of normal (the location popup's difficulty choice).
const char* const kEasy = "14000 post A(43,0)\n";

struct Line {
    int64_t t;
    std::string what;
};

std::string script(std::vector<Line> lines, const std::string& head) {
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.t < b.t; });
    std::string out = head;
    for (const Line& l : lines) out += std::to_string(l.t) + " " + l.what + "\n";
    return out;
}

testsupport::Proc play(const fs::path& dir, const std::string& text, int frames) {
    std::ofstream(dir / "script.txt") << text;
    return testsupport::runVortana(
        "", "--headless --stepped-clock --clock-start " + std::to_string(kClock) + " --frames " +
                std::to_string(frames) + " --resources " + (fs::path(VORTANA_BINARY_DIR) / "data").string() +
                " --data-dir " + (dir / "save").string() + " --input " + (dir / "script.txt").string());
}

// The judged taps of a log, in order: "perfect", "hit", "miss", "false", "held".
std::vector<std::string> judged(const std::string& log) {
    static const std::regex kTap("tap lane=[0-3] offset=-?[0-9]+ ([a-z]+) t=");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kTap); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// The dancer's green shirt, which nothing else on the stage or in the outros wears.
bool shirt(const uint8_t* c) { return c[1] > c[0] + 40 && c[1] > c[2] + 40; }
bool white(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 150; }
bool blueMark(const uint8_t* c) { return c[2] > 200 && c[0] < 120 && c[1] > 110; }
bool orangeMark(const uint8_t* c) { return c[0] > 220 && c[1] > 100 && c[1] < 190 && c[2] < 90; }
bool redCross(const uint8_t* c) { return c[0] > 200 && c[1] < 90 && c[2] < 90; }
// The missed ball's cross, fading with the ball: red, over the floor's blue a little pink.
bool missCross(const uint8_t* c) { return c[0] > 190 && c[0] > c[1] + 100 && c[0] > c[2] + 40; }
// Within 26 of an RGB colour in every channel.
auto near(uint32_t rgb) {
    return [rgb](const uint8_t* c) {
        return std::abs(c[0] - int(rgb >> 16 & 0xFF)) < 26 && std::abs(c[1] - int(rgb >> 8 & 0xFF)) < 26 &&
               std::abs(c[2] - int(rgb & 0xFF)) < 26;
    };
}

struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, n = 0;
};
// Where the shirt lies above y = `bottom` (the heads-up display's buttons kept out).
Box shirtBox(const Shot& s, int bottom) {
    Box b;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < s.width; ++x)
            if (shirt(s.at(x, y))) {
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                ++b.n;
            }
    return b;
}

// The dancer is in the picture, away from its edges and above the skip hint at the bottom.
void expectDancerInside(const Shot& s, const std::string& what, int bottom = 320) {
    ASSERT_EQ(s.width, 480) << what;
    const Box b = shirtBox(s, bottom);
    EXPECT_GT(b.n, 40) << what;
    EXPECT_GT(b.x0, 8) << what;
    EXPECT_LT(b.x1, 472) << what;
    EXPECT_GT(b.y0, 8) << what;
    EXPECT_LT(b.y1, 285) << what << ": the shirt reaches the skip hint's line";
}

// The shirt moved between two shots: the dancer dances.
void expectDancing(const Shot& a, const Shot& b, const std::string& what) {
    int differ = 0;
    for (int y = 0; y < 285; ++y)
        for (int x = 0; x < 480; ++x) differ += shirt(a.at(x, y)) != shirt(b.at(x, y));
    EXPECT_GT(differ, 30) << what;
}

// Level 0's presses: tap rows by beat and lane, at the beat's time, let go 100 ms later; a hold
// is kept down to its end. Beat 5 is pressed 70 ms early, beat 6 70 ms late, beat 28's slide not
// at all (a miss), and lane 1 is pressed on nothing half a beat later (a false tap).
std::vector<Line> presses(int64_t beat0) {
    constexpr int kX[] = {120, 200, 280, 360};
    std::vector<Line> out;
    auto press = [&](int64_t at, int lane, int64_t hold) {
        const std::string where = " " + std::to_string(lane + 1) + " " + std::to_string(kX[lane]) + " 272";
        out.push_back({at, "down" + where});
        out.push_back({at + hold, "up" + where});
    };
    for (int beat = 4; beat < 24; ++beat) {
        const int64_t t = beat0 + beat * 500 + (beat == 5 ? -70 : beat == 6 ? 70 : 0);
        press(t, beat % 4, 100);
        if (beat >= 8) press(t, (beat + 2) % 4, 100);
    }
    press(beat0 + 24 * 500, 0, 1100);
    press(beat0 + 27 * 500, 0, 100);
    press(beat0 + 27 * 500, 2, 100);
    press(beat0 + 28 * 500 + 250, 1, 100);
    return out;
}

}  // namespace

TEST(LevelLookRun, EachJudgedTapShowsAtItsLaneAndTheDancerStaysInThePicture) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("level-look");
    // The tap section's start, from a run up to it: the music's beat 0 follows one paint later.
    const auto first = play(tmp.path, kToLevel0, 520);
    ASSERT_EQ(first.status, 0) << first.output;
    const int64_t level = timeOf(first.output, "state 6 -> 7", kClock),
                  section = timeOf(first.output, "tapline start", kClock);
    ASSERT_GT(section, level);
    const int64_t beat0 = section + 20;
    auto at = [&](double beat, int64_t after) { return beat0 + static_cast<int64_t>(beat * 500) + after; };
    const std::vector<std::pair<std::string, int64_t>> shots = {
        {"named", level + 450},  {"intro", level + 700},   {"intro2", level + 950}, {"before", at(4, -150)},
        {"perfect", at(4, 120)}, {"early", at(5, 120)},    {"late", at(6, 190)},    {"x2", at(10, 300)},
        {"x3", at(15, 300)},     {"x5", at(27, 300)},      {"miss", at(28, 280)},   {"false", at(28.5, 120)},
        {"outro", 32571 + 1200}, {"outro2", 32571 + 1700}, {"badge2", at(10, 105)}, {"badge3", at(15, 105)},
        {"badge5", at(27, 138)}, {"hint", at(18, 150)}};
    std::vector<Line> lines = presses(beat0);
    // A press on the score (the hint area) half-way through; the card is at its fullest 32 paints on.
    lines.push_back({at(16, 100), "down 5 240 20"});
    lines.push_back({at(16, 200), "up 5 240 20"});
    for (const auto& [name, t] : shots) lines.push_back({t, "shot " + (tmp.path / (name + ".png")).string()});
    fs::remove_all(tmp.path / "save");
    const auto p = play(tmp.path, script(lines, kToLevel0), 1150);
    ASSERT_EQ(p.status, 0) << p.output;
    ASSERT_EQ(timeOf(p.output, "tapline start", kClock), section) << "the presses were placed for this start";

    // The early and the late hit, the miss of the slide (and of its end), the false tap and the
    // held end; every other tap perfect; the level is won.
    const std::vector<std::string> got = judged(p.output);
    auto n = [&](const char* kind) { return std::count(got.begin(), got.end(), kind); };
    EXPECT_EQ(n("hit"), 2) << p.output;
    EXPECT_EQ(n("miss"), 2);
    EXPECT_EQ(n("false"), 1);
    EXPECT_EQ(n("held"), 1);
    EXPECT_EQ(n("perfect"), 37);
    EXPECT_NE(p.output.find("outcome 1 grade="), std::string::npos) << p.output;
    EXPECT_EQ(timeOf(p.output, "tapline end", kClock), 32571);

    std::map<std::string, Shot> s;
    for (const auto& [name, t] : shots) {
        s[name] = readShot(tmp.path / (name + ".png"));
        ASSERT_EQ(s[name].width, 480) << name;
    }
    // The effect at its lane (the effect boxes 80 x 80 over the buttons, from x = 80): the
    // perfect's white burst and star over button 0; the early hit's burst on button 1 dulled
    // under its veil, blue chevrons on it; the late ones orange over button 2; the false tap's
    // cross on button 1, none of it at the other lanes. A perfect, a hit off the beat and a miss
    // thus differ at a glance.
    // (The drag knobs and markers are white at every moment.)
    const auto more = [&](const char* shot, int x, int y, int w, int h, auto test) {
        return s[shot].count(x, y, w, h, test) - s["before"].count(x, y, w, h, test);
    };
    EXPECT_GT(more("perfect", 80, 232, 80, 80, white), 150);
    EXPECT_LT(more("perfect", 240, 232, 80, 80, white), 30);
    EXPECT_GT(s["early"].count(160, 232, 80, 80, blueMark), 60);
    EXPECT_LT(more("early", 160, 232, 80, 80, white), 40) << "the early hit shines like a perfect";
    EXPECT_EQ(s["early"].count(240, 232, 80, 80, blueMark), 0);
    EXPECT_GT(s["late"].count(240, 232, 80, 80, orangeMark), 60);
    EXPECT_LT(more("late", 240, 232, 80, 80, white), 40) << "the late hit shines like a perfect";
    EXPECT_EQ(s["late"].count(160, 232, 80, 80, orangeMark), 0);
    EXPECT_GT(s["false"].count(168, 240, 64, 64, redCross), 60);
    EXPECT_EQ(s["false"].count(328, 240, 64, 64, redCross), 0);
    // The miss: lane 2's disc slides on past its button, crossed out in red.
    EXPECT_GT(s["miss"].count(250, 290, 60, 30, [](const uint8_t* c) { return c[0] < 120 && c[0] > 40; }),
              100);
    EXPECT_GT(s["miss"].count(250, 270, 70, 50, missCross), 30) << "the missed tap's red cross";
    // The multiplier reads x2, x3 and x5: its text differs each time, and the badge is up.
    auto differ = [](const Shot& a, const Shot& b, int x, int y, int w, int h) {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += white(a.at(i, j)) != white(b.at(i, j));
        return n;
    };
    EXPECT_GT(differ(s["x2"], s["x3"], 336, 40, 60, 32), 10);
    EXPECT_GT(differ(s["x3"], s["x5"], 336, 40, 60, 32), 10);
    // Each new multiplier pops its own badge over the badge's place (growing from its left edge):
    // x2 blue, x3 teal, x5 yellow, and none of the others' colours.
    const std::pair<const char*, uint32_t> badges[] = {
        {"badge2", 0x3FA9F5}, {"badge3", 0x2FC49A}, {"badge5", 0xE8C21C}};
    for (const auto& [shot, colour] : badges)
        for (const auto& [other, otherColour] : badges) {
            const int n = s[shot].count(296, 20, 72, 72, near(otherColour));
            if (other == shot)
                EXPECT_GT(n, 200) << shot << ": its badge";
            else
                EXPECT_LT(n, 20) << shot << " shows " << other << "'s badge";
        }
    // The hint card over the stage: its dark face, the green tap, the fingertip, the gold burst.
    const auto card = near(0x212733);
    EXPECT_GT(s["hint"].count(140, 110, 200, 60, card) - s["x3"].count(140, 110, 200, 60, card), 5000);
    EXPECT_GT(s["hint"].count(150, 120, 60, 45, near(0x25B603)), 60) << "the tap";
    EXPECT_GT(s["hint"].count(210, 110, 60, 60, near(0xF0C8A0)), 60) << "the fingertip";
    EXPECT_GT(s["hint"].count(275, 115, 60, 50, near(0xFFC020)), 40) << "the burst";
    EXPECT_LT(s["x5"].count(140, 110, 200, 60, card), 1000) << "the card fades away";
    // The intro names the level over the dimmed stage and shows the two dancers' portraits in the
    // battle overlay at the top (its panel 100 to 380); the name is gone before the taps.
    EXPECT_GT(s["named"].count(140, 140, 200, 20, white), 100);
    EXPECT_EQ(s["intro"].count(140, 140, 200, 20, white), 0);
    const auto portrait = [](const uint8_t* c) { return std::max({c[0], c[1], c[2]}) > 180; };
    EXPECT_GT(s["intro"].count(108, 6, 48, 48, portrait), 800) << "the player's portrait";
    EXPECT_GT(s["intro"].count(324, 6, 48, 48, portrait), 800) << "the opponent's portrait";
    // The dancer inside the picture in the intro, the taps' poses and the won medal's outro, and
    // dancing in the intro and the outro.
    for (const char* name : {"intro", "intro2", "outro", "outro2"}) expectDancerInside(s[name], name);
    for (const char* name : {"perfect", "x5", "false"}) expectDancerInside(s[name], name, 230);
    expectDancing(s["intro"], s["intro2"], "intro");
    expectDancing(s["outro"], s["outro2"], "outro");

    // A replay of the won level: the dancer dances through the taps, in the picture.
    std::ofstream(tmp.path / "replay.txt")
        << "12000 down 0 240 98\n12100 up 0 240 98\n13500 post A2(36, 23, 0)\n"
           "14500 post A(38,312)\n15500 post A(39,2)\n"
        << "22000 shot " << (tmp.path / "replay.png").string() << "\n"
        << "22600 shot " << (tmp.path / "replay2.png").string() << "\n";
    const auto r = testsupport::runVortana("", "--headless --stepped-clock --clock-start " +
                                                   std::to_string(kClock) + " --frames 700 --resources " +
                                                   (fs::path(VORTANA_BINARY_DIR) / "data").string() +
                                                   " --data-dir " + (tmp.path / "save").string() +
                                                   " --input " + (tmp.path / "replay.txt").string());
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GT(timeOf(r.output, "tapline start", kClock), 0) << r.output;
    ASSERT_LT(timeOf(r.output, "tapline start", kClock), 22000) << r.output;
    const Shot replay = readShot(tmp.path / "replay.png"), replay2 = readShot(tmp.path / "replay2.png");
    expectDancerInside(replay, "replay");
    expectDancerInside(replay2, "replay2");
    expectDancing(replay, replay2, "replay");
}

// Without a medal (easy, every other tap) and lost (normal, no presses), the outro shows the
// whole dancer, dancing; the lost one says that the respect ran out.
TEST(LevelLookRun, TheOutrosWithoutAMedalAndAfterALossShowTheDancerDancing) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("level-outros");
    struct Case {
        const char* what;
        bool easyHalf;
        const char* outcome;
    } cases[] = {{"no medal", true, "outcome 2 "}, {"lost", false, "outcome 3 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Line> lines;
        std::string head = kToLevel0;
        if (c.easyHalf) {
            head = std::string(kToLevel0).insert(std::string(kToLevel0).find("14500"), kEasy);
            const std::vector<Line> all = presses(16091);
            for (std::size_t i = 0; i < all.size(); i += 4) lines.insert(lines.end(), {all[i], all[i + 1]});
        }
        // Shots every 250 ms; the two taken 1.6 and 2.1 s into the outro are looked at (2.6 and
        // 3.1 s into the lost level's, once its words are gone), and the words' one 1 s in.
        for (int64_t t = 17000; t <= 36000; t += 250)
            lines.push_back({t, "shot " + (tmp.path / (std::to_string(t) + ".png")).string()});
        fs::remove_all(tmp.path / "save");
        const auto p = play(tmp.path, script(lines, head), 1150);
        ASSERT_EQ(p.status, 0) << p.output;
        const int64_t outro = timeOf(p.output, c.outcome, kClock);
        ASSERT_GT(outro, 0) << p.output;
        const int64_t a = (outro + (c.easyHalf ? 1600 : 2600) + 249) / 250 * 250, b = a + 500;
        const Shot first = readShot(tmp.path / (std::to_string(a) + ".png"));
        const Shot second = readShot(tmp.path / (std::to_string(b) + ".png"));
        expectDancerInside(first, std::string(c.what) + " outro");
        expectDancerInside(second, std::string(c.what) + " outro, later");
        expectDancing(first, second, c.what);
        // Only the lost level says why it ended, in words over the stage (left of the performing
        // dancer's picture at the right).
        const int words = readShot(tmp.path / (std::to_string((outro + 1000 + 249) / 250 * 250) + ".png"))
                              .count(0, 125, 380, 50, white);
        if (c.easyHalf)
            EXPECT_LT(words, 30) << "no medal: no words";
        else
            EXPECT_GT(words, 150) << "lost: respect ran out";
    }
}

// Level 0 playing itself (cheat 3) in English, French and Japanese: at full flow the adrenaline
// strip burns under the respect bar and flickers from paint to paint, and nothing burns before
// the flow has risen; the player's and the opponent's portraits stand beside the bars in the same
// colours as in the intro's battle overlay, which says who dances against whom, and as the
// opponent's picture while he performs his move at the intro's start.
TEST(LevelLookRun, AtFullFlowTheAdrenalineBurnsAndThePortraitsFlankTheBars) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("level-flow");
    const std::pair<const char*, const char*> languages[] = {
        {"en", "LANG=en_GB.UTF-8"}, {"fr", "LANG=fr_FR.UTF-8"}, {"ja", "LANG=ja_JP.UTF-8"}};
    const std::pair<const char*, int64_t> shots[] = {
        {"opponent", 15350}, {"intro", 15667}, {"low", 18000}, {"full", 30000}, {"full2", 30033}};
    const uint32_t player = 0xF5C242, opponent = 0x4A90E2;
    const auto flame = near(0xFF2060), flameCore = near(0xFFF0B0);
    for (const auto& [lang, env] : languages) {
        SCOPED_TRACE(lang);
        const fs::path dir = tmp.path / lang;
        fs::create_directories(dir);
        std::string text = std::string(kToLevel0) + "15000 post A(5,3)\n";
        for (const auto& [name, t] : shots)
            text += std::to_string(t) + " shot " + (dir / (std::string(name) + ".png")).string() + "\n";
        std::ofstream(dir / "script.txt") << text;
        const auto p = testsupport::runVortana(
            env, "--headless --stepped-clock --clock-start " + std::to_string(kClock) +
                     " --frames 950 --resources " + (fs::path(VORTANA_BINARY_DIR) / "data").string() +
                     " --data-dir " + (dir / "save").string() + " --input " + (dir / "script.txt").string());
        ASSERT_EQ(p.status, 0) << p.output;
        std::map<std::string, Shot> s;
        for (const auto& [name, t] : shots) {
            s[name] = readShot(dir / (std::string(name) + ".png"));
            ASSERT_EQ(s[name].width, 480) << name;
        }
        EXPECT_EQ(s["low"].count(10, 24, 140, 14, flame), 0) << "flames before the flow rose";
        for (const char* name : {"full", "full2"}) {
            EXPECT_GT(s[name].count(10, 24, 140, 14, flame), 250) << name;
            EXPECT_GT(s[name].count(10, 24, 140, 14, flameCore), 100) << name;
        }
        int flicker = 0;
        for (int y = 24; y < 38; ++y)
            for (int x = 10; x < 150; ++x) flicker += flame(s["full"].at(x, y)) != flame(s["full2"].at(x, y));
        EXPECT_GT(flicker, 20) << "the flames stand still";
        // The portraits: the dancer's colour round his head and shoulders, in his skin and shirt.
        for (const char* name : {"low", "full"}) {
            EXPECT_GT(s[name].count(10, 42, 32, 32, near(player)), 250) << name << ": the player's portrait";
            EXPECT_GT(s[name].count(402, 42, 32, 32, near(opponent)), 250) << name << ": the opponent's";
            EXPECT_GT(s[name].count(20, 50, 12, 22, near(0xC89070)), 25) << name << ": the player's face";
            EXPECT_GT(s[name].count(10, 62, 32, 12, near(0x30A050)), 25) << name << ": the player's shirt";
        }
        // (The overlay's panel shades its portraits a little.)
        const auto yellow = [](const uint8_t* c) {
            return c[0] > 180 && c[1] > 130 && c[1] < 210 && c[2] < 100;
        };
        const auto blue = [](const uint8_t* c) {
            return c[2] > 160 && c[0] < 110 && c[1] > 90 && c[1] < 160;
        };
        EXPECT_GT(s["intro"].count(108, 6, 48, 48, yellow), 500) << "the intro's player";
        EXPECT_GT(s["intro"].count(324, 6, 48, 48, blue), 500) << "the intro's opponent";
        EXPECT_EQ(s["intro"].count(108, 6, 48, 48, blue), 0) << "the intro's player";
        // The opponent opens with his own move, his picture at the right of the stage while it
        // plays (the screen still fading in); it is gone once the player's dancer takes the floor.
        const auto picture = [](const uint8_t* c) {
            return c[2] > 110 && c[2] > c[0] + 70 && c[1] > c[0] + 30;
        };
        EXPECT_GT(s["opponent"].count(392, 84, 80, 80, picture), 2000) << "the performing opponent";
        EXPECT_LT(s["intro"].count(392, 84, 80, 80, picture), 50) << "the player performs";
    }
}
