/*
 * Checks how reported scores are ranked, paged, limited to a time scope and stored, against a
 * fresh service for each test whose clock the test sets by hand. The fixture's helper moves the
 * clock, switches the signed-in player and reports, so each row gets a chosen player and moment.
 * Two things carry over from the last report into a later load: that player is still signed in,
 * which decides the local entry, and the clock still shows that report's time, which decides where
 * the Today and Week scopes end.
 */
#include <time.h>

#include "Support.h"

using namespace gstest;

namespace {

// Gives milliseconds since the epoch, the unit of the test clock. struct tm counts years from 1900
// and months from 0, so 2024, 3, 14 becomes 124, 2, 14; the hours stay zero from the initializer.
int64_t localMidnightOf(int year, int month, int day) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // With -1 mktime finds out itself whether daylight saving holds on that date; the zero left by
    // the initializer would claim standard time and could move midnight by an hour.
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t)) * 1000;
}

class Scores : public ::testing::Test {
  protected:
    // Declared before the service because the service's configuration is built from it, and so
    // also destroyed after it.
    TestClock clock;
    LocalGameService service{memoryConfig(clock)};

    void report(const std::string& player, const std::string& category, int64_t value, int64_t atMs) {
        // Must come before the report, which takes its time from the clock. Times may run
        // backwards from one call to the next.
        clock.ms = atMs;
        ASSERT_TRUE(service.switchTo(player));
        ASSERT_EQ(codeOf(reportScore(service, category, value)), "ok");
    }
};

}  // namespace

TEST_F(Scores, EachPlayersBestIsRankedWithTiesToTheEarlierReport) {
    const std::string cat = "vortana.brazil";
    report("ana", cat, 100, kNoon);
    report("bo", cat, 200, kNoon + 1);
    report("cy", cat, 100, kNoon + 2);
    report("di", cat, 50, kNoon + 3);
    report("ana", cat, 30, kNoon + 4);    // lower than her best: changes nothing
    report("bo", cat, 200, kNoon + 5);    // an equal best keeps the earlier report's place
    report("cy", cat, 100, kNoon - 100);  // cy's 100 is now the earliest of the three hundreds
    report("zz", "vortana.japan", 999, kNoon);
    report("ed", cat, 10, kNoon + 6);
    report("fa", cat, 10, kNoon + 6);  // same moment: the earlier report first

    Board all = loadScores(service, cat, TimeScope::AllTime, 1, 10);
    ASSERT_TRUE(all.hasList);
    // Ranks run on without sharing: cy's 100 at kNoon - 100 comes before ana's at kNoon. ed and fa
    // tie in value and time, so the order of reporting decides. zz is missing because that report
    // went to another board.
    std::vector<Score> expected = {{"bo", 200, 1}, {"cy", 100, 2}, {"ana", 100, 3},
                                   {"di", 50, 4},  {"ed", 10, 5},  {"fa", 10, 6}};
    EXPECT_EQ(all.page, expected);

    // A page in the middle, and the signed-in player's own entry (fa, outside the page).
    Board page = loadScores(service, cat, TimeScope::AllTime, 2, 2);
    // Two entries from rank 2 on; they carry their ranks on the whole board, not their places in
    // the page.
    EXPECT_EQ(page.page, (std::vector<Score>{{"cy", 100, 2}, {"ana", 100, 3}}));
    ASSERT_TRUE(page.local.has_value());
    EXPECT_EQ(*page.local, (Score{"fa", 10, 6}));
}

TEST_F(Scores, TheLocalEntryIsThereOnlyWhenThePlayerHasAScore) {
    report("ana", "vortana.usa", 70, kNoon);
    report("bo", "vortana.usa", 80, kNoon);
    Board withLocal = loadScores(service, "vortana.usa", TimeScope::AllTime, 1, 1);
    EXPECT_EQ(withLocal.page, (std::vector<Score>{{"bo", 80, 1}}));
    ASSERT_TRUE(withLocal.local.has_value());
    EXPECT_EQ(*withLocal.local, (Score{"bo", 80, 1}));

    ASSERT_TRUE(service.switchTo("cy"));
    // cy is signed in but never reported: the list still holds both other players, and only the
    // local entry is absent.
    Board without = loadScores(service, "vortana.usa", TimeScope::AllTime, 1, 5);
    EXPECT_EQ(without.page.size(), 2u);
    EXPECT_FALSE(without.local.has_value());
}

