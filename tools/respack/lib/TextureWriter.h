#pragma once
// Pictures as own-header raw textures (type 18): a 16-byte big-endian header (image width and
// height, texture width and height, level count, GL format, GL pixel type, bits per pixel,
// minimum level bytes) and one level of the picture padded to power-of-two sides. The texels are
// RGBA 8888, or where that holds every pixel exactly RGBA 5551, grey level and alpha (luminance
// alpha, 8 bits each) or RGBA 4444 (16-bit texels little-endian).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Entry.h"

namespace respack {

inline constexpr int OWN_HEADER_BYTES = 16;

// The block of a w x h picture of ARGB pixels, row by row.
std::vector<uint8_t> ownHeaderTexture(int32_t width, int32_t height, const std::vector<uint32_t>& argb);
Entry pictureTexture(int32_t width, int32_t height, const std::vector<uint32_t>& argb);

// What is wrong with an own-header block of raw levels, or "" when the renderer can read it all:
// the header's length, sizes above 0 and of powers of two, the image inside the texture, a
// format and type GL takes with matching bits per pixel, and every level inside the block.
std::string ownHeaderProblem(std::span<const uint8_t> block, uint16_t code);

// Every texture block of a built data folder, wherever the pack puts it.
std::vector<std::string> verifyTextureBlocks(const std::filesystem::path& dir);

}  // namespace respack
