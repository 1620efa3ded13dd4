#include <gtest/gtest.h>

#include "platform/AppDelegate.h"
#include "support/RunVortana.h"

// The sanitizers slow every thread several times over: their builds give the game's start and
// shutdown as much longer as they give the tests, or a loaded machine fails a run only for being
// slow.
TEST(AppDelegate, StartAndShutdownLimitsScaleAsTheTestsDo) {
    const platform::HostConfig config;
    EXPECT_EQ(config.startTimeoutMs, 10000 * VORTANA_TIMEOUT_SCALE);
    EXPECT_EQ(config.shutdownTimeoutMs, 10000 * VORTANA_TIMEOUT_SCALE);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    EXPECT_GT(config.shutdownTimeoutMs, 10000) << "a sanitizer build";
#endif
}
