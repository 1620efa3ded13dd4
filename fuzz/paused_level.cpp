// The saved level in "paused" with the stage's tail behind it, restored as a start finds it: a
// record that is refused leaves the game as it was and is deleted; one that is taken restores a
// level that runs on.
#include <stdlib.h>

#include "FuzzGame.h"

using fuzzsupport::StoreGame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::GameRun& run = fuzzsupport::gameRun();
    StoreGame& game = *run.game;
    // A clean stage of level 0, as after a start.
    game.startGame(0, false);
    game.draw(game.getTargetGraphics());
    const std::vector<uint8_t> before = game.savedLevel();
    core::RM::setRMS(StoreGame::STORE_PAUSED, fuzzsupport::byteArray(data, size));
    if (!game.loadLostGame()) {
        if (game.savedLevel() != before) abort();  // part of a refused record was applied
        const core::ByteArray kept = core::RM::getRMS(StoreGame::STORE_PAUSED, false);
        if (size > 0 && kept && kept->length() > 0) abort();  // a refused record must not come back
        return 0;
    }
    for (int i = 0; i < 3; ++i) game.frame(run.clock);
    return 0;
}
