#pragma once
// The two folders of the runtime: the packaged resources (read only) and the data folder where
// saved data lives. The shell sets both from the command line before the game starts.
#include <string>

namespace platform {

class Paths {
public:
    // Default: the folder "data" beside the executable (build/data for build/vortana).
    static std::string resourcesFolder();
    // Default: $XDG_DATA_HOME/vortana, or ~/.local/share/vortana.
    static std::string dataFolder();
    // An empty folder restores the default.
    static void setResourcesFolder(const std::string& folder);
    static void setDataFolder(const std::string& folder);

    static std::string defaultResourcesFolder();
    static std::string defaultDataFolder();
    // The folder holding the running executable; "." when it cannot be found.
    static std::string executableFolder();
};

}  // namespace platform
