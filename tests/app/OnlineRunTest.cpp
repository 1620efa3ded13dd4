#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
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
#include "support/KillLoop.h"
#include "support/LogTime.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"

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
std::vector<std::string> humanPresses(int64_t sectionStart) {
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

// The tour, the presses and `after` (times after the section start), sorted by time.
void writeScript(const fs::path& file, int64_t start,
                 const std::vector<std::pair<int64_t, std::string>>& after) {
    std::vector<std::string> all(std::begin(kTour), std::end(kTour));
    for (const std::string& l : humanPresses(start)) all.push_back(l);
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
// later: the leaderboards still hold one best entry for the player, and no achievement comes down
// (the country progress was raised meanwhile, as by a play on another device).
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

    EXPECT_EQ(sqlite(db, "select count(*) from score_report where category = 'vortana.switzerland'"), "2\n")
        << "both attempts applied";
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
// ends with the level's two scores as each leaderboard's one best entry and each achievement once
// at its completion, as an uninterrupted run leaves them, and no post waits any more. A post the
// service applied before the kill is sent again; that adds a score row of the same value and
// leaves the achievement at its highest completion. VORTANA_ONLINE_KILLS sets the number of kills.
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
    auto scores = [](const fs::path& db) { return scoreRows(db, true); };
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

// Level 0 won by hand and stopped after its result, before the results screen has counted up and
// posted it: by the end of the frames, by SIGTERM or by SIGKILL during the notices or the
// count-up, or by a focus loss in the notices whose restored pause menu the next start leaves by
// Main menu. The result waits in the progress record; the next start sends it at the main menu, so
// the service holds each score row once and the achievements as an uninterrupted run leaves them,
// and a start after that sends nothing again.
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
    auto focusLost = kToTheResults;
    focusLost.push_back({22500, "focus lost"});
    writeScript(tmp.path / "focus.txt", start, focusLost);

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
    const struct {
        const char* name;
        std::function<std::string(const fs::path&)> stop;
        const char* next = "";  // the next start's input
    } stops[] = {
        {"the frames end in the count-up",
         [&](const fs::path& save) {
             return testsupport::runVortana("",
                                            playArgs(tmp.path / "play.txt", (start + 26500) / kFrame, save))
                 .output;
         }},
        {"SIGTERM as the results open",
         [&](const fs::path& save) {
             return testsupport::runUntilSignalled(playArgs(tmp.path / "play.txt", frames, save),
                                                   atLine("menu 7 -> 13 "), SIGTERM)
                 .output;
         }},
        {"SIGINT in the notices",
         [&](const fs::path& save) {
             return testsupport::runUntilSignalled(playArgs(tmp.path / "play.txt", frames, save),
                                                   atLine("outcome "), SIGINT)
                 .output;
         }},
        {"SIGKILL in the notices",
         [&](const fs::path& save) {
             bool killed = false;
             const std::string out = testsupport::runUntilKilled(
                 playArgs(tmp.path / "play.txt", frames, save), atLine("outcome "), killed);
             EXPECT_TRUE(killed) << out;
             return out;
         }},
        {"a focus loss in the notices",
         [&](const fs::path& save) {
             return testsupport::runVortana("",
                                            playArgs(tmp.path / "focus.txt", (start + 23500) / kFrame, save))
                 .output;
         },
         // The restored pause menu over the finished level, left by its Main menu.
         "14000 post A(29,4)\n"},
    };
    for (const auto& s : stops) {
        SCOPED_TRACE(s.name);
        const fs::path save = tmp.path / "save", db = save / "gameservice.db";
        fs::remove_all(save);
        const std::string first = s.stop(save);
        ASSERT_EQ(judged(first).outcome, 1) << first;
        ASSERT_EQ(first.find("online post id="), std::string::npos) << "stopped before the post\n" << first;
        EXPECT_NE(testsupport::storeDump(save, "progress").find("\npending posts 0x1\n"), std::string::npos);

        std::ofstream(tmp.path / "next.txt") << s.next;
        for (int again = 0; again < 2; ++again) {
            const auto next =
                run(save, tmp.path / "settings.txt", kEpoch + (frames + 100 * again) * kFrame + 301000, 600,
                    again == 0 ? tmp.path / "next.txt" : fs::path());
            ASSERT_EQ(next.status, 0) << next.output;
            if (again == 0 && *s.next) {
                EXPECT_NE(next.output.find("action 29 4 "), std::string::npos) << next.output;
            }
            EXPECT_EQ(testsupport::occurrences(next.output, "posting results left pending"),
                      again == 0 ? 1 : 0)
                << next.output;
            EXPECT_EQ(scoreRows(db, false), wantScores) << first << next.output;
            EXPECT_EQ(achievementRows(db), wantAchievements) << next.output;
            EXPECT_EQ(cachedPosts(save), 0) << next.output;
            EXPECT_EQ(testsupport::storeDump(save, "progress").find("pending posts"), std::string::npos);
        }
    }
}
