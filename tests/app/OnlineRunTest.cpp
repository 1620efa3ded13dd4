#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gameservice/LocalGameService.h"
#include "support/BuiltText.h"
#include "support/KillLoop.h"
#include "support/LogTime.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/SocketFile.h"

namespace fs = std::filesystem;
using testsupport::timeOf;

namespace {

struct Folder : testsupport::RunFolder {
    explicit Folder(const std::string& tag = "online") : RunFolder(tag) {}
};

std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

int countWith(const std::vector<std::string>& ls, const std::string& part) {
    int n = 0;
    for (const std::string& l : ls) n += l.find(part) != std::string::npos;
    return n;
}

std::string command(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
}

std::string sqlite(const fs::path& db, const std::string& query) {
    return command("sqlite3 -batch " + db.string() + " \"" + query + "\"");
}

const fs::path kBuilt = fs::path(VORTANA_BINARY_DIR) / "data";
const fs::path kContent = fs::path(VORTANA_SOURCE_DIR) / "content";

// The stepped clock starts here (2025-06-15 15:06:40 UTC): game times in the log are this plus
// the script's times.
constexpr int64_t kEpoch = 1750000000000;
constexpr int64_t kFrame = 33;

testsupport::Proc run(const fs::path& save, const fs::path& settings, int64_t clockStart, int64_t frames,
                      const fs::path& script = {}) {
    std::string args = "--headless --stepped-clock --clock-start " + std::to_string(clockStart) +
                       " --frames " + std::to_string(frames) + " --resources " + kBuilt.string() +
                       " --data-dir " + save.string() + " --settings " + settings.string();
    if (!script.empty()) args += " --input " + script.string();
    return testsupport::runVortana("", args);
}

// ------------------------------------------------------------ level 0 as the content has it

// Calls `line` with each line of the table or layout `name` of a content source, its comment
// dropped, and the line's words.
template <class F>
void sourceLines(const fs::path& file, const std::string& name, F line) {
    std::ifstream in(file);
    bool inside = false;
    for (std::string l; std::getline(in, l);) {
        if (const auto hash = l.find('#'); hash != std::string::npos) l.erase(hash);
        std::istringstream words(l);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        if (!inside) {
            inside = w.size() >= 2 && (w[0] == "table" || w[0] == "layout") && w[1] == name;
            continue;
        }
        if (w[0] == "end") break;
        line(l, w);
    }
}

// The rows of a table of a content source, comments and row labels dropped.
std::vector<std::vector<std::string>> tableRows(const fs::path& file, const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    sourceLines(file, table, [&](const std::string&, std::vector<std::string> w) {
        if (w[0] == "columns") return;
        if (w[0].back() == ':') w.erase(w.begin());
        rows.push_back(std::move(w));
    });
    return rows;
}

std::string referenced(const std::string& word) {  // R(name) -> name
    return word.size() > 3 && word.rfind("R(", 0) == 0 ? word.substr(2, word.size() - 3) : word;
}

struct Tap {
    int beat = 0, lane = 0;
    std::string kind;  // tap, hold, slide, end
};

struct Section {
    std::vector<Tap> taps;
    double beatMs = 0;
    int64_t firstBeatMs = 0;
};

// Level 0's tap section: its timeline's tapline row names the taps table and the track, whose row
// gives the tempo (beats per minute in 16.16) and the time of beat 0.
Section level0Section() {
    Section s;
    const fs::path game = kContent / "game" / "game.res";
    const auto levels = tableRows(game, "levels");
    if (levels.empty()) return s;
    for (const auto& row : tableRows(game, referenced(levels[0][1]))) {
        if (row.size() < 5 || row[1] != "tapline") continue;
        const auto tracks = tableRows(game, "tracks");
        const std::size_t track = std::stoul(row[4]);
        if (track >= tracks.size()) return s;
        s.beatMs = 60000.0 / (std::stod(tracks[track][1]) / 1048576.0);
        s.firstBeatMs = std::stoll(tracks[track][2]);
        for (const auto& t : tableRows(game, referenced(row[3])))
            s.taps.push_back({std::stoi(t[0]), std::stoi(t[1]), t[2]});
        break;
    }
    return s;
}

struct Point {
    double x = 0, y = 0;
};

// The centres of the four tap buttons (regions button_0 .. button_3) on the 480x320 HUD layout,
// which the default screen shows as it is.
std::map<int, Point> buttonCentres() {
    std::map<int, Point> out;
    std::vector<std::pair<std::size_t, Point>> parents;  // indentation, origin
    sourceLines(kContent / "game" / "hud.layout", "hud_layout",
                [&](const std::string& l, const std::vector<std::string>& w) {
                    if (w.size() < 6) return;
                    const std::size_t indent = l.find_first_not_of(' ');
                    while (!parents.empty() && parents.back().first >= indent) parents.pop_back();
                    const Point base = parents.empty() ? Point{} : parents.back().second;
                    const Point origin{base.x + std::stod(w[2]), base.y + std::stod(w[3])};
                    parents.emplace_back(indent, origin);
                    if (w[1].rfind("button_", 0) == 0)
                        out[std::stoi(w[1].substr(7))] = {origin.x + std::stod(w[4]) / 2,
                                                          origin.y + std::stod(w[5]) / 2};
                });
    return out;
}

// From the boot to level 0 of the first location without autoplay: the tutorial counts as played,
// the main menu's Play, the location, its first slot.
const char* const kTour[] = {"11000 post A(24,2)", "12000 down 0 240 98", "12100 up 0 240 98",
                             "13500 post A2(36, 23, 0)", "14500 post A2(37, 308, 0)"};

// A player's presses for the section that starts at game time `sectionStart`: each tap pressed a
// little early or late and let go about 90 ms later, a hold kept down to its end, a slide dragged
// across to its end's button. The music and the level clock start on the frame after the section.
// With `leaveOut` above 0, every leaveOut-th single tap is not pressed (a miss).
std::vector<std::string> humanPresses(int64_t sectionStart, std::size_t leaveOut = 0) {
    static const int kError[] = {-30, 15, -5, 40, -20, 10, 0, -45, 25, -10};
    const Section s = level0Section();
    const std::map<int, Point> at = buttonCentres();
    const int64_t music = sectionStart + kFrame;
    auto timeOfBeat = [&](int beat) {
        return music + s.firstBeatMs + static_cast<int64_t>(beat * s.beatMs + 0.5);
    };
    auto point = [&](int lane) {
        const Point p = at.count(lane) ? at.at(lane) : Point{};
        return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
    };
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.taps.size(); ++i) {
        const Tap& t = s.taps[i];
        if (t.kind == "end") continue;
        if (leaveOut > 0 && t.kind == "tap" && i % leaveOut == leaveOut - 1) continue;
        const int finger = t.lane + 1;
        const int64_t down = timeOfBeat(t.beat) + kError[i % std::size(kError)];
        out.push_back(std::to_string(down) + " down " + std::to_string(finger) + " " + point(t.lane));
        if (t.kind == "tap" || i + 1 >= s.taps.size()) {
            out.push_back(std::to_string(down + 90) + " up " + std::to_string(finger) + " " + point(t.lane));
            continue;
        }
        const Tap& end = s.taps[i + 1];
        const int64_t until = timeOfBeat(end.beat);
        if (t.kind == "slide") {
            const Point a = at.at(t.lane), b = at.at(end.lane);
            for (int step = 1; step <= 5; ++step) {
                const double f = step / 5.0;
                out.push_back(std::to_string(down + (until - down) * step / 5) + " move " +
                              std::to_string(finger) + " " +
                              std::to_string(static_cast<int>(a.x + (b.x - a.x) * f)) + " " +
                              std::to_string(static_cast<int>(a.y + (b.y - a.y) * f)));
            }
        }
        out.push_back(std::to_string(until + 70) + " up " + std::to_string(finger) + " " + point(end.lane));
    }
    return out;
}

