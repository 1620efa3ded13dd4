// What the binding turns into platform values and back, without a platform.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "connected/gamecenter/GameCenter.h"

using connected::gamecenter::GameCenter;
using platform::gameservice::TimeScope;

// A text comparison would put "4.10" before "4.2" and "10.0" before "4.1". Missing components
// matter too: "5" passes, while "4" and the empty string fall short of "4.1".
TEST(GameCenterConversions, VersionsCompareAsNumbersComponentByComponent) {
    const struct {
        const char* version;
        bool supported;
    } cases[] = {{"4.0.2", false}, {"4.1", true},   {"4.10", true}, {"5", true},      {"", false},
                 {"4", false},     {"4.1.0", true}, {"4.2", true},  {"3.9.9", false}, {"10.0", true}};
    for (const auto& c : cases)
        EXPECT_EQ(GameCenter::versionAtLeast(c.version, "4.1"), c.supported) << c.version;
}

// A scope outside 0 to 2 falls back to AllTime. The casts below pin the platform's own numbers,
// which run the other way: scope 0 is 2 there and scope 2 is 0, so passing a scope through
// unconverted would swap all-time and today.
TEST(GameCenterConversions, ScopesMapToThePlatformsTimeScopes) {
    const struct {
        int32_t scope;
        TimeScope platform;
    } cases[] = {{0, TimeScope::AllTime},
                 {1, TimeScope::Week},
                 {2, TimeScope::Today},
                 {7, TimeScope::AllTime},
                 {-1, TimeScope::AllTime}};
    for (const auto& c : cases) EXPECT_EQ(GameCenter::timeScope(c.scope), c.platform) << c.scope;
    EXPECT_EQ(static_cast<int>(GameCenter::timeScope(0)), 2);
    EXPECT_EQ(static_cast<int>(GameCenter::timeScope(1)), 1);
    EXPECT_EQ(static_cast<int>(GameCenter::timeScope(2)), 0);
}

// The bounds are not symmetric. The float -2^63 is exactly INT64_MIN and is posted, while 2^63 is
// one more than INT64_MAX and is refused, as are NaN and both infinities.
TEST(GameCenterConversions, PostedValuesAreTruncatedOrRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float score;
        std::optional<int64_t> posted;
    } cases[] = {
        {1234.9f, 1234},
        {-1.5f, -1},
        {0.0f, 0},
        {16777217.0f, 16777216},  // a float holds no odd integer this large
        {-9223372036854775808.0f, INT64_MIN},
        {9223372036854775808.0f, std::nullopt},
        {3e19f, std::nullopt},
        {std::nanf(""), std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GameCenter::postedValue(c.score), c.posted) << c.score;
}

// A service that was never initialised must still answer: the player is "default", not null, and
// the lock calls do nothing.
TEST(GameCenterConversions, WithoutAPlatformNothingIsSupportedAndNobodySignedIn) {
    auto service = std::make_shared<GameCenter>();
    EXPECT_STREQ(service->getClassTypeName(), "connected.gamecenter.GameCenter");
    EXPECT_FALSE(service->isSupported());
    EXPECT_FALSE(service->isAvailable());
    ASSERT_TRUE(service->getPlayerID());
    EXPECT_EQ(*service->getPlayerID(), u"default");
    // Before init the lock is not taken at all.
    service->lockCallbacks();
    EXPECT_FALSE(GameCenter::callBackLock().heldByThisThread());
    service->unlockCallbacks();
}
