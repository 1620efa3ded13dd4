// The online records: what each constructor form sets, and copies that share their texts.
#include <gtest/gtest.h>

#include <memory>

#include "connected/Achievement.h"
#include "connected/Highscore.h"

using connected::Achievement;
using connected::Highscore;
using connected::makeString;
using connected::StringRef;

namespace {
// Builds score and achievement records through their constructors and reads the fields back
// through the getters. The texts below serve both as constructor arguments and as expected values.
const StringRef kTable = makeString(u"vortana.global");
const StringRef kPlayer = makeString(u"G:1234");

// One table row: a record built through one constructor form beside the values its getters must
// give.
struct ScoreForm {
    const char* form;
    Highscore score;
    StringRef table, player;
    float value;
    int32_t rank, sort;
};
}  // namespace

TEST(Highscore, EachFormSetsItsFieldsAndDefaultsTheRest) {
    // The last argument lands in different fields: after table and score it is the sort (3 in
    // "cache", rank stays 0), after player, table and score it is the rank (7 in "player, ranked",
    // sort stays 0).
    const ScoreForm forms[] = {
        {"empty", Highscore(), nullptr, nullptr, 0.0f, 0, 0},
        {"cache", Highscore(kTable, 12.5f, 3), kTable, nullptr, 12.5f, 0, 3},
        {"cache, negative sort", Highscore(kTable, -1.0f, -2), kTable, nullptr, -1.0f, 0, -2},
        {"player", Highscore(kPlayer, kTable, 900.0f, -1), kTable, kPlayer, 900.0f, -1, 0},
        {"player, ranked", Highscore(kPlayer, kTable, 5.0f, 7), kTable, kPlayer, 5.0f, 7, 0},
    };
    for (const ScoreForm& f : forms) {
        // All rows share the expectations below, so the trace names the row that failed.
        SCOPED_TRACE(f.form);
        EXPECT_EQ(f.score.getTable(), f.table);
        EXPECT_EQ(f.score.getPlayer(), f.player);
        EXPECT_EQ(f.score.getScore(), f.value);
        EXPECT_EQ(f.score.getRank(), f.rank);
        EXPECT_EQ(f.score.getSort(), f.sort);
    }
}

TEST(Achievement, EachFormSetsItsFields) {
    Achievement empty;
    EXPECT_EQ(empty.getID(), 0);
    EXPECT_EQ(empty.getDesc(), nullptr);
    EXPECT_EQ(empty.getCompletion(), 0.0f);
    Achievement full(17, kTable, 62.5f);
    EXPECT_EQ(full.getID(), 17);
    EXPECT_EQ(full.getDesc(), kTable);
    EXPECT_EQ(full.getCompletion(), 62.5f);
}

TEST(OnlineRecords, CopiesShareTextsAndOutliveTheirSource) {
    auto score = std::make_shared<Highscore>(makeString(u"p"), makeString(u"vortana.japan"), 77.0f, 4);
    auto achievement = std::make_shared<Achievement>(3, makeString(u"id.key"), 100.0f);
    Highscore scoreCopy(*score);
    Achievement achievementCopy(*achievement);
    // Comparing addresses shows that both records hold the same text object; equal characters
    // would not prove that.
    EXPECT_EQ(scoreCopy.getTable().get(), score->getTable().get());
    EXPECT_EQ(scoreCopy.getPlayer().get(), score->getPlayer().get());
    EXPECT_EQ(achievementCopy.getDesc().get(), achievement->getDesc().get());
    // The texts were made inline above, so from here on only the copies can be keeping them alive.
    score.reset();
    achievement.reset();
    EXPECT_EQ(*scoreCopy.getTable(), u"vortana.japan");
    EXPECT_EQ(*scoreCopy.getPlayer(), u"p");
    EXPECT_EQ(scoreCopy.getScore(), 77.0f);
    EXPECT_EQ(scoreCopy.getRank(), 4);
    EXPECT_EQ(*achievementCopy.getDesc(), u"id.key");
    EXPECT_EQ(achievementCopy.getID(), 3);
    EXPECT_EQ(achievementCopy.getCompletion(), 100.0f);
}
