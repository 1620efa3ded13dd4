// The binary on the stepped clock, driven by touches, shot around the moments a screen changes its
// words or gives way to another, in English, French and Japanese: what a screen draws stays inside
// it, and no frame on the way is a black picture with a few stray controls on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/LateSave.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readShot;
using testsupport::Shot;

bool white(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool gold(const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[2] < 120; }
bool bright(const uint8_t* p) { return p[0] > 170 || p[1] > 170 || p[2] > 170; }
// The location popup's brown face.
bool popupBrown(const uint8_t* p) {
    return p[0] > 70 && p[0] < 110 && p[1] > 45 && p[1] < 75 && p[2] > 38 && p[2] < 65 && p[0] > p[1] + 15;
}
// The results popup's slate face.
bool resultsSlate(const uint8_t* p) {
    return p[0] > 30 && p[0] < 62 && p[1] > 42 && p[1] < 80 && p[2] > 48 && p[2] < 86 && p[2] > p[0] + 8;
}
bool notBlack(const uint8_t* p) { return p[0] + p[1] + p[2] > 40; }

// The top row of the location popup's face standing in full light, -1 when none is.
int popupTop(const Shot& s) {
    for (int y = 0; y < 120; ++y)
        if (s.count(200, y, 140, 1, popupBrown) > 100) return y;
    return -1;
}

// A black picture with a few controls on it: bright pixels, and next to nothing else drawn. A
// frame in the middle of a fade through black draws nothing bright.
bool blackWithStrayControls(const Shot& s) {
    return s.count(0, 0, s.width, s.height, bright) >= 20 &&
           s.count(0, 0, s.width, s.height, notBlack) < 6000;
}

// A script of timed lines; taps are a press and a release 100 ms later.
struct Script {
    std::vector<std::pair<int, std::string>> lines;
    void tap(int t, int x, int y) {
        const std::string at = " 0 " + std::to_string(x) + " " + std::to_string(y);
        lines.emplace_back(t, "down" + at);
        lines.emplace_back(t + 100, "up" + at);
    }
    void shot(int t, const fs::path& file) { lines.emplace_back(t, "shot " + file.string()); }
    // A shot of every frame from `from` to `to` into dir, named by its time; the times.
    std::vector<int> everyFrame(int from, int to, const fs::path& dir) {
        std::vector<int> times;
        for (int t = from; t < to; t += 33) {
            times.push_back(t);
            shot(t, dir / (std::to_string(t) + ".png"));
        }
        return times;
    }
    // With the tutorial counted as played: Play, Switzerland on the map, and its popup's first slot
    // at 15500 ms, which starts level 0.
    void levelFromPopup() {
        lines.emplace_back(11000, "post A(24,2)");
        tap(12500, 240, 112);
        tap(14000, 96, 96);
        tap(15500, 140, 120);
    }
    // That level played by itself and won, and its notices tapped away from 39500 ms on, one every
    // 1400 ms, the last at 45100 ms.
    void wonLevelAndItsNotices() {
        levelFromPopup();
        lines.emplace_back(16500, "post A(5,3)");
        for (int t = 39500; t <= 45100; t += 1400) tap(t, 240, 160);
    }
    std::string text() const {
        auto sorted = lines;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out;
        for (const auto& [t, line] : sorted) out += std::to_string(t) + " " + line + "\n";
        return out;
    }
};

testsupport::Proc run(const std::string& lang, const fs::path& dir, const Script& script, int untilMs) {
    std::ofstream(dir / "script.txt") << script.text();
    return testsupport::runVortana("LANG=" + lang,
                                   "--headless --stepped-clock --frames " + std::to_string(untilMs / 33 + 2) +
                                       " --resources " + (fs::path(VORTANA_BINARY_DIR) / "data").string() +
                                       " --data-dir " + (dir / "save").string() + " --input " +
                                       (dir / "script.txt").string(),
                                   240);
}

class ScreenChangesRun : public ::testing::TestWithParam<const char*> {
  protected:
    std::string lang() const { return GetParam(); }
};

}  // namespace

