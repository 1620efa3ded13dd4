// The binary on the stepped clock, looked at as a player sees the two ways a level ends without a
// medal and the dancer he plays: a lost level's results and those of a level played to its end
// below bronze each say what happened, in their own words; the dancer whose card was opened is
// named on the card, marked in the dancers' list and named the player's at the level's start;
// the new-dancer tag reads as a word, opens the card as the portrait does and goes once a card
// was opened. Words on screen are found
// by drawing the built texts with the built fonts and comparing the glyphs with the shot.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BuiltText.h"
#include "support/LogTime.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/ScriptedRun.h"

namespace fs = std::filesystem;

namespace {

using testsupport::differenceFromText;
using testsupport::Ink;
using testsupport::languageIndex;
using testsupport::readShot;
using testsupport::Shot;
using testsupport::timeInRun;

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("endings") {}
};

bool yellow(const uint8_t* p) { return p[0] > 200 && p[1] > 150 && p[2] < 110; }
// Thin white words: the level panel's over its grey, the new-dancer tag's over its red.
bool light(const uint8_t* p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; }
// The new-dancer tag's red, also at the dark end of its pulse.
bool tagRed(const uint8_t* p) { return p[0] > 60 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; }

// The box (left, top, right, bottom) of the pixels of (x, y, w, h) in a shot that pass `test`;
// right below left when none does.
template <typename F>
std::array<int, 4> boxOf(const Shot& s, int x, int y, int w, int h, F test) {
    std::array<int, 4> box = {x + w, y + h, -1, -1};
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (test(s.at(i, j)))
                box = {std::min(box[0], i), std::min(box[1], j), std::max(box[2], i), std::max(box[3], j)};
    return box;
}

constexpr int kTitleLost = 342, kTitleNoMedal = 340, kOutroLost = 341;

}  // namespace

// Switzerland's first level from the late save, lost without a press (respect runs out) or played
// by autoplay for its first seconds and then left to run out below bronze: the results' titles
// differ, each is its own text on screen (the loss's holds the outro's word for a lost battle,
// the other's does not), and both stand clear of the back button, in all six languages.
TEST(EndingsAndDancersRun, ALostLevelAndOneFinishedBelowBronzeEachSayWhatHappenedInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    std::vector<std::string> lost = {"12000 tap 240 98", "13500 tap 96 96", "15000 tap 140 120"};
    for (int t = 30000; t <= 47000; t += 500)
        lost.push_back(std::to_string(t) + " shot s" + std::to_string(t));
    std::vector<std::string> below = lost;
    // Autoplay for the first seconds; the notices of what the level earned are tapped away.
    below.insert(below.end(), {"16000 post A(5,3)", "24000 post A(5,3)", "36000 tap 240 160",
                               "37400 tap 240 160", "38800 tap 240 160", "40200 tap 240 160"});
    const auto lostRuns =
        testsupport::runLanguages(tmp.path / "lost", testsupport::kSixLanguages, lost, 1560, true);
    const auto belowRuns =
        testsupport::runLanguages(tmp.path / "below", testsupport::kSixLanguages, below, 1560, true);
    testsupport::BuiltText texts;
    ASSERT_TRUE(texts.loaded());
    const std::pair<const char*, const char*> lossWords[] = {{"en", "lost"},     {"fr", "perdue"},
                                                             {"de", "verloren"}, {"es", "perdida"},
                                                             {"it", "persa"},    {"ja", "負け"}};
    for (std::size_t i = 0; i < std::size(testsupport::kSixLanguages); ++i) {
        const std::string lang = testsupport::kSixLanguages[i].name;
        struct End {
            const char* what;
            const testsupport::Proc& run;
            const char* outcome;
            int title;
        } ends[] = {{"lost", lostRuns[i], "outcome 3 ", kTitleLost},
                    {"below", belowRuns[i], "outcome 2 ", kTitleNoMedal}};
        Shot shots[2];
        for (int e = 0; e < 2; ++e) {
            const End& end = ends[e];
            const std::string what = lang + " " + end.what;
            ASSERT_EQ(end.run.status, 0) << what << end.run.output;
            ASSERT_NE(end.run.output.find(end.outcome), std::string::npos) << what << end.run.output;
            const int64_t results = timeInRun(end.run.output, "menu 7 -> 13 ");
            ASSERT_GT(results, 0) << what << end.run.output;
            const int64_t t = std::clamp<int64_t>((results + 1500 + 499) / 500 * 500, 30000, 47000);
            shots[e] = readShot(tmp.path / end.what / lang / ("s" + std::to_string(t) + ".png"));
            const Shot& s = shots[e];
            ASSERT_EQ(s.width, 480) << what;
            // The title between the back button (x 48 .. 80) and the popup's right edge.
            EXPECT_GT(s.count(84, 4, 312, 40, yellow), 100) << what << ": the title";
            EXPECT_EQ(s.count(40, 4, 44, 40, yellow) + s.count(396, 4, 44, 40, yellow), 0)
                << what << ": the title beside its box";
            const Ink shown = testsupport::inkOf(s, 84, 4, 312, 40, yellow);
            const int own = differenceFromText(texts, shown, lang, end.title);
            const int other = differenceFromText(texts, shown, lang, ends[1 - e].title);
            EXPECT_LT(own, 30) << what << ": the title on screen is \""
                               << texts.text(languageIndex(lang), end.title) << "\"";
            EXPECT_GT(other, own + 20) << what << ": the title is not the other ending's";
        }
        // Each title is true: the loss's names the lost battle as the outro does, the other not.
        const auto [name, word] = lossWords[i];
        ASSERT_EQ(lang, name);
        const int l = languageIndex(lang);
        EXPECT_NE(texts.text(l, kOutroLost).find(word), std::string::npos) << lang;
        EXPECT_NE(texts.text(l, kTitleLost).find(word), std::string::npos) << lang << ": the loss's title";
        EXPECT_EQ(texts.text(l, kTitleNoMedal).find(word), std::string::npos)
            << lang << ": the title of a level played to its end says it was lost";
    }
}

