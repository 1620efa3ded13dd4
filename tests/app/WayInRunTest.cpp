// The way in, frame by frame, in the binary on the stepped clock, in English, French and Japanese:
// the splash screens fade into each other without a pulse and the boot screen's line goes with
// its picture, the first Play leads into the tutorial's first explanation with the dancer on the
// stage and the explanation below him, a level and a replay start without a black frame of their
// own and with the dancer and the panel on their first frame, the pause menu stands alone over
// the intro, a pressed score label moves whole, and the outro's black second shows its skip hint
// without the pause button and ends at a tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/BuiltText.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/ScriptedRun.h"

namespace fs = std::filesystem;
using testsupport::differenceFromText;
using testsupport::Ink;
using testsupport::kThreeLanguages;
using testsupport::languageIndex;
using testsupport::readShot;
using testsupport::RunLanguage;
using testsupport::Shot;

namespace {

bool notBlack(const uint8_t* p) { return p[0] + p[1] + p[2] > 0; }
bool white(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool lit(const uint8_t* p) { return p[0] > 40 || p[1] > 40 || p[2] > 40; }
// White letters, also in the middle of a fade.
bool pale(const uint8_t* p) { return p[0] > 100 && p[1] > 100 && p[2] > 100; }
// The dancer on the tutorial's stage, also through the explanation's backing: warmer than the
// violet wall and the blue floor behind him.
bool dancer(const uint8_t* p) { return p[0] > p[2] + 6 && p[0] > p[1] + 3; }

// The stage's warm colours, the dancer's skin and clothes, also in the dim first frame of a fade:
// the violet wall and the blue floor have more blue than red.
bool warm(const uint8_t* p) { return p[0] > p[2] + 3; }

// The letters of a box whatever the fade: the pixels whose darkest channel is above 60 % of the
// box's brightest such channel, so white words stand out of a coloured or dark ground.
Ink wordsOf(const Shot& f, int x, int y, int w, int h) {
    int top = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            const uint8_t* p = f.at(i, j);
            top = std::max(top, static_cast<int>(std::min({p[0], p[1], p[2]})));
        }
    const int floor = std::max(6, top * 6 / 10);
    return testsupport::inkOf(f, x, y, w, h, [floor](const uint8_t* p) {
        return std::min({p[0], p[1], p[2]}) > floor;
    });
}

// The top-left corner of the pixels of a box that pass `test`; (-1, -1) when none does.
template <typename F>
std::pair<int, int> corner(const Shot& f, int x, int y, int w, int h, F test) {
    int left = -1, top = -1;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (test(f.at(i, j))) {
                left = left < 0 ? i : std::min(left, i);
                top = top < 0 ? j : top;
            }
    return {left, top};
}

// Shots of every frame from `from` to `to` (a frame is 33 ms), named by their times.
std::vector<int> everyFrame(std::vector<std::string>& steps, int from, int to) {
    std::vector<int> times;
    for (int t = from; t < to; t += 33) {
        times.push_back(t);
        steps.push_back(std::to_string(t) + " shot " + std::to_string(t));
    }
    return times;
}

Shot shotAt(const fs::path& dir, int t) { return readShot(dir / (std::to_string(t) + ".png")); }

// How far channel `over` of a box's pixels stands above channel `under`, summed: the light of a
// picture of that hue, which a fade scales.
int light(const Shot& f, int x0, int y0, int w, int h, int over, int under) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += std::max(0, f.at(x, y)[over] - f.at(x, y)[under]);
    return n;
}

