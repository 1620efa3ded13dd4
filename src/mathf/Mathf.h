#pragma once
// The constants of the float math, and the decimal text the float classes print numbers in.
#include "base/Types.h"

namespace mathf {

class Mathf {
  public:
    // 3.141592 (bits 0x40490fd8), three units in the last place below the float nearest to pi;
    // the half-turn fallback of the shortest arc relies on exactly this value.
    static float PI;
    // 1 / the fixed-point one: turns a fixed-point number into a float.
    static float UNFIX;

    static void Mathf_globalStaticCreate();

    // A number as the runtime writes a double: the shortest digits that read back to the same
    // value, plain between 10^-3 and 10^7 ("100.0", "0.001"), otherwise "1.0E7" / "9.765625E-4";
    // "NaN", "Infinity", "-Infinity", "-0.0".
    static core::String toText(double d);
};

}  // namespace mathf
