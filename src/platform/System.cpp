#include "platform/System.h"

#include <cstdio>
#include <cstring>

namespace platform {

int64_t System::freeMemory() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb < 0 ? 0 : static_cast<int64_t>(kb) * 1024;
}

}  // namespace platform
