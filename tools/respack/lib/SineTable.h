#pragma once
// The quarter-wave sine table the game reads as its sine resource: entry i is the fixed-point
// (10 fraction bits) sine of i/1024 of a turn, for i = 0 .. 256.
#include <cstdint>
#include <vector>

namespace respack {

inline constexpr int SINE_TABLE_ENTRIES = 257;

std::vector<int16_t> buildSineTable();

}  // namespace respack