// When the tour's tap section starts, from a run up to it (the stepped clock repeats it exactly).
int64_t sectionStart() {
    static const int64_t start = [] {
        Folder tmp("online-section");
        std::ofstream script(tmp.path / "tour.txt");
        for (const char* l : kTour) script << l << "\n";
        script.close();
        std::ofstream(tmp.path / "settings.txt") << "";
        const auto p = run(tmp.path / "save", tmp.path / "settings.txt", kEpoch, 560, tmp.path / "tour.txt");
        return timeOf(p.output, "tapline start ", kEpoch);
    }();
    return start;
}

// The tour, the presses (every leaveOut-th single tap left out) and `after` (times after the
// section start), sorted by time; on a save whose tutorial is counted as played, when
// `tutorialCounted`.
void writeScript(const fs::path& file, int64_t start,
                 const std::vector<std::pair<int64_t, std::string>>& after, std::size_t leaveOut = 0,
                 bool tutorialCounted = false) {
    // The tour's first line toggles the tutorial's mark: a save that has it keeps it.
    std::vector<std::string> all(std::begin(kTour) + (tutorialCounted ? 1 : 0), std::end(kTour));
    for (const std::string& l : humanPresses(start, leaveOut)) all.push_back(l);
    for (const auto& [t, what] : after) all.push_back(std::to_string(start + t) + " " + what);
    std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return std::stoll(a) < std::stoll(b);
    });
    std::ofstream out(file);
    for (const std::string& l : all) out << l << "\n";
}

// After the section: the notices closed (two of menu 14, one of menu 16), so the results come at
// about 24.5 s after the section start and count up for about 3.5 s.
const std::vector<std::pair<int64_t, std::string>> kToTheResults = {
    {22000, "post A(61)"}, {23000, "post A(61)"}, {24000, "post A(19,0)"}};
constexpr int64_t kResultsSettled = 29500;

struct Judged {
    int taps = 0, misses = 0, falses = 0, notPerfect = 0;
    int outcome = 0;
    int64_t score = -1;
};

Judged judged(const std::string& log) {
    Judged j;
    static const std::regex kTap("tap lane=[0-3] offset=(-?[0-9]+) ([a-z]+) t=");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kTap); it != std::sregex_iterator(); ++it) {
        ++j.taps;
        const std::string r = (*it)[2];
        j.misses += r == "miss";
        j.falses += r == "false";
        j.notPerfect += r == "hit";
    }
    std::smatch m;
    if (std::regex_search(log, m, std::regex("outcome ([0-9]) grade=-?[0-9]+ score=([0-9]+) t="))) {
        j.outcome = std::stoi(m[1]);
        j.score = std::stoll(m[2]);
    }
    return j;
}

// ------------------------------------------------------------------------------ pictures

using Rgba = testsupport::Shot;
Rgba readPng(const fs::path& path) { return testsupport::readShot(path); }

// Yellow pixels of the results bar's strip, below the medal markers and above the counted score.
int barPixels(const Rgba& shot) {
    int n = 0;
    if (shot.width != 480 || shot.height != 320) return -1;
    for (int y = 200; y < 216; ++y)
        for (int x = 40; x < 300; ++x) {
            const uint8_t* c = shot.at(x, y);
            n += c[0] > 150 && c[1] > 110 && c[2] < 110;
        }
    return n;
}

// Differing pixels of the counted score's strip under the bar.
int scoreDiffers(const Rgba& a, const Rgba& b) {
    if (a.px.size() != b.px.size() || a.width != 480) return -1;
    int n = 0;
    for (int y = 218; y < 252; ++y)
        for (int x = 120; x < 360; ++x) n += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0;
    return n;
}

// ------------------------------------------------------------------------ the event log

struct Post {
    std::string what;  // category or identifier
    std::string value;
};

std::vector<Post> posts(const std::vector<std::string>& events, const std::string& op) {
    static const std::regex kScore(
        "\"event\":\"request\",\"op\":\"reportScore\",\"category\":\"([^\"]+)\",\"value\":([0-9]+)");
    static const std::regex kAchievement(
        "\"event\":\"request\",\"op\":\"reportAchievement\",\"identifier\":\"([^\"]+)\",\"percent\":([0-9.]+"
        ")");
    std::vector<Post> out;
    for (const std::string& l : events) {
        std::smatch m;
        if (std::regex_search(l, m, op == "reportScore" ? kScore : kAchievement)) out.push_back({m[1], m[2]});
    }
    return out;
}

std::string joined(std::vector<Post> ps) {
    std::sort(ps.begin(), ps.end(), [](const Post& a, const Post& b) { return a.what < b.what; });
    std::string s;
    for (const Post& p : ps) s += p.what + "|" + p.value + "\n";
    return s;
}

// The entries of the data folder's offline post cache; 0 when there is none.
int cachedPosts(const fs::path& save) {
    const std::string out =
        command((fs::path(VORTANA_BINARY_DIR) / "storedump").string() + " " + save.string() + " onlinecache");
    std::smatch m;
    return std::regex_search(out, m, std::regex("\nentries ([0-9]+)\n")) ? std::stoi(m[1]) : 0;
}

// The game service's score rows (category|value, each distinct row once when `distinct`) and its
// achievements (identifier|percent), in order.
std::string scoreRows(const fs::path& db, bool distinct) {
    return sqlite(db, std::string("select ") + (distinct ? "distinct " : "") +
                          "category || '|' || value from score_report order by 1");
}
std::string achievementRows(const fs::path& db) {
    return sqlite(db, "select identifier || '|' || percent from achievement order by identifier");
}

// The best entries of a leaderboard of the data folder's game service, all time.
std::vector<platform::gameservice::Score> leaderboard(const fs::path& db, const std::string& category) {
    using namespace platform::gameservice;
    LocalGameServiceConfig config;
    config.databasePath = db.string();
    LocalGameService service(config);
    auto done = std::make_shared<std::promise<std::vector<Score>>>();
    auto answer = done->get_future();
    service.loadScores(category, TimeScope::AllTime, 1, 10,
                       [done](const std::vector<Score>* list, const Score*, const Error*) {
                           done->set_value(list ? *list : std::vector<Score>{});
                       });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {};
    return answer.get();
}

}  // namespace

