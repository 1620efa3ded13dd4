// The binary's start as a new user meets it: a display that is not there, a signal in the first
// moments, a screenshot that cannot be written, a machine without a sound card.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/RunVortana.h"
#include "support/TempFolder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string binary() { return std::string(VORTANA_BINARY_DIR) + "/vortana"; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// An X display number with no server: no lock file and no socket.
int freeDisplay() {
    for (int n = 99;; ++n)
        if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return n;
}

// Starts the binary with SIGINT and SIGTERM blocked and at their default action, so a signal
// sent before main is held for it instead of ending the process. Output goes to log.
pid_t spawnBlocked(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> argv{binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &both);
    posix_spawnattr_setsigdefault(&attr, &both);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, binary().c_str(), &files, &attr, cargs.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

}  // namespace

TEST(StartUp, AnUnreachableDisplayFailsWithOneMessageNamingIt) {
    if (!fs::exists(binary())) GTEST_SKIP() << "vortana not built";
    std::string display = ":" + std::to_string(freeDisplay());
    // SDL's failed start leaves its D-Bus connection behind, which the sanitizer build would report.
    auto p = testsupport::runVortana(
        "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=" + display +
            " LSAN_OPTIONS=suppressions=" VORTANA_SOURCE_DIR
            "/tests/support/dbus-leak.supp:print_suppressions=0",
        "--frames 5");
    EXPECT_EQ(p.status, 1) << p.output;
    auto out = lines(p.output);
    ASSERT_EQ(out.size(), 1u) << p.output;
    EXPECT_NE(out[0].find("DISPLAY=" + display), std::string::npos) << out[0];
    EXPECT_NE(out[0].find("--headless"), std::string::npos) << out[0];
}

TEST(StartUp, AWindowedRunPrintsOnlyItsOwnLines) {
    if (!fs::exists(binary())) GTEST_SKIP() << "vortana not built";
    std::string dir = testsupport::makeTempFolder("startup");
    // The audio libraries' chatter on a machine without a sound card would come first.
    auto p = testsupport::runVortana("SDL_VIDEODRIVER=offscreen", "--frames 5 --data-dir " + dir + "/save");
    EXPECT_EQ(p.status, 0) << p.output;
    auto out = lines(p.output);
    EXPECT_FALSE(out.empty());
    for (const auto& l : out) EXPECT_EQ(l.rfind("vortana: ", 0), 0u) << l;
    testsupport::removeFolder(dir);
}

TEST(StartUp, AScreenshotThatCannotBeWrittenFailsBeforeTheFirstFrame) {
    if (!fs::exists(binary())) GTEST_SKIP() << "vortana not built";
    std::string dir = testsupport::makeTempFolder("startup");
    const std::string run = "--headless --stepped-clock --data-dir " + dir + "/save ";
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string message;
        std::string file;  // must not exist afterwards
    } cases[] = {
        {"missing folder", run + "--frames 30 --screenshot " + dir + "/none/shot.png", 1,
         "screenshot: cannot write " + dir + "/none/shot.png", dir + "/none/shot.png"},
        {"a folder", run + "--frames 30 --screenshot " + dir, 1, "screenshot: cannot write " + dir, ""},
        // The check's own probe file is gone when another start failure follows.
        {"later start failure",
         run + "--frames 30 --input " + dir + "/none.txt --screenshot " + dir + "/shot.png", 1, "none.txt",
         dir + "/shot.png"},
        {"no frame to write", run + "--frames 0 --screenshot " + dir + "/shot.png", 2,
         "--screenshot needs a frame", dir + "/shot.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = testsupport::runVortana("", c.args);
        EXPECT_EQ(p.status, c.status) << p.output;
        auto out = lines(p.output);
        ASSERT_EQ(out.size(), 1u) << p.output;
        EXPECT_NE(out[0].find(c.message), std::string::npos) << out[0];
        if (!c.file.empty()) {
            EXPECT_FALSE(fs::exists(c.file));
        }
    }
    testsupport::removeFolder(dir);
}

// A signal at any moment from the spawn on quits cleanly: the run would go on for ever without it.
TEST(StartUp, InterruptOrTerminateRightAfterLaunchQuitsCleanly) {
    if (!fs::exists(binary())) GTEST_SKIP() << "vortana not built";
    std::string dir = testsupport::makeTempFolder("startup");
    std::string log = dir + "/out.txt";
    for (int i = 0; i < 20; ++i) {
        int sig = i % 2 ? SIGTERM : SIGINT;
        SCOPED_TRACE("run " + std::to_string(i) + " signal " + std::to_string(sig));
        pid_t pid = spawnBlocked({"--headless", "--stepped-clock", "--data-dir", dir + "/save"}, log);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(i * 2500));
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    testsupport::removeFolder(dir);
}
