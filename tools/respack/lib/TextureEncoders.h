#pragma once
// Writers of the compressed texture data the demo's pictures use. The PVRTC and ATC writers give
// only blocks whose decoding is unambiguous (one colour a block, modulation and indices 0), so a
// decoder can be checked against them whatever its interpolation rounds to.
#include <cstdint>
#include <string>
#include <vector>

namespace respack {

// `rgba` is w * h texels, top row first. Answers an empty vector (and a reason) when the image
// cannot be written in the format.
std::vector<uint8_t> encodeEtc1(const std::vector<uint8_t>& rgba, int32_t w, int32_t h);
std::vector<uint8_t> encodePvrtc4(const std::vector<uint8_t>& rgba, int32_t w, int32_t h);
std::vector<uint8_t> encodeAtc(const std::vector<uint8_t>& rgba, int32_t w, int32_t h);
// Palette (RGBA8 entries) then the indices of level 0, high nibble first for 4-bit indices.
std::vector<uint8_t> encodePaletted(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, bool fourBit,
                                    std::string& error);

}  // namespace respack
