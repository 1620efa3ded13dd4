#pragma once
// Where the game keeps what must outlive a run. The shell sets the folder from --data-dir; until
// then it is $XDG_DATA_HOME/vortana, or ~/.local/share/vortana.
#include <string>

namespace platform {

class DataFolder {
  public:
    // An empty folder restores the default.
    static void setDataDir(const std::string& dir);
    static std::string dataDir();
};

}  // namespace platform
