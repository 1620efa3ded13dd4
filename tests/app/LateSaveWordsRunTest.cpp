// The binary on the stepped clock from the late save (every location won, three dancers), read as
// a player reads the words: the achievements writing a percentage as everything else does, the
// dancer cards in one language, the notice after a replay saying what the replay selection says,
// and the location popup's score labels and difficulty names each with room of its own. Every
// check reads the shots' pixels: words are told apart by their glyphs' columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/ScriptedRun.h"

namespace fs = std::filesystem;
using testsupport::readShot;
using testsupport::Shot;

namespace {

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("latesavewords") {}
};

using Test = bool (*)(const uint8_t*);
bool lit(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 110; }
bool pureWhite(const uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; }
// Any glyph on the black achievements list, the grey ones of what was not earned too.
bool shown(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 50; }
// White words and their antialiased edges on the panels (whose blue stays low or dark).
bool light(const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 150; }

// Runs of columns of (x0 .. x1, y .. y + h) holding a pixel that passes: the glyphs, as
// [first, last] column pairs.
std::vector<std::pair<int, int>> columnRuns(const Shot& s, int x0, int x1, int y, int h, Test test) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int x = x0; x <= x1; ++x) {
        const bool any = x < x1 && s.count(x, y, 1, h, test) > 0;
        if (any && start < 0) start = x;
        if (!any && start >= 0) {
            runs.push_back({start, x - 1});
            start = -1;
        }
    }
    return runs;
}

// The words of the line: column runs closer than `space` columns are one word; their widths.
std::vector<int> wordWidths(const Shot& s, int x0, int x1, int y, int h, Test test, int space) {
    std::vector<int> widths;
    int first = -1, last = -1;
    for (const auto& [a, b] : columnRuns(s, x0, x1, y, h, test)) {
        if (first >= 0 && a - last > space) {
            widths.push_back(last - first + 1);
            first = -1;
        }
        if (first < 0) first = a;
        last = b;
    }
    if (first >= 0) widths.push_back(last - first + 1);
    return widths;
}

// Pixels of (x, y, w, h) whose test differs between a and b, each shot's words taken from the
// first column where they start.
int differingWords(const Shot& a, const Shot& b, int x, int y, int w, int h, Test test) {
    auto start = [&](const Shot& s) {
        for (int i = x; i < x + w; ++i)
            if (s.count(i, y, 1, h, test) > 0) return i;
        return x;
    };
    const int sa = start(a), sb = start(b);
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = 0; i < w; ++i) {
            const bool pa = sa + i < a.width && test(a.at(sa + i, j));
            const bool pb = sb + i < b.width && test(b.at(sb + i, j));
            n += pa != pb ? 1 : 0;
        }
    return n;
}

// A slow drag up the achievements list by `rows` px (24 px a step), lifted after a short hold so
// that the list does not fling.
void dragUp(std::vector<std::string>& steps, int t, int px) {
    steps.push_back(std::to_string(t) + " down 0 240 290");
    const int n = px / 24;
    for (int k = 1; k <= n; ++k)
        steps.push_back(std::to_string(t + 100 * k) + " move 0 240 " + std::to_string(290 - 24 * k));
    steps.push_back(std::to_string(t + 100 * n + 100) + " hold 0 240 " + std::to_string(290 - 24 * n));
    steps.push_back(std::to_string(t + 100 * n + 600) + " up 0 240 " + std::to_string(290 - 24 * n));
}

}  // namespace

// The dancers' cards (the options' sixth row, a row each at y 118, 170 and 222, the back button at
// (456, 24)) in six languages. A card's style (y 100 .. 120) and signature move (y 175 .. 195) are
// words of the card's language: on a French card none is the English card's word; the Spanish
// cards, like the German and Italian ones, name the moves with the breakers' own words, as the
// English cards do.
TEST(LateSaveWordsRun, EveryDancerCardSpeaksOneLanguageInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {
        "12000 tap 240 209", "13500 tap 240 177", "15200 tap 240 118", "16700 shot card0",
        "16900 tap 456 24",  "18200 tap 240 170", "19700 shot card1",  "19900 tap 456 24",
        "21200 tap 240 222", "22700 shot card2",
    };
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kSixLanguages, steps, 700, true);
    ASSERT_EQ(runs.front().status, 0) << runs.front().output;
    const fs::path en = tmp.path / "en";
    // Whether a language's card shows the English word (same) or its own.
    struct Case {
        const char* lang;
        bool sameStyle, sameMove;
    };
    const Case cases[] = {{"fr", false, false}, {"es", true, true}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kSixLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {8, 9, 8, 9, 8, 9}))
            << lang << runs[i].output;
        for (const Case& c : cases) {
            if (lang != c.lang) continue;
            for (int d = 0; d < 3; ++d) {
                const std::string name = "card" + std::to_string(d) + ".png";
                const Shot mine = readShot(tmp.path / lang / name), english = readShot(en / name);
                ASSERT_EQ(mine.width, 480) << lang;
                ASSERT_EQ(english.width, 480) << lang;
                for (const auto& [what, y, same] :
                     {std::tuple{"style", 100, c.sameStyle}, std::tuple{"signature move", 175, c.sameMove}}) {
                    // The value is the white word right of the grey label.
                    const int diff = differingWords(mine, english, 170, y, 260, 20, pureWhite);
                    if (same)
                        EXPECT_LT(diff, 20) << lang << " card " << d << ": the " << what << " as in English";
                    else
                        EXPECT_GT(diff, 60)
                            << lang << " card " << d << ": the " << what << " left in English";
                }
            }
        }
    }
}