// The longest run of frames that are black all over.
int longestBlack(const fs::path& dir, const std::vector<int>& times) {
    int run = 0, longest = 0;
    for (int t : times) {
        const Shot f = shotAt(dir, t);
        run = f.width > 0 && f.count(0, 0, f.width, f.height, notBlack) == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The first frame after `start` that is not black all over: the stage's first through the fade.
int firstLitFrame(const fs::path& dir, const std::vector<int>& times, int start) {
    for (int t : times) {
        if (t <= start) continue;
        const Shot f = shotAt(dir, t);
        if (f.width > 0 && f.count(0, 0, f.width, f.height, notBlack) > 0) return t;
    }
    return -1;
}

// A picture's light over the frames of a change, against its light once it stands: it comes in
// by a fade (its first frame with any light has less than half of it), and once it stood in full
// it does not dim again while the change lasts.
void expectFadesInWithoutAPulse(const std::vector<int>& light, int full, const std::string& what) {
    ASSERT_GT(full, 10000) << what << " never stands";
    bool came = false, stood = false;
    for (std::size_t i = 0; i < light.size(); ++i) {
        if (!came && light[i] > full / 10) {
            came = true;
            EXPECT_LT(light[i], full / 2) << what << " cuts in at frame " << i;
        }
        if (stood) {
            EXPECT_GE(light[i], full * 95 / 100) << what << " dims again at frame " << i;
        }
        stood = stood || light[i] >= full * 97 / 100;
    }
    EXPECT_TRUE(stood) << what;
}

// Each language's run, which must have ended cleanly, checked with its output and its folder.
template <class Check>
void eachRun(const std::vector<testsupport::Proc>& runs, const fs::path& root, Check&& check) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(kThreeLanguages[i].name);
        if (runs[i].status != 0) {
            ADD_FAILURE() << runs[i].output;
            continue;
        }
        check(runs[i].output, root / kThreeLanguages[i].name);
    }
}

// The left of the boot screen's line (its words, right of the loading ball before them) in a
// band of rows: the first lit column after the ball and a gap of at least four dark columns.
int loadingWordsLeft(const Shot& f, int y, int h) {
    int top = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = 100; i < 380; ++i)
            top = std::max(top, static_cast<int>(std::min({f.at(i, j)[0], f.at(i, j)[1], f.at(i, j)[2]})));
    const auto lit = [&](int x) {
        for (int j = y; j < y + h; ++j)
            if (std::min({f.at(x, j)[0], f.at(x, j)[1], f.at(x, j)[2]}) > std::max(6, top * 6 / 10))
                return true;
        return false;
    };
    int x = 100;
    while (x < 380 && !lit(x)) ++x;
    for (int dark = 0; x < 380 && (dark < 4 || !lit(x)); ++x) dark = lit(x) ? 0 : dark + 1;
    return x < 380 ? x : -1;
}

class WayInRun : public ::testing::Test {
  protected:
    testsupport::RunFolder tmp{"wayin"};
};

}  // namespace

// From a fresh start: the boot screen's picture gives way to the publisher's card, and that card
// to the title, each by a fade; neither the card nor the title stands in full for a frame and then
// dims before standing again. The boot screen's "Loading…" stands with its picture until the card
// starts to show through.
TEST_F(WayInRun, TheSplashScreensFadeIntoEachOtherWithoutAPulse) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    std::vector<std::string> steps;
    const std::vector<int> toCard = everyFrame(steps, 3300, 4400);
    const std::vector<int> toTitle = everyFrame(steps, 6800, 7900);
    steps.push_back("4600 shot card");
    steps.push_back("8600 shot title");
    const auto runs = testsupport::runLanguages(tmp.path, kThreeLanguages, steps, 270, false);
    testsupport::BuiltText texts;
    ASSERT_TRUE(texts.loaded());
    eachRun(runs, tmp.path, [&](const std::string&, const fs::path& dir) {
        // The card's blue at its left edge, clear of its star; the title picture's red at its top,
        // above where the card stands.
        const auto card = [](const Shot& f) { return light(f, 183, 108, 20, 70, 2, 0); };
        const auto title = [](const Shot& f) { return light(f, 200, 64, 80, 30, 0, 1); };
        std::vector<int> cardLight, titleLight;
        for (int t : toCard) cardLight.push_back(card(shotAt(dir, t)));
        for (int t : toTitle) titleLight.push_back(title(shotAt(dir, t)));
        const int cardFull = card(readShot(dir / "card.png"));
        expectFadesInWithoutAPulse(cardLight, cardFull, "the publisher's card");
        expectFadesInWithoutAPulse(titleLight, title(readShot(dir / "title.png")), "the title");
        // Up to the card's first light the boot screen's line (text 50) stands under the ball's
        // picture, as the built font draws it.
        const std::string lang = dir.filename().string();
        for (std::size_t i = 0; i < toCard.size() && cardLight[i] <= cardFull / 10; ++i) {
            const Shot f = shotAt(dir, toCard[i]);
            const int left = loadingWordsLeft(f, 254, 30);
            ASSERT_GT(left, 0) << "no loading line at " << toCard[i] << " ms";
            EXPECT_LT(differenceFromText(texts, wordsOf(f, left, 254, 380 - left, 30), lang, 50), 30)
                << "the loading line at " << toCard[i] << " ms is not \""
                << texts.text(languageIndex(lang), 50) << "\"";
        }
    });
}

