#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>

#include "support/RunVortana.h"
#include "support/SocketFile.h"

namespace fs = std::filesystem;

namespace {

// "resource N at offset M" of the first fault a text names.
std::string faultPlace(const std::string& text) {
    std::smatch m;
    return std::regex_search(text, m, std::regex("resource [0-9]+ at offset [0-9]+")) ? m.str() : "";
}

// Rewrites a file through `change` of its bytes.
void rewrite(const fs::path& file, const std::function<void(std::string&)>& change) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    change(bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

// The game reads the whole pack at start-up, and stops with one message when a pack file is
// missing or damaged.
TEST(BootLoad, LoadsThePackStepByStepOrStopsNamingTheBadFile) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    const fs::path tmp = fs::temp_directory_path() / ("vortana-boot-" + std::to_string(::getpid()));
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* wantMessage;
    } cases[] = {
        {"intact", [](const fs::path&) {}, nullptr},
        {"pack missing", [](const fs::path& d) { fs::remove(d / "res.bin"); }, "/res.bin"},
        {"pack cut short",
         [](const fs::path& d) { fs::resize_file(d / "res.bin", fs::file_size(d / "res.bin") / 2); },
         "/res.bin"},
        {"pack too long",
         [](const fs::path& d) { fs::resize_file(d / "res.bin", fs::file_size(d / "res.bin") + 7); },
         "/res.bin"},
        {"sub-pack 0 missing", [](const fs::path& d) { fs::remove(d / "g0.bin"); }, "/g0.bin"},
        {"sub-pack 0 cut short",
         [](const fs::path& d) { fs::resize_file(d / "g0.bin", fs::file_size(d / "g0.bin") / 2); },
         "/g0.bin"},
        // Damage of the same size: the start stops at its one line, before any menu is built
        // over the tables that never loaded.
        {"sub-pack 0 all 0xFF",
         [](const fs::path& d) { rewrite(d / "g0.bin", [](auto& b) { b.assign(b.size(), '\xFF'); }); },
         "/g0.bin"},
        {"sub-pack 0 magic changed",
         [](const fs::path& d) { rewrite(d / "g0.bin", [](auto& b) { b[1] ^= 0x20; }); }, "/g0.bin"},
        {"sub-pack 0 first byte flipped",
         [](const fs::path& d) { rewrite(d / "g0.bin", [](auto& b) { b[0] = char(~b[0]); }); }, "/g0.bin"},
        {"sub-pack 0 random bytes",
         [](const fs::path& d) {
             rewrite(d / "g0.bin", [](auto& b) {
                 std::mt19937 random(57);
                 for (char& c : b) c = char(random());
             });
         },
         "/g0.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        fs::copy(built, tmp / "data", fs::copy_options::recursive);
        c.damage(tmp / "data");
        auto p =
            testsupport::runVortana("",
                                    "--headless --stepped-clock --frames 60 --resources " +
                                        (tmp / "data").string() + " --data-dir " + (tmp / "save").string(),
                                    60);
        if (!c.wantMessage) {
            EXPECT_EQ(p.status, 0) << p.output;
            EXPECT_EQ(testsupport::occurrences(p.output, "resources: loaded 2926 entries in 30 frames"), 1)
                << p.output;
        } else {
            EXPECT_EQ(p.status, 1) << p.output;
            EXPECT_EQ(testsupport::occurrences(p.output, "cannot read the resources"), 1) << p.output;
            // One line, naming the file under the folder as it was given.
            EXPECT_EQ(testsupport::occurrences(p.output, (tmp / "data").string() + c.wantMessage), 1)
                << p.output;
            EXPECT_EQ(testsupport::occurrences(p.output, c.wantMessage), 1) << p.output;
            EXPECT_EQ(testsupport::occurrences(p.output, "resources: loaded"), 0) << p.output;
        }
    }
    fs::remove_all(tmp);
}

// The game and respack verify name the same entry and offset for the same damage.
TEST(BootLoad, NamesTheOffsetRespackVerifyNames) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    const fs::path tmp = fs::temp_directory_path() / ("vortana-offset-" + std::to_string(::getpid()));
    for (const char* file : {"res.bin", "g0.bin"}) {
        SCOPED_TRACE(file);
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        fs::copy(built, tmp / "data", fs::copy_options::recursive);
        fs::resize_file(tmp / "data" / file, fs::file_size(tmp / "data" / file) / 2);
        auto game = testsupport::runVortana("", "--headless --stepped-clock --frames 60 --resources " +
                                                    (tmp / "data").string() + " --data-dir " +
                                                    (tmp / "save").string());
        std::string cmd =
            std::string(VORTANA_BINARY_DIR) + "/respack verify " + (tmp / "data").string() + " 2>&1";
        std::string verify;
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, f)) verify += buf;
            pclose(f);
        }
        const std::string place = faultPlace(game.output);
        EXPECT_FALSE(place.empty()) << game.output;
        EXPECT_EQ(place, faultPlace(verify)) << game.output << verify;
    }
    fs::remove_all(tmp);
}

// An empty or missing resources folder is named as such, in the run's only line.
TEST(BootLoad, AFolderWithoutAPackIsNamed) {
    const fs::path tmp = fs::temp_directory_path() / ("vortana-nopack-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp / "empty");
    for (const fs::path& folder : {tmp / "empty", tmp / "absent"}) {
        SCOPED_TRACE(folder.string());
        auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 10 --resources " +
                                                 folder.string() + " --data-dir " + (tmp / "save").string());
        EXPECT_EQ(p.status, 1) << p.output;
        EXPECT_EQ(p.output, "vortana: cannot read the resources: resources folder " + folder.string() +
                                " holds no resource pack\n");
    }
    fs::remove_all(tmp);
}

