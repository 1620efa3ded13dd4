#pragma once
// The entry format of the resource pack, its sub-packs and resource files, as the game reads it and
// respack writes it. An entry is an unsigned big-endian 16-bit type word (a type code in the low 13
// bits, flags above) and the payload its code lays out:
//   Bytes, Shorts, Ints   length header (w, h), then the data (an LZ block when FLAG_LZ is set)
//   Texture               length header, then a block whose first two 16-bit values are its size
//   Sized                 length header counting 4 more, width and height, then the data
//   PackIndex             unsigned 16-bit count, then that many resource ids
//   ScreenMap             length header, then (width, height, resource id) triples, never packed
// A length header is two 16-bit values: w >= 0 counts w x h (h unsigned) elements; w < 0 is the
// long form, ((w & 0x7FFF) << 16) | h.
#include <cstdint>

namespace core::pack {

enum Code : uint16_t {
    EMPTY = 0,
    IMAGE = 1,
    BYTES = 2,
    SHORTS = 3,
    INTS = 4,
    UBYTES = 8,
    PACK_INDEX = 12,
    USHORTS = 13,
    TEXTURE_RAW = 18,
    TEXTURE_RAW2 = 19,
    TEXTURE_PALETTE = 20,
    TEXTURE_PVR = 21,
    TEXTURE_DDS = 22,
    TEXTURE_COMPRESSED = 23,
    SIZED_BYTES = 24,
    SCREEN_MAP = 27,
};

constexpr uint16_t FLAG_LZ = 0x2000;
// The low 8 bits are then the sub-pack's number, not a code.
constexpr uint16_t FLAG_SUBPACK = 0x4000;
// The entry lives in "r<id>.bin"; the low bits keep its code.
constexpr uint16_t FLAG_OWNFILE = 0x8000;
constexpr uint16_t CODE_MASK = 0x1FFF;

// The widest table the plain length header holds; larger counts take the long form.
constexpr int32_t HEADER_MAX_WIDTH = 0x7FFF;
constexpr int32_t HEADER_MAX_HEIGHT = 0xFFFF;
constexpr uint16_t HEADER_LONG_FORM = 0x8000;

enum class Layout { None, Bytes, Shorts, Ints, Texture, Sized, PackIndex, ScreenMap };

constexpr Layout layoutOf(uint16_t code) {
    switch (code) {
        case BYTES:
        case UBYTES:
            return Layout::Bytes;
        case SHORTS:
        case USHORTS:
            return Layout::Shorts;
        case INTS:
            return Layout::Ints;
        case TEXTURE_RAW:
        case TEXTURE_RAW2:
        case TEXTURE_PALETTE:
        case TEXTURE_COMPRESSED:
            return Layout::Texture;
        case TEXTURE_PVR:
        case TEXTURE_DDS:
        case SIZED_BYTES:
            return Layout::Sized;
        case PACK_INDEX:
            return Layout::PackIndex;
        case SCREEN_MAP:
            return Layout::ScreenMap;
        default:
            return Layout::None;
    }
}

// Codes whose data part may be an LZ block.
constexpr bool compressible(uint16_t code) {
    const Layout l = layoutOf(code);
    return l == Layout::Bytes || l == Layout::Shorts || l == Layout::Ints || l == Layout::Texture ||
           l == Layout::Sized;
}

// Codes the loader knows: those with a payload, and the two without one.
constexpr bool known(uint16_t code) {
    return code == EMPTY || code == IMAGE || layoutOf(code) != Layout::None;
}

// Elements a length header (w, h) counts, both as stored.
constexpr int32_t headerLength(int16_t w, int16_t h) {
    const uint32_t uh = static_cast<uint16_t>(h);
    if (w >= 0) return static_cast<int32_t>(static_cast<uint32_t>(w) * uh);
    return static_cast<int32_t>(((static_cast<uint32_t>(w) & 0x7FFFu) << 16) | uh);
}

}  // namespace core::pack
