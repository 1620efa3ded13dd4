/*
 * Builds pack entries from typed values and turns them into big-endian bytes. The payload
 * factories fill in the code, the shape and the vector that the code's layout uses, then have
 * validate() refuse anything the stored form cannot hold. encode() validates again, since the
 * fields are public and may have changed, and then writes the type word, the length or count where
 * the layout has one, and the data. elementCount() ties the steps together: it picks the vector by
 * layout, and both the checks and the headers work from its result.
 */
#include "Entry.h"

#include "Lz.h"

namespace respack {

// Keeps only the low 16 bits, so a negative value goes out in two's complement: -2 becomes FF FE.
// encode() relies on this for signed shorts and block sizes.
void ByteWriter::u16(int v) {
    mOut.push_back(static_cast<uint8_t>(v >> 8));
    mOut.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::i32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) mOut.push_back(static_cast<uint8_t>(u >> s));
}

void writeLengthHeader(ByteWriter& out, int64_t n, int32_t w, int32_t h) {
    if (n < 0 || n > 0x7FFFFFFF)
        throw Error("payload of " + std::to_string(n) + " elements does not fit a header");
    // The product is taken in 64 bits so that a large w and h cannot overflow into a false match.
    // A 7 x 10 table with n = 70 is stored as 7, 10.
    if (w >= 0 && w <= core::pack::HEADER_MAX_WIDTH && h >= 0 && h <= core::pack::HEADER_MAX_HEIGHT &&
        int64_t{w} * h == n) {
        out.u16(w);
        out.u16(h);
        return;
    }
    // The shape did not fit, so only the count survives, as a single column of n.
    if (n <= 0xFFFF) {
        out.u16(1);
        out.u16(static_cast<int>(n));
        return;
    }
    // The limit on n leaves at most 15 bits for the high half, beside the long-form mark. 70000 is
    // 0x11170, so the high half is 1 and the low half 0x1170.
    out.u16(static_cast<int>(core::pack::HEADER_LONG_FORM | (n >> 16)));
    out.u16(static_cast<int>(n & 0xFFFF));
}

Entry Entry::empty(uint16_t code) {
    if (layoutOf(code) != Layout::None) throw Error("code " + std::to_string(code) + " carries a payload");
    Entry e;
    e.code = code;
    return e;
}

Entry Entry::byteTable(int32_t columns, int32_t rows, std::vector<uint8_t> values, bool unsignedValues) {
    Entry e;
    e.code = unsignedValues ? UBYTES : BYTES;
    e.width = columns;
    e.height = rows;
    e.bytes = std::move(values);
    e.validate();
    return e;
}

Entry Entry::byteBlock(std::vector<uint8_t> data, uint16_t code) {
    if (layoutOf(code) != Layout::Bytes) throw Error("a byte block has code 2 or 8");
    Entry e;
    e.code = code;
    e.width = 1;
    // Read the size before the vector is moved away. The clamp only keeps the cast in range: a
    // longer block then has a height that differs from its count, and validate() throws.
    e.height = static_cast<int32_t>(std::min<std::size_t>(data.size(), 0x7FFFFFFF));
    e.bytes = std::move(data);
    e.validate();
    return e;
}

Entry Entry::shortTable(int32_t columns, int32_t rows, std::vector<int16_t> values, bool unsignedValues) {
    Entry e;
    e.code = unsignedValues ? USHORTS : SHORTS;
    e.width = columns;
    e.height = rows;
    e.shorts = std::move(values);
    e.validate();
    return e;
}

Entry Entry::intTable(int32_t columns, int32_t rows, std::vector<int32_t> values) {
    Entry e;
    e.code = INTS;
    e.width = columns;
    e.height = rows;
    e.ints = std::move(values);
    e.validate();
    return e;
}

// The entry's own width and height stay 0, because the size is already inside the block.
Entry Entry::texture(uint16_t code, std::vector<uint8_t> block) {
    if (layoutOf(code) != Layout::Texture)
        throw Error("code " + std::to_string(code) + " is no texture block");
    Entry e;
    e.code = code;
    e.bytes = std::move(block);
    e.validate();
    return e;
}

