// A damaged database is never dropped without a word: the service sets it aside beside itself,
// says so in one line and starts on a new one; a database missing beside a sound temporary copy
// comes back from that copy with what it held, also when it takes the place of a damaged one.
// Whatever folder the record stores save in, the service works in too, and what sits at its
// files' names is looked at before it is taken.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>

#include "Support.h"
#include "platform/Log.h"
#include "support/SocketFile.h"
#include "support/TempFolder.h"

using namespace gstest;
namespace fs = std::filesystem;

namespace {

const char* const kCategory = "vortana.global";

class GameServiceDamaged : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testsupport::makeTempFolder("gameservice-damaged");
        ASSERT_FALSE(dir.empty());
        path = dir + "/gameservice.db";
        old = platform::log::setSink([this](std::string_view line) {
            std::lock_guard<std::mutex> hold(lock);
            lines.emplace_back(line);
        });
    }
    void TearDown() override {
        platform::log::setSink(old);
        testsupport::removeFolder(dir);
    }
    LocalGameServiceConfig config() {
        LocalGameServiceConfig c = memoryConfig(clock);
        c.databasePath = path;
        return c;
    }
    void clearLog() {
        std::lock_guard<std::mutex> hold(lock);
        lines.clear();
    }
    std::vector<std::string> logLines() {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }
    // The bytes of a sound database that holds a session and one score, its journal folded in.
    std::vector<uint8_t> soundDatabase() {
        {
            LocalGameService service(config());
            EXPECT_TRUE(service.signIn("keeper"));
            EXPECT_EQ(codeOf(reportScore(service, kCategory, 1234)), "ok");
        }
        EXPECT_FALSE(fs::exists(path + "-wal"));
        std::vector<uint8_t> bytes = testsupport::readBytes(path);
        fs::remove(path);
        return bytes;
    }

    TestClock clock;
    std::string dir, path;
    platform::log::Sink old;
    std::mutex lock;
    std::vector<std::string> lines;
};

// A folder under `root` whose path is exactly `length` characters, made of names short enough for
// any file system.
std::string folderOfLength(const std::string& root, std::size_t length) {
    std::string path = root;
    while (path.size() + 1 < length) {
        const std::size_t name = std::min<std::size_t>(200, length - path.size() - 1);
        path += "/" + std::string(name, 'd');
    }
    fs::create_directories(path);
    return path;
}

