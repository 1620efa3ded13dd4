// The binary on the stepped clock, killed in a level: a focus loss in the middle of level 0's tap
// section writes "paused" and "progress", then SIGKILL. The next start lands in the pause menu over
// the level screen, with the world map, the location and the level beneath, and the stage as it
// was saved; resuming plays the tap section on. A damaged "paused" keeps the main menu and is gone;
// a damaged store file is kept as NAME.rms.damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "game/RecordTags.h"
#include "platform/RecordStore.h"
#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

using testsupport::menusChangedTo;

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("kill") {}
};

std::vector<uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts the game with `args`, reads its log until a line holds `until`, then kills it with
// SIGKILL. The log so far; killed tells whether it died of the signal.
std::string runUntilKilled(const std::string& args, const std::string& until, bool& killed) {
    return testsupport::runUntilKilled(
        args, [&](const std::string& line) { return line.find(until) != std::string::npos; }, killed);
}

// The record store file's one record: "VRS1", next id, count, then id, length, bytes, CRC-32.
std::vector<uint8_t> onlyRecord(const std::vector<uint8_t>& file) {
    if (file.size() < 28) return {};
    const std::size_t n = (std::size_t(file[16]) << 24) | (file[17] << 16) | (file[18] << 8) | file[19];
    if (20 + n + 4 != file.size()) return {};
    return {file.begin() + 20, file.begin() + 20 + static_cast<std::ptrdiff_t>(n)};
}

// The saved level's tags ("paused" ends with the stage's 45 bytes and them), as the game reads them.
game::RecordTags::SavedLevel savedTags(const std::vector<uint8_t>& record) {
    game::RecordTags::SavedLevel tags;
    game::RecordTags::findAtEnd(record.data(), record.size(), tags);
    return tags;
}

bool cheatMarked(const std::vector<uint8_t>& saved) { return savedTags(saved).cheated; }

std::vector<uint8_t> stageTail(const std::vector<uint8_t>& saved) {
    game::RecordTags::SavedLevel tags;
    const std::size_t end = game::RecordTags::findAtEnd(saved.data(), saved.size(), tags);
    return end < 45 ? std::vector<uint8_t>{}
                    : std::vector<uint8_t>(saved.begin() + static_cast<std::ptrdiff_t>(end - 45),
                                           saved.begin() + static_cast<std::ptrdiff_t>(end));
}

// A store file holding `record` alone, with its checksum, as RecordStore writes it.
std::vector<uint8_t> storeFileOf(const std::vector<uint8_t>& file, const std::vector<uint8_t>& record) {
    std::vector<uint8_t> out(file.begin(), file.begin() + 16);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(record.size() >> (24 - 8 * i)));
    out.insert(out.end(), record.begin(), record.end());
    const uint32_t crc = platform::RecordStore::checksum(out.data(), out.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    return out;
}

int32_t intAt(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) |
                                (uint32_t(b[at + 2]) << 8) | b[at + 3]);
}

}  // namespace

