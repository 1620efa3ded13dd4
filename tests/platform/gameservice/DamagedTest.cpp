// A damaged database is never dropped without a word: the service sets it aside beside itself,
// says so in one line and starts on a new one; a database missing beside a sound temporary copy
// comes back from that copy with what it held, also when it takes the place of a damaged one.
#include <filesystem>
#include <mutex>
#include <random>

#include "Support.h"
#include "platform/Log.h"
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

}  // namespace
