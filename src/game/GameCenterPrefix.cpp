/*
 * Reads CFBundleIdentifier at each call and converts it, dot included, to the game's string type.
 */
#include "game/GameCenterPrefix.h"

#include "platform/Bundle.h"

namespace game {

std::optional<core::String> GameCenterPrefix::getGameCenterPrefix() {
    std::optional<std::string> id = platform::Bundle::infoValue("CFBundleIdentifier");
    if (!id) return std::nullopt;
    return core::toString16(*id + ".");
}

}  // namespace game