// The rows of the options toggled in every way, the screen turned and back: each row's words stay
// on the options' panel (x 100 to 380) in the seconds after, when a row too narrow for its new
// words would run them and draw a copy beside the panel. The shots span one loop of such a run.
TEST_P(ScreenChangesRun, TheOptionsRowsKeepTheirWordsOnThePanel) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("options-" + lang().substr(0, 2));
    Script s;
    s.tap(12500, 240, 223);  // main menu: Options
    // Sound off, the screen turned and back to normal; then beat lines, still stage and sound.
    const int rows[] = {47, 125, 125, 73, 99, 47};
    int t = 13600;
    std::vector<int> shots;
    for (int i = 0; i < 6; ++i) {
        s.tap(t, 240, rows[i]);
        t += 400;
        if (i != 2 && i != 5) continue;
        t += 1900;  // past the 44 frames a running text first stands still
        for (int k = 0; k < 8; ++k, t += 165) {
            shots.push_back(t);
            s.shot(t, tmp.path / ("options_" + std::to_string(t) + ".png"));
        }
    }
    const testsupport::Proc p = run(lang(), tmp.path, s, t);
    ASSERT_EQ(p.status, 0) << p.output;
    EXPECT_NE(p.output.find("action 24 8 "), std::string::npos) << p.output;
    for (int at : shots) {
        const Shot o = readShot(tmp.path / ("options_" + std::to_string(at) + ".png"));
        ASSERT_EQ(o.width, 480) << at;
        EXPECT_GT(o.count(100, 34, 280, 236, white), 500) << at << ": the rows' words";
        EXPECT_EQ(o.count(0, 34, 97, 236, white) + o.count(383, 34, 97, 236, white), 0)
            << at << ": words beside the panel";
    }
}

// From the boot to a level and its restart: the title splash fades in over the publisher's card and
// out over the main menu, so the card's words never stay bright under the title's gold name; the
// world map gives way to the tutorial's stage, and the pause menu's "Restart level" to the stage
// again, through black without a stray "Back" on it. Every frame of those changes is shot.
TEST_P(ScreenChangesRun, FromTheBootToARestartedLevelNoScreenShowsThroughAnother) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("changes-" + lang().substr(0, 2));
    Script s;
    std::vector<int> frames;
    auto everyFrame = [&](int from, int to) {
        for (int t : s.everyFrame(from, to, tmp.path)) frames.push_back(t);
    };
    everyFrame(3400, 4300);    // the publisher's card gives way to the title
    everyFrame(10500, 11100);  // the title to the main menu
    s.tap(12500, 240, 112);    // Play: the world map, and the tutorial starts
    everyFrame(12900, 14200);
    s.tap(16000, 456, 60);   // the level's pause button
    s.tap(17000, 240, 192);  // Restart level
    everyFrame(17000, 17900);
    const testsupport::Proc p = run(lang(), tmp.path, s, 18000);
    ASSERT_EQ(p.status, 0) << p.output;
    ASSERT_TRUE(
        testsupport::inOrder(testsupport::menusChangedTo(p.output), {2, 5, 6, 18, 19, 21, 19, 18, 19}))
        << p.output;
    for (int t : frames) {
        const Shot f = readShot(tmp.path / (std::to_string(t) + ".png"));
        ASSERT_EQ(f.width, 480) << t;
        EXPECT_FALSE(blackWithStrayControls(f)) << "a black frame with stray controls at " << t << " ms";
        if (t < 5000) {
            EXPECT_FALSE(f.count(100, 195, 280, 18, white) > 40 && f.count(150, 222, 180, 28, gold) > 40)
                << "the publisher's words under the title's name at " << t << " ms";
        }
    }
}

