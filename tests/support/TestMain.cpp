#include <gtest/gtest.h>

#include "debug/Debug.h"
#include "platform/Files.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // In-process runs of the game find the demo content built beside the tests; tests with
    // fixtures of their own point the resource folder elsewhere.
    platform::Files::setResourceRoot(std::string(VORTANA_BINARY_DIR) + "/data");
    return RUN_ALL_TESTS();
}

// Leaks of system libraries the leak checker would report for every windowed test: SDL's X11
// start-up opens a D-Bus connection whose buffers libdbus never frees. (Lives here because a
// static library only links the objects that something references.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