TEST(KillRestoreRun, AKillInATapSectionRestartsInThePauseMenuWithTheStageAsSaved) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const fs::path save = tmp.path / "save";
    const std::string common =
        "--headless --stepped-clock --resources " + built.string() + " --data-dir " + save.string();
    // Level 0 with autoplay; its taps run from about 14.5 s to 26 s of the game clock.
    std::ofstream(tmp.path / "kill.txt") << testsupport::kPausedLevelScript;
    bool killed = false;
    const std::string first =
        runUntilKilled(common + " --frames 100000 --input " + (tmp.path / "kill.txt").string(),
                       "store paused saved", killed);
    ASSERT_TRUE(killed) << first;
    EXPECT_NE(first.find("tapline start"), std::string::npos) << first;
    EXPECT_EQ(first.find("tapline end"), std::string::npos) << "killed in the tap section";
    EXPECT_NE(first.find("store progress saved"), std::string::npos) << first;
    const std::vector<uint8_t> file = readFile(save / "paused.rms");
    EXPECT_TRUE(cheatMarked(onlyRecord(file))) << "autoplay was on";
    const std::vector<uint8_t> tail = stageTail(onlyRecord(file));
    ASSERT_EQ(tail.size(), 45u);
    EXPECT_EQ(intAt(tail, 24), 1131) << "level 0's dance through the taps";
    EXPECT_EQ(intAt(tail, 41), 2) << "the player's dancer";
    EXPECT_EQ(tail[40], 1) << "a sequence";

    // Restarted: the pause menu over the level; the exit in it saves the same stage again.
    std::ofstream(tmp.path / "resume.txt") << "14000 post A(28)\n";
    const fs::path kept = tmp.path / "kept.rms";
    fs::copy_file(save / "paused.rms", kept);
    auto again = testsupport::runVortana("", common + " --frames 420");
    ASSERT_EQ(again.status, 0) << again.output;
    const std::vector<int> menus = menusChangedTo(again.output);
    ASSERT_GE(menus.size(), 4u) << again.output;
    EXPECT_EQ(std::vector<int>(menus.end() - 4, menus.end()), (std::vector<int>{6, 7, 19, 21}))
        << again.output;
    EXPECT_NE(again.output.find("-> 8 t="), std::string::npos) << "the level paused";
    EXPECT_EQ(stageTail(onlyRecord(readFile(save / "paused.rms"))), tail) << "the stage and camera as saved";
    EXPECT_TRUE(cheatMarked(onlyRecord(readFile(save / "paused.rms")))) << "still the cheat's level";

    // Resumed, the tap section goes on from its restart position to its end.
    fs::copy_file(kept, save / "paused.rms", fs::copy_options::overwrite_existing);
    auto resumed =
        testsupport::runVortana("", common + " --frames 1000 --input " + (tmp.path / "resume.txt").string());
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    const std::size_t back = resumed.output.find("state 8 -> 7");
    ASSERT_NE(back, std::string::npos) << resumed.output;
    EXPECT_NE(resumed.output.find("tap lane=", back), std::string::npos) << resumed.output;
    EXPECT_NE(resumed.output.find("tapline end", back), std::string::npos) << resumed.output;

    // A damaged game part (location 99) behind a sound store file: the main menu stays.
    std::vector<uint8_t> bad = readFile(kept);
    bad[20 + 4] = 0, bad[20 + 5] = 0, bad[20 + 6] = 0, bad[20 + 7] = 99;
    const uint32_t crc = platform::RecordStore::checksum(bad.data(), bad.size() - 4);
    for (int i = 0; i < 4; ++i) bad[bad.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    std::ofstream(save / "paused.rms", std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    auto refused = testsupport::runVortana("", common + " --frames 420");
    ASSERT_EQ(refused.status, 0) << refused.output;
    const std::vector<int> shown = menusChangedTo(refused.output);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 5) << refused.output;
    EXPECT_EQ(refused.output.find("-> 21 dir="), std::string::npos) << refused.output;
    EXPECT_TRUE(onlyRecord(readFile(save / "paused.rms")).empty()) << "the record is gone";
}

// The tutorial, once played, is written down when it ends: killed right after it, the next
// start's Play opens the world map without starting the tutorial again.
TEST(KillRestoreRun, AKillAfterTheTutorialDoesNotStartItAgain) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::string common = "--headless --stepped-clock --resources " + built.string() + " --data-dir " +
                               (tmp.path / "save").string() + " --input " + (tmp.path / "play.txt").string();
    // The main menu's Play: the world map, which starts the tutorial the first time.
    std::ofstream(tmp.path / "play.txt") << "12000 down 0 240 98\n12100 up 0 240 98\n";
    bool killed = false;
    const std::string first = runUntilKilled(common + " --frames 100000", "menu 19 -> 6 ", killed);
    ASSERT_TRUE(killed) << first;
    ASSERT_NE(first.find("menu 18 -> 19 "), std::string::npos) << "the tutorial ran\n" << first;

    auto again = testsupport::runVortana("", common + " --frames 600");
    ASSERT_EQ(again.status, 0) << again.output;
    const std::vector<int> menus = menusChangedTo(again.output);
    EXPECT_TRUE(testsupport::inOrder(menus, {5, 6})) << again.output;
    EXPECT_EQ(std::count(menus.begin(), menus.end(), 19), 0) << again.output;
}

