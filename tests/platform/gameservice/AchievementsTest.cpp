/*
 * Checks how LocalGameService keeps achievement progress: a lower report never replaces a higher
 * one, each player has a separate list, and strict mode refuses names it does not know. The
 * fixture signs in "ana" on a service driven by a test clock. Its tests send reports through the
 * blocking helpers and compare each result as text, "ok" standing for no error. What was kept is
 * judged by loading it back, so a report that is accepted but stored wrongly still fails the test.
 */
#include "Support.h"

using namespace gstest;

namespace {
class Achievement : public ::testing::Test {
  protected:
    TestClock clock;
    // Built from clock, so it must stay declared below it: members are constructed in order of
    // declaration and destroyed in reverse.
    LocalGameService service{memoryConfig(clock)};
    void SetUp() override { ASSERT_TRUE(service.signIn("ana")); }

    // Reads the list of whoever is signed in now, so a switchTo before it changes whose percent
    // comes back. The -1 for a missing entry cannot be mistaken for the 0 that a report of -5
    // leaves.
    double stored(const std::string& id) {
        for (const auto& a : loadAchievements(service).list)
            if (a && a->identifier == id) return a->percent;
        return -1;
    }
};
}  // namespace

TEST_F(Achievement, ProgressIsNeverLowered) {
    struct Case {
        std::vector<double> reports;
        double expected;
    } cases[] = {
        {{50, 100}, 100}, {{100, 50}, 100}, {{25, 25}, 25}, {{-5}, 0}, {{150}, 100}, {{30, -1, 20}, 30},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh identifier for each case, "a0", "a1" and so on; with a shared one, the 100 kept
        // from the first case would hide the 25 expected in the third.
        const std::string id = "a" + std::to_string(n++);
        SCOPED_TRACE(id);
        for (double p : c.reports) ASSERT_EQ(codeOf(reportAchievement(service, id, p)), "ok");
        EXPECT_EQ(stored(id), c.expected);
    }
    // NaN is refused with an error, while -5 and 150 are accepted and clamped to 0 and 100.
    EXPECT_EQ(codeOf(reportAchievement(service, "nan", std::nan(""))), "InvalidParameter");
}

TEST_F(Achievement, APlayerWithoutAchievementsGetsNoList) {
    Achievements none = loadAchievements(service);
    EXPECT_FALSE(none.hasList);
    EXPECT_FALSE(none.error.has_value());
    ASSERT_EQ(codeOf(reportAchievement(service, "x", 10)), "ok");
    ASSERT_TRUE(service.switchTo("bo"));
    EXPECT_FALSE(loadAchievements(service).hasList);
}

TEST_F(Achievement, AResetDeletesThatPlayersAchievementsOnly) {
    ASSERT_EQ(codeOf(reportAchievement(service, "x", 10)), "ok");
    ASSERT_EQ(codeOf(reportScore(service, "vortana.usa", 500)), "ok");
    ASSERT_TRUE(service.switchTo("bo"));
    ASSERT_EQ(codeOf(reportAchievement(service, "x", 60)), "ok");
    ASSERT_TRUE(service.switchTo("ana"));

    ASSERT_EQ(codeOf(resetAchievements(service)), "ok");
    EXPECT_FALSE(loadAchievements(service).hasList);
    Board scores = loadScores(service, "vortana.usa", TimeScope::AllTime);
    // The reset leaves the same player's score on the board: 500 at rank 1.
    EXPECT_EQ(scores.page, (std::vector<Score>{{"ana", 500, 1}}));
    ASSERT_TRUE(service.switchTo("bo"));
    EXPECT_EQ(stored("x"), 60);
}

TEST(StrictMode, OnlyTheGamesCategoriesAndIdentifiersAreAccepted) {
    TestClock clock;
    LocalGameServiceConfig config = memoryConfig(clock);
    config.strict = true;
    LocalGameService service(config);
    ASSERT_TRUE(service.signIn("ana"));
    struct Case {
        bool score;
        std::string name;
        const char* expected;
    } cases[] = {
        {true, "vortana.switzerland", "ok"},
        {true, "vortana.global", "ok"},
        {true, "vortana.atlantis", "InvalidParameter"},
        {true, "VORTANA.GLOBAL", "InvalidParameter"},
        {true, "", "InvalidParameter"},
        {false, "example.ombrix.vortana.bboy", "ok"},
        {false, "example.ombrix.vortana.getalife.easy", "ok"},
        {false, "example.ombrix.vortana.100", "ok"},
        {false, "bboy", "InvalidParameter"},               // the bare key
        {false, "other.bundle.bboy", "InvalidParameter"},  // another application's
        {false, "example.ombrix.vortana.nope", "InvalidParameter"},
        {false, "vortana.global", "InvalidParameter"},  // a category is no identifier
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = c.score ? reportScore(service, c.name, 1) : reportAchievement(service, c.name, 1);
        EXPECT_EQ(codeOf(e), c.expected);
    }
    EXPECT_EQ(codeOf(loadScores(service, "vortana.atlantis", TimeScope::AllTime).error), "InvalidParameter");
    // Refused reports stored nothing.
    Achievements a = loadAchievements(service);
    // The three achievement rows that expect "ok" make up the whole list.
    EXPECT_EQ(a.list.size(), 3u);
}
