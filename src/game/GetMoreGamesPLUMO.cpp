/*
 * Offers a page of more games when the bundle names a link that can be opened, and opens it
 * through a hook.
 */
#include "game/GetMoreGamesPLUMO.h"

#include "core/nativewrappers/LinkHooks.h"
#include "platform/Bundle.h"
#include "platform/Links.h"

namespace game {

void GetMoreGamesPLUMO::getMoreGames() {
    core::nativewrappers::executeHookedFunction(core::nativewrappers::HOOK_MORE_GAMES);
}

bool GetMoreGamesPLUMO::hasMoreGames() {
    auto url = platform::Bundle::infoValue("GMGLink");
    return url && platform::Links::isOpenable(*url);
}

}  // namespace game
