#pragma once
// One resource entry as it stands in the pack, a sub-pack or a resource file: an unsigned 16-bit
// type word and its payload (length header, data; the data LZ-packed where that is smaller).
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/resources/PackFormat.h"

namespace respack {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The format's codes, flags and layouts, as the game's reader defines them.
using core::pack::Code;
using enum core::pack::Code;
using core::pack::CODE_MASK;
using core::pack::compressible;
using core::pack::FLAG_LZ;
using core::pack::FLAG_OWNFILE;
using core::pack::FLAG_SUBPACK;
using core::pack::Layout;
using core::pack::layoutOf;

// Big-endian writing into a growing byte vector.
class ByteWriter {
  public:
    void u8(int v) { mOut.push_back(static_cast<uint8_t>(v)); }
    void u16(int v);
    void i32(int32_t v);
    void raw(std::span<const uint8_t> b) { mOut.insert(mOut.end(), b.begin(), b.end()); }
    std::vector<uint8_t>& bytes() { return mOut; }
    std::vector<uint8_t> take() { return std::move(mOut); }

  private:
    std::vector<uint8_t> mOut;
};

// The two 16-bit values ahead of a payload of n elements: (w, h) when w x h == n fits the plain
// form, else the 31-bit form. Throws for n outside 0 .. 2^31 - 1.
void writeLengthHeader(ByteWriter& out, int64_t n, int32_t w, int32_t h);

struct Entry {
    uint16_t code = EMPTY;
    // Tables: columns and rows. Codes 21, 22, 24: the explicit width and height.
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;   // codes 2, 8, 18 to 24
    std::vector<int16_t> shorts;  // codes 3, 13; 12 (resource ids); 27 (width, height, id triples)
    std::vector<int32_t> ints;    // code 4
    // LZ-pack the data part when the code allows it and the block is smaller.
    bool compress = true;

    static Entry empty(uint16_t code = EMPTY);
    static Entry byteTable(int32_t columns, int32_t rows, std::vector<uint8_t> values,
                           bool unsignedValues = false);
    // A one-column byte block of any length (code 2 or 8).
    static Entry byteBlock(std::vector<uint8_t> data, uint16_t code = BYTES);
    static Entry shortTable(int32_t columns, int32_t rows, std::vector<int16_t> values,
                            bool unsignedValues = false);
    static Entry intTable(int32_t columns, int32_t rows, std::vector<int32_t> values);
    // Codes 18, 19, 20, 23: a block whose first two big-endian 16-bit values are width and height.
    static Entry texture(uint16_t code, std::vector<uint8_t> block);
    // Codes 21, 22, 24: a block with its width and height in the entry.
    static Entry sizedBlock(uint16_t code, int32_t width, int32_t height, std::vector<uint8_t> data);
    static Entry packIndex(std::vector<int16_t> ids);
    // Versions of one resource by screen size: (width, height, resource id) per version.
    struct Version {
        int32_t width, height, id;
    };
    static Entry screenMap(const std::vector<Version>& versions);
    // The sprite table: seven signed 16-bit values per sprite (code 3, 7 columns).
    struct Sprite {
        int32_t image;  // resource id of the frame sheet
        int32_t frames;
        int32_t refX, refY;  // the frame's point placed at the drawing position
        int32_t width, height;
        int32_t perRow;  // frames per row of the sheet
    };
    static Entry spriteTable(const std::vector<Sprite>& sprites);

    Entry& plain() {
        compress = false;
        return *this;
    }

    // Elements the payload's data part holds (what the loader's length header counts).
    int64_t elementCount() const;
    // Checks the shape (sizes agree with the header, values fit) and throws Error when not.
    void validate() const;
    // Type word and payload.
    std::vector<uint8_t> encode() const;
};

}  // namespace respack