// A first start signs the player in: the game asks once, the sign-in runs through the main-thread
// queue into the local service, and the signed-in player's achievements and world statistics are
// asked for after it.
TEST(OnlineRun, AFirstStartSignsInAndTakesThePlayer) {
    if (!fs::exists(kBuilt / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const fs::path log = tmp.path / "events.log";
    std::ofstream(tmp.path / "settings.txt") << "GameServiceEventLog = " << log.string() << "\n";
    auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 400 --resources " +
                                             kBuilt.string() + " --data-dir " + (tmp.path / "save").string() +
                                             " --settings " + (tmp.path / "settings.txt").string());
    ASSERT_EQ(p.status, 0) << p.output;
    const std::vector<std::string> events = lines(log);
    ASSERT_FALSE(events.empty()) << p.output;
    EXPECT_EQ(countWith(events, "\"event\":\"request\",\"op\":\"authenticate\""), 1);
    EXPECT_EQ(countWith(events, "\"event\":\"player\",\"player\":\"local\",\"by\":\"authenticate\""), 1);
    EXPECT_EQ(countWith(events, "\"op\":\"authenticate\",\"error\":null"), 1);
    EXPECT_EQ(countWith(events, "\"event\":\"request\",\"op\":\"loadAchievements\""), 1);
    EXPECT_EQ(countWith(events, "\"op\":\"loadScores\",\"category\":\"vortana.global\""), 1);
    EXPECT_TRUE(events.front().find("authenticate") != std::string::npos) << "nothing before the sign-in";
    // The player is taken in after the sign-in was asked for, and the line says when.
    std::smatch login, player;
    ASSERT_TRUE(std::regex_search(p.output, login, std::regex("online login id=[0-9]+ t=([0-9]+)\n")))
        << p.output;
    ASSERT_TRUE(std::regex_search(p.output, player, std::regex("\nvortana: player set t=([0-9]+)\n")))
        << p.output;
    EXPECT_GE(std::stoll(player[1]), std::stoll(login[1]));
    EXPECT_GT(player.position(), login.position());
    EXPECT_EQ(p.output.find("online player"), std::string::npos) << "no online line without an id";
    EXPECT_EQ(p.output.find("the main-thread queue is closed"), std::string::npos);
}

// Level 0 played by touches on the buttons at the taps' times as the content gives them, not by
// autoplay: every tap hit, the medal won, the results counted up (the bar and the score grow, then
// stay) and posted once when the count completes: the location's and the world's score and the
// achievements, each once in the service's event log and its database.
TEST(OnlineRun, ALevelPlayedByHandIsPostedOnceFromTheResults) {
    if (!fs::exists(kBuilt / "res.bin")) GTEST_SKIP() << "content not built";
    const Section section = level0Section();
    ASSERT_FALSE(section.taps.empty()) << "level 0's taps read from the content";
    ASSERT_GT(section.beatMs, 0);
    const int64_t start = sectionStart();
    ASSERT_GT(start, 0);
    Folder tmp("online-play");
    const fs::path log = tmp.path / "events.log", save = tmp.path / "save";
    std::ofstream(tmp.path / "settings.txt")
        << "GameServiceEventLog = " << log.string() << "\nCFBundleIdentifier = test.vortana\n";
    auto shots = kToTheResults;
    const std::vector<std::pair<int64_t, std::string>> named = {{25350, "counting1"},
                                                                {26000, "counting2"},
                                                                {kResultsSettled - 1000, "settled1"},
                                                                {kResultsSettled, "settled2"}};
    for (const auto& [t, name] : named) shots.push_back({t, "shot " + (tmp.path / (name + ".png")).string()});
    writeScript(tmp.path / "play.txt", start, shots);
    const auto p = run(save, tmp.path / "settings.txt", kEpoch, (start + kResultsSettled) / kFrame + 10,
                       tmp.path / "play.txt");
    ASSERT_EQ(p.status, 0) << p.output;
    ASSERT_EQ(timeOf(p.output, "tapline start ", kEpoch), start) << "the presses were placed for this start";
    EXPECT_EQ(p.output.find("action 5 3 "), std::string::npos) << "no autoplay";

    const Judged j = judged(p.output);
    EXPECT_EQ(j.taps, static_cast<int>(section.taps.size())) << p.output;
    EXPECT_EQ(j.misses, 0);
    EXPECT_EQ(j.falses, 0);
    EXPECT_GT(j.notPerfect, 0) << "presses of a hand, not the autoplay's";
    ASSERT_EQ(j.outcome, 1) << p.output;

    // The results screen: the bar and the counted score grow while counting and then stay.
    const int64_t results = timeOf(p.output, "menu 7 -> 13 ", kEpoch);
    ASSERT_GT(results, 0) << p.output;
    EXPECT_LT(results - start, named[0].first) << "the first shot is on the results screen";
    const Rgba c1 = readPng(tmp.path / "counting1.png"), c2 = readPng(tmp.path / "counting2.png"),
               s1 = readPng(tmp.path / "settled1.png"), s2 = readPng(tmp.path / "settled2.png");
    EXPECT_GT(barPixels(c1), 0);
    EXPECT_GT(barPixels(c2), barPixels(c1));
    EXPECT_GT(barPixels(s1), barPixels(c2)) << "the bar shows every width it grows to";
    EXPECT_EQ(barPixels(s2), barPixels(s1));
    EXPECT_GT(scoreDiffers(c1, c2), 0);
    EXPECT_GT(scoreDiffers(c2, s1), 0);
    EXPECT_EQ(scoreDiffers(s1, s2), 0);

    // Posted once, when the count completed: after the counting shots, on the results screen.
    const int64_t posted = timeOf(p.output, "online post id=", kEpoch);
    EXPECT_GT(posted - start, named[1].first) << p.output;
    EXPECT_LT(posted - start, named[2].first) << p.output;
    EXPECT_EQ(p.output.find("menu 13 -> "), std::string::npos) << "the screen was not left";
    const std::vector<std::string> events = lines(log);
    const std::string score = std::to_string(j.score);
    EXPECT_EQ(joined(posts(events, "reportScore")),
              "vortana.global|" + score + "\nvortana.switzerland|" + score + "\n");
    const std::vector<Post> achievements = posts(events, "reportAchievement");
    std::map<std::string, int> times;
    for (const Post& a : achievements) times[a.what]++;
    EXPECT_GE(achievements.size(), 2u);
    for (const auto& [id, n] : times) {
        EXPECT_EQ(n, 1) << id;
        EXPECT_EQ(id.rfind("test.vortana.", 0), 0u) << id;
    }
    EXPECT_EQ(times.count("test.vortana.salu"), 1u) << "the country progress";
    for (const Post& a : achievements) {
        if (a.what == "test.vortana.salu") {
            EXPECT_EQ(a.value, "25") << "one level of four";
        }
    }
    EXPECT_EQ(countWith(events, "\"op\":\"reportScore\",\"error\":null"), 2);
    EXPECT_EQ(countWith(events, "\"op\":\"reportAchievement\",\"error\":null"),
              static_cast<int>(achievements.size()));

    const fs::path db = save / "gameservice.db";
    EXPECT_EQ(sqlite(db,
                     "select category || '|' || value from score_report where player_id = 'local' "
                     "order by category"),
              "vortana.global|" + score + "\nvortana.switzerland|" + score + "\n");
    EXPECT_EQ(sqlite(db,
                     "select identifier || '|' || cast(percent as integer) from achievement "
                     "where player_id = 'local' order by identifier"),
              joined(achievements));
}

// Level 0 won by hand and posted, then back to the world map: above the map it shows the world
// score, the one posted, and the player's world rank, which the service gives once asked. In
// English, French and Japanese, each text inside the band above the map, the two apart.
TEST(OnlineRun, AfterAPostedScoreTheWorldMapShowsTheWorldScoreAndRank) {
    if (!fs::exists(kBuilt / "res.bin")) GTEST_SKIP() << "content not built";
    const int64_t start = sectionStart();
    ASSERT_GT(start, 0);
    std::vector<Rgba> maps;
    for (const char* lang : {"en_GB", "fr_FR", "ja_JP"}) {
        SCOPED_TRACE(lang);
        Folder tmp(std::string("online-map-") + lang);
        std::ofstream(tmp.path / "settings.txt")
            << "GameServiceEventLog = " << (tmp.path / "events.log").string() << "\n";
        auto after = kToTheResults;
        after.push_back({kResultsSettled + 500, "post A(19,0)"});
        after.push_back({kResultsSettled + 2000, "post A(19,0)"});
        after.push_back({kResultsSettled + 5000, "shot " + (tmp.path / "map.png").string()});
        writeScript(tmp.path / "play.txt", start, after);
        const std::string args =
            "--headless --stepped-clock --clock-start " + std::to_string(kEpoch) + " --frames " +
            std::to_string((start + kResultsSettled + 5500) / kFrame) + " --resources " + kBuilt.string() +
            " --data-dir " + (tmp.path / "save").string() + " --settings " +
            (tmp.path / "settings.txt").string() + " --input " + (tmp.path / "play.txt").string();
        const auto p = testsupport::runVortana(std::string("LANG=") + lang + ".UTF-8", args);
        ASSERT_EQ(p.status, 0) << p.output;
        ASSERT_EQ(judged(p.output).outcome, 1) << p.output;
        const int64_t posted = timeOf(p.output, "online post id=", kEpoch);
        const int64_t map = timeOf(p.output, "menu 7 -> 6 ", kEpoch);
        ASSERT_GT(posted, 0) << p.output;
        ASSERT_GT(map, posted) << p.output;
        const std::vector<std::string> events = lines(tmp.path / "events.log");
        EXPECT_GE(countWith(events, "\"op\":\"loadScores\",\"category\":\"vortana.global\""), 2)
            << "the world board is asked for again after the post";
        const Rgba shot = readPng(tmp.path / "map.png");
        ASSERT_EQ(shot.width, 480);
        // Light text pixels in the band above the map: the score on the left, the rank on the right.
        auto light = [](const uint8_t* c) { return c[0] > 180 && c[1] > 180 && c[2] > 180; };
        EXPECT_GT(shot.count(40, 6, 180, 30, light), 60) << "the world score";
        EXPECT_GT(shot.count(260, 6, 180, 30, light), 60) << "the world rank";
        EXPECT_EQ(shot.count(0, 0, 40, 40, light), 0) << "nothing left of the band";
        EXPECT_EQ(shot.count(440, 0, 40, 40, light), 0) << "nothing right of the band";
        maps.push_back(shot);
    }
    ASSERT_EQ(maps.size(), 3u);
    auto differing = [](const Rgba& a, const Rgba& b) {
        int n = 0;
        for (int y = 6; y < 36; ++y)
            for (int x = 40; x < 440; ++x) n += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0;
        return n;
    };
    EXPECT_GT(differing(maps[0], maps[1]), 100) << "French texts";
    EXPECT_GT(differing(maps[0], maps[2]), 100) << "Japanese texts";
}

// Level 0 won by hand, first with a tap left out now and then (its score posted from the results),
// then, on a new start, with every tap: a new best. The location popup's score, shown as the level
// ends and once its results are left, is the new best's, not the one posted before; so with the
// service online and with the service refusing the posts as offline. Its line on screen is found
// by the built font's glyphs of the template filled with each number.
TEST(OnlineRun, ThePopupShowsTheNewBestInTheLocationsScoreAsSoonAsTheLevelEndsOnlineAndOffline) {
    if (!fs::exists(kBuilt / "res.bin")) GTEST_SKIP() << "content not built";
    const int64_t start = sectionStart();
    ASSERT_GT(start, 0);
    Folder tmp("online-new-best");
    const fs::path first = tmp.path / "first";
    std::ofstream(tmp.path / "online.txt") << "CFBundleIdentifier = test.vortana\n";
    auto leave = kToTheResults;
    leave.push_back({kResultsSettled + 500, "post A(19,0)"});
    writeScript(tmp.path / "first.txt", start, leave, 4);
    const auto played = run(first, tmp.path / "online.txt", kEpoch, (start + kResultsSettled + 2000) / kFrame,
                            tmp.path / "first.txt");
    ASSERT_EQ(played.status, 0) << played.output;
    const Judged before = judged(played.output);
    ASSERT_GT(before.misses, 0) << played.output;
    ASSERT_GT(before.score, 0) << played.output;
    ASSERT_NE(played.output.find("online post id="), std::string::npos) << "the first score posted";

    testsupport::BuiltText texts;
    ASSERT_TRUE(texts.loaded());
    // How far the lit pixels of the popup's score line (x 104 .. 340, y 28 .. 50, lighter than the
    // popup's panel at (104, 40), dimmed or not) differ from text 38 filled with `score`, in the
    // font that matches best.
    const auto differenceFrom = [&](const Rgba& shot, int64_t score) {
        const uint8_t* p = shot.at(104, 40);
        const int panel = p[0] + p[1] + p[2];
        const testsupport::Ink shown = testsupport::inkOf(shot, 104, 28, 236, 22, [&](const uint8_t* c) {
            return c[0] + c[1] + c[2] > panel * 8 / 5 + 60;
        });
        // Grouped by three with points, as the game writes scores.
        const std::string digits = std::to_string(score);
        core::String number;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) number += u'.';
            number += static_cast<char16_t>(digits[i]);
        }
        int best = 100;
        for (int font = 0; font < 15; ++font)
            best = std::min(best, testsupport::inkDifference(shown, texts.draw(0, 38, font, number)));
        return best;
    };
    for (const char* faults : {"", "offline"}) {
        SCOPED_TRACE(std::string("service ") + (*faults ? faults : "online"));
        const fs::path dir = tmp.path / (*faults ? faults : "online"), save = dir / "save";
        fs::create_directories(dir);
        fs::copy(first, save, fs::copy_options::recursive);
        std::ofstream(dir / "settings.txt")
            << "CFBundleIdentifier = test.vortana\nGameServiceFaults = " << faults << "\n";
        auto after = leave;
        for (int64_t t = 15000; t <= kResultsSettled + 2000; t += 100)
            after.push_back({t, "shot " + (dir / (std::to_string(t) + ".png")).string()});
        writeScript(dir / "again.txt", start, after, 0, true);
        const int64_t clock = kEpoch + 600000;
        const auto again = run(save, dir / "settings.txt", clock, (start + kResultsSettled + 2500) / kFrame,
                               dir / "again.txt");
        ASSERT_EQ(again.status, 0) << again.output;
        ASSERT_EQ(timeOf(again.output, "tapline start ", clock), start)
            << "the presses were placed for this start";
        const Judged best = judged(again.output);
        ASSERT_EQ(best.outcome, 1) << again.output;
        ASSERT_GT(best.score, before.score) << again.output;
        // The popup as the level ends (its first frames are the stage's fade), and once the
        // results are left: on the 100 ms grid after each.
        const int64_t ended = timeOf(again.output, "menu 19 -> 7 dir=-1 ", clock) - start;
        const int64_t left = timeOf(again.output, "menu 13 -> 7 ", clock) - start;
        ASSERT_GT(ended, 15000) << again.output;
        ASSERT_GT(left, ended) << again.output;
        for (const auto& [what, at] :
             {std::pair{"as the level ends", ended + 700}, std::pair{"after the results", left + 800}}) {
            const int64_t t = std::min<int64_t>((at + 99) / 100 * 100, kResultsSettled + 2000);
            const Rgba shot = readPng(dir / (std::to_string(t) + ".png"));
            ASSERT_EQ(shot.width, 480) << what;
            const int now = differenceFrom(shot, best.score), then = differenceFrom(shot, before.score);
            EXPECT_LT(now, 30) << what << ": the popup's score is not " << best.score << " (" << t << ".png)";
            EXPECT_GT(then, now + 10)
                << what << ": the popup's score is the one posted before, " << before.score;
        }
    }
}

