/*
 * Turns settings text into a service configuration and checks the values, the defaults, the
 * refusals and finally the rows that a service so configured writes to disk. The text goes through
 * Bundle, and fromSettings then reads it together with the data folder and one environment
 * variable. All three are state of the whole process, so every test holds a guard that puts them
 * back, and the data folder has to be set before the configuration is made.
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "Support.h"
#include "platform/Bundle.h"
#include "platform/DataFolder.h"
#include "support/TempFolder.h"

using namespace gstest;

namespace {
// The cleanup sits in a destructor so that it also runs when a failed ASSERT leaves the test
// early; otherwise the next test would start with this one's settings, folder or faults.
struct SettingsGuard {
    ~SettingsGuard() {
        platform::Bundle::reset();
        platform::DataFolder::setDataDir("");
        unsetenv("VORTANA_GAMESERVICE_FAULTS");
    }
};

// Resets Bundle first, so that each text is judged without the keys of the one before. Either step
// can fail, the parsing or the reading of the values, and both report through the same error
// string.
bool configFrom(const std::string& text, LocalGameServiceConfig& out, std::string& error) {
    platform::Bundle::reset();
    if (!platform::Bundle::parseSettings(text, "test.settings", error)) return false;
    return LocalGameServiceConfig::fromSettings(out, error);
}
}  // namespace

TEST(GameServiceSettings, KeysOfTheSettingsFileConfigureTheService) {
    SettingsGuard guard;
    platform::DataFolder::setDataDir("/tmp/some-data");
    LocalGameServiceConfig c;
    std::string error;
    ASSERT_TRUE(configFrom("", c, error)) << error;
    // The default path is the data folder plus a fixed file name. Only the path is worked out
    // here; no service is opened on it.
    EXPECT_EQ(c.databasePath, "/tmp/some-data/gameservice.db");
    EXPECT_TRUE(c.present);
    EXPECT_EQ(c.systemVersion, "4.1");
    EXPECT_EQ(c.signIn, SignInAnswer::Accept);
    EXPECT_FALSE(c.strict);
    EXPECT_EQ(c.achievementPrefix, "example.ombrix.vortana.");
    EXPECT_EQ(c.callbackThreads, 1);

    ASSERT_TRUE(
        configFrom("GameServicePresent = no\n"
                   "GameServiceSystemVersion = 4.0.2\n"
                   "GameServicePlayerID = G:77\n"
                   "GameServicePlayerAlias = Kim\n"
                   "GameServiceSignIn = decline\n"
                   "GameServiceStrict = yes\n"
                   "GameServiceFaults = reportScore=delay(10); offline\n"
                   "GameServiceEventLog = /tmp/ev.jsonl\n"
                   "GameServiceCallbackThreads = 4\n"
                   "CFBundleIdentifier = org.example.game\n",
                   c, error))
        << error;
    // The same c is filled again, and each value in this text differs from the default checked
    // above, so a key that was ignored would show up as the old value.
    EXPECT_FALSE(c.present);
    EXPECT_EQ(c.systemVersion, "4.0.2");
    EXPECT_EQ(c.playerId, "G:77");
    EXPECT_EQ(c.playerAlias, "Kim");
    EXPECT_EQ(c.signIn, SignInAnswer::Decline);
    EXPECT_TRUE(c.strict);
    // Holds only while the environment variable for faults is unset, which is why the guard
    // removes it after each test.
    EXPECT_EQ(c.faults, "reportScore=delay(10); offline");
    EXPECT_EQ(c.eventLogPath, "/tmp/ev.jsonl");
    EXPECT_EQ(c.callbackThreads, 4);
    // The prefix is the bundle identifier with a dot added: org.example.game gives
    // "org.example.game.".
    EXPECT_EQ(c.achievementPrefix, "org.example.game.");

    // The environment's faults stand in for the file's.
    setenv("VORTANA_GAMESERVICE_FAULTS", "all=hang", 1);
    ASSERT_TRUE(configFrom("GameServiceFaults = offline\n", c, error)) << error;
    EXPECT_EQ(c.faults, "all=hang");
}

TEST(GameServiceSettings, UnreadableValuesAreRefusedWithTheirKey) {
    SettingsGuard guard;
    // Each row pairs a settings text with the key its error must name. The last delay is the
    // largest signed 64-bit number: it is well formed, so it is refused for its size and not for
    // its spelling.
    const char* bad[][2] = {
        {"GameServicePresent = maybe", "GameServicePresent"},
        {"GameServiceStrict = 2", "GameServiceStrict"},
        {"GameServiceSignIn = later", "GameServiceSignIn"},
        {"GameServiceCallbackThreads = 0", "GameServiceCallbackThreads"},
        {"GameServiceFaults = reportScore=explode", "GameServiceFaults"},
        {"GameServiceFaults = all=delay(9223372036854775807)", "GameServiceFaults"},
    };
    for (auto& [text, key] : bad) {
        SCOPED_TRACE(text);
        LocalGameServiceConfig c;
        std::string error;
        EXPECT_FALSE(configFrom(text, c, error));
        EXPECT_NE(error.find(key), std::string::npos) << error;
    }
}

// The database in the data folder, as the sqlite3 command line shows it.
TEST(GameServiceSettings, TheDatabaseInTheDataFolderHoldsTheRows) {
    SettingsGuard guard;
    const std::string dir = testsupport::makeTempFolder("gameservice-data");
    ASSERT_FALSE(dir.empty());
    platform::DataFolder::setDataDir(dir);
    LocalGameServiceConfig c;
    std::string error;
    ASSERT_TRUE(configFrom("GameServicePlayerID = G:1\nGameServicePlayerAlias = Ana\n", c, error)) << error;
    {
        // The inner block destroys the service, and with it its hold on the database, before
        // another process reads the file.
        LocalGameService service(c);
        ASSERT_EQ(codeOf(authenticate(service)), "ok");
        ASSERT_EQ(codeOf(reportScore(service, "vortana.japan", 4321)), "ok");
        ASSERT_EQ(codeOf(reportAchievement(service, "example.ombrix.vortana.bboy", 100)), "ok");
    }
    // Without the command the test counts as skipped, but the sign-in and both reports above have
    // already been checked.
    if (access("/usr/bin/sqlite3", X_OK) != 0) GTEST_SKIP() << "no sqlite3 command (Debian package sqlite3)";
    const std::string command = "/usr/bin/sqlite3 " + dir + "/gameservice.db .dump";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string dump;
    char buf[4096];
    // Appends exactly the n bytes read, since the buffer has no terminating zero. Reading goes on
    // until nothing is left, so the command can write its whole dump before pclose waits for it.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) dump.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    std::printf("%s", dump.c_str());
    // The searched text stops at a comma, so the columns after it are not compared.
    EXPECT_NE(dump.find("INSERT INTO player VALUES('G:1','Ana',"), std::string::npos);
    EXPECT_NE(dump.find("INSERT INTO session VALUES(1,'G:1');"), std::string::npos);
    EXPECT_NE(dump.find("INSERT INTO score_report VALUES('vortana.japan','G:1',4321,"), std::string::npos);
    // The percent was passed as the integer 100 but is stored as a real number, hence 100.0 in the
    // dump; the score above stays a plain integer.
    EXPECT_NE(dump.find("INSERT INTO achievement VALUES('G:1','example.ombrix.vortana.bboy',100.0,"),
              std::string::npos);
    testsupport::removeFolder(dir);
}
