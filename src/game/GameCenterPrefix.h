#pragma once
// The prefix of the game-service identifiers: the bundle identifier and ".".
#include <optional>

#include "base/Types.h"

namespace game {

class GameCenterPrefix {
  public:
    // Null (nullopt) when the bundle has no identifier.
    static std::optional<core::String> getGameCenterPrefix();
};

}  // namespace game
