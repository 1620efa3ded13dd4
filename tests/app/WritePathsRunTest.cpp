// What the game writes is as safe as what it reads: a FIFO, a device or a link where the game
// writes a file is never waited on nor written through. Each run has a kill timeout, so a write
// that blocks shows as a failure (status 137), not as a hung test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

void fifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p; }
void linkTo(const fs::path& target, const fs::path& p) { fs::create_symlink(target, p); }

}  // namespace

TEST(WritePathsRun, AFifoADeviceOrALinkWhereTheGameWritesIsNeitherWaitedOnNorWrittenThrough) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    testsupport::RunFolder run("writepaths");
    const fs::path save = run.path / "save", outside = run.path / "outside.txt";
    const std::string keep = "not the game's";
    // A fresh data folder: the boot writes the progress store, the exit the options store.
    struct Case {
        std::string what;
        std::string file;  // under the run's folder
        std::function<void(const fs::path&)> make;
        std::string extra;  // more arguments; FILE is the file's path
        int status;
        std::string line;      // once in the output; PATH is the file's path
        std::string saved;     // the store that must be saved all the same
        std::string script;    // an input script, FILE for the file's path
        std::string settings;  // a settings file, FILE for the file's path
    } cases[] = {
        {"FIFO at progress.rms.tmp", "save/progress.rms.tmp", fifo, "", 0,
         "PATH: not a regular file; removed", "progress", "", ""},
        {"FIFO at options.rms.tmp", "save/options.rms.tmp", fifo, "", 0, "PATH: not a regular file; removed",
         "options", "", ""},
        {"device at options.rms.tmp", "save/options.rms.tmp",
         [](const fs::path& p) { linkTo("/dev/zero", p); }, "", 0, "PATH: not a regular file; removed",
         "options", "", ""},
        {"link to a file outside at progress.rms.tmp", "save/progress.rms.tmp",
         [&](const fs::path& p) { linkTo(outside, p); }, "", 0, "PATH: not a regular file; removed",
         "progress", "", ""},
        {"FIFO as --screenshot", "shot.png", fifo, "--screenshot FILE", 1,
         "screenshot: cannot write PATH: not a regular file", "", "", ""},
        {"device as --screenshot", "shot.png", [](const fs::path& p) { linkTo("/dev/zero", p); },
         "--screenshot FILE", 1, "screenshot: cannot write PATH: not a regular file", "", "", ""},
        {"FIFO as a shot of the input script", "shot.png", fifo, "", 1,
         "screenshot: cannot open PATH: not a regular file", "options", "2000 shot FILE\n", ""},
        {"FIFO as the event log", "events.jsonl", fifo, "", 0,
         "gameservice: game service event log PATH: not a regular file", "options", "",
         "GameServiceEventLog = FILE\n"},
        {"/dev/full as the event log",
         "",
         {},
         "",
         0,
         "gameservice: game service event log /dev/full: not a regular file",
         "options",
         "",
         "GameServiceEventLog = /dev/full\n"},
    };
    auto withFile = [](std::string text, const std::string& file) {
        for (auto at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at + file.size()))
            text.replace(at, 4, file);
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(save);
        fs::create_directories(save);
        fs::remove(run.path / "shot.png");
        fs::remove(run.path / "events.jsonl");
        std::ofstream(outside) << keep;
        const fs::path file = run.path / c.file;
        if (c.make) c.make(file);
        std::string args = "--headless --stepped-clock --frames 150 --resources " + built.string() +
                           " --data-dir " + save.string() + " " + withFile(c.extra, file.string());
        if (!c.script.empty()) {
            std::ofstream(run.path / "script.txt") << withFile(c.script, file.string());
            args += " --input " + (run.path / "script.txt").string();
        }
        if (!c.settings.empty()) {
            std::ofstream(run.path / "settings.txt") << withFile(c.settings, file.string());
            args += " --settings " + (run.path / "settings.txt").string();
        }
        const testsupport::Proc p = testsupport::runVortana("", args, 30);
        EXPECT_EQ(p.status, c.status) << p.output;
        std::string line = c.line;
        if (auto at = line.find("PATH"); at != std::string::npos) line.replace(at, 4, file.string());
        EXPECT_EQ(testsupport::occurrences(p.output, line + "\n"), 1) << p.output;
        if (!c.saved.empty()) {
            EXPECT_NE(p.output.find("store " + c.saved + " saved"), std::string::npos) << p.output;
            EXPECT_TRUE(fs::is_regular_file(save / (c.saved + ".rms")));
            EXPECT_FALSE(fs::exists(fs::symlink_status(save / (c.saved + ".rms.tmp"))));
        }
        EXPECT_EQ(testsupport::readBytes(outside), std::vector<uint8_t>(keep.begin(), keep.end()))
            << "the file a link names is untouched";
    }
}

// SIGTERM ends a game that met a FIFO at a store's temporary name as any other: the save never
// waited on it, so the shutdown is not held either.
TEST(WritePathsRun, SigtermEndsAGameThatMetAFifoWhereItSaves) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    testsupport::RunFolder run("writepaths-term");
    const fs::path save = run.path / "save";
    fs::create_directories(save);
    fifo(save / "progress.rms.tmp");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        // timeout hands the SIGTERM on to the game, and kills a game that would not end.
        const std::string cmd = "exec timeout -s KILL " + std::to_string(60 * VORTANA_TIMEOUT_SCALE) + " " +
                                std::string(VORTANA_BINARY_DIR) +
                                "/vortana --headless --stepped-clock --resources " + built.string() +
                                " --data-dir " + save.string();
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    std::string log;
    char buf[512];
    bool signalled = false;
    while (std::fgets(buf, sizeof buf, out)) {
        log += buf;
        // The boot is over and the progress store is being saved: the moment the FIFO held the game.
        if (!signalled && std::string(buf).find("state 1 -> 4") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ::kill(pid, SIGTERM);
            signalled = true;
        }
    }
    std::fclose(out);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(signalled) << log;
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("store progress saved"), std::string::npos) << log;
    EXPECT_EQ(log.find("shutdown did not finish"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_regular_file(save / "progress.rms"));
}
