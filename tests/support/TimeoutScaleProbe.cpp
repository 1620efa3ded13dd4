// Prints the app delegate's start and shutdown limits as a build of VORTANA_TIMEOUT_SCALE sets
// them. It is built with a scale of its own, so that a test of any build sees whether the limits
// follow the scale.
#include <cstdio>

#include "platform/AppDelegate.h"

int main() {
    const platform::HostConfig config;
    std::printf("start %lld shutdown %lld\n", static_cast<long long>(config.startTimeoutMs),
                static_cast<long long>(config.shutdownTimeoutMs));
    return 0;
}