// Level 0 won by hand with the service offline: the posts fail and stay in the offline cache,
// which the exit saves. The player signed in on an earlier start.
class OfflineRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!fs::exists(kBuilt / "res.bin")) return;
        sTmp = std::make_unique<Folder>("online-offline");
        const fs::path save = sTmp->path / "played";
        std::ofstream(sTmp->path / "online.txt") << "CFBundleIdentifier = test.vortana\n";
        const auto signIn = run(save, sTmp->path / "online.txt", kEpoch, 100);
        const int64_t start = sectionStart();
        const fs::path log = sTmp->path / "offline-events.log";
        std::ofstream(sTmp->path / "offline.txt")
            << "CFBundleIdentifier = test.vortana\nGameServiceFaults = offline\n"
            << "GameServiceEventLog = " << log.string() << "\n";
        writeScript(sTmp->path / "play.txt", start, kToTheResults);
        const int64_t clock = kEpoch + 10000, frames = (start + kResultsSettled) / kFrame;
        const auto played = run(save, sTmp->path / "offline.txt", clock, frames, sTmp->path / "play.txt");
        sEnd = clock + frames * kFrame;
        sPlay = judged(played.output);
        const std::vector<std::string> events = lines(log);
        sScores = posts(events, "reportScore");
        sAchievements = posts(events, "reportAchievement");
        if (signIn.status != 0 || played.status != 0 || sPlay.outcome != 1)
            sFailure = signIn.output + "\n" + played.output;
        else if (countWith(events, "\"fault\":\"offline\"") <
                 static_cast<int>(sScores.size() + sAchievements.size()))
            sFailure = "the posts were not refused as offline";
        sPlayed = save;
    }
    static void TearDownTestSuite() { sTmp.reset(); }

    void SetUp() override {
        if (!sTmp) GTEST_SKIP() << "content not built";
        if (!sFailure.empty()) FAIL() << sFailure;
        mSave = sTmp->path / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(mSave);
        fs::copy(sPlayed, mSave, fs::copy_options::recursive);
    }

    // A start of `frames` frames with the service online (and `faults`); its event log.
    std::vector<std::string> restart(int64_t clock, int64_t frames, const std::string& faults,
                                     std::string& output) {
        const std::string name = std::to_string(clock);
        const fs::path log = sTmp->path / (name + ".log"), settings = sTmp->path / (name + ".txt");
        fs::remove(log);
        std::ofstream(settings) << "CFBundleIdentifier = test.vortana\nGameServiceEventLog = " << log.string()
                                << "\nGameServiceFaults = " << faults << "\n";
        const auto p = run(mSave, settings, clock, frames);
        EXPECT_EQ(p.status, 0) << p.output;
        output = p.output;
        return lines(log);
    }

    static inline std::unique_ptr<Folder> sTmp;
    static inline fs::path sPlayed;
    static inline int64_t sEnd = 0;
    static inline Judged sPlay;
    static inline std::vector<Post> sScores, sAchievements;
    static inline std::string sFailure;
    fs::path mSave;
};

