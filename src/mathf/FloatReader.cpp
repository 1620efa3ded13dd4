/*
 * Assembles each float from four bytes, highest first, after checking that they are there.
 */
#include "mathf/FloatReader.h"

#include <bit>
#include <string>

#include "core/Types.h"

namespace mathf {

float FloatReader::readFloat() {
    if (remaining() < 4)
        throw core::IOException("end of stream: a float needs 4 bytes at offset " + std::to_string(mPos) +
                                ", " + std::to_string(remaining()) + " left");
    uint32_t bits = 0;
    // The cast to uint8_t keeps a negative byte from sign-extending over the bits already
    // gathered.
    for (int i = 0; i < 4; ++i) bits = (bits << 8) | static_cast<uint8_t>(mData[mPos + i]);
    mPos += 4;
    return std::bit_cast<float>(bits);
}

}  // namespace mathf
