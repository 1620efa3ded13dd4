// Writes that fail under the binary: its log to a pipe whose reader has gone (`vortana 2>&1 |
// head -1`), and a store past the file-size limit. Either write fails with an error instead of a
// signal ending the run, and what was saved before stays as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/RecordStore.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of the pipe the child's standard output and error go to
};

// Starts the binary with its output into a pipe, SIGPIPE and SIGXFSZ at their default action (as
// a shell leaves them), and a file-size limit when fileLimit is above 0.
Child start(const std::string& args, rlim_t fileLimit) {
    Child c;
    int fds[2];
    if (pipe(fds) != 0) return c;
    const std::string cmd = std::string(VORTANA_BINARY_DIR) + "/vortana " + args;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        if (fileLimit > 0) {
            const rlimit limit{fileLimit, fileLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    c.out = fds[0];
    return c;
}

// The child's wait status; a child still running after the time is killed first.
int finish(pid_t pid, int seconds) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(seconds * VORTANA_TIMEOUT_SCALE);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// The progress store's one record, empty when the file is not a sound store.
std::vector<int8_t> progressRecord(const fs::path& file) {
    const std::vector<uint8_t> bytes = testsupport::readBytes(file.string());
    try {
        const platform::RecordStore::Image image = platform::RecordStore::parse(bytes.data(), bytes.size());
        return image.records.size() == 1 ? image.records[0].bytes : std::vector<int8_t>{};
    } catch (const std::exception&) {
        return {};
    }
}

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("failedwrites") {}
};

}  // namespace

// The reader takes the first line and goes; the run writes its next lines into nothing, ends as
// usual and saves at its end what a run with a reader saves.
TEST(FailedWritesRun, ALogReaderThatGoesAwayLeavesTheRunToEndAndSave) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::string common = "--headless --stepped-clock --frames 300 --resources " + built.string();
    const auto read = testsupport::runVortana("", common + " --data-dir " + (tmp.path / "read").string(), 60);
    ASSERT_EQ(read.status, 0) << read.output;
    const std::vector<int8_t> saved = progressRecord(tmp.path / "read" / "progress.rms");
    ASSERT_FALSE(saved.empty()) << read.output;

    const Child c = start(common + " --data-dir " + (tmp.path / "gone").string(), 0);
    ASSERT_GT(c.pid, 0);
    std::string first;
    for (char ch; first.find('\n') == std::string::npos && ::read(c.out, &ch, 1) == 1;) first += ch;
    close(c.out);
    EXPECT_NE(first.find("vortana: "), std::string::npos) << first;
    const int status = finish(c.pid, 60);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    EXPECT_EQ(progressRecord(tmp.path / "gone" / "progress.rms"), saved);
}

// A file-size limit below the progress store's size: the save at the level's pause fails with
// the system's reason, the run goes on to its end, and the store holds what the run before saved.
TEST(FailedWritesRun, AStoreSaveCutByTheFileSizeLimitKeepsTheOldStore) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const fs::path save = tmp.path / "save";
    const std::string common =
        "--headless --stepped-clock --resources " + built.string() + " --data-dir " + save.string();
    const auto before = testsupport::runVortana("", common + " --frames 300", 60);
    ASSERT_EQ(before.status, 0) << before.output;
    const std::vector<uint8_t> old = testsupport::readBytes((save / "progress.rms").string());
    ASSERT_FALSE(progressRecord(save / "progress.rms").empty()) << before.output;
    ASSERT_GT(old.size(), 1024u);

    // Level 0 with autoplay, then a focus loss in its taps: progress and paused are saved.
    std::ofstream(tmp.path / "level.txt") << testsupport::kPausedLevelScript;
    const Child c = start(common + " --frames 600 --input " + (tmp.path / "level.txt").string(), 1024);
    ASSERT_GT(c.pid, 0);
    const std::string output = readAll(c.out);
    close(c.out);
    const int status = finish(c.pid, 60);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << output;
    const std::string tmpFile = (save / "progress.rms.tmp").string();
    EXPECT_NE(output.find("cannot write " + tmpFile + ": File too large"), std::string::npos) << output;
    EXPECT_NE(output.find("store progress not saved"), std::string::npos) << output;
    EXPECT_EQ(output.find("store progress saved"), std::string::npos) << output;
    EXPECT_EQ(testsupport::readBytes((save / "progress.rms").string()), old);
    EXPECT_FALSE(fs::exists(tmpFile)) << "the cut copy is removed";
    // A write that failed is no damage: nothing is set aside, the game service's database included.
    for (const auto& entry : fs::directory_iterator(save))
        EXPECT_EQ(entry.path().string().find(".damaged"), std::string::npos) << entry.path() << "\n"
                                                                             << output;
}