std::vector<uint8_t> garbage(std::size_t n) {
    std::mt19937 rng(57);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

TEST_F(GameServiceDamaged, IsSetAsideWithOneLineAndWhatATemporaryCopyHoldsIsKept) {
    const std::vector<uint8_t> sound = soundDatabase();
    ASSERT_GT(sound.size(), 1024u);
    std::vector<uint8_t> flipped = sound;
    flipped[flipped.size() / 2] ^= 0xFF;

    struct Case {
        const char* what;
        std::string file;  // written in place of the database (which is missing)
        std::vector<uint8_t> bytes;
        std::string why;        // in the line
        bool setAside;          // the file written is then found as FILE.damaged
        bool keepsTheScore;     // the service afterwards holds the sound database's session and score
        bool withCopy = false;  // the sound database is also written as the temporary copy
    };
    const std::string db = path, tmp = path + ".tmp";
    const Case cases[] = {
        {"0 bytes", db, {}, "only 0 bytes", true, false},
        {"1 byte", db, {'S'}, "only 1 bytes", true, false},
        {"a flipped byte in the middle", db, flipped, "database file is damaged", true, false},
        {"garbage", db, garbage(8192), "database file is damaged", true, false},
        {"missing, with a sound temporary copy", tmp, sound, "missing; taken back from " + tmp, false, true},
        {"missing, with a damaged temporary copy", tmp, garbage(4096), "database file is damaged", true,
         false},
        // Set aside first, then the copy takes its place.
        {"garbage, with a sound temporary copy", db, garbage(8192), "database file is damaged", true, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(fs::exists(db));
        testsupport::writeBytes(c.file, c.bytes);
        if (c.withCopy) testsupport::writeBytes(tmp, sound);
        clearLog();
        {
            LocalGameService service(config());
            const std::vector<std::string> said = logLines();
            ASSERT_EQ(said.size(), c.withCopy ? 2u : 1u) << ::testing::PrintToString(said);
            if (c.withCopy) {
                EXPECT_EQ(said[1], db + ": missing; taken back from " + tmp);
            }
            EXPECT_TRUE(said[0].starts_with((c.setAside ? c.file : db) + ": ")) << said[0];
            EXPECT_NE(said[0].find(c.why), std::string::npos) << said[0];
            if (c.setAside) {
                EXPECT_TRUE(said[0].ends_with("; set aside as " + c.file + ".damaged")) << said[0];
                EXPECT_EQ(testsupport::readBytes(c.file + ".damaged"), c.bytes) << "kept as it was";
            }
            // A service that works, with what the copy gave back.
            if (c.keepsTheScore) {
                EXPECT_EQ(service.playerId(), std::optional<std::string>("keeper"));
            } else {
                EXPECT_FALSE(service.isAuthenticated());
                ASSERT_TRUE(service.signIn("keeper"));
            }
            ASSERT_EQ(codeOf(reportScore(service, kCategory, 7)), "ok");
            const Board b = loadScores(service, kCategory, TimeScope::AllTime);
            ASSERT_FALSE(b.error.has_value()) << b.error->description;
            ASSERT_TRUE(b.local.has_value());
            EXPECT_EQ(b.local->value, c.keepsTheScore ? 1234 : 7);
        }
        // Sound now: the next start says nothing.
        clearLog();
        { LocalGameService again(config()); }
        EXPECT_TRUE(logLines().empty()) << ::testing::PrintToString(logLines());
        EXPECT_FALSE(fs::exists(tmp));
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    }
}

// A second damaged database does not replace the first copy, and a folder at the first name is
// passed over: each copy, its journal beside it, gets the next free numbered name, and the line
// names it.
TEST_F(GameServiceDamaged, EachDamagedCopyIsKeptUnderItsOwnNumberedName) {
    fs::create_directory(path + ".damaged");
    const std::vector<uint8_t> journal = garbage(100);
    for (const std::string name : {".damaged.1", ".damaged.2"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes{'S', static_cast<uint8_t>(name.back())};
        testsupport::writeBytes(path, bytes);
        testsupport::writeBytes(path + "-wal", journal);
        clearLog();
        {
            LocalGameService service(config());
            ASSERT_TRUE(service.signIn("keeper"));
        }
        const std::vector<std::string> said = logLines();
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_TRUE(said[0].ends_with("; set aside as " + path + name)) << said[0];
        EXPECT_EQ(testsupport::readBytes(path + name), bytes);
        EXPECT_EQ(testsupport::readBytes(path + name + "-wal"), journal);
    }
    EXPECT_TRUE(fs::is_directory(path + ".damaged"));
}

// The record stores save in a folder of any path the system takes (up to 4095 bytes); the
// database's own file layer took 512 at most and the service was off for the run.
TEST_F(GameServiceDamaged, WorksInAFolderOfAnyPathTheStoresTake) {
    for (const std::size_t length : {562u, 4000u}) {
        SCOPED_TRACE(length);
        const std::string folder = folderOfLength(dir, length);
        ASSERT_EQ(folder.size(), length);
        path = folder + "/gameservice.db";
        clearLog();
        {
            LocalGameService service(config());
            ASSERT_TRUE(service.signIn("keeper"));
            EXPECT_EQ(codeOf(reportScore(service, kCategory, 1234)), "ok");
        }
        // A second start finds what the first kept, its journal folded into the file.
        {
            LocalGameService again(config());
            EXPECT_EQ(again.playerId(), std::optional<std::string>("keeper"));
            const Board b = loadScores(again, kCategory, TimeScope::AllTime);
            ASSERT_FALSE(b.error.has_value()) << b.error->description;
            ASSERT_TRUE(b.local.has_value());
            EXPECT_EQ(b.local->value, 1234);
        }
        EXPECT_TRUE(logLines().empty()) << ::testing::PrintToString(logLines());
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_FALSE(fs::exists(path + "-wal"));
    }
}

// What is no regular file at the database's name, a link too (the database's file layer opens
// none), is no database: it is set aside as it is, as a damaged file is, with one line that says
// so, and the service works on a new database. What a link names stays as it was.
TEST_F(GameServiceDamaged, WhatIsNoFileAtTheDatabasesNameIsSetAsideWithOneLine) {
    const std::vector<uint8_t> sound = soundDatabase();
    fs::remove(path);
    const std::string elsewhere = dir + "/elsewhere.db", nowhere = dir + "/nowhere";
    const struct {
        const char* what;
        std::function<void()> make;
        fs::file_type type;
    } cases[] = {
        {"a folder", [&] { fs::create_directory(path); }, fs::file_type::directory},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"a socket", [&] { ASSERT_TRUE(testsupport::makeSocketFile(path)); }, fs::file_type::socket},
        {"a link to nothing", [&] { fs::create_symlink(nowhere, path); }, fs::file_type::symlink},
        {"a link to a sound database", [&] { fs::create_symlink(elsewhere, path); }, fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeBytes(elsewhere, sound);
        c.make();
        clearLog();
        {
            LocalGameService service(config());
            EXPECT_EQ(logLines(), std::vector<std::string>{path + ": not a regular file; set aside as " +
                                                           path + ".damaged"});
            EXPECT_TRUE(service.signIn("keeper"));
            EXPECT_EQ(codeOf(reportScore(service, kCategory, 7)), "ok");
        }
        EXPECT_EQ(fs::symlink_status(path + ".damaged").type(), c.type) << "kept as it was";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(testsupport::readBytes(elsewhere), sound) << "what a link names is untouched";
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << "nothing made where a link points";
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    }
}

// Something that is no file at a journal's name is named in one line, left as it is, and the
// service is off for the run; the database file beside it is not touched.
TEST_F(GameServiceDamaged, AJournalNameThatHoldsNoFileIsRefusedWithOneLine) {
    auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p; };
    auto socket = [](const std::string& p) { ASSERT_TRUE(testsupport::makeSocketFile(p)) << p; };
    auto folder = [](const std::string& p) { fs::create_directory(p); };
    auto dangling = [this](const std::string& p) { fs::create_symlink(dir + "/nowhere", p); };
    const struct {
        const char* suffix;
        std::function<void(const std::string&)> make;
    } cases[] = {{"-wal", fifo},     {"-shm", fifo},       {"-wal", socket},       {"-wal", folder},
                 {"-wal", dangling}, {"-journal", folder}, {"-journal", dangling}, {"-journal", fifo}};
    for (const auto& c : cases) {
        const std::string db = path, journal = db + c.suffix;
        SCOPED_TRACE(journal);
        // A sound database with a score in it, then the journal's name taken.
        {
            LocalGameService service(config());
            ASSERT_TRUE(service.signIn("keeper"));
            EXPECT_EQ(codeOf(reportScore(service, kCategory, 1234)), "ok");
        }
        const std::vector<uint8_t> kept = testsupport::readBytes(db);
        ASSERT_FALSE(kept.empty());
        c.make(journal);
        clearLog();
        {
            LocalGameService service(config());
            EXPECT_EQ(codeOf(reportScore(service, kCategory, 7)), "StoreFailure");
        }
        const std::vector<std::string> said = logLines();
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0], "gameservice: game service database journal " + journal +
                               ": not a regular file; every operation fails");
        EXPECT_EQ(std::count(said.begin(), said.end(), said[0]), 1);
        EXPECT_EQ(testsupport::readBytes(db), kept);
        struct stat st {};
        EXPECT_EQ(::lstat(journal.c_str(), &st), 0) << "left where it is";
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/nowhere"))) << "nothing made where a link points";
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    }
}

}  // namespace