Entry Entry::sizedBlock(uint16_t code, int32_t width, int32_t height, std::vector<uint8_t> data) {
    if (layoutOf(code) != Layout::Sized) throw Error("code " + std::to_string(code) + " is no sized block");
    Entry e;
    e.code = code;
    e.width = width;
    e.height = height;
    e.bytes = std::move(data);
    e.validate();
    return e;
}

Entry Entry::packIndex(std::vector<int16_t> ids) {
    Entry e;
    e.code = PACK_INDEX;
    e.shorts = std::move(ids);
    e.validate();
    return e;
}

// Flattens the versions into one run of shorts, three per version. An empty list is refused by
// validate().
Entry Entry::screenMap(const std::vector<Version>& versions) {
    Entry e;
    e.code = SCREEN_MAP;
    for (const Version& v : versions) {
        // The check has to come before the casts, which would quietly wrap: 70000 would be stored
        // as 4464.
        for (int32_t x : {v.width, v.height, v.id})
            if (x < -32768 || x > 32767)
                throw Error("screen-size map value " + std::to_string(x) + " outside 16 bits");
        e.shorts.push_back(static_cast<int16_t>(v.width));
        e.shorts.push_back(static_cast<int16_t>(v.height));
        e.shorts.push_back(static_cast<int16_t>(v.id));
    }
    e.validate();
    return e;
}

Entry Entry::spriteTable(const std::vector<Sprite>& sprites) {
    std::vector<int16_t> v;
    v.reserve(sprites.size() * 7);
    for (const Sprite& s : sprites) {
        // The order of this list is the column order of the stored table. Two sprites give 14
        // values, a 7 x 2 table.
        for (int32_t x : {s.image, s.frames, s.refX, s.refY, s.width, s.height, s.perRow}) {
            if (x < -32768 || x > 32767)
                throw Error("sprite value " + std::to_string(x) + " outside 16 bits");
            v.push_back(static_cast<int16_t>(x));
        }
        if (s.perRow < 1) throw Error("a sprite sheet holds at least one frame per row");
    }
    return shortTable(7, static_cast<int32_t>(sprites.size()), std::move(v));
}

// Counts values, not bytes: three shorts count as 3 although they take six bytes. For a sized
// block the width and height are left out, and encode() adds their four bytes itself.
int64_t Entry::elementCount() const {
    switch (layoutOf(code)) {
        case Layout::Bytes:
        case Layout::Texture:
        case Layout::Sized:
            return static_cast<int64_t>(bytes.size());
        case Layout::Shorts:
        case Layout::PackIndex:
        case Layout::ScreenMap:
            return static_cast<int64_t>(shorts.size());
        case Layout::Ints:
            return static_cast<int64_t>(ints.size());
        case Layout::None:
            return 0;
    }
    return 0;
}

void Entry::validate() const {
    // Keeps the flag bits out of the code, since encode() ORs FLAG_LZ into the same word.
    if (code & ~CODE_MASK) throw Error("type code " + std::to_string(code) + " outside 13 bits");
    const int64_t n = elementCount();
    auto table = [&] {
        // The long form keeps only the count: the loader would take its first word as the width.
        if (width > core::pack::HEADER_MAX_WIDTH)
            throw Error("table of " + std::to_string(width) + " columns: a table has at most " +
                        std::to_string(core::pack::HEADER_MAX_WIDTH));
        if (width < 0 || height < 0 || height > core::pack::HEADER_MAX_HEIGHT)
            throw Error("table of " + std::to_string(width) + " x " + std::to_string(height) +
                        " does not fit a header");
        // Multiplied in 64 bits, so an oversized shape cannot wrap round to the right count.
        if (int64_t{width} * height != n)
            throw Error("table of " + std::to_string(width) + " x " + std::to_string(height) + " holds " +
                        std::to_string(n) + " values");
    };
    switch (layoutOf(code)) {
        case Layout::Bytes:
            // Tested before table(), whose height limit would refuse the block. At 70000 bytes
            // writeLengthHeader() then falls through to the long form.
            if (width == 1 && height == n) break;  // also a block too long for the plain header
            table();
            break;
        case Layout::Shorts:
        case Layout::Ints:
            table();
            break;
        case Layout::Texture:
            if (n < 4) throw Error("texture block of " + std::to_string(n) + " bytes has no size");
            break;
        case Layout::Sized:
            // Accepts both the signed and the unsigned reading of a 16-bit field, since u16()
            // stores the same bits for either: -1 and 65535 both become FF FF.
            if (width < -32768 || width > 0xFFFF || height < -32768 || height > 0xFFFF)
                throw Error("block size outside 16 bits");
            // encode() counts the four size bytes in the header too, and the sum must still fit in
            // 31 bits.
            if (n > 0x7FFFFFFF - 4) throw Error("sized block too long");
            break;
        case Layout::PackIndex:
            // The number of ids is written as one 16-bit word, with no long form to fall back on.
            if (n > 0xFFFF) throw Error("pack index of " + std::to_string(n) + " ids");
            break;
        case Layout::ScreenMap:
            if (n < 3 || n % 3 != 0) throw Error("screen-size map needs whole (width, height, id) triples");
            if (n / 3 > 0xFFFF) throw Error("screen-size map too long");
            break;
        case Layout::None:
            if (n != 0) throw Error("code " + std::to_string(code) + " carries no payload");
            break;
    }
}

