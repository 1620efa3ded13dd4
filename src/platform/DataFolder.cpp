/*
 * Holds the chosen data folder under a mutex; while none is set, each query works out the default
 * from the environment again.
 */
#include "platform/DataFolder.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {
std::mutex gLock;
std::string gDataDir;

std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vortana";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/vortana";
    // With neither variable absolute, the folder is relative to the working directory.
    return "vortana-data";
}
}  // namespace

void DataFolder::setDataDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(gLock);
    gDataDir = dir;
}

std::string DataFolder::dataDir() {
    std::lock_guard<std::mutex> lock(gLock);
    return gDataDir.empty() ? defaultDataDir() : gDataDir;
}

}  // namespace platform
