/*
 * Checks the fixed-point maths: sine and cosine from a quarter-wave table, rounded square roots,
 * the random sequence, colour mixing and bit helpers. Most tests compare fixed inputs with exact
 * results, picked at the limits where a rule changes. The sine table and the random state are
 * static and shared by all calls, so the tests that depend on them set them first. One unit is
 * 1024, both for fractions and for the steps in a full turn.
 */
#include <gtest/gtest.h>

#include "MathFixture.h"
#include "base/Types.h"

using core::math::FM;
using mathtest::MathTest;

class FMTest : public MathTest {};

TEST_F(FMTest, SineAndCosineFollowTheQuarterWaveAtEveryQuadrant) {
    // 257 entries cover a quarter turn with both ends, so the peak at 256 can be read directly;
    // entry 128 is 1024 times the sine of 45 degrees, 724.
    auto t = respack::buildSineTable();
    ASSERT_EQ(t.size(), 257u);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[128], 724);
    EXPECT_EQ(t[256], FM::ONE);
    struct Case {
        int angle, want;
    } cases[] = {
        {0, 0},           {256, FM::ONE},        {512, 0},
        {513, -t[1]},     {768, -FM::ONE},       {769, -t[255]},
        {-256, -FM::ONE}, {100, t[100]},         {1024 + 100, t[100]},
        {300, t[212]},    {-1024 * 5 + 7, t[7]},
    };
    // Angles are reduced to one turn and folded onto the quarter: 300 reads entry 512 - 300 = 212,
    // and 769 is 257 into the negative half, so it reads entry 255 with a minus sign.
    for (const auto& c : cases) EXPECT_EQ(FM::sin(c.angle), c.want) << "sin " << c.angle;
    EXPECT_EQ(FM::cos(0), FM::ONE);
    EXPECT_EQ(FM::cos(512), -FM::ONE);
    EXPECT_EQ(FM::cos(INT32_MAX), FM::sin(INT32_MIN + 255));  // the quarter turn wraps, it does not overflow

    core::Point p;
    // At an eighth of a turn sine and cosine are equal, so this pair does not show which field
    // holds which.
    FM::sincos(128, p);
    EXPECT_EQ(p.x, 724);
    EXPECT_EQ(p.y, 724);
}

TEST_F(FMTest, SineTableLoadFailureReachesTheCallerAndIsRetried) {
    // Dropping the table makes the next sine call load it again. The load fails here, and the
    // field must stay empty so that a later call does not use half a table.
    FM::FM_globalStaticDestroy();
    EXPECT_FALSE(FM::sSineTable);
    EXPECT_THROW(FM::sin(1), core::Exception);
    EXPECT_FALSE(FM::sSineTable);

    // A table that would be read past its end is refused.
    EXPECT_THROW(FM::setSineTable(core::newArray<int16_t>(256)), core::Exception);
    EXPECT_THROW(FM::setSineTable(nullptr), core::Exception);
    // The refused tables must not have been kept, so cosine still finds none and throws.
    EXPECT_THROW(FM::cos(0), core::Exception);

    FM::setSineTable(mathtest::generatedSineTable());
    EXPECT_EQ(FM::sin(256), FM::ONE);
}

TEST_F(FMTest, SquareRootsRoundToNearestWithFiveFractionBits) {
    struct Case {
        int32_t v, want;
    } cases[] = {
        {1024, 1024},
        {2048, 1440},
        {4096, 2048},
        {512, 736},
        {1, 32},
        {0, 0},
        {-5, 0},
        {1000, 1024},  // window
        {992, 992},    // below the window: root 31.5 rounds down
        {1057, 1056},  // above it: root 32.5 rounds up
        {INT32_MAX, 46341 * 32},
    };
    // The result is the root of the raw value, rounded, times 32, since the root of v / 1024 times
    // 1024 equals 32 times the root of v. For 2048 the root 45.25 becomes 45, giving 1440.
    // Negative input gives 0.
    for (const auto& c : cases) EXPECT_EQ(FM::sqrt(c.v), c.want) << "sqrt " << c.v;

    struct Case64 {
        int64_t v, want;
    } cases64[] = {
        {0x7FFFFFFF, 46341LL * 32},  // first value of the 64-bit route
        {0x7FFFFFFE, 46341LL * 32},  // the 32-bit route
        {1LL << 40, 1LL << 25},     {INT64_MAX, 3037000500LL * 32}, {-5, 0},
    };
    for (const auto& c : cases64) EXPECT_EQ(FM::sqrt64(c.v), c.want) << "sqrt64 " << c.v;

    // With 16 fraction bits the rounded root is shifted left by 8: 0x40000 has root 512, giving
    // 0x20000. Rounding turns between 0xFF00 and 0xFF01 because 255.5 squared is 65280.25.
    EXPECT_EQ(FM::sqrt64_16(0x10000), 0x10000);
    EXPECT_EQ(FM::sqrt64_16(0xFF01), 0x10000);
    EXPECT_EQ(FM::sqrt64_16(0x40000), 0x20000);
    EXPECT_EQ(FM::sqrt64_16(0x100000000LL), 0x1000000);
    EXPECT_EQ(FM::sqrt64_16(0xFF00), 255 << 8);  // just below the window: the general rule
}

