/*
 * Passes on the platform clock's milliseconds unchanged, keeping no state.
 */
#include "game/GameTimer.h"

#include "platform/Clock.h"

namespace game {

int64_t GameTimer::currentTimeMillis() { return platform::Clock::currentTimeMillis(); }

}  // namespace game