// From the late save (three dancers, Nova chosen), Kira's row of the dancers' list (the options'
// sixth row) opens her card, which chooses her: the card says, in gold in its lower half, that she
// dances the next level; back in the list her name is the gold one; and at the start of
// Switzerland's first level the panel over the stage shows her portrait as the player's, with
// the words that say which portrait is the player's and which the opponent's. English, French and
// Japanese.
TEST(EndingsAndDancersRun, TheChosenDancerIsNamedOnHisCardInTheListAndAtTheLevelsStart) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    std::vector<std::string> steps = {"12000 tap 240 209", "13300 tap 240 177", "14700 tap 240 170",
                                      "16200 shot card",   "16400 tap 456 24",  "17800 shot list",
                                      "18000 tap 452 303", "19200 tap 452 303", "20400 tap 240 98",
                                      "21900 tap 96 96",   "23400 tap 140 120"};
    for (int t = 23500; t <= 26500; t += 100)
        steps.push_back(std::to_string(t) + " shot s" + std::to_string(t));
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kThreeLanguages, steps, 900, true);
    testsupport::BuiltText texts;
    ASSERT_TRUE(texts.loaded());
    // Kira's portrait backing, pink.
    const auto pink = [](const uint8_t* p) {
        return std::abs(p[0] - 232) + std::abs(p[1] - 106) + std::abs(p[2] - 140) < 24;
    };
    constexpr int kChosen = 348, kYou = 353, kOpponent = 354;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        const fs::path dir = tmp.path / lang;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_NE(runs[i].output.find("action 42 152 t="), std::string::npos)
            << lang << ": Kira's card opened";

        // The card's lower half (its panel from x 40, its rows above y 200): the gold line.
        const Shot card = readShot(dir / "card.png");
        ASSERT_EQ(card.width, 480) << lang;
        EXPECT_LT(
            differenceFromText(texts, testsupport::inkOf(card, 40, 200, 400, 60, yellow), lang, kChosen), 30)
            << lang << ": the card says \"" << texts.text(languageIndex(lang), kChosen) << "\"";

        // The list's rows at y 118 (Nova), 170 (Kira), 222 (Bolt): only Kira's name in gold.
        const Shot list = readShot(dir / "list.png");
        ASSERT_EQ(list.width, 480) << lang;
        EXPECT_GT(list.count(192, 160, 120, 20, yellow), 20) << lang << ": Kira's name marked";
        EXPECT_EQ(list.count(192, 108, 120, 20, yellow) + list.count(192, 212, 120, 20, yellow), 0)
            << lang << ": another dancer marked";

        // The level's panel (x 100 .. 380 at the top) 700 ms into the level: Kira's portrait at
        // its left, the player's words beside it, the opponent's beside his portrait at the right.
        const int64_t start = timeInRun(runs[i].output, "state 6 -> 7 ");
        ASSERT_GT(start, 0) << lang << runs[i].output;
        const int64_t t = std::clamp<int64_t>((start + 700 + 99) / 100 * 100, 23500, 26500);
        const Shot panel = readShot(dir / ("s" + std::to_string(t) + ".png"));
        ASSERT_EQ(panel.width, 480) << lang;
        EXPECT_GT(panel.count(108, 6, 48, 48, pink), 200) << lang << ": Kira dances";
        EXPECT_LT(differenceFromText(texts, testsupport::inkOf(panel, 158, 6, 82, 48, light), lang, kYou), 30)
            << lang << ": the player's portrait is named \"" << texts.text(languageIndex(lang), kYou) << "\"";
        EXPECT_LT(
            differenceFromText(texts, testsupport::inkOf(panel, 240, 6, 82, 48, light), lang, kOpponent), 30)
            << lang << ": the opponent's portrait is named \"" << texts.text(languageIndex(lang), kOpponent)
            << "\"";
    }
}

