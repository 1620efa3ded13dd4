#pragma once
// The callbacks of the online score service. The service calls them on its own threads while it
// holds its callback lock, except onProgress with percent 0, which comes on the posting thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Types.h"

namespace connected {

class Highscore;
class Achievement;

using HighscoreList = std::shared_ptr<std::vector<std::shared_ptr<Highscore>>>;
using AchievementList = std::shared_ptr<std::vector<std::shared_ptr<Achievement>>>;

class HighscoreListener {
  public:
    virtual ~HighscoreListener() = default;
    // Failure codes: 1 retrieve, 2 post, 3 a cached post, 4 login, 5 reset.
    virtual void onFailure(int32_t code, const std::optional<core::String>& message, int32_t messageId) = 0;
    // Request kinds: 0 post, 1 retrieve, 2 login, 3 reset.
    virtual void onProgress(int32_t kind, int32_t percent, const std::optional<core::String>& message,
                            int32_t messageId) = 0;
    // Element 0 of the list is the logged-in player's own entry, or null.
    virtual void onHighscoreRetrieved(int32_t tag, const core::String& table, HighscoreList list) = 0;
    virtual void onAchievementsRetrieved(AchievementList list) = 0;
    virtual void onPlayerIDChanged(const std::optional<core::String>& playerId) = 0;
    virtual void onReset() = 0;
};

}  // namespace connected
