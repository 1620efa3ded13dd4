// Writes that fail under the binary: its log to a pipe whose reader has gone (`vortana 2>&1 |
// head -1`), and a store past the file-size limit. Either write fails with an error instead of a
// signal ending the run, and what was saved before stays as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/RecordStore.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// In the child before the binary starts: SIGPIPE and SIGXFSZ at their default action, as a
// shell leaves them, and for the second a file-size limit of 1024 bytes.
void defaultSignals() {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
}
void defaultSignalsAndASmallFileLimit() {
    defaultSignals();
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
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
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    Folder tmp;
    const std::string common = "--headless --stepped-clock --frames 300 --resources " + built.string();
    const auto read = testsupport::runVortana("", common + " --data-dir " + (tmp.path / "read").string(), 60);
    ASSERT_EQ(read.status, 0) << read.output;
    const std::vector<int8_t> saved = progressRecord(tmp.path / "read" / "progress.rms");
    ASSERT_FALSE(saved.empty()) << read.output;

    FILE* out = nullptr;
    const pid_t pid = testsupport::startVortana(common + " --data-dir " + (tmp.path / "gone").string(), out,
                                                defaultSignals);
    ASSERT_GT(pid, 0);
    char first[512] = "";
    EXPECT_TRUE(std::fgets(first, sizeof first, out));
    std::fclose(out);
    EXPECT_EQ(std::string(first).rfind("vortana: ", 0), 0u) << first;
    const int status = testsupport::waitForExit(pid, 60);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    EXPECT_EQ(progressRecord(tmp.path / "gone" / "progress.rms"), saved);
}

// A file-size limit below the progress store's size: the save at the level's pause fails with
// the system's reason, the run goes on to its end, and the store holds what the run before saved.
TEST(FailedWritesRun, AStoreSaveCutByTheFileSizeLimitKeepsTheOldStore) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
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
    FILE* out = nullptr;
    const pid_t pid =
        testsupport::startVortana(common + " --frames 600 --input " + (tmp.path / "level.txt").string(), out,
                                  defaultSignalsAndASmallFileLimit);
    ASSERT_GT(pid, 0);
    const testsupport::Proc run = testsupport::finishVortana(pid, out, 60);
    const std::string& output = run.output;
    ASSERT_EQ(run.status, 0) << output;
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
