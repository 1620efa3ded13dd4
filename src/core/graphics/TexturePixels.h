#pragma once
// The ARGB pixels the device graphics draw for an image resource: an int table (type 4) as it is,
// or level 0 of a texture block of any of the GL renderer's types (raw, paletted, compressed, PVR
// and DDS, decoded on the CPU), so that one id serves both 2D paths. A decoded texture is kept while the resource holds the same
// bytes.
#include <cstdint>
#include <string>

#include "base/Types.h"

namespace core::graphics {

// True for the resource types imagePixels reads.
bool isPixelImage(int32_t type);
// The pixels, width and height of the image; null when the id holds no such image or its data
// is damaged (logged once per id). An id the pack has not typed yet is looked for once in its own
// file.
IntArray imagePixels(int32_t id, int32_t& width, int32_t& height);
// Decodes an own-header block of raw levels into the ARGB pixels of its image; null when the
// block is damaged (`why` says how).
IntArray decodeRawTexture(const ByteArray& block, int32_t& width, int32_t& height, std::string& why);

}  // namespace core::graphics
