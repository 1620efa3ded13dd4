#include "SineTable.h"

#include <cmath>

namespace respack {

std::vector<int16_t> buildSineTable() {
    std::vector<int16_t> t(SINE_TABLE_ENTRIES);
    for (int i = 0; i < SINE_TABLE_ENTRIES; ++i)
        t[i] = static_cast<int16_t>(std::lround(1024.0 * std::sin(2.0 * M_PI * i / 1024.0)));
    // Exact at the quarter points whatever the libm rounding.
    t[0] = 0;
    t[SINE_TABLE_ENTRIES - 1] = 1024;
    return t;
}

}  // namespace respack
