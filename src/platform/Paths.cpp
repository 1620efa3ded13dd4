/*
 * Works out the resource and data folders, preferring a folder set by the caller over a default
 * derived from the executable or the environment. The set values are guarded by one lock, and an
 * empty one means the default, which is computed afresh on each call.
 */
#include "platform/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {
std::mutex gLock;
std::string gResources;
std::string gData;
}  // namespace

std::string Paths::executableFolder() {
    std::error_code ec;
    // The error code overload reports failure through ec instead of throwing.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return ".";
    return exe.parent_path().string();
}

std::string Paths::defaultResourcesFolder() { return (std::filesystem::path(executableFolder()) / "data").string(); }

std::string Paths::defaultDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried next; with neither usable, the folder
    // lies under the current directory.
    if (xdg && *xdg == '/') return (std::filesystem::path(xdg) / "vortana").string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (std::filesystem::path(home) / ".local" / "share" / "vortana").string();
    return (std::filesystem::current_path() / ".vortana").string();
}

std::string Paths::resourcesFolder() {
    std::lock_guard<std::mutex> lock(gLock);
    return gResources.empty() ? defaultResourcesFolder() : gResources;
}

std::string Paths::dataFolder() {
    std::lock_guard<std::mutex> lock(gLock);
    return gData.empty() ? defaultDataFolder() : gData;
}

void Paths::setResourcesFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gLock);
    gResources = folder;
}

void Paths::setDataFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gLock);
    gData = folder;
}

}  // namespace platform
