// A report that brings a post id is taken once: a repeat of the id is answered as a success and
// changes nothing, whenever it comes (after a lost answer, after a restart), while a report that
// failed before it was applied leaves the id free for the next attempt.
#include <sqlite3.h>

#include <mutex>

#include "Support.h"
#include "support/TempFolder.h"

using namespace gstest;

namespace {

const char* const kCategory = "vortana.global";
const char* const kAchievement = "example.ombrix.vortana.salu";

std::optional<Error> reportScore(GameService& s, int64_t value, const std::string& post) {
    auto p = std::make_shared<std::promise<std::optional<Error>>>();
    auto f = p->get_future();
    s.reportScore(kCategory, value, post, [p](const Error* e) { p->set_value(copy(e)); });
    return await(f);
}

std::optional<Error> reportAchievement(GameService& s, double percent, const std::string& post) {
    auto p = std::make_shared<std::promise<std::optional<Error>>>();
    auto f = p->get_future();
    s.reportAchievement(kAchievement, percent, post, [p](const Error* e) { p->set_value(copy(e)); });
    return await(f);
}

// The answer of a one-value query of the database file, as text.
std::string query(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out = "?";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            out = t ? reinterpret_cast<const char*>(t) : "null";
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

class PostOnce : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testsupport::makeTempFolder("gameservice-once");
        ASSERT_FALSE(dir.empty());
        path = dir + "/gameservice.db";
    }
    void TearDown() override { testsupport::removeFolder(dir); }
    LocalGameServiceConfig config() {
        LocalGameServiceConfig c = memoryConfig(clock);
        c.databasePath = path;
        return c;
    }
    std::unique_ptr<LocalGameService> open() {
        auto s = std::make_unique<LocalGameService>(config());
        s->setEventTap([this](const std::string& line) {
            std::lock_guard<std::mutex> hold(lock);
            repeats += line.find("\"event\":\"repeat\"") != std::string::npos;
        });
        EXPECT_TRUE(s->isAuthenticated() || s->signIn("p"));
        return s;
    }
    int repeatLines() {
        std::lock_guard<std::mutex> hold(lock);
        return repeats;
    }

    TestClock clock;
    std::string dir, path;
    std::mutex lock;
    int repeats = 0;
};

}  // namespace

TEST_F(PostOnce, ARepeatedIdAddsNothingAndIsAnsweredAsDone) {
    struct Row {
        const char* why;
        std::vector<std::string> posts;  // one report each, values 10, 20, ...
        const char* rows;                // score rows afterwards
        const char* percent;             // the achievement's percent afterwards
        int repeats;
    };
    const Row rows[] = {
        {"one id twice", {"a1", "a1"}, "1", "10.0", 1},
        {"one id three times", {"a1", "a1", "a1"}, "1", "10.0", 2},
        {"two ids", {"a1", "b2"}, "2", "20.0", 0},
        {"no id twice", {"", ""}, "2", "20.0", 0},
        {"an id, then none", {"a1", ""}, "2", "20.0", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        testsupport::removeFolder(dir);
        std::filesystem::create_directories(dir);
        repeats = 0;
        {
            auto s = open();
            double value = 0;
            for (const std::string& post : r.posts) {
                value += 10;
                EXPECT_EQ(codeOf(reportScore(*s, static_cast<int64_t>(value), post)), "ok");
                // Each report's id stands for the achievement's report too.
                EXPECT_EQ(codeOf(reportAchievement(*s, value, post.empty() ? "" : post + "-a")), "ok");
            }
        }
        EXPECT_EQ(query(path, "select count(*) from score_report"), r.rows);
        EXPECT_EQ(query(path, "select printf('%.1f', percent) from achievement"), r.percent);
        EXPECT_EQ(repeatLines(), 2 * r.repeats);
    }
}

// The id is taken with the row, in one transaction: a report refused before it was applied leaves
// it free, one applied and then answered as failed has taken it, and both hold across a restart.
TEST_F(PostOnce, TheIdIsTakenOnlyWithItsRow) {
    {
        auto s = open();
        s->setReadOnlyStore(true);
        EXPECT_EQ(codeOf(reportScore(*s, 7, "ro")), "StoreFailure");
        s->setReadOnlyStore(false);
        s->setFaults("reportScore=fail(Communications)/failNext(1)");
        EXPECT_EQ(codeOf(reportScore(*s, 7, "ro")), "Communications");
        EXPECT_EQ(query(path, "select count(*) from score_report"), "0");
        EXPECT_EQ(codeOf(reportScore(*s, 7, "ro")), "ok");
        EXPECT_EQ(query(path, "select count(*) from score_report"), "1");

        s->setFaults("reportScore=failAfterApply(Communications)/failNext(1)");
        EXPECT_EQ(codeOf(reportScore(*s, 8, "lost")), "Communications");
        EXPECT_EQ(codeOf(reportScore(*s, 8, "lost")), "ok");
        EXPECT_EQ(query(path, "select count(*) from score_report"), "2");
    }
    auto again = open();
    EXPECT_EQ(codeOf(reportScore(*again, 8, "lost")), "ok");
    EXPECT_EQ(codeOf(reportScore(*again, 7, "ro")), "ok");
    EXPECT_EQ(query(path, "select count(*) from score_report"), "2");
    EXPECT_EQ(repeatLines(), 3);
}

// A database an older game made, without the table of taken ids, opens, takes ids, and keeps the
// schema version those games accept.
TEST_F(PostOnce, ADatabaseOfAnOlderGameTakesIds) {
    {
        auto s = open();
        EXPECT_EQ(codeOf(reportScore(*s, 5, "")), "ok");
    }
    ASSERT_EQ(query(path, "select count(*) from score_report"), "1");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE taken_post", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(query(path, "select count(*) from sqlite_master where name = 'taken_post'"), "0");
    {
        auto s = open();
        EXPECT_EQ(codeOf(reportScore(*s, 6, "x")), "ok");
        EXPECT_EQ(codeOf(reportScore(*s, 6, "x")), "ok");
    }
    EXPECT_EQ(query(path, "select count(*) from score_report"), "2");
    EXPECT_EQ(query(path, "pragma user_version"), "1");
}
