// The progress record as the store holds it: a record the reader refuses leaves the progress as a
// start without one has it (nothing of the record applied); one it takes comes back the same when
// saved and read again, and the menus run on it.
#include <stdlib.h>

#include "FuzzGame.h"

using fuzzsupport::StoreGame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::GameRun& run = fuzzsupport::gameRun();
    StoreGame& game = *run.game;
    static const std::vector<uint8_t> fresh = [&] {
        game.resetProgress();
        core::RM::deleteRecordStore(StoreGame::STORE_PROGRESS);
        game.loadProgress(false);
        return game.progress();
    }();
    const core::ByteArray bytes = fuzzsupport::byteArray(data, size);
    bool readable = size > 0;
    try {
        StoreGame::ProgressRecord record;
        record.table = core::newArray<int32_t>(
            static_cast<std::size_t>(game::Game::RECORD_ROWS * game::Game::RECORD_COLUMNS));
        StoreGame::readProgress(bytes, record);
    } catch (const std::exception&) {
        readable = false;
    }
    game.resetProgress();
    core::RM::setRMS(StoreGame::STORE_PROGRESS, bytes);
    game.loadProgress(false);
    if (!readable) {
        if (game.progress() != fresh) abort();  // part of a refused record was applied
        return 0;
    }
    const std::vector<uint8_t> loaded = game.progress();
    core::RM::setRMS(StoreGame::STORE_PROGRESS, fuzzsupport::byteArray(loaded.data(), loaded.size()));
    game.resetProgress();
    game.loadProgress(false);
    if (game.progress() != loaded) abort();
    game.frame(run.clock);
    return 0;
}