// A level started from the location popup, paused, and left by "Main menu": the level gives way to
// the world map and the map to the main menu; the popup does not open again to fly back to its pin
// over the main menu. Every frame from the tap on, until the main menu stands, is shot.
TEST_P(ScreenChangesRun, ThePauseMenusWayToTheMainMenuDrawsNoPopupOverIt) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("mainmenu-" + lang().substr(0, 2));
    Script s;
    s.levelFromPopup();
    s.tap(19000, 456, 60);   // the level's pause button
    s.tap(20000, 240, 224);  // Main menu
    const std::vector<int> frames = s.everyFrame(20000, 22000, tmp.path);
    const testsupport::Proc p = run(lang(), tmp.path, s, 22200);
    ASSERT_EQ(p.status, 0) << p.output;
    const std::vector<std::pair<int, int>> changes = testsupport::menuChanges(p.output);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().second, 5) << p.output;
    EXPECT_NE(std::find(changes.begin(), changes.end(), std::make_pair(21, 19)), changes.end()) << p.output;
    for (int t : frames) {
        const Shot f = readShot(tmp.path / (std::to_string(t) + ".png"));
        ASSERT_EQ(f.width, 480) << t;
        EXPECT_LT(f.count(0, 0, 480, 320, popupBrown), 300) << "the location popup at " << t << " ms";
        EXPECT_FALSE(blackWithStrayControls(f)) << "a black frame with stray controls at " << t << " ms";
    }
}

// A won level ends: the stage, black at the end of the outro, gives way to the location popup by a
// fade instead of hiding it until the change is over. Then the last notice gives way to the
// results popup, and the results' back to the location popup: the results grow out of their origin
// over the location popup, which stays in place under them, and shrink back into it; never the
// other way, where the results would open by shrinking under the location popup's header and the
// popup left would cover the one that comes.
TEST_P(ScreenChangesRun, AWonLevelGivesWayToItsPopupAndResultsWithoutScreensOverOthers) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("results-" + lang().substr(0, 2));
    Script s;
    s.wonLevelAndItsNotices();
    s.tap(46400, 64, 24);  // the results' back button
    const std::vector<int> outro = s.everyFrame(37000, 38800, tmp.path);
    const std::vector<int> frames = s.everyFrame(45500, 47300, tmp.path);
    const testsupport::Proc p = run(lang(), tmp.path, s, 47400);
    ASSERT_EQ(p.status, 0) << p.output;
    const std::vector<std::pair<int, int>> changes = testsupport::menuChanges(p.output);
    ASSERT_NE(std::find(changes.begin(), changes.end(), std::make_pair(7, 13)), changes.end()) << p.output;
    ASSERT_NE(std::find(changes.begin(), changes.end(), std::make_pair(13, 7)), changes.end()) << p.output;
    ASSERT_NE(std::find(changes.begin(), changes.end(), std::make_pair(19, 7)), changes.end()) << p.output;
    // From the stage to the popup: at most a few frames in the middle of the fade are all black.
    int black = 0, longest = 0, popup = 0;
    for (int t : outro) {
        const Shot f = readShot(tmp.path / (std::to_string(t) + ".png"));
        ASSERT_EQ(f.width, 480) << t;
        black = f.count(0, 0, 480, 320, notBlack) == 0 ? black + 1 : 0;
        longest = std::max(longest, black);
        popup = std::max(popup, f.count(0, 0, 480, 320, popupBrown));
    }
    EXPECT_LE(longest, 4) << "frames of black between the stage and the popup";
    EXPECT_GT(popup, 30000) << "the location popup after the level";
    // The results' face, frame by frame: it only grows until they stand, then only shrinks.
    int last = 0, peak = 0;
    bool shrinking = false;
    for (int t : frames) {
        const Shot f = readShot(tmp.path / (std::to_string(t) + ".png"));
        ASSERT_EQ(f.width, 480) << t;
        EXPECT_FALSE(blackWithStrayControls(f)) << "a black frame with stray controls at " << t << " ms";
        const int face = f.count(0, 0, 480, 320, resultsSlate);
        // The location popup's hint keeps its row under "Rank" (whose words end left of x 180)
        // while the results open over the popup and close, wherever the popup stands.
        const int top = popupTop(f);
        if (top >= 0 && f.count(176, top + 44, 160, 50, resultsSlate) == 0) {
            EXPECT_EQ(f.count(180, top + 48, 155, 18, white), 0)
                << "the hint over the Rank line at " << t << " ms";
            EXPECT_GT(f.count(180, top + 72, 155, 18, white), 30)
                << "no hint under the Rank line at " << t << " ms";
        }
        if (face < last * 95 / 100 && last > 2000) shrinking = true;
        if (!shrinking && last > 2000) {
            EXPECT_GE(face, last * 95 / 100) << "the results shrink as they open, at " << t << " ms";
        } else if (shrinking) {
            EXPECT_LE(face, last * 105 / 100 + 100) << "the results grow as they close, at " << t << " ms";
        }
        peak = std::max(peak, face);
        last = face;
    }
    EXPECT_GT(peak, 60000) << "the results standing";
    const Shot end = readShot(tmp.path / (std::to_string(frames.back()) + ".png"));
    EXPECT_GT(end.count(0, 0, 480, 320, popupBrown), 30000) << "back on the location popup";
}

