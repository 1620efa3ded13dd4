// What the game writes is as safe as what it reads: a FIFO, a device or a link where the game
// writes a file is never waited on nor written through. Each run has a kill timeout, so a write
// that blocks shows as a failure (status 137), not as a hung test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"
#include "support/SocketFile.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

void fifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p; }
void linkTo(const fs::path& target, const fs::path& p) { fs::create_symlink(target, p); }

// The level's script played in a run of its own with `save` as its data folder.
std::future<testsupport::Proc> playLevelIn(const fs::path& save, const fs::path& script) {
    return std::async(std::launch::async, [save, script] {
        return testsupport::runVortana("",
                                       "--headless --stepped-clock --frames 1500 --resources " +
                                           (fs::path(VORTANA_BINARY_DIR) / "data").string() + " --data-dir " +
                                           save.string() + " --input " + script.string(),
                                       120);
    });
}

}  // namespace

TEST(WritePathsRun, AFifoADeviceOrALinkWhereTheGameWritesIsNeitherWaitedOnNorWrittenThrough) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    testsupport::RunFolder run("writepaths");
    const fs::path save = run.path / "save", outside = run.path / "outside.txt";
    // Where a dangling link points: nothing may be made there.
    const fs::path nowhere = run.path / "nowhere.png";
    auto toOutside = [&](const fs::path& p) { linkTo(outside, p); };
    auto toNowhere = [&](const fs::path& p) { linkTo(nowhere, p); };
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
        {"/dev/zero as --screenshot",
         "",
         {},
         "--screenshot /dev/zero",
         1,
         "screenshot: cannot write /dev/zero: not a regular file",
         "",
         "",
         ""},
        {"link to a file outside as --screenshot", "shot.png", toOutside, "--screenshot FILE", 1,
         "screenshot: cannot write PATH: not a regular file", "", "", ""},
        {"dangling link as --screenshot", "shot.png", toNowhere, "--screenshot FILE", 1,
         "screenshot: cannot write PATH: not a regular file", "", "", ""},
        {"FIFO as a shot of the input script", "shot.png", fifo, "", 1,
         "screenshot: cannot open PATH: not a regular file", "options", "2000 shot FILE\n", ""},
        {"link to a file outside as a shot of the input script", "shot.png", toOutside, "", 1,
         "screenshot: cannot open PATH: not a regular file", "options", "2000 shot FILE\n", ""},
        {"dangling link as a shot of the input script", "shot.png", toNowhere, "", 1,
         "screenshot: cannot open PATH: not a regular file", "options", "2000 shot FILE\n", ""},
        {"link to a file outside as the event log", "events.jsonl", toOutside, "", 0,
         "gameservice: game service event log PATH: not a regular file", "options", "",
         "GameServiceEventLog = FILE\n"},
        {"dangling link as the event log", "events.jsonl", toNowhere, "", 0,
         "gameservice: game service event log PATH: not a regular file", "options", "",
         "GameServiceEventLog = FILE\n"},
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
        fs::remove(nowhere);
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
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << "nothing made where a link points";
    }
}

// SIGTERM ends a game that met a FIFO at a store's temporary name as any other: the save never
// waited on it, so the shutdown is not held either.
TEST(WritePathsRun, SigtermEndsAGameThatMetAFifoWhereItSaves) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    testsupport::RunFolder run("writepaths-term");
    const fs::path save = run.path / "save";
    fs::create_directories(save);
    fifo(save / "progress.rms.tmp");
    bool signalled = false;
    // The boot is over and the progress store is being saved: the moment the FIFO held the game.
    // A game that would not end is killed, and fails the test.
    const testsupport::Proc p = testsupport::runUntilSignalled(
        "--headless --stepped-clock --resources " + built.string() + " --data-dir " + save.string(),
        [&](const std::string& line) {
            if (line.find("state 1 -> 4") == std::string::npos) return false;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return signalled = true;
        },
        SIGTERM, 60);
    const std::string& log = p.output;
    EXPECT_TRUE(signalled) << log;
    EXPECT_EQ(p.status, 0) << log;
    EXPECT_NE(log.find("store progress saved"), std::string::npos) << log;
    EXPECT_EQ(log.find("shutdown did not finish"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_regular_file(save / "progress.rms"));
}