TEST_F(Scores, AnEmptyPageIsNoList) {
    report("ana", "vortana.usa", 70, kNoon);
    struct Case {
        std::string category;
        int first, count;
        bool local;
    } cases[] = {
        {"vortana.france", 1, 10, false},  // nobody on this board
        {"vortana.usa", 2, 10, true},      // past the last rank; the own entry still comes
        {"vortana.usa", 1, 0, true},       // nothing asked for
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category + " " + std::to_string(c.first) + "+" + std::to_string(c.count));
        Board b = loadScores(service, c.category, TimeScope::AllTime, c.first, c.count);
        EXPECT_FALSE(b.error.has_value());
        // An empty result is told apart from a failure: no error is set, yet there is no list
        // either.
        EXPECT_FALSE(b.hasList);
        EXPECT_EQ(b.local.has_value(), c.local);
    }
    // Ranks start at 1, so a first rank of 0 is an error, unlike a start past the end.
    EXPECT_EQ(codeOf(loadScores(service, "vortana.usa", TimeScope::AllTime, 0, 5).error), "InvalidParameter");
}

TEST_F(Scores, ScopesEndAtLocalMidnightAndSevenDaysBack) {
    const int64_t midnight = localMidnightOf(2024, 3, 14);
    const int64_t loadAt = midnight + 5 * 3600 * 1000;
    // Exactly 168 hours before the load, so the week's edge falls at 5 in the morning and not at a
    // midnight.
    const int64_t weekAgo = loadAt - 7LL * 24 * 3600 * 1000;
    const std::string cat = "vortana.global";
    report("yesterday", cat, 1, midnight - 1);
    report("midnight", cat, 2, midnight);
    report("weekEdge", cat, 3, weekAgo);
    report("tooOld", cat, 4, weekAgo - 1);
    // The last report left the clock more than a week back; the scopes are measured from the time
    // of the load.
    clock.ms = loadAt;

    auto names = [&](TimeScope scope) {
        std::vector<std::string> out;
        for (const auto& s : loadScores(service, cat, scope).page) out.push_back(s.playerId);
        return out;
    };
    EXPECT_EQ(names(TimeScope::Today), (std::vector<std::string>{"midnight"}));
    // Both edges are inclusive: the report at exactly weekAgo counts and the one a millisecond
    // earlier does not. The order follows the values 3, 2, 1, not the times.
    EXPECT_EQ(names(TimeScope::Week), (std::vector<std::string>{"weekEdge", "midnight", "yesterday"}));
    EXPECT_EQ(names(TimeScope::AllTime),
              (std::vector<std::string>{"tooOld", "weekEdge", "midnight", "yesterday"}));

    // A best outside the scope does not count: inside it the player's best is the lower report.
    report("weekEdge", cat, 1, loadAt);
    clock.ms = loadAt;
    Board today = loadScores(service, cat, TimeScope::Today);
    EXPECT_EQ(today.page, (std::vector<Score>{{"midnight", 2, 1}, {"weekEdge", 1, 2}}));
}

TEST_F(Scores, TextsWithQuotesAndSemicolonsAreStoredVerbatim) {
    const std::string odd = "vortana.x'); DROP TABLE score_report; --\"";
    report("o'brien; --", odd, 42, kNoon);
    Board b = loadScores(service, odd, TimeScope::AllTime);
    EXPECT_EQ(b.page, (std::vector<Score>{{"o'brien; --", 42, 1}}));
    // The same category cut off at its quote is another board, and nobody has reported there.
    EXPECT_FALSE(loadScores(service, "vortana.x'", TimeScope::AllTime).hasList);

    ASSERT_EQ(codeOf(reportAchievement(service, odd, 12.5)), "ok");
    Achievements a = loadAchievements(service);
    ASSERT_EQ(a.list.size(), 1u);
    EXPECT_EQ(a.list[0]->identifier, odd);
    // The tables are all still there.
    report("bo", "vortana.usa", 1, kNoon);
    EXPECT_TRUE(loadScores(service, "vortana.usa", TimeScope::AllTime).hasList);
}