// From a fresh start the first Play leads through the world map into the tutorial: one frame of
// black at most between the map and the stage, never one once the level is current, and from the
// stage's first frame through the fade the dancer stands on it with the first explanation below
// him, whose words keep off him.
TEST_F(WayInRun, TheFirstPlayLeadsIntoTheTutorialsFirstExplanationWithTheDancerOnTheStage) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    std::vector<std::string> steps = {"12500 tap 240 112"};
    const std::vector<int> frames = everyFrame(steps, 12600, 14600);
    const auto runs = testsupport::runLanguages(tmp.path, kThreeLanguages, steps, 445, false);
    eachRun(runs, tmp.path, [&](const std::string& log, const fs::path& dir) {
        const std::vector<int> level = testsupport::menuChangeTimes(log, 18, 19);
        ASSERT_EQ(level.size(), 1u) << log;
        ASSERT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(log), {6, 18, 19})) << log;
        EXPECT_LE(longestBlack(dir, frames), 1) << "frames of black on the way in";
        for (int t : frames) {
            if (t <= level[0] + 33) continue;
            const Shot f = shotAt(dir, t);
            ASSERT_EQ(f.width, 480) << t;
            EXPECT_GT(f.count(0, 0, 480, 320, notBlack), 0) << "the level black at " << t << " ms";
            if (t < level[0] + 300 || t > level[0] + 900) continue;
            EXPECT_GT(f.count(222, 112, 36, 88, dancer), 15) << "no dancer at " << t << " ms";
            EXPECT_GT(f.count(30, 250, 420, 70, pale), 150) << "no explanation below him at " << t << " ms";
            EXPECT_LT(f.count(200, 100, 80, 100, pale), 40)
                << "the explanation over the dancer at " << t << " ms";
        }
        // The stage's first frame, dim in the fade, holds the dancer and the words the explanation
        // shows once it stands.
        const int first = firstLitFrame(dir, frames, level[0]);
        const auto standing =
            std::find_if(frames.begin(), frames.end(), [&](int t) { return t >= level[0] + 600; });
        ASSERT_GT(first, 0);
        ASSERT_NE(standing, frames.end());
        const Shot f = shotAt(dir, first);
        EXPECT_GT(f.count(200, 90, 80, 110, warm), 100)
            << "no dancer in the stage's first frame, " << first << " ms";
        EXPECT_LT(testsupport::inkDifference(wordsOf(f, 30, 250, 420, 70),
                                             wordsOf(shotAt(dir, *standing), 30, 250, 420, 70)),
                  30)
            << "the stage's first frame, " << first << " ms, without the explanation";
    });
}

