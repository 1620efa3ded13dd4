#pragma once
// The fixed-point conventions shared by all integer geometry (10 fraction bits, 1024 angle units to
// a turn) and the numeric routines built on them: table sine and cosine, integer roots, the one
// shared random generator, clamping and colour mixes.
#include <cstdint>

#include "base/Types.h"

namespace core {
class Point;
}

namespace core::math {

class FM {
  public:
    static constexpr int32_t FIX = 10;
    static constexpr int32_t ONE = 1024;
    static constexpr int32_t TWO = 2048;
    static constexpr int32_t HALF = 512;
    static constexpr int32_t QUART = 256;
    static constexpr int32_t DOUBLE = 0x100000;
    static constexpr int32_t FRACTIONMASK = 1023;
    static constexpr int32_t ONE_THIRD = 341;
    static constexpr int32_t TWO_PI = 1024;
    static constexpr int32_t PI = 512;
    static constexpr int32_t PI_HALF = 256;
    static constexpr int32_t PI_QUART = 128;
    static constexpr int32_t CEIL = 1023;
    static constexpr int32_t HALF_PRECISION = 5;

    // Resource id of the quarter-wave sine table and the entries it must hold (0 .. PI_HALF).
    static constexpr int32_t SINE_TABLE_ID = 753;
    static constexpr int32_t SINE_TABLE_MIN_LENGTH = PI_HALF + 1;

    // Generator state; the same seed every run, never reseeded.
    static int64_t sRandomValue;
    // Quarter-wave table, loaded through the resource manager on the first sin or cos.
    static ShortArray sSineTable;

    static int32_t makeOnes(int32_t n);
    static int32_t getFirstOne(int32_t v);
    static int32_t getFirstOne(int64_t v);
    static int32_t nextPowerOfTwo(int32_t n);

    static int32_t sqrt(int32_t v);
    static int64_t sqrt64(int64_t v);
    static int64_t sqrt64_16(int64_t v);

    static int32_t blendColors(int32_t c1, int32_t c2, int32_t f);
    static int32_t clamp(int32_t v, int32_t lo, int32_t hi);
    static int32_t addColors(int32_t c1, int32_t c2);

    static int64_t rand31pmcNext(int64_t state);
    static int64_t getRandom();
    // n = 0 throws ArithmeticException (a caller's error).
    static int32_t getRandom(int32_t n);
    static int32_t getRandom(int32_t a, int32_t b);

    static bool isAlmost(int32_t a, int32_t b, int32_t eps);

    static int32_t sin(int32_t angle);
    static int32_t cos(int32_t angle);
    static void sincos(int32_t angle, Point& p);

    // Installs a quarter-wave table in place of loading it (tools and tests). The load checks the
    // same: a table shorter than SINE_TABLE_MIN_LENGTH is refused with an Exception.
    static void setSineTable(ShortArray table);

    static void FM_globalStaticCreate();
    static void FM_globalStaticDestroy();

  private:
    static const Array<int16_t>& sineTable();
};

}  // namespace core::math
