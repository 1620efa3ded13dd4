#pragma once
// The command line of the game.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    bool steppedClock = false;
    int64_t frames = -1;      // -1: run until quit
    int64_t clockStart = -1;  // the stepped clock's start, ms since 1970; -1: the system time
    std::string screenshot;
    std::string inputScript;
    std::string dataDir;
    std::string resourcesDir;
    std::string settingsFile;
    int screenWidth = 320;
    int screenHeight = 480;
    // The window's size as a multiple of the game's picture; 0: the largest that fits the desktop.
    int scale = 0;
    // Trace topics whose lines the log gets (`--trace camera`).
    std::vector<std::string> traces;
    bool help = false;
    bool version = false;
};

// Parses argv; on failure returns nullopt and sets error to a one-line message.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usageText();

}  // namespace app
