#pragma once
// The leaderboard categories and achievement keys the game service knows in strict mode. The
// service sits below the game and cannot read the game's tables, so the names are listed here.
#include <string>
#include <vector>

namespace platform::gameservice {

const std::vector<std::string>& knownCategories();
// Achievement identifiers are the bundle prefix (the bundle identifier and ".") plus a key.
const std::vector<std::string>& knownAchievementKeys();

}  // namespace platform::gameservice