// Boot to the main menu and a little beyond.
constexpr int64_t kToTheMainMenu = 420;

// A restart a second later keeps the young posts; one 301 s later sends each again once when the
// main menu is reached, and the cache is gone.
TEST_F(OfflineRun, TheCacheIsSentAgainOnceWhenTheMainMenuIsReachedFiveMinutesLater) {
    const int cached = static_cast<int>(sScores.size() + sAchievements.size());
    ASSERT_EQ(cachedPosts(mSave), cached);
    ASSERT_EQ(sScores.size(), 2u);

    std::string out;
    std::vector<std::string> events = restart(sEnd + 1000, kToTheMainMenu, "", out);
    EXPECT_NE(out.find("menu 2 -> 5 "), std::string::npos) << out;
    EXPECT_TRUE(posts(events, "reportScore").empty()) << out;
    EXPECT_TRUE(posts(events, "reportAchievement").empty()) << out;
    EXPECT_EQ(cachedPosts(mSave), cached);

    const int64_t later = sEnd + 301000;
    events = restart(later, kToTheMainMenu, "", out);
    EXPECT_EQ(joined(posts(events, "reportScore")), joined(sScores)) << out;
    EXPECT_EQ(joined(posts(events, "reportAchievement")), joined(sAchievements)) << out;
    EXPECT_EQ(countWith(events, "\"error\":null"), countWith(events, "\"event\":\"complete\"")) << out;
    const int64_t menu = timeOf(out, "menu 2 -> 5 ", later), posted = timeOf(out, "online post id=", later);
    ASSERT_GT(menu, 0) << out;
    EXPECT_GE(posted, menu) << "sent when the main menu is reached";
    EXPECT_EQ(cachedPosts(mSave), 0);
    EXPECT_FALSE(fs::exists(mSave / "onlinecache.rms"));

    const fs::path db = mSave / "gameservice.db";
    const std::string score = std::to_string(sPlay.score);
    EXPECT_EQ(sqlite(db, "select category || '|' || value from score_report order by category"),
              "vortana.global|" + score + "\nvortana.switzerland|" + score + "\n");
    EXPECT_EQ(
        sqlite(db,
               "select identifier || '|' || cast(percent as integer) from achievement order by identifier"),
        joined(sAchievements));
}

