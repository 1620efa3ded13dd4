#include <gtest/gtest.h>

#include "platform/AppDelegate.h"
#include "support/RunVortana.h"

// The sanitizers slow every thread several times over: their builds give the game's start and
// shutdown as much longer as they give the tests, or a loaded machine fails a run only for being
// slow. The probe holds the limits of a build at the sanitizers' scale of 4, whatever this build's.
TEST(AppDelegate, StartAndShutdownLimitsScaleAsTheTestsDo) {
    const testsupport::Proc probe =
        testsupport::runCommand(std::string(VORTANA_BINARY_DIR) + "/timeout_scale_probe 2>&1");
    EXPECT_EQ(probe.status, 0);
    EXPECT_EQ(probe.output, "start 40000 shutdown 40000\n");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const platform::HostConfig config;
    EXPECT_GT(config.shutdownTimeoutMs, 10000) << "a sanitizer build";
    EXPECT_GT(config.startTimeoutMs, 10000) << "a sanitizer build";
#endif
}