// A FIFO, a socket or a device in place of a file the game or storedump reads whole is refused
// with one line, and nothing waits on it: the timeout turns a regression into a failure, not a hang.
TEST(BootLoad, AFifoOrADeviceInPlaceOfAFileIsRefusedWithOneLine) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    const fs::path tmp = fs::temp_directory_path() / ("vortana-fifo-" + std::to_string(::getpid()));
    auto fifo = [](const fs::path& p) {
        fs::remove(p);
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
    };
    auto zero = [](const fs::path& p) {
        fs::remove(p);
        fs::create_symlink("/dev/zero", p);
    };
    auto socket = [](const fs::path& p) {
        fs::remove(p);
        ASSERT_TRUE(testsupport::makeSocketFile(p)) << p;
    };
    // The resources, the settings and the input script stop the start; a store or a picture is
    // reported and the game goes on, as for one that is missing (r2165.bin is the boot screen's
    // picture).
    struct Case {
        std::string file;  // under the copied folder: data/ the resources, save/ the stores
        std::function<void(const fs::path&)> make;
        bool storedump;  // read by storedump instead of the game
        int status;
        std::string line;         // the line, with PATH for the file's path
        std::string option = "";  // the option that names the file to the game, if any
    } cases[] = {
        {"data/res.bin", fifo, false, 1, "cannot read the resources: resource pack PATH: not a regular file"},
        {"data/g0.bin", fifo, false, 1, "cannot read the resources: sub-pack PATH: not a regular file"},
        {"data/r2165.bin", fifo, false, 0, "resource file PATH: not a regular file"},
        {"save/options.rms", fifo, false, 0, "read: store PATH is not a regular file"},
        {"save/progress.rms", fifo, false, 0, "read: store PATH is not a regular file"},
        {"save/options.rms", socket, false, 0, "read: store PATH is not a regular file"},
        {"save/options.rms", fifo, true, 1, "options: damaged: not a regular file"},
        {"save/options.rms", zero, true, 1, "options: damaged: not a regular file"},
        {"save/options.rms", socket, true, 1, "options: damaged: not a regular file"},
        {"settings.txt", fifo, false, 1, "settings: cannot read PATH: not a regular file", "--settings"},
        {"script.txt", fifo, false, 1, "PATH: cannot open the input script: not a regular file", "--input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + (c.storedump ? " (storedump)" : ""));
        fs::remove_all(tmp);
        fs::create_directories(tmp / "save");
        fs::copy(built, tmp / "data", fs::copy_options::recursive);
        c.make(tmp / c.file);
        testsupport::Proc p;
        if (c.storedump) {
            const std::string cmd = "timeout -s KILL 30 " + std::string(VORTANA_BINARY_DIR) + "/storedump " +
                                    (tmp / "save").string() + " options 2>&1";
            if (FILE* f = popen(cmd.c_str(), "r")) {
                char buf[512];
                while (std::fgets(buf, sizeof buf, f)) p.output += buf;
                const int st = pclose(f);
                p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
        } else {
            p = testsupport::runVortana(
                "",
                "--headless --stepped-clock --frames 60 --resources " + (tmp / "data").string() +
                    " --data-dir " + (tmp / "save").string() +
                    (c.option.empty() ? "" : " " + c.option + " " + (tmp / c.file).string()),
                30);
        }
        EXPECT_EQ(p.status, c.status) << p.output;
        std::string line = c.line;
        if (auto at = line.find("PATH"); at != std::string::npos)
            line.replace(at, 4, (tmp / c.file).string());
        EXPECT_EQ(testsupport::occurrences(p.output, line + "\n"), 1) << p.output;
    }
    fs::remove_all(tmp);
}

// storedump checks a store's size against the largest file the format allows before it reads a
// byte: a sparse store of a gigabyte would otherwise be read whole, a gigabyte of memory, before
// it is found damaged. One past the limit is refused; the limit itself is read (and found damaged
// by its bytes).
TEST(BootLoad, StoredumpRefusesAStoreLargerThanAnyStoreFileBeforeReadingIt) {
    const fs::path tmp = fs::temp_directory_path() / ("vortana-bigstore-" + std::to_string(::getpid()));
    constexpr long long kLimit = 16 * 1024 * 1024 + 64;
    const struct {
        long long size;
        std::string line;
    } cases[] = {
        {1LL << 30, "options: damaged: 1073741824 bytes, more than a store file holds (16777280)"},
        {kLimit + 1, "options: damaged: 16777281 bytes, more than a store file holds (16777280)"},
        {kLimit, "options: damaged: not a store file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        std::ofstream(tmp / "options.rms").close();
        fs::resize_file(tmp / "options.rms", static_cast<std::uintmax_t>(c.size));
        std::string out;
        int status = -1;
        const std::string cmd = "timeout -s KILL " + std::to_string(30 * VORTANA_TIMEOUT_SCALE) + " " +
                                std::string(VORTANA_BINARY_DIR) + "/storedump " + tmp.string() +
                                " options 2>&1";
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, f)) out += buf;
            const int st = pclose(f);
            status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        EXPECT_EQ(status, 1) << out;
        EXPECT_EQ(out, c.line + "\n");
    }
    fs::remove_all(tmp);
}