// The first re-send is applied but answered as failed, so the posts stay and go again 301 s
// later with the same post ids: the service takes them as done without a second row, the
// leaderboards hold one best entry for the player, and no achievement comes down (the country
// progress was raised meanwhile, as by a play on another device).
TEST_F(OfflineRun, AResendAppliedButAnsweredAsFailedCountsOnce) {
    const int cached = static_cast<int>(sScores.size() + sAchievements.size());
    ASSERT_EQ(cachedPosts(mSave), cached);
    std::string out;
    const int64_t first = sEnd + 301000;
    std::vector<std::string> events =
        restart(first, kToTheMainMenu,
                "reportScore=failAfterApply(Communications)/failNext(" + std::to_string(sScores.size()) +
                    "); reportAchievement=failAfterApply(Communications)/failNext(" +
                    std::to_string(sAchievements.size()) + ")",
                out);
    EXPECT_EQ(joined(posts(events, "reportScore")), joined(sScores)) << out;
    EXPECT_EQ(countWith(events, "\"fault\":\"failAfterApply(Communications)\""), cached) << out;
    EXPECT_EQ(countWith(events, "\"error\":\"Communications\""), cached) << out;
    EXPECT_EQ(cachedPosts(mSave), cached) << "answered as failed: kept";

    const fs::path db = mSave / "gameservice.db";
    EXPECT_EQ(sqlite(db,
                     "update achievement set percent = 50 where identifier = 'test.vortana.salu'; "
                     "select changes()"),
              "1\n");
    events = restart(first + kToTheMainMenu * kFrame + 301000, kToTheMainMenu, "", out);
    EXPECT_EQ(joined(posts(events, "reportScore")), joined(sScores)) << out;
    EXPECT_EQ(joined(posts(events, "reportAchievement")), joined(sAchievements)) << out;
    EXPECT_EQ(cachedPosts(mSave), 0);

    EXPECT_EQ(sqlite(db, "select count(*) from score_report where category = 'vortana.switzerland'"), "1\n")
        << "the second attempt taken as done";
    EXPECT_EQ(countWith(events, "\"event\":\"repeat\""), cached) << out;
    for (const char* board : {"vortana.switzerland", "vortana.global"}) {
        const auto best = leaderboard(db, board);
        ASSERT_EQ(best.size(), 1u) << board;
        EXPECT_EQ(best[0].playerId, "local");
        EXPECT_EQ(best[0].value, sPlay.score);
        EXPECT_EQ(best[0].rank, 1);
    }
    std::vector<Post> held = sAchievements;
    for (Post& a : held)
        if (a.what == "test.vortana.salu") a.value = "50";
    EXPECT_EQ(
        sqlite(db,
               "select identifier || '|' || cast(percent as integer) from achievement order by identifier"),
        joined(held));
}

// Level 0 won by hand and killed with SIGKILL at a random moment from the results screen's first
// post to its last answer, then started again five minutes later, to the main menu: the service
// ends with one row of each of the level's two scores and each achievement once at its
// completion, as an uninterrupted run leaves them, and no post waits any more. A post the service
// applied before the kill is sent again with its id and taken as done, adding nothing.
// VORTANA_ONLINE_KILLS sets the number of kills.
TEST(OnlineRun, AKillWhileTheResultsArePostedLosesNothingAndCountsNothingTwice) {
    if (!fs::exists(kBuilt / "res.bin")) GTEST_SKIP() << "content not built";
    const int kills = testsupport::killCount("VORTANA_ONLINE_KILLS", 6);
    const int64_t start = sectionStart();
    ASSERT_GT(start, 0);
    Folder tmp("online-kill");
    std::ofstream(tmp.path / "settings.txt") << "CFBundleIdentifier = test.vortana\n";
    writeScript(tmp.path / "play.txt", start, kToTheResults);
    // The uninterrupted run ends on the settled results; a killed one has frames to spare, as a
    // loaded machine may answer the posts late.
    const int64_t frames = (start + kResultsSettled) / kFrame, spare = 3000;
    auto playArgs = [&](int64_t n) {
        return "--headless --stepped-clock --clock-start " + std::to_string(kEpoch) + " --frames " +
               std::to_string(n) + " --resources " + kBuilt.string() + " --settings " +
               (tmp.path / "settings.txt").string() + " --input " + (tmp.path / "play.txt").string() +
               " --data-dir ";
    };
    auto postLine = [](const std::string& l) { return l.find("online post id=") != std::string::npos; };
    auto scores = [](const fs::path& db) { return scoreRows(db, false); };
    auto achievements = [](const fs::path& db) { return achievementRows(db); };

    // The uninterrupted run: what the service holds after it, and its post lines (sent, answered).
    const fs::path whole = tmp.path / "whole";
    const auto p = testsupport::runVortana("", playArgs(frames) + whole.string());
    ASSERT_EQ(p.status, 0) << p.output;
    const Judged j = judged(p.output);
    ASSERT_EQ(j.outcome, 1) << p.output;
    int lines = 0;
    for (std::size_t at = p.output.find("online post id="); at != std::string::npos;
         at = p.output.find("online post id=", at + 1))
        ++lines;
    ASSERT_GE(lines, 6) << "two scores and achievements, each sent and answered";
    const std::string wantScores = scores(whole / "gameservice.db"),
                      wantAchievements = achievements(whole / "gameservice.db");
    ASSERT_EQ(wantScores, "vortana.global|" + std::to_string(j.score) + "\nvortana.switzerland|" +
                              std::to_string(j.score) + "\n");
    ASSERT_NE(wantAchievements.find("test.vortana.salu|25.0"), std::string::npos) << wantAchievements;

    std::mt19937 rng(std::random_device{}());
    int applied = 0;  // kills after the service had already taken a post
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        const fs::path save = tmp.path / ("kill" + std::to_string(k));
        const int after = std::uniform_int_distribution<int>(1, lines)(rng);
        const useconds_t pause = std::uniform_int_distribution<useconds_t>(0, 3000)(rng);
        int seen = 0;
        bool killed = false;
        const std::string first = testsupport::runUntilKilled(
            playArgs(frames + spare) + save.string(),
            [&](const std::string& l) {
                if (!postLine(l) || ++seen < after) return false;
                usleep(pause);
                return true;
            },
            killed);
        ASSERT_TRUE(killed) << first;
        ASSERT_EQ(seen, after) << first;
        const fs::path db = save / "gameservice.db";
        if (!sqlite(db, "select count(*) from score_report").starts_with("0")) ++applied;

        const auto again =
            run(save, tmp.path / "settings.txt", kEpoch + (frames + spare) * kFrame + 301000, kToTheMainMenu);
        ASSERT_EQ(again.status, 0) << again.output;
        EXPECT_EQ(scores(db), wantScores) << first << again.output;
        for (const char* board : {"vortana.switzerland", "vortana.global"}) {
            const auto best = leaderboard(db, board);
            ASSERT_EQ(best.size(), 1u) << board;
            EXPECT_EQ(best[0].value, j.score) << board;
        }
        EXPECT_EQ(achievements(db), wantAchievements) << first << again.output;
        EXPECT_EQ(cachedPosts(save), 0) << again.output;
        fs::remove_all(save);
    }
    std::printf("[ kills    ] %d kills, %d after the service had taken a post\n", kills, applied);
}

