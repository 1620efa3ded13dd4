#pragma once
// Level arithmetic of the texture blocks and CPU decoders for the compressed formats that the
// host GL lacks (PVRTC, ATC), plus the ones the software 2D path must read (paletted, ETC1).
// Every decoder checks the data length first and answers false rather than read past it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core::graphics::texcodec {

// The own header's rule: max(minimum bytes, bpp * w * h / 8).
int32_t ownHeaderLevelSize(int32_t minBytes, int32_t bitsPerPixel, int32_t w, int32_t h);

// A compressed level's size from its format's block dimensions. The own header's rule undercounts
// non-square levels once a side drops below the block (an 8x2 ETC1 level is two blocks, 16 bytes);
// formats without known blocks keep that rule.
int32_t compressedLevelSize(uint32_t format, int32_t minBytes, int32_t bitsPerPixel, int32_t w, int32_t h);

// PVR version 2: a level is never counted below 8x8 texels at 4 bpp or 16x8 at 2 bpp.
int32_t pvrLevelSize(int32_t bitsPerPixel, int32_t w, int32_t h);
uint32_t pvrFormat(int32_t bitsPerPixel, uint32_t alphaMask);

// Pixel-format flag low bytes of the PVR header that name PVRTC (2 and 4 bpp).
constexpr uint32_t kPvrTypePvrtc2 = 0x18;
constexpr uint32_t kPvrTypePvrtc4 = 0x19;

// DDS: the GL format and the bytes of one 4x4 block for the three ATC FourCCs; 0 for any other.
uint32_t ddsAtcFormat(uint32_t fourCC);
int32_t atcBlockBytes(uint32_t format);
int32_t ddsLevelSize(int32_t blockBytes, int32_t w, int32_t h);
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Morton order of PVRTC blocks: y in the lower bit of each pair, the larger side's rest on top.
uint32_t mortonIndex(uint32_t x, uint32_t y, uint32_t countX, uint32_t countY);

bool isPvrtc(uint32_t format);
// The Morton order of PVRTC blocks covers power-of-two sides only; other sides would index blocks
// past the level's data.
bool pvrtcSidesFit(int32_t w, int32_t h);
bool isAtc(uint32_t format);
bool isPaletted(uint32_t format);

// Decoders to tightly packed RGBA8 rows, top row first; `out` is resized to w * h * 4.
bool decodeAtc(uint32_t format, const uint8_t* data, size_t size, int32_t w, int32_t h,
               std::vector<uint8_t>& out);
bool decodePvrtc(bool twoBpp, const uint8_t* data, size_t size, int32_t w, int32_t h,
                 std::vector<uint8_t>& out);
bool decodeEtc1(const uint8_t* data, size_t size, int32_t w, int32_t h, std::vector<uint8_t>& out);
// Level `level` of a paletted image (palette first, then every level's indices).
bool decodePaletted(uint32_t format, const uint8_t* data, size_t size, int32_t w, int32_t h, int32_t level,
                    std::vector<uint8_t>& out);
// Bytes of a paletted image: the palette and `levels` levels of indices from w x h down.
int32_t palettedSize(uint32_t format, int32_t w, int32_t h, int32_t levels);

}  // namespace core::graphics::texcodec