// On the late save a level started from the location popup, and a replay from the replay
// selection, begin with the stage showing through the fade from their first frame, the dancer on
// it and the panel over it naming the player's portrait and the opponent's. The level, paused by
// its button in the intro, shows the pause menu alone: neither the opening's panel nor its title
// over or through the box while it fades in, the box's first row the built "Resume" once it
// stands. Played by itself after that, it ends in the outro's black second, which shows "Tap to
// skip" at its foot and nothing where the pause button was, and takes a tap there as a skip that
// leaves at once. On the popup, before the replay, coin 1's pressed score label moves down and
// right whole, its left edge and its top with it.
TEST_F(WayInRun, OnALateSaveALevelAndAReplayStartWholeThePauseStandsAloneAndTheOutrosBlackEndsAtATap) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    // Play on the main menu, Switzerland on the map: its location popup.
    const std::vector<std::string> popup = {"12000 tap 240 98", "13500 tap 96 96"};
    std::vector<std::string> level = popup, replay = popup;
    // The first slot, played by itself; its pause button pressed as soon as it answers, Resume;
    // a tap where the pause button was in the outro's black.
    level.insert(level.end(), {"15000 tap 140 120", "16000 post A(5,3)", "16110 down 1 456 60",
                               "16160 up 1 456 60", "16800 tap 240 150", "37600 tap 456 60"});
    const std::vector<int> levelStart = everyFrame(level, 15200, 16400);
    const std::vector<int> pause = everyFrame(level, 16400, 16800);
    const std::vector<int> outro = everyFrame(level, 36200, 38300);
    // Coin 1's score label held, the finger then slid off it and lifted; its replay, its dancer.
    replay.insert(replay.end(),
                  {"14500 shot unpressed", "14600 down 1 130 160", "14800 shot pressed",
                   "14850 move 1 240 300", "14900 up 1 240 300", "15000 tap 158 98", "16500 tap 240 86"});
    const std::vector<int> replayStart = everyFrame(replay, 16500, 18200);
    const auto levels = testsupport::runLanguages(tmp.path / "level", kThreeLanguages, level, 1200, true);
    const auto replays = testsupport::runLanguages(tmp.path / "replay", kThreeLanguages, replay, 555, true);
    testsupport::BuiltText texts;
    ASSERT_TRUE(texts.loaded());
    constexpr int kYou = 353, kOpponent = 354, kResume = 111;
    for (std::size_t i = 0; i < 3; ++i) {
        const RunLanguage& l = kThreeLanguages[i];
        SCOPED_TRACE(l.name);
        for (const auto& [what, proc, frames] :
             {std::tuple{"level", levels[i], levelStart}, std::tuple{"replay", replays[i], replayStart}}) {
            SCOPED_TRACE(what);
            ASSERT_EQ(proc.status, 0) << proc.output;
            const fs::path dir = tmp.path / what / l.name;
            const std::vector<int> start = testsupport::menuChangeTimes(proc.output, 18, 19);
            ASSERT_EQ(start.size(), 1u) << proc.output;
            ASSERT_GT(start[0], frames.front()) << proc.output;
            ASSERT_LT(start[0] + 700, frames.back()) << proc.output;
            EXPECT_LE(longestBlack(dir, frames), 1) << "frames of black at the start";
            for (int t : frames) {
                if (t <= start[0] + 33 || t > start[0] + 700) continue;
                const Shot f = shotAt(dir, t);
                ASSERT_EQ(f.width, 480) << t;
                EXPECT_GT(f.count(0, 0, 480, 320, notBlack), 0)
                    << "the " << what << " black at " << t << " ms";
            }
            // The stage's first frame, dim in the fade: the dancer, and the panel's words.
            const int first = firstLitFrame(dir, frames, start[0]);
            ASSERT_GT(first, 0);
            const Shot f = shotAt(dir, first);
            EXPECT_GT(f.count(200, 90, 80, 110, warm), 100)
                << "no dancer in the first frame, " << first << " ms";
            EXPECT_LT(differenceFromText(texts, wordsOf(f, 158, 6, 82, 48), l.name, kYou), 30)
                << "the first frame, " << first << " ms, without \""
                << texts.text(languageIndex(l.name), kYou) << "\"";
            EXPECT_LT(differenceFromText(texts, wordsOf(f, 240, 6, 82, 48), l.name, kOpponent), 30)
                << "the first frame, " << first << " ms, without \""
                << texts.text(languageIndex(l.name), kOpponent) << "\"";
        }
        const fs::path dir = tmp.path / "level" / l.name;
        const std::string& log = levels[i].output;

        // The pause in the intro: from its first frame to the box standing, nothing white where
        // the panel stood nor in the box but the box's own words.
        const std::vector<int> paused = testsupport::menuChangeTimes(log, 19, 21);
        ASSERT_EQ(paused.size(), 1u) << log;
        EXPECT_EQ(testsupport::occurrences(log, "state 7 -> 8"), 1)
            << "a second pause: the hidden pause button paused";
        const Shot standing = shotAt(dir, pause.back());
        ASSERT_EQ(standing.width, 480);
        ASSERT_LT(paused[0] + 500, pause.back()) << log;
        EXPECT_LT(differenceFromText(texts, wordsOf(standing, 120, 138, 240, 26), l.name, kResume), 30)
            << "the pause menu's first row is not \"" << texts.text(languageIndex(l.name), kResume) << "\"";
        std::vector<int> pausing;
        std::copy_if(levelStart.begin(), levelStart.end(), std::back_inserter(pausing),
                     [&](int t) { return t > paused[0]; });
        pausing.insert(pausing.end(), pause.begin(), pause.end());
        for (int t : pausing) {
            const Shot f = shotAt(dir, t);
            ASSERT_EQ(f.width, 480) << t;
            EXPECT_EQ(f.count(100, 0, 280, 70, white), 0)
                << "the opening's panel over the pause at " << t << " ms";
            int stray = 0;
            for (int y = 80; y < 240; ++y)
                for (int x = 120; x < 360; ++x) stray += white(f.at(x, y)) && !white(standing.at(x, y));
            EXPECT_LT(stray, 20) << "the opening's title over the pause menu's box at " << t << " ms";
        }

        // The outro's black second: the skip hint, and nothing lit where the pause button was;
        // after the tap the popup comes at once.
        int black = 0;
        for (int t : outro) {
            const Shot f = shotAt(dir, t);
            ASSERT_EQ(f.width, 480) << t;
            if (f.count(0, 0, 430, 280, notBlack) > 0 || f.count(140, 290, 200, 30, white) < 20) continue;
            ++black;
            EXPECT_EQ(f.count(430, 30, 50, 60, lit), 0)
                << "the pause button in the outro's black at " << t << " ms";
        }
        EXPECT_GT(black, 5) << "the outro's black second with its skip hint";
        std::vector<int> afterTap;
        std::copy_if(outro.begin(), outro.end(), std::back_inserter(afterTap),
                     [](int t) { return t > 37600; });
        EXPECT_LE(longestBlack(dir, afterTap), 3) << "the skipped outro's black without its hint";
        EXPECT_EQ(testsupport::occurrences(log, "state 7 -> 6"), 1) << log;

        // Coin 1's score label, held: five pixels down and right, and whole.
        const fs::path popupDir = tmp.path / "replay" / l.name;
        const Shot up = readShot(popupDir / "unpressed.png"), down = readShot(popupDir / "pressed.png");
        ASSERT_EQ(up.width, 480);
        ASSERT_EQ(down.width, 480);
        const auto [upLeft, upTop] = corner(up, 100, 140, 70, 46, white);
        const auto [downLeft, downTop] = corner(down, 100, 140, 70, 46, white);
        ASSERT_GT(upLeft, 0) << "no score label under coin 1";
        EXPECT_EQ(downLeft, upLeft + 5) << "the pressed label's left edge";
        EXPECT_EQ(downTop, upTop + 5) << "the pressed label's top";
        EXPECT_LT(testsupport::inkDifference(testsupport::inkOf(down, 100, 140, 70, 46, white),
                                             testsupport::inkOf(up, 100, 140, 70, 46, white)),
                  10)
            << "the pressed label differs from the label";
    }
}
