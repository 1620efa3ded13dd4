/*
 * Appends a float's four bytes, highest first: 1.0f becomes 3F 80 00 00.
 */
#include "mathf/FloatWriter.h"

#include <bit>

namespace mathf {

void FloatWriter::writeFloat(float f) {
    uint32_t bits = std::bit_cast<uint32_t>(f);
    for (int shift = 24; shift >= 0; shift -= 8) mBytes.push_back(static_cast<int8_t>(bits >> shift));
}

}  // namespace mathf
