#pragma once
// Facts about the machine the runtime reports to the game.
#include <cstdint>
#include <string>

namespace platform {

class System {
  public:
    // Bytes of memory available to the process (MemAvailable), or 0 when unknown.
    static int64_t freeMemory();
    // The folder holding the running executable; "." when it cannot be found.
    static std::string executableFolder();
};

}  // namespace platform
