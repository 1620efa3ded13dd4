#pragma once
// A late save: every level of the seven locations won with gold on Normal, three dancers unlocked,
// the tutorial played and the scores in the game service, as a player leaves them after playing
// tests/fixtures/late-save/play-all.txt through. Run tests copy it into their data folder to start
// where the first-location tests never reach.
#include <filesystem>
#include <string>

namespace testsupport {

inline std::filesystem::path lateSaveFolder() {
    return std::filesystem::path(VORTANA_SOURCE_DIR) / "tests" / "fixtures" / "late-save";
}

// Copies the late save's files into `dataDir` (made if missing), replacing what is there.
inline bool copyLateSave(const std::filesystem::path& dataDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    for (const char* name : {"progress.rms", "options.rms", "gameservice.db"}) {
        fs::copy_file(lateSaveFolder() / name, dataDir / name, fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    return true;
}

}  // namespace testsupport
