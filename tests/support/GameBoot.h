#pragma once
// The frames that boot a game object to the menus in the tests on the built demo data: timers,
// sound, the paint and the tick, 33 ms apart on the manual clock.
#include <memory>

#include "core/graphics/IGXGraphics.h"
#include "platform/Clock.h"

namespace testsupport {

// True once the menus are reached, false after `limit` frames. Each paint draws into the canvas's
// target graphics with `paintTarget`, else into none.
template <class G>
bool bootToMenus(G& game, platform::ManualClock& clock, bool paintTarget, int limit = 3000) {
    for (int i = 0; i < limit && game.getState() != G::STATE_MENUS; ++i) {
        clock.advance(33);
        game.timerTick();
        game.tickSound();
        game.draw(paintTarget ? game.getTargetGraphics() : nullptr);
        game.tick();
    }
    return game.getState() == G::STATE_MENUS;
}

}  // namespace testsupport