// Level 0 won by hand under strace, which kills the game at its first unlink of "onlinecache":
// the removal of the emptied cache once the service has answered the results' posts. The file
// still holds the posts, so the starts after it send them again (and are killed at the same
// unlink, a chain of kills); the service takes each post once, so it ends with one score row per
// result, the achievements as an uninterrupted run leaves them, and no post waits any more.
TEST(OnlineRun, AKillAfterThePostsWereAnsweredSendsThemAgainButCountsThemOnce) {
    if (!fs::exists(kBuilt / "res.bin")) GTEST_SKIP() << "content not built";
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no strace (scripts/setup installs it)";
    const int64_t start = sectionStart();
    ASSERT_GT(start, 0);
    Folder tmp("online-unlink");
    const fs::path save = tmp.path / "save", db = save / "gameservice.db";
    std::ofstream(tmp.path / "settings.txt") << "CFBundleIdentifier = test.vortana\n";
    writeScript(tmp.path / "play.txt", start, kToTheResults);
    const int64_t frames = (start + kResultsSettled) / kFrame + 300;
    // Only unlinks of the cache's own file count: a sanitizer's runtime unlinks files of its own.
    const std::string killAtUnlink = "strace -qq -f -o /dev/null -e trace=unlink -P " +
                                     (save / "onlinecache.rms").string() +
                                     " -e inject=unlink:signal=SIGKILL:when=1";
    auto args = [&](int64_t clock, int64_t n, const fs::path& script) {
        std::string a = "--headless --stepped-clock --clock-start " + std::to_string(clock) + " --frames " +
                        std::to_string(n) + " --resources " + kBuilt.string() + " --data-dir " +
                        save.string() + " --settings " + (tmp.path / "settings.txt").string();
        return script.empty() ? a : a + " --input " + script.string();
    };

    const auto played = testsupport::runVortana(killAtUnlink, args(kEpoch, frames, tmp.path / "play.txt"));
    EXPECT_NE(played.status, 0) << "killed\n" << played.output;
    const Judged j = judged(played.output);
    ASSERT_EQ(j.outcome, 1) << played.output;
    const std::string score = std::to_string(j.score);
    const std::string oneEach = "vortana.global|" + score + "\nvortana.switzerland|" + score + "\n";
    ASSERT_EQ(scoreRows(db, false), oneEach) << "both posts answered before the kill\n" << played.output;
    const std::string achievements = achievementRows(db);
    ASSERT_NE(achievements.find("test.vortana.salu|25.0"), std::string::npos) << achievements;
    ASSERT_GT(cachedPosts(save), 0) << "the kill left the answered posts in the file";

    // Each start comes more than five minutes after the last, so the cache is sent again.
    int64_t clock = kEpoch + frames * kFrame;
    for (int chain = 0; chain < 3; ++chain) {
        SCOPED_TRACE("start " + std::to_string(chain + 1) + ", killed at the unlink");
        clock += 301000;
        const auto again = testsupport::runVortana(killAtUnlink, args(clock, kToTheMainMenu + 100, {}));
        EXPECT_NE(again.status, 0) << again.output;
        EXPECT_NE(again.output.find("online post id="), std::string::npos) << "sent again\n" << again.output;
        EXPECT_EQ(scoreRows(db, false), oneEach) << again.output;
        EXPECT_EQ(achievementRows(db), achievements) << again.output;
        clock += (kToTheMainMenu + 100) * kFrame;
    }
    const auto last = run(save, tmp.path / "settings.txt", clock + 301000, kToTheMainMenu + 100);
    ASSERT_EQ(last.status, 0) << last.output;
    EXPECT_EQ(scoreRows(db, false), oneEach) << last.output;
    EXPECT_EQ(achievementRows(db), achievements) << last.output;
    EXPECT_EQ(cachedPosts(save), 0) << last.output;
    EXPECT_FALSE(fs::exists(save / "onlinecache.rms"));
}

// Level 0 won by hand and stopped after its result, before the results screen has counted up and
// posted it: by the end of the frames, SIGINT or a focus loss in the outro or during the notices,
// SIGKILL just after the result, the end of the frames in the count-up or SIGTERM as the results
// open. The result waits in the progress record; the next start sends it at the main menu, so the
// service holds each score row once and the achievements as an uninterrupted run leaves them, and
// a start after that sends nothing again. A stop that saved the level past its result (in the
// outro or the notices) brings back its location's popup with the notices still due, closed here
// by their taps, and its results: never the pause menu over the finished level, nor its end graded
// again.
TEST(OnlineRun, AStopBeforeTheResultsArePostedLeavesThePostToTheNextStartOnce) {
    if (!fs::exists(kBuilt / "res.bin")) GTEST_SKIP() << "content not built";
    const int64_t start = sectionStart();
    ASSERT_GT(start, 0);
    Folder tmp("online-stop");
    std::ofstream(tmp.path / "settings.txt") << "CFBundleIdentifier = test.vortana\n";
    const int64_t frames = (start + kResultsSettled) / kFrame;
    auto playArgs = [&](const fs::path& script, int64_t n, const fs::path& save) {
        return "--headless --stepped-clock --clock-start " + std::to_string(kEpoch) + " --frames " +
               std::to_string(n) + " --resources " + kBuilt.string() + " --settings " +
               (tmp.path / "settings.txt").string() + " --input " + script.string() + " --data-dir " +
               save.string();
    };
    writeScript(tmp.path / "play.txt", start, kToTheResults);
    for (const int64_t at : {18000, 22500}) {
        auto focusLost = kToTheResults;
        focusLost.push_back({at, "focus lost"});
        writeScript(tmp.path / ("focus" + std::to_string(at) + ".txt"), start, focusLost);
    }

    const fs::path whole = tmp.path / "whole";
    const auto p = testsupport::runVortana("", playArgs(tmp.path / "play.txt", frames, whole));
    ASSERT_EQ(p.status, 0) << p.output;
    const Judged j = judged(p.output);
    ASSERT_EQ(j.outcome, 1) << p.output;
    const std::string wantScores = scoreRows(whole / "gameservice.db", false),
                      wantAchievements = achievementRows(whole / "gameservice.db");
    ASSERT_EQ(wantScores, "vortana.global|" + std::to_string(j.score) + "\nvortana.switzerland|" +
                              std::to_string(j.score) + "\n");

    auto atLine = [](const char* part) {
        return [part](const std::string& l) { return l.find(part) != std::string::npos; };
    };
    auto framesUntil = [&](const fs::path& script, int64_t at, const fs::path& save) {
        return testsupport::runVortana("", playArgs(script, (start + at) / kFrame, save)).output;
    };
    auto signalAt = [&](const char* line, int signal, const fs::path& save) {
        return testsupport::runUntilSignalled(playArgs(tmp.path / "play.txt", frames, save), atLine(line),
                                              signal)
            .output;
    };
    // The outcome comes about 16.5 s after the section start, the outro ends 4 s later and the
    // first notice opens at about 21 s (see kToTheResults).
    const struct {
        const char* name;
        std::function<std::string(const fs::path&)> stop;
        int notices;  // the notices the next start brings back; -1: it keeps the main menu
    } stops[] = {
        {"the frames end in the outro",
         [&](const fs::path& save) { return framesUntil(tmp.path / "play.txt", 18500, save); }, 3},
        {"SIGINT in the outro", [&](const fs::path& save) { return signalAt("outcome ", SIGINT, save); }, 3},
        {"a focus loss in the outro",
         [&](const fs::path& save) { return framesUntil(tmp.path / "focus18000.txt", 19000, save); }, 3},
        {"the frames end in the notices",
         [&](const fs::path& save) { return framesUntil(tmp.path / "play.txt", 22700, save); }, 2},
        {"SIGINT in the notices",
         [&](const fs::path& save) { return signalAt("menu 7 -> 14 ", SIGINT, save); }, 3},
        {"a focus loss in the notices",
         [&](const fs::path& save) { return framesUntil(tmp.path / "focus22500.txt", 23500, save); }, 2},
        {"SIGKILL just after the result",
         [&](const fs::path& save) {
             bool killed = false;
             const std::string out = testsupport::runUntilKilled(
                 playArgs(tmp.path / "play.txt", frames, save), atLine("outcome "), killed);
             EXPECT_TRUE(killed) << out;
             return out;
         },
         -1},
        {"the frames end in the count-up",
         [&](const fs::path& save) { return framesUntil(tmp.path / "play.txt", 26500, save); }, -1},
        {"SIGTERM as the results open",
         [&](const fs::path& save) { return signalAt("menu 7 -> 13 ", SIGTERM, save); }, -1},
    };
    for (const auto& s : stops) {
        SCOPED_TRACE(s.name);
        const fs::path save = tmp.path / "save", db = save / "gameservice.db";
        fs::remove_all(save);
        const std::string first = s.stop(save);
        ASSERT_EQ(judged(first).outcome, 1) << first;
        ASSERT_EQ(first.find("online post id="), std::string::npos) << "stopped before the post\n" << first;
        EXPECT_NE(testsupport::storeDump(save, "progress").find("\npending posts 0x1\n"), std::string::npos);
        EXPECT_EQ(testsupport::storeDump(save, "paused").find(" finished\n") != std::string::npos,
                  s.notices >= 0)
            << testsupport::storeDump(save, "paused");

        // The first next start closes the notices it brings back, one tap each; the second, with
        // the level left behind, stays at the main menu.
        std::string closes;
        for (int n = 0; n < s.notices; ++n) closes += std::to_string(13000 + 1000 * n) + " post A(61)\n";
        std::ofstream(tmp.path / "next.txt") << closes;
        for (int again = 0; again < 2; ++again) {
            const auto next =
                run(save, tmp.path / "settings.txt", kEpoch + (frames + 100 * again) * kFrame + 301000, 600,
                    again == 0 ? tmp.path / "next.txt" : fs::path());
            ASSERT_EQ(next.status, 0) << next.output;
            const std::vector<int> menus = testsupport::menusChangedTo(next.output);
            EXPECT_EQ(std::count(menus.begin(), menus.end(), 21), 0) << "no pause menu\n" << next.output;
            EXPECT_EQ(next.output.find("outcome "), std::string::npos) << next.output;
            if (again == 0 && s.notices >= 0) {
                EXPECT_TRUE(testsupport::inOrder(menus, {5, 6, 7, 14})) << next.output;
                EXPECT_EQ(
                    std::count(menus.begin(), menus.end(), 14) + std::count(menus.begin(), menus.end(), 16),
                    s.notices)
                    << next.output;
                EXPECT_EQ(menus.back(), 13) << "its results\n" << next.output;
            } else {
                EXPECT_EQ(menus.back(), 5) << next.output;
            }
            EXPECT_EQ(testsupport::occurrences(next.output, "posting results left pending"),
                      again == 0 ? 1 : 0)
                << next.output;
            EXPECT_EQ(scoreRows(db, false), wantScores) << first << next.output;
            EXPECT_EQ(achievementRows(db), wantAchievements) << next.output;
            EXPECT_EQ(cachedPosts(save), 0) << next.output;
            const std::string progress = testsupport::storeDump(save, "progress");
            EXPECT_EQ(progress.find("pending posts"), std::string::npos) << progress;
            const std::vector<int> row = testsupport::progressRow(progress, 0);
            ASSERT_EQ(row.size(), 14u) << progress;
            EXPECT_EQ(row[7], 1) << "one play\n" << progress;
            EXPECT_EQ(testsupport::storeDump(save, "paused"), "paused: none\n") << next.output;
        }
    }
}

