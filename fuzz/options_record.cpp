// The options record as the store file holds it, read as a start reads it: whatever it holds, every
// option comes out as a reader can use it, and a record that is not nine ints gives the defaults.
#include <stdlib.h>

#include "FuzzGame.h"
#include "localization/Text.h"

using fuzzsupport::StoreGame;

namespace {

void load(StoreGame& game) {
    // The start reads the store from its file.
    core::RM::rmsLoaded = core::RM::rmsDirty = 0;
    game.loadRMS();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::GameRun& run = fuzzsupport::gameRun();
    StoreGame& game = *run.game;
    static const std::vector<int32_t> defaults = [&] {
        core::RM::deleteStore(u"options");
        load(game);
        return game.options();
    }();
    core::RM::writeRMSBytes(u"options", fuzzsupport::byteArray(data, size));
    if (core::RM::getRMSError() != core::RM::RMS_ERROR_NONE) abort();
    load(game);
    const std::vector<int32_t> options = game.options();
    if (size != 4 * StoreGame::OPTION_COUNT && options != defaults) abort();  // a damaged record applied
    const int32_t language = options[StoreGame::OPTION_LANGUAGE], sound = options[StoreGame::OPTION_SOUND],
                  orientation = options[StoreGame::OPTION_ORIENTATION];
    if (language < -1 || language >= localization::Text::LANGUAGE_COUNT) abort();
    if (sound != 0 && sound != 1) abort();
    if (orientation != 0 && orientation != 2 && orientation != 3 && orientation != 4) abort();
    game.updateVisualOptions();
    game.frame(run.clock);
    return 0;
}
