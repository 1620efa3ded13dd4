// The binary with a paused level saved in "paused": a quit during the boot, before the main menu
// has read the record back, leaves it as it was, and the next start lands in the pause menu over
// the level. Once it has been read back and the level left or ended, the record is gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using testsupport::menusChangedTo;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

class BootQuitRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!fs::exists(built() / "res.bin")) return;
        sFolder = new testsupport::RunFolder("bootquit");
        // Level 0 with autoplay, left by a focus loss in its tap section; the run ends paused.
        std::ofstream(sFolder->path / "pause.txt") << testsupport::kPausedLevelScript;
        const auto run = stepped(sFolder->path / "first",
                                 " --frames 600 --input " + (sFolder->path / "pause.txt").string());
        sRecord = testsupport::readBytes((sFolder->path / "first" / "paused.rms").string());
        if (run.status != 0 || !has(run.output, "store paused saved")) sRecord.clear();
    }
    static void TearDownTestSuite() {
        delete sFolder;
        sFolder = nullptr;
    }
    void SetUp() override {
        if (!fs::exists(built() / "res.bin")) GTEST_SKIP() << "content not built";
        ASSERT_FALSE(sRecord.empty()) << "no paused level to start from";
    }

    static fs::path built() { return fs::path(VORTANA_BINARY_DIR) / "data"; }
    static std::string common(const fs::path& save, const fs::path& resources = built()) {
        return "--headless --resources " + resources.string() + " --data-dir " + save.string();
    }
    // A data folder of its own holding the paused level.
    fs::path saveWithRecord(const std::string& name) {
        const fs::path save = sFolder->path / name;
        fs::remove_all(save);
        fs::create_directories(save);
        testsupport::writeBytes((save / "paused.rms").string(), sRecord);
        return save;
    }
    // A run on the stepped clock; one that hangs is ended after two minutes.
    static testsupport::Proc stepped(const fs::path& save, const std::string& more,
                                     const fs::path& resources = built()) {
        return testsupport::runVortana("", common(save, resources) + " --stepped-clock" + more, 120);
    }
    // A start as the player makes it: the boot, then the main menu's look for the paused level.
    static testsupport::Proc normalStart(const fs::path& save, const std::string& more = " --frames 420") {
        return stepped(save, more);
    }
    static bool restored(const testsupport::Proc& run) {
        const std::vector<int> menus = menusChangedTo(run.output);
        return menus.size() >= 4 &&
               std::vector<int>(menus.end() - 4, menus.end()) == std::vector<int>{6, 7, 19, 21} &&
               has(run.output, "state 6 -> 8 t=");
    }

    static testsupport::RunFolder* sFolder;
    static std::vector<uint8_t> sRecord;
};

testsupport::RunFolder* BootQuitRun::sFolder = nullptr;
std::vector<uint8_t> BootQuitRun::sRecord;

}  // namespace

