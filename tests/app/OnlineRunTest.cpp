#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path = fs::temp_directory_path() / ("vortana-online-" + std::to_string(::getpid()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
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

}  // namespace

// A first start signs the player in: the game asks once, the sign-in runs through the main-thread
// queue into the local service, and the signed-in player's achievements and world statistics are
// asked for after it.
TEST(OnlineRun, AFirstStartSignsInAndTakesThePlayer) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const fs::path log = tmp.path / "events.log";
    std::ofstream(tmp.path / "settings.txt") << "GameServiceEventLog = " << log.string() << "\n";
    auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 400 --resources " +
                                             built.string() + " --data-dir " + (tmp.path / "save").string() +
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
    EXPECT_NE(p.output.find("online player set"), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("the main-thread queue is closed"), std::string::npos);
}