// The achievements (the options' seventh row) dragged to the two "100%" achievements, in six
// languages: the title (y 18 .. 34) and its text (y 38 .. 54), then the easy one's (y 62 .. 80 and
// 86 .. 105) put the percent sign as close to "100" as the digits stand together. The sign is a
// title's fourth glyph and a text's last.
TEST(LateSaveWordsRun, TheAchievementsWriteAPercentageAsEverythingElseInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    std::vector<std::string> steps = {"12000 tap 240 209", "13700 tap 240 203", "25000 shot hundred"};
    dragUp(steps, 16000, 240);
    dragUp(steps, 19000, 240);
    dragUp(steps, 22000, 120);
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kSixLanguages, steps, 800, true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kSixLanguages[i].name;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {22, 15}))
            << lang << runs[i].output;
        const Shot list = readShot(tmp.path / lang / "hundred.png");
        ASSERT_EQ(list.width, 480) << lang;
        for (const auto& [y, h, title] :
             {std::tuple{18, 16, true}, {38, 16, false}, {62, 18, true}, {86, 19, false}}) {
            auto glyphs = columnRuns(list, 30, 430, y, h, shown);
            ASSERT_GE(glyphs.size(), 4u) << lang << ": the line at y " << y;
            if (title) glyphs.resize(4);
            const std::size_t n = glyphs.size();
            const int sign = glyphs[n - 1].first - glyphs[n - 2].second;
            const int digits = std::max(glyphs[n - 2].first - glyphs[n - 3].second,
                                        glyphs[n - 3].first - glyphs[n - 4].second);
            EXPECT_LE(sign, digits + 1) << lang << ": the percent sign apart from 100 at y " << y;
        }
    }
}

// The location popup of Switzerland (after Play at (240, 98) and its button at (96, 96)), in six
// languages: the four score labels under the coins (y 144 .. 160) stand apart, and each difficulty
// name leaves its button's ends clear. Then the replay selection (the first coin's replay button)
// and, after Nova's replay (her portrait, alone, at (240, 86)), its notice: the notice's words (y 118 ..
// 138) are the replay selection's title (y 12 .. 34, behind its arrow) in a smaller font, the same
// words each in its place, where the language's two texts name the same thing.
TEST(LateSaveWordsRun, ThePopupsWordsHaveRoomAndTheReplayNoticeSaysTheTitleInSixLanguages) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::vector<std::string> steps = {"12000 tap 240 98", "13500 tap 96 96",   "15000 shot popup",
                                            "15200 tap 158 98", "16800 shot picker", "17000 tap 240 86",
                                            "44000 shot notice"};
    const auto runs = testsupport::runLanguages(tmp.path, testsupport::kSixLanguages, steps, 1360, true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string lang = testsupport::kSixLanguages[i].name;
        const fs::path dir = tmp.path / lang;
        ASSERT_EQ(runs[i].status, 0) << lang << runs[i].output;
        EXPECT_TRUE(
            testsupport::inOrder(testsupport::menusChangedTo(runs[i].output), {7, 10, 18, 19, 10, 14}))
            << lang << runs[i].output;
        const Shot popup = readShot(dir / "popup.png");
        ASSERT_EQ(popup.width, 480) << lang;
        // Each label (its place 64 px wide from x 110) stands apart from the next: the gap between
        // them is more than twice the widest gap inside a label, so that they read as four words.
        const auto glyphs = columnRuns(popup, 106, 370, 144, 16, lit);
        for (int place = 0; place < 3; ++place) {
            const int from = 110 + 64 * place - 2, to = from + 64;
            int inside = 0, last = -1, next = -1;
            for (const auto& [a, b] : glyphs) {
                if (a >= to) {
                    next = a;
                    break;
                }
                if (a < from) continue;
                if (last >= 0) inside = std::max(inside, a - last - 1);
                last = b;
            }
            ASSERT_TRUE(last >= 0 && next >= 0) << lang << ": the labels " << place << " and " << place + 1;
            EXPECT_GT(next - last - 1, 2 * inside + 1)
                << lang << ": the labels " << place << " and " << place + 1 << " read as one run";
        }
        // Each name's white letters keep 10 px clear inside both ends of its button: the buttons are
        // the two runs of columns, along y 202, brighter than the brown panel.
        const auto white = [](const uint8_t* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; };
        const auto buttons =
            columnRuns(popup, 180, 378, 202, 1, [](const uint8_t* p) { return p[0] > 90 || p[1] > 90; });
        ASSERT_EQ(buttons.size(), 2u) << lang << ": the difficulty buttons";
        for (const auto& [left, right] : buttons) {
            const auto name = columnRuns(popup, left, right + 1, 206, 24, white);
            ASSERT_FALSE(name.empty()) << lang << ": the name on the button at x " << left;
            EXPECT_GE(name.front().first - left, 10) << lang << ": the name at its button's left end";
            EXPECT_GE(right - name.back().second, 10) << lang << ": the name at its button's right end";
        }

        if (lang != "en" && lang != "fr" && lang != "it") continue;
        const Shot picker = readShot(dir / "picker.png"), notice = readShot(dir / "notice.png");
        ASSERT_EQ(picker.width, 480) << lang;
        ASSERT_EQ(notice.width, 480) << lang;
        std::vector<int> title = wordWidths(picker, 100, 340, 12, 22, light, 6);
        const std::vector<int> words = wordWidths(notice, 62, 418, 118, 20, light, 5);
        ASSERT_GE(title.size(), 2u) << lang;
        title.erase(title.begin());  // the arrow
        ASSERT_EQ(words.size(), title.size()) << lang << ": the notice's words and the title's";
        const double scale = static_cast<double>(words.front()) / title.front();
        for (std::size_t w = 1; w < words.size(); ++w)
            EXPECT_NEAR(words[w] / (title[w] * scale), 1.0, 0.2) << lang << ": word " << w;
    }
}
