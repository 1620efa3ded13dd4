#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

struct Line {
    std::string kind;
    int from = 0, to = 0;
    int64_t t = 0;
};

std::vector<Line> changes(const std::string& output) {
    static const std::regex kChange("(state|menu) (-?[0-9]+) -> (-?[0-9]+)(?: dir=-?[0-9]+)? t=([0-9]+)");
    std::vector<Line> out;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), kChange); it != std::sregex_iterator();
         ++it)
        out.push_back({(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoll((*it)[4])});
    return out;
}

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("flow") {}
};

}  // namespace

// The binary on the stepped clock boots through the splash screens to the main menu at the game
// times the timers give (3500 ms rounded up to the 33 ms frame), whether or not the focus goes and
// comes back during the boot and in the menus, and exits through the game's exit.
TEST(GameFlowRun, BootsToTheMainMenuAndExits) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    std::ofstream(tmp.path / "focus.txt")
        << "500 focus lost\n1500 focus gained\n11000 focus lost\n12000 focus gained\n";
    for (const std::string& input : {std::string(), "--input " + (tmp.path / "focus.txt").string()}) {
        SCOPED_TRACE(input);
        auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 400 --resources " +
                                                 built.string() + " --data-dir " +
                                                 (tmp.path / "save").string() + " " + input);
        EXPECT_EQ(p.status, 0) << p.output;
        std::vector<Line> states, menus;
        for (const Line& l : changes(p.output)) (l.kind == "state" ? states : menus).push_back(l);
        ASSERT_EQ(states.size(), 4u) << p.output;
        const int want[4][2] = {{0, 1}, {1, 4}, {4, 5}, {5, 6}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(states[i].from, want[i][0]);
            EXPECT_EQ(states[i].to, want[i][1]);
        }
        ASSERT_EQ(menus.size(), 5u) << p.output;
        const int wantMenus[5] = {0, 1, 2, 2, 5};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(menus[i].to, wantMenus[i]);
        if (input.empty()) {
            // Without a pause the frames run on the 33 ms grid.
            for (int i = 1; i < 4; ++i) EXPECT_EQ(states[i].t - states[i - 1].t, 3531) << i;
        }
        EXPECT_EQ(menus[4].t - menus[2].t, 2 * 3531) << "the title splash: two timer periods";
        // Every frame through the GL renderer: set up once, each frame presented.
        std::size_t inits = 0;
        for (std::size_t at = p.output.find("renderer: GL initialised"); at != std::string::npos;
             at = p.output.find("renderer: GL initialised", at + 1))
            ++inits;
        EXPECT_EQ(inits, 1u);
        // 400 presents: the black frame of the GL graphics' set-up and 399 game frames. The two
        // pauses of 1000 ms count their 60 frame periods toward the 400 and present nothing.
        const int presents = input.empty() ? 400 : 340;
        EXPECT_NE(p.output.find("display: " + std::to_string(presents) + " frames presented by the renderer"),
                  std::string::npos);
        const auto exit = p.output.find("onExitGame after frames: " + std::to_string(presents - 1));
        const auto destroy = p.output.find("destroyApp");
        const auto statics = p.output.find("destroyAllStatics");
        ASSERT_NE(exit, std::string::npos) << p.output;
        ASSERT_NE(destroy, std::string::npos);
        ASSERT_NE(statics, std::string::npos);
        EXPECT_LT(destroy, exit);
        EXPECT_LT(exit, statics);
    }
}

// A run whose focus goes and never comes back still ends at its frame limit: the suspended game
// presents nothing and runs no frame, and each 33 ms it waits counts as a frame. So a run ends at
// about the same game time with or without a pause (the exit's save tells it; a suspended loop
// waits in 100 ms steps, so the run may end up to two of them later, and a pause that ends shifts
// the frames by a few ms).
TEST(GameFlowRun, TheFrameLimitCountsTheFramesWaitedWhileSuspended) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    std::ofstream(tmp.path / "lost.txt") << "4000 focus lost\n";
    std::ofstream(tmp.path / "back.txt") << "4000 focus lost\n5000 focus gained\n";
    static const std::regex kStart("state 0 -> 1 t=([0-9]+)");
    static const std::regex kSave("store progress saved [0-9]+ bytes t=([0-9]+)");
    struct Case {
        const char* script;
        int presents;  // the set-up's black frame and the game frames
        int64_t lateBy;
    };
    int64_t unpausedEnd = -1;
    for (const Case& c : {Case{"", 200, 0}, Case{"lost.txt", 123, 200}, Case{"back.txt", 170, 33}}) {
        SCOPED_TRACE(c.script);
        const std::string input = *c.script ? " --input " + (tmp.path / c.script).string() : "";
        fs::remove_all(tmp.path / "save");
        auto p =
            testsupport::runVortana("",
                                    "--headless --stepped-clock --frames 200 --resources " + built.string() +
                                        " --data-dir " + (tmp.path / "save").string() + input,
                                    60);
        ASSERT_EQ(p.status, 0) << p.output;
        EXPECT_NE(p.output.find("display: " + std::to_string(c.presents) + " frames presented"),
                  std::string::npos)
            << p.output;
        EXPECT_NE(p.output.find("onExitGame after frames: " + std::to_string(c.presents - 1)),
                  std::string::npos)
            << "no game frame while suspended";
        std::smatch m;
        ASSERT_TRUE(std::regex_search(p.output, m, kStart)) << p.output;
        const int64_t start = std::stoll(m[1]);
        int64_t end = -1;  // the last save: the exit's
        for (auto it = std::sregex_iterator(p.output.begin(), p.output.end(), kSave);
             it != std::sregex_iterator(); ++it)
            end = std::stoll((*it)[1]) - start;
        ASSERT_GE(end, 0) << p.output;
        if (unpausedEnd < 0) unpausedEnd = end;
        EXPECT_GE(end, unpausedEnd - 33);
        EXPECT_LE(end, unpausedEnd + c.lateBy);
    }
}

// A pack one entry short never completes: the boot ends with one message naming res.bin and the
// entry count, and a non-zero exit code, instead of a boot screen for ever.
TEST(GameFlowRun, APackOneEntryShortEndsTheBoot) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    fs::copy(built, tmp.path / "data", fs::copy_options::recursive);
    // The last entry (the menu definitions, kept in sub-pack 0) is a bare type word: drop it and
    // count one entry less.
    const fs::path pack = tmp.path / "data" / "res.bin";
    fs::resize_file(pack, fs::file_size(pack) - 2);
    {
        std::fstream f(pack, std::ios::in | std::ios::out | std::ios::binary);
        const char count[2] = {static_cast<char>(2925 >> 8), static_cast<char>(2925 & 0xFF)};
        f.write(count, 2);
    }
    auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 400 --resources " +
                                             (tmp.path / "data").string() + " --data-dir " +
                                             (tmp.path / "save").string());
    EXPECT_NE(p.status, 0) << p.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(p.output, m, std::regex("cannot read the resources: [^\n]*")));
    const std::string message = m[0];
    EXPECT_NE(message.find("/res.bin"), std::string::npos) << message;
    EXPECT_NE(message.find("2925"), std::string::npos) << message;
    EXPECT_EQ(p.output.find("cannot read the resources", m.position() + 1), std::string::npos) << "once";
    EXPECT_EQ(p.output.find("state 1 -> 4"), std::string::npos) << p.output;
}
