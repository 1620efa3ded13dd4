/*
 * Checks the length once, then reads all words in order, so readInt needs no bounds test.
 */
#include "render3d/opengles/PVRTextureHeader.h"

namespace render3d::opengles {

PVRTextureHeader::PVRTextureHeader(const core::ByteArray& data) {
    if (!data || data->length() < BYTES) return;
    for (uint32_t& word : mWords) word = readInt(data);
    mValid = true;
}

uint32_t PVRTextureHeader::readInt(const core::ByteArray& data) {
    const auto* p = reinterpret_cast<const uint8_t*>(data->data()) + mPosition;
    mPosition += 4;
    // Lowest byte first on any host: 52, 0, 0, 0 gives 52.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace render3d::opengles