namespace {

bool black(const uint8_t* p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }

// The stage's floor tiles, also under the dimming of a level's intro.
bool floorTile(const uint8_t* p) { return p[2] > 45 && p[2] > p[0] + 25; }

// The edges of a shot along which a strip 6 px deep is black for most of its length.
std::string blackEdges(const Shot& s) {
    const int d = 6, w = s.width, h = s.height;
    std::string out;
    if (s.count(0, 0, w, d, black) > w * d * 8 / 10) out += " top";
    if (s.count(0, h - d, w, d, black) > w * d * 8 / 10) out += " bottom";
    if (s.count(0, 0, d, h, black) > h * d * 8 / 10) out += " left";
    if (s.count(w - d, 0, d, h, black) > h * d * 8 / 10) out += " right";
    return out;
}

struct TimedChange {
    int from, to, t;
};

// A run's menu changes with their times in ms from its start.
std::vector<TimedChange> timedChanges(const std::string& log) {
    const std::regex line("menu (-?[0-9]+) -> (-?[0-9]+) dir=-?[0-9]+ t=([0-9]+)");
    long long start = -1;
    std::vector<TimedChange> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        const long long t = std::stoll((*it)[3]);
        if (start < 0) start = t;
        out.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), static_cast<int>(t - start)});
    }
    return out;
}

// The time of a run's first change from menu `from` to `to`, in ms from its start; -1 when none.
int changeTime(const std::string& log, int from, int to) {
    for (const TimedChange& c : timedChanges(log))
        if (c.from == from && c.to == to) return c.t;
    return -1;
}

// An achievement's notice and an unlock's.
bool isNotice(int menu) { return menu == 14 || menu == 16; }

// The card of a notice: an achievement's dark gold (red over green over blue) or an unlock's dark
// green.
bool noticeCard(const uint8_t* q) {
    return (q[0] > 60 && q[0] < 140 && q[0] > q[1] + 8 && q[1] > q[2] + 30) ||
           (q[0] < 60 && q[1] < 120 && q[1] > q[0] + 25 && q[1] > q[2] + 20);
}

// Plain parts of a notice's card left and right of its words.
int plainCard(const Shot& f) {
    return f.count(70, 140, 90, 80, noticeCard) + f.count(330, 140, 80, 80, noticeCard);
}

// Words in white, or in a grey that a dimmed screen gives them.
bool words(const uint8_t* q) {
    const int lo = std::min({q[0], q[1], q[2]}), hi = std::max({q[0], q[1], q[2]});
    return lo > 70 && hi - lo < 40;
}

