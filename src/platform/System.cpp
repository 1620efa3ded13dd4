/*
 * Reads its answers from Linux's /proc and returns a fallback value when an entry cannot be read.
 */
#include "platform/System.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {

int64_t System::freeMemory() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    // Stays -1 if no line matches, which tells a missing entry from a real 0.
    long long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
    }
    std::fclose(f);
    // The kernel counts in units of 1024 bytes: 2048 kB becomes 2097152.
    return kb < 0 ? 0 : static_cast<int64_t>(kb) * 1024;
}

std::string System::executableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return ".";
    return exe.parent_path().string();
}

}  // namespace platform
