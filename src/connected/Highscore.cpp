/*
 * Fills the const fields of a leaderboard entry; a field that a constructor leaves out keeps its
 * in-class default.
 */
#include "connected/Highscore.h"

namespace connected {

Highscore::Highscore(StringRef table, float score, int32_t sort)
    : mTable(std::move(table)), mScore(score), mSort(sort) {}

Highscore::Highscore(StringRef player, StringRef table, float score, int32_t rank)
    : mTable(std::move(table)), mRank(rank), mScore(score), mPlayer(std::move(player)) {}

// Rank follows sort here, while the four-argument form takes rank in that place.
Highscore::Highscore(StringRef player, StringRef table, float score, int32_t sort, int32_t rank)
    : mTable(std::move(table)), mRank(rank), mScore(score), mSort(sort), mPlayer(std::move(player)) {}

}  // namespace connected
