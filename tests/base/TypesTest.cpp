/*
 * Checks that the core integer helpers wrap, shift and divide in 32 bits, that arrays reject bad
 * indices, and that text survives UTF-8 to UTF-16 and back.
 */
#include <gtest/gtest.h>

#include "base/Arith.h"
#include "base/Types.h"

using namespace core;

TEST(Arith, WrapsAndShiftsLikeThe32BitRuntime) {
    // Shift counts are taken modulo 32, so shl(1, 33) shifts by 1; sar(-17, 2) rounds down to -5,
    // while div(-7, 2) truncates to -3.
    struct Case {
        int32_t got, want;
    } cases[] = {
        {arith::add(INT32_MAX, 1), INT32_MIN},
        {arith::mul(0x10000, 0x10000), 0},
        {arith::sar(-1, 4), -1},
        {arith::sar(-17, 2), -5},
        {arith::shr(-1, 28), 15},
        {arith::shl(1, 33), 2},
        {arith::div(-7, 2), -3},
        {arith::div(INT32_MIN, -1), INT32_MIN},
        {arith::rem(-7, 2), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_THROW(arith::div(1, 0), ArithmeticException);
}

TEST(Array, IndexOutsideThrowsTheRuntimeException) {
    auto a = newArray<int32_t>(3);
    (*a)[2] = 7;
    EXPECT_EQ((*a)[2], 7);
    EXPECT_THROW((*a)[3], IndexOutOfBoundsException);
    EXPECT_THROW((*a)[-1], IndexOutOfBoundsException);
}

TEST(Strings, Utf8RoundTripKeepsAstralAndCjk) {
    std::string s = "A\xC3\xA9\xE3\x81\x82\xF0\x9F\x8E\xB5";
    String w = toString16(s);
    // The characters of 1, 2 and 3 bytes take one unit each, the 4-byte one a surrogate pair: 3 +
    // 2 = 5.
    EXPECT_EQ(w.size(), 5u);
    EXPECT_EQ(toUtf8(w), s);
}
