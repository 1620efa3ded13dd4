#pragma once
// The LZ block writer: the exact inverse of the game's unpacker. A block is the unpacked size and
// the packed size (both little-endian), a marker byte, then literals, escaped markers and back
// references whose lengths and offsets are variable-length numbers.
#include <cstdint>
#include <span>
#include <vector>

namespace respack {

struct LzOptions {
    int maxChain = 48;  // match candidates tried per position
    int minMatch = 4;   // shorter repeats are cheaper as literals
    bool lazy = true;   // try the next position before taking a match
};

// The whole block for data (which must not be empty: the unpacker always reads one symbol).
std::vector<uint8_t> lzCompress(std::span<const uint8_t> data, const LzOptions& options = {});

// The least frequent byte of data (the lowest such value), the marker lzCompress uses.
uint8_t lzChooseMarker(std::span<const uint8_t> data);

// Appends a variable-length number: 7 bits per byte, most significant first, bit 7 on all but the
// last byte.
void lzPutVarint(std::vector<uint8_t>& out, uint32_t v);

}  // namespace respack
