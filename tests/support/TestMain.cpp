#include <gtest/gtest.h>

#include "debug/Debug.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Leaks of system libraries the leak checker would report for every windowed test: SDL's X11
// start-up opens a D-Bus connection whose buffers libdbus never frees. (Lives here because a
// static library only links the objects that something references.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
