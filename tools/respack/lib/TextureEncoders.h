#pragma once
// Writers of the compressed texture data the demo's pictures use. The PVRTC and ATC writers give
// only blocks whose decoding is unambiguous (one colour a block, modulation and indices 0), so a
// decoder can be checked against them whatever its interpolation rounds to.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Entry.h"

namespace respack {

// `rgba` is w * h texels, top row first. Answers an empty vector (and a reason) when the image
// cannot be written in the format.
std::vector<uint8_t> encodeEtc1(const std::vector<uint8_t>& rgba, int32_t w, int32_t h);
std::vector<uint8_t> encodePvrtc4(const std::vector<uint8_t>& rgba, int32_t w, int32_t h);
std::vector<uint8_t> encodeAtc(const std::vector<uint8_t>& rgba, int32_t w, int32_t h);
// Palette (RGBA8 entries) then the indices of level 0, high nibble first for 4-bit indices.
std::vector<uint8_t> encodePaletted(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, bool fourBit,
                                    std::string& error);

// A w x h picture of ARGB pixels as a texture entry of the named kind: "paletted4" or "paletted8"
// (type 20, RGBA8 palette), "etc1" (type 23), "pvrtc" (a PVR version 2 file at 4 bpp, type 21) or
// "atc" (a DDS file with ATC data, type 22). The texture is padded to power-of-two sides. Throws
// std::runtime_error when the picture cannot be written so.
Entry compressedPicture(const std::string& kind, int32_t w, int32_t h, const std::vector<uint32_t>& argb);

// What is wrong with a texture block of type 20 to 23 beyond its own header's basic fields, or ""
// when the renderer can read every level: the exact paletted size, compressed levels inside the
// block, a PVR or DDS header the decoders take and every level present.
std::string compressedTextureProblem(std::span<const uint8_t> block, uint16_t code);

}  // namespace respack