// The shots of `frames` around a run's notices. Every frame in which a notice is current shows it
// whole, its words on its card from its first frame on ("Tap to continue" in its row at the card's
// foot, nothing bright in the band above the card); every frame after a notice closed shows nothing
// of its card, until the next one opens. No frame draws words in the screen's top-left corner, left
// of the popups, where a popup's hint or heading stands before it is put in its place.
void expectNoticesWhole(const fs::path& dir, const std::vector<int>& frames, const std::string& log) {
    const std::vector<TimedChange> changes = timedChanges(log);
    int notices = 0, shown = 0, after = 0;
    for (int t : frames) {
        const Shot f = readShot(dir / (std::to_string(t) + ".png"));
        ASSERT_EQ(f.width, 480) << t;
        EXPECT_EQ(f.count(0, 0, 98, 60, words), 0) << "words in the top-left corner at " << t << " ms";
        // The shot holds the last frame drawn by then, frames being 33 ms apart. The last change
        // before that frame: into a notice, out of one, or neither. A frame in which a menu
        // changed may show either menu: a tap changes it before the frame is drawn, the end of a
        // change (which opens the next notice) after.
        const int frame = t - t % 33;
        const TimedChange* last = nullptr;
        for (const TimedChange& c : changes)
            if (c.t <= frame) last = &c;
        if (!last || last->t == frame) continue;
        if (isNotice(last->to)) {
            ++shown;
            EXPECT_GT(plainCard(f), 10000) << "the notice's card at " << t << " ms";
            EXPECT_EQ(f.count(100, 0, 280, 50, bright), 0)
                << "words over the notice's card at " << t << " ms";
            EXPECT_GT(f.count(170, 228, 140, 22, white), 30)
                << "no words at the card's foot at " << t << " ms";
        } else if (isNotice(last->from)) {
            ++after;
            EXPECT_LT(plainCard(f), 300) << "the notice left, still shown at " << t << " ms";
        }
    }
    for (const TimedChange& c : changes) notices += isNotice(c.to) ? 1 : 0;
    EXPECT_GT(notices, 0) << log;
    EXPECT_GT(shown, 0);
    EXPECT_GT(after, 0);
}

// On the late save, the main menu's Play at 12000 ms and Switzerland on the map at 13500 ms.
void toTheLocationPopup(Script& s) {
    s.tap(12000, 240, 98);
    s.tap(13500, 96, 96);
}

}  // namespace

// On the late save, every screen the location popup leads to, shot once it stands: the popup, a
// level's statistics, the dancer detail, the replay selection and its replay's start, the notice
// after the replay, a level's start, its results. Each fills the screen to its edges: no strip of
// black along the foot of a popup lifted off the menus' backdrop, at the top of the dancer detail
// or under the stage's floor.
TEST_P(ScreenChangesRun, OnALateSaveNoScreenShowsABlackBandAtAnEdge) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("edges-" + lang().substr(0, 2));
    ASSERT_TRUE(testsupport::copyLateSave(tmp.path / "save"));
    Script s;
    std::vector<std::string> shots;
    auto shot = [&](int t, const std::string& name) {
        s.shot(t, tmp.path / (name + ".png"));
        shots.push_back(name);
    };
    toTheLocationPopup(s);
    shot(14600, "popup");
    s.tap(15000, 142, 161);  // the first slot's score: its statistics
    shot(16300, "stats");
    s.tap(16500, 400, 20);   // their close button
    s.tap(17800, 134, 208);  // the dancer's portrait: his detail
    shot(19300, "detail");
    s.tap(19500, 456, 24);  // its close button
    s.tap(20800, 158, 98);  // the first slot's replay button
    shot(22100, "replays");
    s.tap(22300, 240, 86);  // the dancer who won it: the replay
    for (int t : {23700, 24100, 24500}) shot(t, "replay_" + std::to_string(t));
    shot(46000, "notice");  // the replay earned a notice
    s.tap(47000, 240, 160);
    shot(48300, "replays_again");
    s.tap(48500, 360, 20);  // the replay selection's close button
    shot(49800, "popup_again");
    s.tap(50000, 140, 120);  // the first slot: the level
    // the level's start, faded in, before its taps from 1000 ms on
    for (int t : {51200, 51350, 51500}) shot(t, "level_" + std::to_string(t));
    for (int t : {53000, 54000, 55000}) s.lines.emplace_back(t, "post A(83,3)");
    shot(60000, "results");
    const testsupport::Proc p = run(lang(), tmp.path, s, 60100);
    ASSERT_EQ(p.status, 0) << p.output;
    ASSERT_TRUE(testsupport::inOrder(testsupport::menusChangedTo(p.output),
                                     {7, 11, 7, 9, 7, 10, 18, 19, 10, 14, 10, 7, 18, 19, 7, 13}))
        << p.output;
    for (const std::string& name : shots) {
        const Shot f = readShot(tmp.path / (name + ".png"));
        ASSERT_EQ(f.width, 480) << name;
        EXPECT_EQ(blackEdges(f), "") << name << ": black along the edge";
        // The stage's floor reaches the foot of the screen: short of it shows the stage's dark
        // violet clear colour.
        if (name.rfind("replay_", 0) == 0 || name.rfind("level_", 0) == 0) {
            EXPECT_GT(f.count(0, 314, 480, 6, floorTile), 480 * 6 / 2)
                << name << ": the floor short of the foot";
        }
    }
}

