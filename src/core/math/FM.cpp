/*
 * Static integer maths: bit helpers, rounded square roots, per-channel ARGB mixing, a repeatable
 * random sequence and a table-driven sine. Two pieces of state are shared by the callers: the last
 * random value, which each draw advances, and the sine table, which is loaded on first use unless
 * setSineTable supplied one. The roots build on each other, from sqrt64_16 through sqrt64 to sqrt,
 * and cos and sincos end in sin.
 */
#include "core/math/FM.h"

#include <string>

#include "base/Arith.h"
#include "core/math/Point.h"
#include "core/resources/RM.h"

namespace core::math {

using namespace core::arith;

// Must not be 0, because rand31pmcNext maps 0 to 0 and the sequence would stand still. From 6077
// the first draw is 6077 * 16807 = 102136139.
int64_t FM::sRandomValue = 6077;
ShortArray FM::sSineTable;

int32_t FM::makeOnes(int32_t n) {
    if (n <= 0) return 0;
    // Shifting a 32-bit value by 32 is undefined, so the full mask is returned directly.
    if (n >= 32) return -1;
    return static_cast<int32_t>((1u << n) - 1u);
}

// The int widened keeps its low 32 bits, so its lowest one is the same.
int32_t FM::getFirstOne(int32_t v) { return getFirstOne(int64_t{v}); }

// Gives the index of the lowest set bit, so 12 gives 2. The zero test is needed for the loop to
// end.
int32_t FM::getFirstOne(int64_t v) {
    if (v == 0) return -1;
    uint64_t u = static_cast<uint64_t>(v);
    int32_t i = 0;
    while ((u & 1u) == 0) {
        u >>= 1;
        ++i;
    }
    return i;
}

int32_t FM::nextPowerOfTwo(int32_t n) {
    // Subtracting 1 first lets a power of two map to itself: 64 stays 64 and 65 becomes 128. Zero
    // wraps round and gives 0.
    uint32_t v = static_cast<uint32_t>(n) - 1u;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return static_cast<int32_t>(v + 1u);
}

// Bit-pair integer root rounded to the nearest integer.
static int32_t isqrt32(int32_t v) {
    int32_t r = v, q = 0, b = 0x40000000;
    for (int i = 0; i < 16; ++i) {
        int32_t t = add(q, b);
        if (r >= t) {
            r = sub(r, t);
            q = add(q / 2, b);
        } else {
            q = q / 2;
        }
        b = b / 4;
    }
    // r is now v - q * q, and r > q means v lies above (q + 0.5) squared. For 7, q is 2 and r is
    // 3, so the result is 3; for 6, r is 2 and it stays 2. Negative input yields 0.
    if (r > q) ++q;
    return q;
}

static int64_t isqrt64(int64_t v) {
    int64_t r = v, q = 0, b = 0x4000000000000000LL;
    for (int i = 0; i < 32; ++i) {
        int64_t t = add64(q, b);
        if (r >= t) {
            r = sub64(r, t);
            q = add64(q / 2, b);
        } else {
            q = q / 2;
        }
        b = b / 4;
    }
    if (r > q) ++q;
    return q;
}

int32_t FM::sqrt(int32_t v) {
    // 993 to 1056 are exactly the values whose rounded root is 32.
    if (v >= 993 && v <= 1056) return ONE;
    return shl(isqrt32(v), HALF_PRECISION);
}

int64_t FM::sqrt64(int64_t v) {
    if (v < 0x7FFFFFFF) return sqrt(toInt(v));
    return shl64(isqrt64(v), HALF_PRECISION);
}

int64_t FM::sqrt64_16(int64_t v) {
    if (v >= 0xFF01 && v <= 0x100FF) return 0x10000;
    // Together with the shift in sqrt64 this shifts the root by 8, as 16.16 values need: 0x40000
    // has root 512 and gives 0x20000.
    return shl64(sqrt64(v), 8 - HALF_PRECISION);
}

int32_t FM::blendColors(int32_t c1, int32_t c2, int32_t f) {
    // f runs from 0 (c1) to 1024 (c2) and its two lowest bits are lost. Nothing is clamped, so an
    // f outside that range can spill a channel into its neighbours.
    int32_t g = sar(f, 2);
    auto mix = [g](int32_t a, int32_t b) { return add(a, sar(mul(g, sub(b, a)), 8)); };
    int32_t a = mix(shr(c1, 24), shr(c2, 24));
    int32_t r = mix(sar(c1, 16) & 0xFF, sar(c2, 16) & 0xFF);
    int32_t gr = mix(sar(c1, 8) & 0xFF, sar(c2, 8) & 0xFF);
    int32_t bl = mix(c1 & 0xFF, c2 & 0xFF);
    return shl(a, 24) | shl(r, 16) | shl(gr, 8) | bl;
}

int32_t FM::clamp(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

int32_t FM::addColors(int32_t c1, int32_t c2) {
    int32_t a = clamp(shr(c1, 24) + shr(c2, 24), 0, 255);
    int32_t r = clamp((sar(c1, 16) & 0xFF) + (sar(c2, 16) & 0xFF), 0, 255);
    int32_t g = clamp((sar(c1, 8) & 0xFF) + (sar(c2, 8) & 0xFF), 0, 255);
    int32_t b = clamp((c1 & 0xFF) + (c2 & 0xFF), 0, 255);
    return shl(a, 24) | shl(r, 16) | shl(g, 8) | b;
}

// Park-Miller minimal standard (16807 mod 2^31 - 1) in Carta's form: no division.
int64_t FM::rand31pmcNext(int64_t s) {
    int64_t lo = mul64(16807, s & 0xFFFF);
    int64_t hi = mul64(16807, sar64(s, 16));
    // Bits of the product from 2^31 up are added back at the bottom, since 2^31 leaves remainder
    // 1. The sum stays below twice the modulus, so one subtraction is enough.
    lo = add64(add64(lo, shl64(hi & 0x7FFF, 16)), sar64(hi, 15));
    if (lo > 0x7FFFFFFF) lo = sub64(lo, 0x7FFFFFFF);
    return lo;
}

int64_t FM::getRandom() {
    sRandomValue = rand31pmcNext(sRandomValue);
    return sRandomValue;
}

int32_t FM::getRandom(int32_t n) { return rem(toInt(getRandom()), n); }

int32_t FM::getRandom(int32_t a, int32_t b) {
    if (b <= a) {
        // An empty range still draws once, so the sequence advances equally whatever the bounds
        // are. Otherwise b itself is excluded.
        getRandom();
        return a;
    }
    return add(a, getRandom(sub(b, a)));
}

bool FM::isAlmost(int32_t a, int32_t b, int32_t eps) {
    int32_t d = sub(a, b);
    if (d < 0) d = neg(d);
    return d <= eps;
}

void FM::setSineTable(ShortArray table) {
    if (!table) throw NullPointerException("sine table: no array");
    if (table->length() < SINE_TABLE_MIN_LENGTH)
        throw Exception("sine table (resource " + std::to_string(SINE_TABLE_ID) + ") holds " +
                        std::to_string(table->length()) + " entries, needs " +
                        std::to_string(SINE_TABLE_MIN_LENGTH));
    sSineTable = std::move(table);
}

// The reference must not be kept across setSineTable or FM_globalStaticDestroy; after the latter,
// the next call loads the table again.
const Array<int16_t>& FM::sineTable() {
    if (!sSineTable) {
        ShortArray t = RM::getShorts(SINE_TABLE_ID);
        if (!t)
            throw Exception("sine table (resource " + std::to_string(SINE_TABLE_ID) +
                            ") missing or not a 16-bit table");
        setSineTable(std::move(t));
    }
    return *sSineTable;
}

int32_t FM::sin(int32_t angle) {
    const Array<int16_t>& t = sineTable();
    // The mask wraps negative angles too, which requires TWO_PI to be a power of two. The table
    // covers 0 to PI_HALF inclusive and the rest is mirrored: -1 becomes TWO_PI - 1 and gives
    // -t[1].
    int32_t i = angle & (TWO_PI - 1);
    if (i <= PI_HALF) return t[i];
    if (i <= PI) return t[PI - i];
    if (i <= 3 * PI_HALF) return -t[i - PI];
    return -t[TWO_PI - i];
}

int32_t FM::cos(int32_t angle) { return sin(add(angle, PI_HALF)); }

void FM::sincos(int32_t angle, Point& p) {
    p.x = cos(angle);
    p.y = sin(angle);
}

// The constants are compile-time values; there is nothing left to set.
void FM::FM_globalStaticCreate() {}

void FM::FM_globalStaticDestroy() { sSineTable.reset(); }

}  // namespace core::math
