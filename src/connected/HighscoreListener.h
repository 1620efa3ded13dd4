#pragma once
// What the score service tells its caller: every request's progress and its result or failure.
// The message argument is null in every callback the service makes.
#include <cstdint>
#include <memory>

#include "base/Types.h"
#include "connected/Achievement.h"
#include "connected/Highscore.h"
#include "connected/StringRef.h"

namespace connected {

using HighscoreArray = core::ArrayRef<std::shared_ptr<Highscore>>;
using AchievementArray = core::ArrayRef<std::shared_ptr<Achievement>>;

class HighscoreListener {
  public:
    virtual ~HighscoreListener() = default;

    // code: 1 a retrieval, 2 a post, 3 a post sent again from the cache, 4 the sign-in, 5 the reset.
    virtual void onFailure(int32_t code, const StringRef& message, int32_t messageID) = 0;
    // kind: 0 post, 1 retrieval, 2 sign-in, 3 reset; percent 0 when announced, 100 when answered.
    virtual void onProgress(int32_t kind, int32_t percent, const StringRef& message, int32_t messageID) = 0;
    virtual void onHighscoreRetrieved(int32_t tag, const StringRef& table, const HighscoreArray& scores) = 0;
    virtual void onAchievementsRetrieved(const AchievementArray& achievements) = 0;
    virtual void onPlayerIDChanged(const StringRef& playerID) = 0;
    virtual void onReset() = 0;
};

}  // namespace connected
