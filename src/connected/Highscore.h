#pragma once
// One leaderboard entry as it passes between the game and the score service. Immutable: the
// constructors set every field and a copy shares the texts.
#include <cstdint>

#include "connected/StringRef.h"

namespace connected {

class Highscore {
  public:
    // Empty: no table, no player, rank, score and sort 0.
    Highscore() = default;
    // An entry to cache: rank 0 and no player.
    Highscore(StringRef table, float score, int32_t sort);
    // An entry of a player: sort 0.
    Highscore(StringRef player, StringRef table, float score, int32_t rank);
    // An entry to cache of a known player (null: unknown): rank 0.
    Highscore(StringRef player, StringRef table, float score, int32_t sort, int32_t rank);
    Highscore(const Highscore& other) = default;
    Highscore& operator=(const Highscore&) = delete;
    virtual ~Highscore() = default;

    virtual StringRef getPlayer() const { return mPlayer; }
    virtual float getScore() const { return mScore; }
    virtual StringRef getTable() const { return mTable; }
    virtual int32_t getSort() const { return mSort; }
    virtual int32_t getRank() const { return mRank; }

  private:
    const StringRef mTable;
    const int32_t mRank = 0;
    const float mScore = 0;
    const int32_t mSort = 0;
    const StringRef mPlayer;
};

}  // namespace connected
