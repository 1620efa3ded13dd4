#pragma once
// The 52-byte header of a PVR version 2 texture: 13 little-endian 32-bit words.
#include <array>
#include <cstdint>

#include "base/Types.h"

namespace render3d::opengles {

class PVRTextureHeader {
  public:
    static constexpr int32_t BYTES = 52;

    // Reads the words from the start of DATA; a block shorter than the header leaves isValid false
    // and every word 0.
    explicit PVRTextureHeader(const core::ByteArray& data);

    bool isValid() const { return mValid; }
    uint32_t headerLength() const { return mWords[0]; }
    int32_t height() const { return static_cast<int32_t>(mWords[1]); }
    int32_t width() const { return static_cast<int32_t>(mWords[2]); }
    int32_t mipmapCount() const { return static_cast<int32_t>(mWords[3]); }
    uint32_t pixelFormatFlags() const { return mWords[4]; }
    uint32_t dataLength() const { return mWords[5]; }
    int32_t bitsPerPixel() const { return static_cast<int32_t>(mWords[6]); }
    uint32_t alphaMask() const { return mWords[10]; }
    uint32_t tag() const { return mWords[11]; }
    uint32_t surfaceCount() const { return mWords[12]; }

  private:
    uint32_t readInt(const core::ByteArray& data);

    std::array<uint32_t, 13> mWords{};
    int32_t mPosition = 0;
    bool mValid = false;
};

}  // namespace render3d::opengles