// After a replay the notice it earned opens over the replay selection and the location popup:
// from its first frame its card stands opaque, so nothing of the popups under it (a dancer's
// portrait, the coins' "Best:" values) shows through or crosses its words. While the replay
// selection comes back, the main menu's panel, which lies under the popups, does not show
// through it. Every frame from the end of the replay until the notice stands is shot.
TEST_P(ScreenChangesRun, AfterAReplayItsNoticeIsOpaqueFromItsFirstFrame) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("notice-" + lang().substr(0, 2));
    ASSERT_TRUE(testsupport::copyLateSave(tmp.path / "save"));
    Script s;
    toTheLocationPopup(s);
    s.tap(15000, 158, 98);  // the first slot's replay button
    s.tap(16500, 240, 86);  // the dancer who won it
    const std::vector<int> frames = s.everyFrame(38000, 40400, tmp.path);
    const testsupport::Proc p = run(lang(), tmp.path, s, 40500);
    ASSERT_EQ(p.status, 0) << p.output;
    const int back = changeTime(p.output, 19, 10), notice = changeTime(p.output, 10, 14);
    ASSERT_GT(back, 38000) << p.output;
    ASSERT_GT(notice, back) << p.output;
    ASSERT_LT(notice, 39700) << p.output;
    // The main menu's panel blue.
    auto panel = [](const uint8_t* q) { return q[2] > 90 && q[2] + 10 >= 2 * q[1] && q[0] < q[1]; };
    int shown = 0;
    for (int t : frames) {
        if (t < back) continue;
        const Shot f = readShot(tmp.path / (std::to_string(t) + ".png"));
        ASSERT_EQ(f.width, 480) << t;
        EXPECT_LT(f.count(140, 150, 200, 90, panel), 100) << "the main menu's panel at " << t << " ms";
        // The first frame drawn after the change shows the notice.
        if (t <= notice + 33) continue;
        ++shown;
        // Plain parts of the card left and right of its words.
        EXPECT_GT(plainCard(f), 13000) << "the notice's card at " << t << " ms";
    }
    EXPECT_GT(shown, 10);
}

// A first level won from a fresh start earns four achievements and an unlock, each a notice over
// the location popup, tapped away one after the other. Each notice's first frame is laid out as
// its second, its words on its card; each leaves at once, as it came, without a fade in which its
// words and the popup's coins and "Best:" lines are drawn through each other; the popup's hint
// never shows outside it. Every frame from the first notice until the results open is shot.
TEST_P(ScreenChangesRun, AfterAWonLevelEachNoticeComesAndGoesWhole) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("notices-" + lang().substr(0, 2));
    Script s;
    s.wonLevelAndItsNotices();
    const std::vector<int> frames = s.everyFrame(38100, 45600, tmp.path);
    const testsupport::Proc p = run(lang(), tmp.path, s, 45700);
    ASSERT_EQ(p.status, 0) << p.output;
    ASSERT_TRUE(
        testsupport::inOrder(testsupport::menusChangedTo(p.output), {7, 14, 7, 14, 7, 14, 7, 14, 7, 16, 7}))
        << p.output;
    expectNoticesWhole(tmp.path, frames, p.output);
}