namespace {

// Lays the values out in their stored byte order, so the same bytes can be packed or written as
// they are. Layouts that encode() finishes early do not reach this.
std::vector<uint8_t> imageOf(const Entry& e) {
    std::vector<uint8_t> out;
    switch (layoutOf(e.code)) {
        case Layout::Shorts:
            out.reserve(e.shorts.size() * 2);
            for (int16_t v : e.shorts) {
                out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
                out.push_back(static_cast<uint8_t>(v));
            }
            break;
        case Layout::Ints:
            out.reserve(e.ints.size() * 4);
            for (int32_t v : e.ints) {
                auto u = static_cast<uint32_t>(v);
                for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(u >> s));
            }
            break;
        default:
            out = e.bytes;
            break;
    }
    return out;
}

}  // namespace

std::vector<uint8_t> Entry::encode() const {
    validate();
    const Layout layout = layoutOf(code);
    ByteWriter w;
    if (layout == Layout::None) {
        w.u16(code);
        return w.take();
    }
    // Has a bare count in place of a length header, and returns before the packing step, so an
    // index is stored unpacked.
    if (layout == Layout::PackIndex) {
        w.u16(code);
        w.u16(static_cast<int>(shorts.size()));
        for (int16_t id : shorts) w.u16(id);
        return w.take();
    }
    // The header describes rows of three: two versions give 3, 2 and then six values. This also
    // returns before the packing step.
    if (layout == Layout::ScreenMap) {
        w.u16(code);
        writeLengthHeader(w, static_cast<int64_t>(shorts.size()), 3, static_cast<int32_t>(shorts.size() / 3));
        for (int16_t v : shorts) w.u16(v);
        return w.take();
    }
    std::vector<uint8_t> data = imageOf(*this);
    std::vector<uint8_t> packed;
    if (compress && compressible(code) && !data.empty()) {
        packed = lzCompress(data);
        // A packed block that saves nothing is dropped. From here on an empty vector means "store
        // plain", and both the flag and the choice of data below test it, so they cannot disagree.
        if (packed.size() >= data.size()) packed.clear();
    }
    w.u16(code | (packed.empty() ? 0 : FLAG_LZ));
    // The header carries the unpacked element count even when the data that follows is packed.
    const int64_t n = elementCount();
    switch (layout) {
        case Layout::Bytes:
        case Layout::Shorts:
        case Layout::Ints:
            writeLengthHeader(w, n, width, height);
            break;
        case Layout::Texture:
            writeLengthHeader(w, n, 1, static_cast<int32_t>(std::min<int64_t>(n, 0x7FFFFFFF)));
            break;
        case Layout::Sized:
            // Here the count covers the width and height as well. Those two words stand ahead of
            // the data and stay outside the LZ-packed part: a block of 100 bytes is counted as
            // 104.
            writeLengthHeader(w, n + 4, 1, static_cast<int32_t>(std::min<int64_t>(n + 4, 0x7FFFFFFF)));
            w.u16(width);
            w.u16(height);
            break;
        default:
            break;
    }
    w.raw(packed.empty() ? data : packed);
    return w.take();
}

}  // namespace respack