TEST_F(FMTest, RandomSequenceIsTheMinimalStandardFromTheFixedSeed) {
    FM::sRandomValue = 6077;  // the state at program load
    // The state advances before it is used: 6077 x 16807 = 102136139, and its remainder by 10 is
    // 9.
    EXPECT_EQ(FM::getRandom(10), 9);
    EXPECT_EQ(FM::sRandomValue, 102136139);
    EXPECT_EQ(FM::getRandom(), 762654220);
    EXPECT_EQ(FM::getRandom(), 1747070244);
    EXPECT_EQ(FM::getRandom(), 465685477);

    // The plain product serves as the reference; it fits easily in 64 bits for a 31-bit state.
    for (int64_t s : {1LL, 2LL, 6077LL, 127773LL, 0x7FFFFFFELL, 0x12345678LL, 0x40000000LL})
        EXPECT_EQ(FM::rand31pmcNext(s), (16807 * s) % 0x7FFFFFFF) << "state " << s;

    // Degenerate ranges still consume one state.
    int64_t before = FM::sRandomValue;
    // With equal or reversed bounds the first one is returned, yet the state moves on, so later
    // numbers do not depend on whether a range was empty.
    EXPECT_EQ(FM::getRandom(5, 5), 5);
    EXPECT_EQ(FM::sRandomValue, FM::rand31pmcNext(before));
    before = FM::sRandomValue;
    EXPECT_EQ(FM::getRandom(7, 3), 7);
    EXPECT_EQ(FM::sRandomValue, FM::rand31pmcNext(before));

    for (int i = 0; i < 200; ++i) {
        // A negative limit acts like its absolute value: -10 gives 0 to 9.
        int r = FM::getRandom(-10);
        EXPECT_TRUE(r >= 0 && r < 10) << r;
        int s = FM::getRandom(-3, 4);
        EXPECT_TRUE(s >= -3 && s < 4) << s;
        int w = FM::getRandom(INT32_MIN, 1);  // the width wraps at 32 bits; the result stays inside
        EXPECT_LT(w, 1);
    }
    // A limit of 0 would mean a remainder by zero, which is reported as an exception.
    EXPECT_THROW(FM::getRandom(0), core::ArithmeticException);
}

TEST_F(FMTest, ColourMixesWorkPerChannel) {
    // Weight 512 is one half: 255 x 512 / 1024 = 127.5, cut to 0x7F. Weights 0 and ONE must return
    // the first and the second colour exactly.
    EXPECT_EQ(uint32_t(FM::blendColors(0xFF000000, 0xFFFFFFFF, 512)), 0xFF7F7F7Fu);
    EXPECT_EQ(uint32_t(FM::blendColors(0x12345678, 0x9ABCDEF0, 0)), 0x12345678u);
    EXPECT_EQ(uint32_t(FM::blendColors(0x12345678, 0x9ABCDEF0, FM::ONE)), 0x9ABCDEF0u);
    // Alpha is taken unsigned: a high alpha does not smear into the other channels.
    EXPECT_EQ(uint32_t(FM::blendColors(0xFF0000FF, 0x00000000, 512)), 0x7F00007Fu);
    // Each channel stops at 0xFF without carrying into its neighbour: 0x80 + 0x90 and 0xFF + 0x02
    // both become 0xFF, while 0x10 + 0x20 stays 0x30.
    EXPECT_EQ(uint32_t(FM::addColors(0x80FF0010, 0x90020020)), 0xFFFF0030u);
    EXPECT_EQ(FM::clamp(-3, 0, 255), 0);
    EXPECT_EQ(FM::clamp(300, 0, 255), 255);
    EXPECT_EQ(FM::clamp(7, 0, 255), 7);
}

TEST_F(FMTest, BitRoutines) {
    struct Case {
        int32_t got, want;
    } cases[] = {
        {FM::nextPowerOfTwo(0), 0},
        {FM::nextPowerOfTwo(1), 1},
        {FM::nextPowerOfTwo(5), 8},
        {FM::nextPowerOfTwo(1024), 1024},
        {FM::nextPowerOfTwo(1025), 2048},
        {FM::nextPowerOfTwo(-7), 0},
        {FM::getFirstOne(0), -1},
        {FM::getFirstOne(12), 2},
        {FM::getFirstOne(INT32_MIN), 31},
        {FM::getFirstOne(int64_t(0)), -1},
        {FM::getFirstOne(int64_t(1) << 40), 40},
        {FM::makeOnes(0), 0},
        {FM::makeOnes(-4), 0},
        {FM::makeOnes(5), 31},
        {FM::makeOnes(32), -1},
        {FM::makeOnes(40), -1},
    };
    // Powers of two map to themselves and inputs of 0 or less give 0; getFirstOne counts from the
    // lowest bit, so 12, binary 1100, gives 2, and -1 means no bit is set; makeOnes is full from
    // 32 upwards.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    // The tolerance is inclusive: a difference of 3 passes and 4 does not.
    EXPECT_TRUE(FM::isAlmost(10, 13, 3));
    EXPECT_FALSE(FM::isAlmost(10, 14, 3));
    // The difference is formed at 32 bits: these two are 1 apart.
    EXPECT_FALSE(FM::isAlmost(INT32_MAX, INT32_MIN, 0));
    EXPECT_TRUE(FM::isAlmost(INT32_MAX, INT32_MIN, 1));
}
