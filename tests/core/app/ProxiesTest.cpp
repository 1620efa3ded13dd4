// Backlight, accelerometer names and the float reader of resource streams.
#include <gtest/gtest.h>

#include <memory>

#include "core/proxies/midp20/MIDP20Backlight.h"
#include "core/proxies/midp20/RMExt.h"
#include "platform/DataInputStream.h"
#include "platform/Display.h"
#include "platform/InputStream.h"
#include "sensor/Accelerometer.h"

using core::proxies::midp20::RMExt;

// The last flash duration reads -1 on a new display, so a flash of 0 can still be told from none.
TEST(Proxies, BacklightFlashReachesTheDisplayOnlyThroughThePlatformClass) {
    // A display of its own: the application's one keeps the last flash of any earlier test.
    auto display = std::make_shared<platform::Display>();
    core::Backlight plain;
    plain.flashBacklight(display, 500);
    EXPECT_EQ(display->getLastFlashDuration(), -1);
    core::proxies::midp20::MIDP20Backlight backlight;
    EXPECT_STREQ(backlight.getClassTypeName(), "core.proxies.midp20.MIDP20Backlight");
    backlight.flashBacklight(display, 0);
    EXPECT_EQ(display->getLastFlashDuration(), 0);
    backlight.flashBacklight(nullptr, 9);  // no display: nothing
}

// QUANTITY is a pointer that the destroy call empties again, hence the assertion before it is
// dereferenced. CONTEXT is null even while the names are set up.
TEST(Proxies, AccelerometerNamesLiveFromSetUpToTearDown) {
    sensor::Accelerometer::Accelerometer_globalStaticCreate();
    ASSERT_TRUE(sensor::Accelerometer::QUANTITY);
    EXPECT_EQ(*sensor::Accelerometer::QUANTITY, u"acceleration");
    EXPECT_FALSE(sensor::Accelerometer::CONTEXT);
    sensor::Accelerometer::Accelerometer_globalStaticDestroy();
    EXPECT_FALSE(sensor::Accelerometer::QUANTITY);
}

TEST(Proxies, GetFloatsFillsTheWholeArrayOrThrowsKeepingWhatWasRead) {
    // 1.0f, -2.5f, then half a float.
    std::vector<uint8_t> bytes = {0x3F, 0x80, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00, 0x41, 0x20};
    {
        // Floats are read as big-endian words: 3F 80 00 00 is 1.0f and C0 20 00 00 is -2.5f. Two
        // of them take 8 of the 10 bytes, so 2 are still available below.
        platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(bytes));
        auto floats = core::newArray<float>(2);
        RMExt::getFloats(in, floats);
        EXPECT_EQ((*floats)[0], 1.0f);
        EXPECT_EQ((*floats)[1], -2.5f);
        auto none = core::newArray<float>(0);
        RMExt::getFloats(in, none);  // reads nothing
        EXPECT_EQ(in.available(), 2);
    }
    platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(bytes));
    auto three = core::newArray<float>(3);
    // The third float needs 4 bytes and finds 2. The elements before it are already stored, and
    // its own keeps the 0 the array began with.
    EXPECT_THROW(RMExt::getFloats(in, three), core::IOException);
    EXPECT_EQ((*three)[1], -2.5f);
    EXPECT_EQ((*three)[2], 0.0f);
}
