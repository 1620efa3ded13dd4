/*
 * Hands HOOK_BUY to the native hook runner, keeping no state.
 */
#include "game/BuyNow.h"

#include "core/nativewrappers/LinkHooks.h"

namespace game {

void BuyNow::execute() { core::nativewrappers::executeHookedFunction(core::nativewrappers::HOOK_BUY); }

}  // namespace game