// A level saved by a focus loss is resumed and played to its end under strace, which kills the
// game at its first unlink of "paused": its removal just after the result was saved. Both records
// are left on disk; the next start does not restore the finished level (resumed, its end would be
// graded a second time) and removes the saved one, and the level counts one play. So also for a
// saved level as an earlier game wrote it, without the count of results behind it.
TEST(KillRestoreRun, AKillBetweenTheResultAndTheRemovalOfThePausedLevelDoesNotRestoreIt) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no strace (scripts/setup installs it)";
    Folder tmp;
    const fs::path save = tmp.path / "save";
    const std::string common =
        "--headless --stepped-clock --resources " + built.string() + " --data-dir " + save.string();
    std::ofstream(tmp.path / "pause.txt") << testsupport::kPausedLevelScript;
    std::ofstream(tmp.path / "resume.txt") << "14000 post A(28)\n";
    const auto paused =
        testsupport::runVortana("", common + " --frames 600 --input " + (tmp.path / "pause.txt").string());
    ASSERT_EQ(paused.status, 0) << paused.output;
    const fs::path saved = tmp.path / "saved";
    fs::copy(save, saved);

    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "saved by an earlier game" : "saved by this game");
        fs::remove_all(save);
        fs::copy(saved, save);
        const std::vector<uint8_t> file = readFile(save / "paused.rms");
        const std::vector<uint8_t> record = onlyRecord(file);
        game::RecordTags::SavedLevel tags;
        const std::size_t tagged = game::RecordTags::findAtEnd(record.data(), record.size(), tags);
        ASSERT_LT(tagged, record.size());
        EXPECT_EQ(tags.levelEnds, 0) << "saved before any result";
        if (earlier) {
            // The stage, then only the cheat's mark: no count of results.
            std::vector<uint8_t> older(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(tagged));
            for (int i = 0; i < 4 && tags.cheated; ++i)
                older.push_back(static_cast<uint8_t>(game::RecordTags::CHEATED >> (24 - 8 * i)));
            const std::vector<uint8_t> bytes = storeFileOf(file, older);
            std::ofstream(save / "paused.rms", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            ASSERT_EQ(onlyRecord(readFile(save / "paused.rms")), older);
        }
        EXPECT_EQ(testsupport::storeDump(save, "progress").find("level ends"), std::string::npos)
            << "no result yet, as an earlier game's progress";

        // env runs strace, which runs the game. Only unlinks of "paused" count: a sanitizer's
        // runtime unlinks files of its own at the start.
        const auto killed = testsupport::runVortana(
            "strace -qq -f -o /dev/null -e trace=unlink -P " + (save / "paused.rms").string() +
                " -e inject=unlink:signal=SIGKILL:when=1",
            common + " --frames 1500 --input " + (tmp.path / "resume.txt").string());
        EXPECT_NE(killed.status, 0) << killed.output;
        const std::size_t end = killed.output.find("tapline end");
        ASSERT_NE(end, std::string::npos) << killed.output;
        EXPECT_NE(killed.output.find("store progress saved", end), std::string::npos) << "the result saved\n"
                                                                                      << killed.output;
        EXPECT_EQ(killed.output.find("outcome "), std::string::npos) << "killed before its line\n"
                                                                     << killed.output;
        ASSERT_TRUE(fs::exists(save / "paused.rms")) << "the stop left both records";

        // Restored, its pause menu's Resume would play the level's end again and grade it twice.
        const auto again = testsupport::runVortana("", common + " --frames 420");
        ASSERT_EQ(again.status, 0) << again.output;
        const std::vector<int> menus = menusChangedTo(again.output);
        ASSERT_FALSE(menus.empty()) << again.output;
        EXPECT_EQ(menus.back(), 5) << again.output;
        EXPECT_EQ(again.output.find("-> 21 dir="), std::string::npos) << "no pause menu\n" << again.output;
        EXPECT_EQ(testsupport::occurrences(
                      again.output, "store paused older than the last result (level ends 0 of 1); deleted"),
                  1)
            << again.output;
        EXPECT_FALSE(fs::exists(save / "paused.rms"));
        const std::string progress = testsupport::storeDump(save, "progress");
        const std::vector<int> c = testsupport::progressRow(progress, 0);
        ASSERT_EQ(c.size(), 14u) << progress;
        EXPECT_EQ(c[7], 1) << "one play\n" << progress;
        EXPECT_NE(progress.find("\nlevel ends 1\n"), std::string::npos) << progress;
    }
}

// A store file found damaged at a start is kept beside itself as NAME.rms.damaged with one line
// saying so, whichever store it is, and the start goes on: "progress" and "options" are set aside
// by their next save, "paused" (read, refused and removed by the exit) by its read.
TEST(KillRestoreRun, ADamagedStoreFileIsSetAsideAsDamaged) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::string common = "--headless --stepped-clock --resources " + built.string() + " --data-dir ";
    std::ofstream(tmp.path / "pause.txt") << testsupport::kPausedLevelScript;
    const fs::path saved = tmp.path / "saved";
    const auto paused = testsupport::runVortana(
        "", common + saved.string() + " --frames 600 --input " + (tmp.path / "pause.txt").string());
    ASSERT_EQ(paused.status, 0) << paused.output;
    const struct {
        const char* why;
        std::function<void(std::vector<uint8_t>&)> damage;
    } damages[] = {
        {"checksum mismatch", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x40; }},
        {"only 10 bytes", [](std::vector<uint8_t>& b) { b.resize(10); }},
        {"not a store file", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
    };
    for (const char* store : {"options", "progress", "paused"}) {
        for (const auto& d : damages) {
            SCOPED_TRACE(std::string(store) + ": " + d.why);
            const fs::path save = tmp.path / "save";
            fs::remove_all(save);
            fs::copy(saved, save);
            const fs::path file = save / (std::string(store) + ".rms");
            std::vector<uint8_t> bytes = readFile(file);
            ASSERT_GT(bytes.size(), 20u);
            d.damage(bytes);
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            const auto p = testsupport::runVortana("", common + save.string() + " --frames 420");
            EXPECT_EQ(p.status, 0) << p.output;
            const std::string aside = file.string() + ": store file is damaged: " + d.why +
                                      "; set aside as " + file.string() + ".damaged\n";
            EXPECT_EQ(testsupport::occurrences(p.output, aside), 1) << p.output;
            EXPECT_EQ(readFile(file.string() + ".damaged"), bytes) << "the damaged bytes as they were";
            if (std::string(store) == "paused") {
                EXPECT_FALSE(fs::exists(file)) << p.output;
            }
        }
    }
}