TEST_F(BootQuitRun, AQuitBeforeTheRecordIsReadBackKeepsItForTheNextStart) {
    // A pack cut short: the start stops with exit 1 once the stores are open.
    const fs::path damaged = sFolder->path / "damaged";
    fs::remove_all(damaged);
    fs::copy(built(), damaged, fs::copy_options::recursive);
    fs::resize_file(damaged / "res.bin", fs::file_size(damaged / "res.bin") / 2);

    const auto frames = [](int n) {
        return [n](const fs::path& save) { return stepped(save, " --frames " + std::to_string(n)); };
    };
    // On the real clock the main menu is seconds away when the signal comes.
    const auto signalAt = [](const char* line, int signal) {
        return [line, signal](const fs::path& save) {
            return testsupport::runUntilSignalled(
                common(save), [line](const std::string& l) { return has(l, line); }, signal);
        };
    };
    struct Case {
        const char* name;
        std::function<testsupport::Proc(const fs::path& save)> quit;
        int status;
        const char* reached;  // a line the run must have written before it quit
    } cases[] = {
        {"--frames 5: the first frames", frames(5), 0, "state 0 -> 1 t="},
        {"--frames 100: the pack loaded", frames(100), 0, "resources: loaded"},
        {"--frames 300: the title", frames(300), 0, "state 4 -> 5 t="},
        // The frame in which the title hands over to the main menu: its first paint, which reads
        // the record, never comes.
        {"--frames 323: the main menu before its first paint", frames(323), 0, "state 5 -> 6 t="},
        {"SIGTERM once the pack is loaded", signalAt("resources: loaded", SIGTERM), 0, "resources: loaded"},
        {"SIGINT at the first splash", signalAt("state 1 -> 4 t=", SIGINT), 0, "state 1 -> 4 t="},
        {"a damaged res.bin", [&](const fs::path& save) { return stepped(save, " --frames 60", damaged); }, 1,
         "cannot read the resources"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path save = saveWithRecord("case");
        const testsupport::Proc quit = c.quit(save);
        EXPECT_EQ(quit.status, c.status) << quit.output;
        EXPECT_TRUE(has(quit.output, c.reached)) << quit.output;
        // A failed start writes its one line only.
        if (c.status == 0) {
            EXPECT_TRUE(has(quit.output, "onExitGame after frames")) << "the game's exit ran\n"
                                                                     << quit.output;
        }
        EXPECT_FALSE(has(quit.output, "-> 21 dir=")) << "quit before the restore\n" << quit.output;
        EXPECT_EQ(testsupport::readBytes((save / "paused.rms").string()), sRecord) << quit.output;

        const testsupport::Proc next = normalStart(save);
        ASSERT_EQ(next.status, 0) << next.output;
        EXPECT_TRUE(restored(next)) << next.output;
    }
}

// Read back, the record goes when the level is left, or when the game quits after it went back to
// the menus without the level. Played to its end, it is replaced by the finished level, kept until
// its results open: the next start brings back its notices, not its pause menu.
TEST_F(BootQuitRun, OnceReadBackTheRecordGoesWhenTheLevelIsLeftOrEnds) {
    const struct Case {
        const char* name;
        const char* input;
        int frames;
        const char* reached;
        bool finished;
    } cases[] = {
        {"left to the location (action 29)", "14000 post A(29,0)\n", 600, "state 8 -> 6 t=", false},
        {"to the main menu without leaving (action 32)", "14000 post A(32)\n", 600, "state 8 -> 6 t=", false},
        {"resumed and played to its end", "14000 post A(28)\n", 1000, "outcome ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path save = saveWithRecord("case");
        const fs::path input = sFolder->path / "input.txt";
        std::ofstream(input) << c.input;
        const testsupport::Proc run =
            normalStart(save, " --frames " + std::to_string(c.frames) + " --input " + input.string());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(has(run.output, "state 6 -> 8 t=")) << "restored\n" << run.output;
        EXPECT_TRUE(has(run.output, c.reached)) << run.output;
        EXPECT_TRUE(has(run.output, "state 7 -> 6 t=") || has(run.output, "state 8 -> 6 t="))
            << "back in the menus at the exit\n"
            << run.output;
        const std::string paused = testsupport::storeDump(save, "paused");
        EXPECT_EQ(has(paused, " finished\n"), c.finished) << paused << run.output;
        if (!c.finished) {
            EXPECT_FALSE(fs::exists(save / "paused.rms")) << run.output;
        }

        const testsupport::Proc next = normalStart(save);
        ASSERT_EQ(next.status, 0) << next.output;
        EXPECT_FALSE(has(next.output, "-> 21 dir=")) << next.output;
        EXPECT_EQ(has(next.output, " -> 14 dir="), c.finished) << "its notices\n" << next.output;
        EXPECT_FALSE(has(next.output, "outcome ")) << next.output;
    }
}
