#pragma once
// 32- and 64-bit arithmetic with the wrap-around, shifts and division the game relies on,
// free of undefined behaviour: sums and products wrap, shift counts are masked, right shifts of
// negative numbers are arithmetic, quotients truncate toward zero and a zero divisor throws.
#include <cstdint>

#include "base/Types.h"

namespace core::arith {

constexpr int32_t add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// a << n with n taken mod 32.
constexpr int32_t shl(int32_t a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (n & 31)); }
// a >> n (sign-extending), n mod 32.
constexpr int32_t sar(int32_t a, int n) {
    n &= 31;
    return a >= 0 ? static_cast<int32_t>(static_cast<uint32_t>(a) >> n)
                  : static_cast<int32_t>(~(~static_cast<uint32_t>(a) >> n));
}
// a >>> n (zero-filling), n mod 32.
constexpr int32_t shr(int32_t a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) >> (n & 31)); }
inline int32_t div(int32_t a, int32_t b) {
    if (b == 0) throw ArithmeticException("/ by zero");
    if (a == INT32_MIN && b == -1) return INT32_MIN;
    return a / b;
}
inline int32_t rem(int32_t a, int32_t b) {
    if (b == 0) throw ArithmeticException("/ by zero");
    if (b == -1) return 0;
    return a % b;
}

constexpr int64_t add64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t sub64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t mul64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
constexpr int64_t shl64(int64_t a, int n) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) << (n & 63));
}
constexpr int64_t sar64(int64_t a, int n) {
    n &= 63;
    return a >= 0 ? static_cast<int64_t>(static_cast<uint64_t>(a) >> n)
                  : static_cast<int64_t>(~(~static_cast<uint64_t>(a) >> n));
}
constexpr int64_t shr64(int64_t a, int n) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) >> (n & 63));
}
inline int64_t div64(int64_t a, int64_t b) {
    if (b == 0) throw ArithmeticException("/ by zero");
    if (a == INT64_MIN && b == -1) return INT64_MIN;
    return a / b;
}
// The low 32 bits of a 64-bit value, as a cast in the runtime would take them.
constexpr int32_t toInt(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
// Float to int as the runtime converts: NaN is 0, out of range saturates, otherwise toward zero.
inline int32_t f2i(double f) {
    if (f != f) return 0;
    if (f >= 2147483647.0) return INT32_MAX;
    if (f <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(f);
}

}  // namespace core::arith
