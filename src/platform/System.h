#pragma once
// Facts about the machine the runtime reports to the game.
#include <cstdint>

namespace platform {

class System {
public:
    // Bytes of memory available to the process (MemAvailable), or 0 when unknown.
    static int64_t freeMemory();
};

}  // namespace platform