// A fresh save (the tutorial counted as played): the location popup marks its new dancer with a
// red tag on his portrait whose word says he is new, readable at the game's own size; a tap on the
// portrait opens his card, and back on the popup the tag is gone. A tap anywhere on the tag (its
// middle, and in English each of its corners) does what a tap on the portrait does: it opens his
// card, no level's statistics and no level. The tag is gone from the first frame of the card's
// zoom, and after a stop on the open card and a new start it stays gone. English, French and
// Japanese.
TEST(EndingsAndDancersRun, TheNewDancersTagReadsNewOpensHisCardAndGoesOnceHisCardWasOpened) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> toPopup = {"11000 post A(24,2)", "12000 tap 240 98", "13000 tap 96 96"};
    std::vector<std::string> steps = toPopup;
    steps.insert(steps.end(), {"14100 shot before0", "14400 shot before1", "14700 shot before2",
                               "14800 tap 134 200", "16300 shot card", "16400 tap 456 24",
                               "17800 shot after0", "18100 shot after1", "18400 shot after2"});
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kThreeLanguages, steps, 600, false);
    testsupport::BuiltText texts;
    ASSERT_TRUE(texts.loaded());
    constexpr int kNew = 355;
    // The tag, found in the popup below its close button (x 100 .. 380, y 90 .. 240) in the first
    // language's shots.
    std::array<int, 4> tag = {};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        const fs::path dir = tmp.path / lang;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {7, 9, 7}))
            << lang << runs[i].output;
        // The tag, its word on it, in each shot of its pulse; afterwards nothing red there.
        int word = 100, red = 0, redAfter = 0;
        for (int k = 0; k < 3; ++k) {
            const Shot b = readShot(dir / ("before" + std::to_string(k) + ".png"));
            const Shot a = readShot(dir / ("after" + std::to_string(k) + ".png"));
            ASSERT_EQ(b.width, 480) << lang;
            ASSERT_EQ(a.width, 480) << lang;
            const auto box = boxOf(b, 100, 90, 280, 150, tagRed);
            ASSERT_GT(box[2] - box[0], 40) << lang << ": the tag in shot " << k;
            ASSERT_GT(box[3] - box[1], 12) << lang << ": the tag in shot " << k;
            if (i == 0 && k == 0) tag = box;
            const int w = box[2] - box[0] + 1, h = box[3] - box[1] + 1;
            word = std::min(word, differenceFromText(
                                      texts, testsupport::inkOf(b, box[0], box[1], w, h, light), lang, kNew));
            red = std::min(k == 0 ? 1 << 20 : red, b.count(box[0], box[1], w, h, tagRed));
            redAfter = std::max(redAfter, a.count(box[0] - 10, box[1] - 6, w + 20, h + 12, tagRed));
        }
        EXPECT_LT(word, 30) << lang << ": the tag says \"" << texts.text(languageIndex(lang), kNew) << "\"";
        EXPECT_GT(red, 300) << lang << ": the red tag in every shot";
        EXPECT_EQ(redAfter, 0) << lang << ": the marker after the dancer's card was opened";
    }

    // Taps on the tag from a fresh save: its middle in each language, with every frame of the
    // card's zoom (the first after the tap's release at 14900); the runs end on the open card.
    // Then a new start on each of those saves, to the popup.
    const int midX = (tag[0] + tag[2]) / 2, midY = (tag[1] + tag[3]) / 2;
    const auto tapAt = [&](int x, int y) {
        std::vector<std::string> out = toPopup;
        out.push_back("14800 tap " + std::to_string(x) + " " + std::to_string(y));
        for (int k = 1; k <= 16; ++k)
            out.push_back(std::to_string(14900 + 33 * k) + " shot zoom" + std::to_string(k));
        return out;
    };
    const auto onTag = testsupport::runLanguages(tmp.path / "tag", testsupport::kThreeLanguages,
                                                 tapAt(midX, midY), 500, false);
    const std::vector<std::string> again = {"12000 tap 240 98", "13500 tap 96 96", "15000 shot again0",
                                            "15300 shot again1", "15600 shot again2"};
    const auto restarts =
        testsupport::runLanguages(tmp.path / "tag", testsupport::kThreeLanguages, again, 540, false);
    const testsupport::RunLanguage corners[] = {{"top_left", "LANG=en_GB.UTF-8"},
                                                {"top_right", "LANG=en_GB.UTF-8"},
                                                {"bottom_left", "LANG=en_GB.UTF-8"},
                                                {"bottom_right", "LANG=en_GB.UTF-8"}};
    const auto onCorners = testsupport::runLanguages(
        tmp.path / "corners", corners,
        [&](const testsupport::RunLanguage& l) {
            const std::string c = l.name;
            return tapAt(c.find("left") != std::string::npos ? tag[0] + 2 : tag[2] - 2,
                         c.find("top") != std::string::npos ? tag[1] + 2 : tag[3] - 2);
        },
        500, false);
    const auto opensTheCard = [](const testsupport::Proc& p, const std::string& what) {
        ASSERT_EQ(p.status, 0) << what << p.output;
        const auto changes = testsupport::menuChanges(p.output);
        ASSERT_FALSE(changes.empty()) << what;
        EXPECT_EQ(changes.back(), std::make_pair(7, 9)) << what << ": the tap on the tag\n" << p.output;
    };
    for (std::size_t i = 0; i < std::size(corners); ++i)
        opensTheCard(onCorners[i], std::string("en, the tag's ") + corners[i].name + " corner");
    const int w = tag[2] - tag[0] + 1, h = tag[3] - tag[1] + 1;
    for (std::size_t i = 0; i < onTag.size(); ++i) {
        const std::string lang = testsupport::kThreeLanguages[i].name;
        opensTheCard(onTag[i], lang + ", the tag's middle");
        for (int k = 1; k <= 16; ++k) {
            const Shot z = readShot(tmp.path / "tag" / lang / ("zoom" + std::to_string(k) + ".png"));
            ASSERT_EQ(z.width, 480) << lang;
            EXPECT_EQ(z.count(tag[0], tag[1], w, h, tagRed), 0)
                << lang << ": the tag in frame " << k << " of the card's zoom";
        }
        ASSERT_EQ(restarts[i].status, 0) << lang << restarts[i].output;
        for (int k = 0; k < 3; ++k) {
            const Shot a = readShot(tmp.path / "tag" / lang / ("again" + std::to_string(k) + ".png"));
            ASSERT_EQ(a.width, 480) << lang;
            EXPECT_EQ(a.count(tag[0], tag[1], w, h, tagRed), 0)
                << lang << ": the tag after a stop on the card and a new start";
        }
    }
}