// Something that is no file at the offline cache's name is set aside as it is, a folder at the
// cache's temporary name too, and anything else there is removed, each with one line: the posts
// of a level won offline are saved in the cache all the same, for a later start to send.
TEST(OnlineRun, WhatIsAtTheCachesNamesNeverStopsItsSave) {
    if (!fs::exists(kBuilt / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp("online-cache-names");
    std::ofstream(tmp.path / "online.txt") << "CFBundleIdentifier = test.vortana\n";
    const fs::path signedIn = tmp.path / "signed-in";
    const auto signIn = run(signedIn, tmp.path / "online.txt", kEpoch, 100);
    ASSERT_EQ(signIn.status, 0) << signIn.output;
    const int64_t start = sectionStart();
    writeScript(tmp.path / "play.txt", start, kToTheResults);
    const int64_t frames = (start + kResultsSettled) / kFrame;
    auto folder = [](const fs::path& p) { fs::create_directory(p); };
    auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p; };
    auto socket = [](const fs::path& p) { ASSERT_TRUE(testsupport::makeSocketFile(p)) << p; };
    auto dangling = [&](const fs::path& p) { fs::create_symlink(tmp.path / "nowhere", p); };
    const struct {
        const char* file;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
        bool setAside;  // otherwise removed
    } cases[] = {
        {"onlinecache.rms", folder, fs::file_type::directory, true},
        {"onlinecache.rms", fifo, fs::file_type::fifo, true},
        {"onlinecache.rms", socket, fs::file_type::socket, true},
        {"onlinecache.rms.tmp", folder, fs::file_type::directory, true},
        {"onlinecache.rms.tmp", fifo, fs::file_type::fifo, false},
        {"onlinecache.rms.tmp", socket, fs::file_type::socket, false},
        {"onlinecache.rms.tmp", dangling, fs::file_type::symlink, false},
    };
    // The runs side by side, each in a copy of the signed-in folder, offline.
    std::vector<std::future<testsupport::Proc>> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const fs::path save = tmp.path / std::to_string(i);
        fs::copy(signedIn, save, fs::copy_options::recursive);
        cases[i].make(save / cases[i].file);
        const fs::path settings = tmp.path / (std::to_string(i) + ".txt");
        std::ofstream(settings) << "CFBundleIdentifier = test.vortana\nGameServiceFaults = offline\n"
                                << "GameServiceEventLog = "
                                << (tmp.path / (std::to_string(i) + ".log")).string() << "\n";
        runs.push_back(std::async(std::launch::async, [&, save, settings] {
            return run(save, settings, kEpoch + 10000, frames, tmp.path / "play.txt");
        }));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const fs::path save = tmp.path / std::to_string(i), file = save / c.file;
        SCOPED_TRACE(file.string() + " " + std::to_string(static_cast<int>(c.type)));
        const testsupport::Proc p = runs[i].get();
        ASSERT_EQ(p.status, 0) << p.output;
        EXPECT_EQ(judged(p.output).outcome, 1) << p.output;
        const std::string line =
            c.setAside ? file.string() + ": not a regular file; set aside as " + file.string() + ".damaged"
                       : file.string() + ": not a regular file; removed";
        EXPECT_EQ(testsupport::occurrences(p.output, "vortana: " + line + "\n"), 1) << p.output;
        EXPECT_EQ(p.output.find(" not saved"), std::string::npos) << p.output;
        EXPECT_EQ(p.output.find("onlinecache not read"), std::string::npos) << p.output;
        EXPECT_NE(p.output.find("store onlinecache saved"), std::string::npos) << p.output;
        if (c.setAside) {
            EXPECT_EQ(fs::symlink_status(file.string() + ".damaged").type(), c.type) << "kept as it was";
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.path / "nowhere")))
            << "nothing made where a link points";
        // Every post the service refused waits in the cache.
        const std::vector<std::string> events = lines(tmp.path / (std::to_string(i) + ".log"));
        const std::size_t posted =
            posts(events, "reportScore").size() + posts(events, "reportAchievement").size();
        EXPECT_GE(posted, 2u) << p.output;
        EXPECT_EQ(cachedPosts(save), static_cast<int>(posted)) << testsupport::storeDump(save, "onlinecache");
    }
}
