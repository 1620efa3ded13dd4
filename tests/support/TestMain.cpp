#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "debug/Debug.h"
#include "platform/Files.h"
#include "support/KillLoop.h"

int main(int argc, char** argv) {
    testsupport::runKillChildIfAsked(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // In-process runs of the game find the demo content built beside the tests; tests with
    // fixtures of their own point the resource folder elsewhere.
    platform::Files::setResourceRoot(std::string(VORTANA_BINARY_DIR) + "/data");
    // Saved data of the tests, and of the binaries they start, never lands in the user's own
    // data folder: the default one is a folder of this run's, removed at the end.
    std::string data = (std::filesystem::temp_directory_path() / "vortana-tests-XXXXXX").string();
    const bool isolated = mkdtemp(data.data()) != nullptr;
    if (isolated) setenv("XDG_DATA_HOME", data.c_str(), 1);
    const int result = RUN_ALL_TESTS();
    if (isolated) {
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    return result;
}

// Leaks of system libraries the leak checker would report for every windowed test: SDL's X11
// start-up opens a D-Bus connection whose buffers libdbus never frees. (Lives here because a
// static library only links the objects that something references.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