// A folder, a FIFO or a socket at a store's name would stop every save of that store for the
// run: it is set aside as a damaged store is, with one line, and the store is saved; a level won
// in that run is kept.
TEST(WritePathsRun, WhatIsNoFileAtAStoresNameIsSetAsideAndTheStoreSaved) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder run("writepaths-aside");
    // Level 0 with autoplay (the tutorial counted as played), played to its end and its results.
    std::ofstream(run.path / "level.txt") << "11000 post A(24,2)\n11500 post A(5,3)\n12000 post A(25,0)\n";
    auto folder = [](const fs::path& p) { fs::create_directory(p); };
    auto socket = [](const fs::path& p) { ASSERT_TRUE(testsupport::makeSocketFile(p)) << p; };
    const struct {
        const char* store;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    } cases[] = {
        {"progress", folder, fs::file_type::directory}, {"progress", fifo, fs::file_type::fifo},
        {"progress", socket, fs::file_type::socket},    {"options", folder, fs::file_type::directory},
        {"options", fifo, fs::file_type::fifo},         {"options", socket, fs::file_type::socket},
    };
    static const std::regex kOutcome("outcome 1 grade=[0-9]+ score=([0-9]+) t=");
    static const std::regex kRow0("\nrow 0 -?[0-9]+ -?[0-9]+ ([0-9]+) ");
    // The runs side by side, each in a folder of its own.
    std::vector<std::future<testsupport::Proc>> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const fs::path save = run.path / std::to_string(i);
        fs::create_directories(save);
        cases[i].make(save / (std::string(cases[i].store) + ".rms"));
        runs.push_back(playLevelIn(save, run.path / "level.txt"));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const fs::path save = run.path / std::to_string(i), file = save / (std::string(c.store) + ".rms");
        SCOPED_TRACE(file.string() + " " + std::to_string(static_cast<int>(c.type)));
        const testsupport::Proc p = runs[i].get();
        ASSERT_EQ(p.status, 0) << p.output;
        EXPECT_EQ(testsupport::occurrences(p.output, "vortana: " + file.string() +
                                                         ": not a regular file; set aside as " +
                                                         file.string() + ".damaged\n"),
                  1)
            << p.output;
        EXPECT_EQ(p.output.find(" not saved"), std::string::npos) << p.output;
        EXPECT_NE(p.output.find("store " + std::string(c.store) + " saved"), std::string::npos) << p.output;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(fs::symlink_status(file.string() + ".damaged").type(), c.type) << "kept as it was";
        // The won level is kept locally, with its score.
        std::smatch outcome, row;
        ASSERT_TRUE(std::regex_search(p.output, outcome, kOutcome)) << p.output;
        const testsupport::Proc dump = testsupport::runStoredump(save, "progress");
        EXPECT_EQ(dump.status, 0) << dump.output;
        ASSERT_TRUE(std::regex_search(dump.output, row, kRow0)) << dump.output;
        EXPECT_EQ(row[1].str(), outcome[1].str()) << dump.output;
    }
}

// The temporary name of a store's save is the game's own: a folder there is set aside with what it
// holds, as a damaged store is, and anything else there is removed, each with one line; every
// save of the store goes through, and the level won in that run is kept.
TEST(WritePathsRun, WhatIsAtAStoresTemporaryNameNeverStopsItsSave) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    testsupport::RunFolder run("writepaths-tmp");
    // Level 0 with autoplay (the tutorial counted as played), played to its end and its results.
    std::ofstream(run.path / "level.txt") << "11000 post A(24,2)\n11500 post A(5,3)\n12000 post A(25,0)\n";
    const fs::path outside = run.path / "outside.txt", nowhere = run.path / "nowhere";
    const std::string keep = "not the game's";
    std::ofstream(outside) << keep;
    auto folder = [](const fs::path& p) {
        fs::create_directory(p);
        std::ofstream(p / "kept") << "kept";
    };
    auto socket = [](const fs::path& p) { ASSERT_TRUE(testsupport::makeSocketFile(p)) << p; };
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool setAside;  // otherwise removed
    } cases[] = {
        {"folder", folder, true},
        {"FIFO", fifo, false},
        {"socket", socket, false},
        {"link to a file outside", [&](const fs::path& p) { linkTo(outside, p); }, false},
        {"link to nothing", [&](const fs::path& p) { linkTo(nowhere, p); }, false},
    };
    const char* const stores[] = {"progress", "options"};
    static const std::regex kOutcome("outcome 1 grade=[0-9]+ score=([0-9]+) t=");
    // The runs side by side, each in a folder of its own.
    std::vector<std::future<testsupport::Proc>> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const fs::path save = run.path / std::to_string(i);
        fs::create_directories(save);
        for (const char* store : stores) cases[i].make(save / (std::string(store) + ".rms.tmp"));
        runs.push_back(playLevelIn(save, run.path / "level.txt"));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path save = run.path / std::to_string(i);
        const testsupport::Proc p = runs[i].get();
        ASSERT_EQ(p.status, 0) << p.output;
        EXPECT_EQ(p.output.find(" not saved"), std::string::npos) << p.output;
        EXPECT_EQ(p.output.find("failed"), std::string::npos) << p.output;
        for (const char* store : stores) {
            SCOPED_TRACE(store);
            const std::string tmp = (save / (std::string(store) + ".rms.tmp")).string();
            const std::string line = c.setAside
                                         ? tmp + ": not a regular file; set aside as " + tmp + ".damaged"
                                         : tmp + ": not a regular file; removed";
            EXPECT_EQ(testsupport::occurrences(p.output, "vortana: " + line + "\n"), 1) << p.output;
            EXPECT_NE(p.output.find("store " + std::string(store) + " saved"), std::string::npos) << p.output;
            EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
            if (c.setAside) {
                EXPECT_EQ(testsupport::readBytes(tmp + ".damaged/kept"),
                          std::vector<uint8_t>({'k', 'e', 'p', 't'}))
                    << "kept with what it held";
            }
        }
        EXPECT_EQ(testsupport::readBytes(outside), std::vector<uint8_t>(keep.begin(), keep.end()))
            << "the file a link names is untouched";
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << "nothing made where a link points";
        // Both stores read back: the options, and the won level with its score.
        std::smatch outcome;
        ASSERT_TRUE(std::regex_search(p.output, outcome, kOutcome)) << p.output;
        const testsupport::Proc dump = testsupport::runStoredump(save, "options progress");
        EXPECT_EQ(dump.status, 0) << dump.output;
        EXPECT_NE(dump.output.find("options: 9 ints "), std::string::npos) << dump.output;
        const std::vector<int> row = testsupport::progressRow(dump.output, 0);
        ASSERT_EQ(row.size(), 14u) << dump.output;
        EXPECT_EQ(std::to_string(row[3]), outcome[1].str()) << dump.output;
    }
}
