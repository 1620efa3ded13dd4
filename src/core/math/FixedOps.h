#pragma once
// The few fixed-point steps every math class repeats, written once on top of core/Arith.h.
#include <cstdint>

#include "base/Arith.h"

namespace core::math::fx {

inline constexpr int FIX = 10;

// a x b with a 64-bit product, shifted right arithmetically (rounds toward minus infinity), low 32 bits.
constexpr int32_t mul64(int32_t a, int32_t b) { return arith::toInt(arith::sar64(arith::mul64(a, b), FIX)); }
// a x b with the product wrapping at 32 bits before the shift.
constexpr int32_t mul32(int32_t a, int32_t b) { return arith::sar(arith::mul(a, b), FIX); }
// |a| at 32 bits: the smallest int stays negative, as the runtime's abs leaves it.
constexpr int32_t abs32(int32_t a) { return a < 0 ? arith::neg(a) : a; }
// (a << FIX) / d at 32 bits, truncated; a zero divisor throws ArithmeticException.
inline int32_t div32(int32_t a, int32_t d) { return arith::div(arith::shl(a, FIX), d); }
// (a widened to 64 bits << FIX) / d, truncated, low 32 bits.
inline int32_t div64(int32_t a, int64_t d) { return arith::toInt(arith::div64(arith::shl64(a, FIX), d)); }

}  // namespace core::math::fx