// On the late save, the location popup comes back from a replay's notice and the replay
// selection, and from a level's statistics: the first frame of each screen on the way is laid out
// as its second, with no hint or heading in the top-left corner outside its popup, and the notice
// stands whole until it goes at once. Every frame around each change is shot.
TEST_P(ScreenChangesRun, OnALateSaveEachScreenBackFromAnotherIsInPlaceFromItsFirstFrame) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("back-" + lang().substr(0, 2));
    ASSERT_TRUE(testsupport::copyLateSave(tmp.path / "save"));
    Script s;
    std::vector<int> frames;
    auto everyFrame = [&](int from, int to) {
        for (int t : s.everyFrame(from, to, tmp.path)) frames.push_back(t);
    };
    toTheLocationPopup(s);
    s.tap(15000, 158, 98);  // the first slot's replay button
    s.tap(16500, 240, 86);  // the dancer who won it: the replay, then its notice
    everyFrame(38900, 39800);
    s.tap(41000, 240, 160);  // the notice: back to the replay selection
    everyFrame(41000, 41800);
    s.tap(42500, 360, 20);  // the replay selection's close button
    everyFrame(42500, 43300);
    s.tap(44000, 142, 161);  // the first slot's score: its statistics
    s.tap(45500, 400, 20);   // their close button
    everyFrame(45500, 46300);
    const testsupport::Proc p = run(lang(), tmp.path, s, 46400);
    ASSERT_EQ(p.status, 0) << p.output;
    ASSERT_TRUE(
        testsupport::inOrder(testsupport::menusChangedTo(p.output), {7, 10, 18, 19, 10, 14, 10, 7, 11, 7}))
        << p.output;
    expectNoticesWhole(tmp.path, frames, p.output);
}

// From a fresh start the publisher's card ("The Vortana team presents") stands on its own for
// seconds before the title's picture and name come, and the title then stands on its own until
// the main menu; neither is blended into the other while it stands.
TEST_P(ScreenChangesRun, EachSplashStandsAloneBeforeTheNext) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder tmp("splash-" + lang().substr(0, 2));
    Script s;
    std::vector<int> frames;
    for (int t = 3000; t < 11000; t += 250) {
        frames.push_back(t);
        s.shot(t, tmp.path / (std::to_string(t) + ".png"));
    }
    const testsupport::Proc p = run(lang(), tmp.path, s, 11100);
    ASSERT_EQ(p.status, 0) << p.output;
    const int title = changeTime(p.output, 2, 2);
    ASSERT_GT(title, 6000) << p.output;
    int publisherAlone = 0, titleAlone = 0;
    for (int t : frames) {
        const Shot f = readShot(tmp.path / (std::to_string(t) + ".png"));
        ASSERT_EQ(f.width, 480) << t;
        const bool words = f.count(100, 195, 280, 18, white) > 40;
        const bool name = f.count(150, 222, 180, 28, gold) > 40;
        if (t >= 4000 && t < title) {
            EXPECT_TRUE(words && !name) << "the publisher's card alone at " << t << " ms";
            publisherAlone += words && !name ? 1 : 0;
        } else if (t >= title + 700 && t < 10500) {
            EXPECT_TRUE(name && !words) << "the title alone at " << t << " ms";
            titleAlone += name && !words ? 1 : 0;
        }
    }
    EXPECT_GT(publisherAlone, 8);
    EXPECT_GT(titleAlone, 8);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenChangesRun,
                         ::testing::Values("en_GB.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 2);
                         });
