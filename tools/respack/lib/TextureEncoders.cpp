/*
 * Packs RGBA images into compressed texture formats, wraps them as resource entries and checks
 * finished blocks. compressedPicture pads the picture to power-of-two sides, hands the rows to the
 * encoder of the chosen kind and puts a header before the data: a 16-byte one for paletted and
 * ETC1, a PVR or DDS file header for the others. ETC1 searches for a close match per block, while
 * PVRTC and ATC store one mean colour per block. compressedTextureProblem reads header fields back
 * and walks the levels, so the layouts on both sides must change together.
 */
#include "TextureEncoders.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <stdexcept>

#include "core/graphics/TextureCodec.h"
#include "core/resources/PackFormat.h"

namespace respack {

namespace {

// The low bit of a texel's code picks the column and the high bit the sign: row 0 gives +2, +8, -2
// and -8 for codes 0 to 3.
constexpr int32_t kEtc1Modifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                          {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// Coordinates past the right or bottom edge give the last column or row, so a block that hangs
// over the edge repeats edge texels. Negative coordinates are not allowed.
std::array<int32_t, 4> texel(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, int32_t x, int32_t y) {
    x = std::min(x, w - 1);
    y = std::min(y, h - 1);
    const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The mean colour of a block's texels inside the image.
std::array<int32_t, 4> blockMean(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, int32_t x0,
                                 int32_t y0, int32_t bw, int32_t bh) {
    std::array<int32_t, 4> sum{};
    int32_t n = 0;
    for (int32_t y = y0; y < std::min(h, y0 + bh); ++y)
        for (int32_t x = x0; x < std::min(w, x0 + bw); ++x) {
            auto t = texel(rgba, w, h, x, y);
            for (int c = 0; c < 4; ++c) sum[c] += t[c];
            ++n;
        }
    // Adding n / 2 rounds to nearest: a sum of 10 over 4 texels gives 3. n is 0 when the block
    // lies wholly outside, as the right half of a block does in an image 2 texels wide.
    for (auto& v : sum) v = n ? (v + n / 2) / n : 0;
    return sum;
}

void putBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
}

}  // namespace

// Fits each 4x4 block by trial: either half takes its mean as base colour, then all eight modifier
// tables are tried with the best of four codes per texel, and the table with the least summed
// squared error wins. Alpha is ignored. The result has 8 bytes a block, blocks in row order.
std::vector<uint8_t> encodeEtc1(const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    std::vector<uint8_t> out;
    for (int32_t by = 0; by < (h + 3) / 4; ++by) {
        for (int32_t bx = 0; bx < (w + 3) / 4; ++bx) {
            // Individual mode, sub-blocks side by side (flip 0): columns 0-1 and 2-3.
            uint32_t hi = 0, lo = 0;
            for (int sub = 0; sub < 2; ++sub) {
                auto mean = blockMean(rgba, w, h, bx * 4 + sub * 2, by * 4, 2, 4);
                int32_t base[3];
                for (int c = 0; c < 3; ++c) {
                    // Four bits a channel, widened by 17 as the decoder does: a mean of 100 gives
                    // q = 6, which comes back as 102.
                    int32_t q = std::clamp((mean[c] + 8) / 17, 0, 15);
                    hi |= uint32_t(q) << (28 - 8 * c - 4 * sub);
                    base[c] = q * 17;
                }
                int32_t bestTable = 0;
                long bestError = LONG_MAX;
                uint32_t bestBits = 0;
                for (int t = 0; t < 8; ++t) {
                    long error = 0;
                    uint32_t bits = 0;
                    for (int x = sub * 2; x < sub * 2 + 2; ++x)
                        for (int y = 0; y < 4; ++y) {
                            auto px = texel(rgba, w, h, bx * 4 + x, by * 4 + y);
                            long best = LONG_MAX;
                            uint32_t code = 0;
                            for (uint32_t k = 0; k < 4; ++k) {
                                int32_t m = kEtc1Modifiers[t][k & 1] * ((k & 2) ? -1 : 1);
                                long e = 0;
                                for (int c = 0; c < 3; ++c) {
                                    // The sum is clamped first because the decoder clamps too;
                                    // comparing the unclamped value would misjudge very bright and
                                    // very dark texels.
                                    long d = std::clamp(base[c] + m, 0, 255) - px[c];
                                    e += d * d;
                                }
                                if (e < best) best = e, code = k;
                            }
                            error += best;
                            // Texels are numbered down the columns: x = 1, y = 2 is 6, so its high
                            // code bit goes to bit 22 and its low one to bit 6.
                            int idx = x * 4 + y;
                            bits |= (code >> 1) << (16 + idx) | (code & 1) << idx;
                        }
                    if (error < bestError) bestError = error, bestTable = t, bestBits = bits;
                }
                // The left table number takes bits 5-7, the right one bits 2-4. Bits 1 and 0 stay
                // 0, which marks individual mode and no flip.
                hi |= uint32_t(bestTable) << (sub ? 2 : 5);
                lo |= bestBits;
            }
            putBe32(out, hi);
            putBe32(out, lo);
        }
    }
    return out;
}

std::vector<uint8_t> encodePvrtc4(const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    uint32_t countX = uint32_t(std::max(w, 8) / 4), countY = uint32_t(std::max(h, 8) / 4);
    // Sized ahead because the blocks are written in Morton order, not one after the other.
    std::vector<uint8_t> out(size_t(countX) * countY * 8, 0);
    for (uint32_t by = 0; by < countY; ++by)
        for (uint32_t bx = 0; bx < countX; ++bx) {
            // The modulo repeats an image narrower than 8 texels: with w = 4 the second block
            // column starts at 4 % 4 = 0 again, so blockMean does not get an empty block.
            auto mean = blockMean(rgba, w, h, int32_t(bx) * 4 % w, int32_t(by) * 4 % h, 4, 4);
            // Both colours opaque, the block's mean; every modulation value 3 selects colour B,
            // whose RGB555 keeps the five bits of each channel.
            uint32_t r = uint32_t(mean[0]) >> 3, g = uint32_t(mean[1]) >> 3, b = uint32_t(mean[2]) >> 3;
            // Bit 0 of this half is the modulation mode flag, so colour A gives up the lowest blue
            // bit: b = 21 is stored as 20. Bit 15 marks the colour opaque.
            uint32_t colourA = 0x8000 | r << 10 | g << 5 | (b >> 1) << 1;
            uint32_t colourB = 0x8000 | r << 10 | g << 5 | b;
            std::vector<uint8_t> block;
            putLe32(block, 0xffffffffu);
            putLe32(block, colourA | colourB << 16);
            std::copy(
                block.begin(), block.end(),
                out.begin() + size_t(core::graphics::texcodec::mortonIndex(bx, by, countX, countY)) * 8);
        }
    return out;
}

std::vector<uint8_t> encodeAtc(const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    std::vector<uint8_t> out;
    for (int32_t by = 0; by < (h + 3) / 4; ++by)
        for (int32_t bx = 0; bx < (w + 3) / 4; ++bx) {
            auto mean = blockMean(rgba, w, h, bx * 4, by * 4, 4, 4);
            uint32_t r = uint32_t(mean[0]) >> 3, g = uint32_t(mean[1]) >> 3, b = uint32_t(mean[2]) >> 3;
            // Method 0 with equal end colours and every index 0: the block is c0.
            uint32_t c0 = r << 10 | g << 5 | b;
            // Green gets a sixth bit by repeating its top one, so 21 becomes 43. c0 leaves bit 15
            // clear, which is what selects method 0.
            uint32_t c1 = r << 11 | (g << 1 | g >> 4) << 5 | b;
            putLe32(out, c0 | c1 << 16);
            putLe32(out, 0);
        }
    return out;
}

std::vector<uint8_t> encodePaletted(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, bool fourBit,
                                    std::string& error) {
    const size_t entries = fourBit ? 16 : 256;
    std::map<uint32_t, uint32_t> palette;
    std::vector<uint32_t> indices;
    for (int32_t i = 0; i < w * h; ++i) {
        const uint8_t* p = &rgba[size_t(i) * 4];
        uint32_t key = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        auto it = palette.find(key);
        if (it == palette.end()) {
            // Only a colour not seen before can fail here, so exactly 16 or 256 colours still fit.
            // The empty result is a clear sign of failure, since a good one holds at least the
            // palette.
            if (palette.size() == entries) {
                error = "more than " + std::to_string(entries) + " colours for a paletted texture";
                return {};
            }
            it = palette.emplace(key, uint32_t(palette.size())).first;
        }
        indices.push_back(it->second);
    }
    std::vector<uint8_t> out(entries * 4, 0);
    // The map runs in colour order, not index order, so the stored index decides the slot. Slots
    // without a colour stay zero.
    for (auto [key, index] : palette)
        for (int c = 0; c < 4; ++c) out[size_t(index) * 4 + c] = uint8_t(key >> (24 - 8 * c));
    for (size_t i = 0; i < indices.size(); ++i) {
        if (!fourBit) {
            out.push_back(uint8_t(indices[i]));
        } else if (i % 2 == 0) {
            // The first texel of a pair takes the high nibble and the next is merged into the same
            // byte: indices 3 and 10 make 0x3A. An odd count leaves the last low nibble 0.
            out.push_back(uint8_t(indices[i] << 4));
        } else {
            out.back() |= uint8_t(indices[i]);
        }
    }
    return out;
}

namespace {

constexpr uint16_t kPalette4Rgba8 = 0x8B91, kPalette8Rgba8 = 0x8B96, kEtc1 = 0x8D64;

int32_t powerOfTwoAtLeast(int32_t v, int32_t least) {
    int32_t p = least;
    while (p < v) p <<= 1;
    return p;
}

void putBe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Builds the 16 bytes that ownHeaderProblem and compressedTextureProblem read back. The 1 is the
// level count, and the zero after the format is the type field, which raw textures fill.
std::vector<uint8_t> ownHeader(int32_t iw, int32_t ih, int32_t tw, int32_t th, uint16_t format, uint8_t bpp,
                               uint8_t minBytes) {
    std::vector<uint8_t> b;
    for (int32_t v : {iw, ih, tw, th, 1}) putBe16(b, uint16_t(v));
    putBe16(b, format);
    putBe16(b, 0);
    b.push_back(bpp);
    b.push_back(minBytes);
    return b;
}

}  // namespace

Entry compressedPicture(const std::string& kind, int32_t w, int32_t h, const std::vector<uint32_t>& argb) {
    namespace tc = core::graphics::texcodec;
    const bool pvrtc = kind == "pvrtc";
    // PVRTC takes power-of-two textures of at least 8 texels a side.
    int32_t tw = powerOfTwoAtLeast(w, pvrtc ? 8 : 4), th = powerOfTwoAtLeast(h, pvrtc ? 8 : 4);
    // RGBA rows of the padded texture, transparent outside the picture.
    std::vector<uint8_t> rgba(size_t(tw) * th * 4, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = argb[size_t(y) * w + x];
            uint8_t* p = &rgba[(size_t(y) * tw + x) * 4];
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = uint8_t(c >> 24);
        }
    if (kind == "paletted4" || kind == "paletted8") {
        const bool four = kind == "paletted4";
        std::string error;
        // Padding counts as a colour: a picture whose sides are not powers of two needs a palette
        // slot for transparent black, so it may have only 15 or 255 others.
        std::vector<uint8_t> data = encodePaletted(rgba, tw, th, four, error);
        if (data.empty()) throw std::runtime_error(error);
        std::vector<uint8_t> block =
            ownHeader(w, h, tw, th, four ? kPalette4Rgba8 : kPalette8Rgba8, four ? 4 : 8, 0);
        block.insert(block.end(), data.begin(), data.end());
        return Entry::texture(core::pack::TEXTURE_PALETTE, block);
    }
    if (kind == "etc1") {
        std::vector<uint8_t> block = ownHeader(w, h, tw, th, kEtc1, 4, 8);
        std::vector<uint8_t> data = encodeEtc1(rgba, tw, th);
        block.insert(block.end(), data.begin(), data.end());
        return Entry::texture(core::pack::TEXTURE_COMPRESSED, block);
    }
    if (pvrtc) {
        std::vector<uint8_t> data = encodePvrtc4(rgba, tw, th);
        std::vector<uint8_t> file;
        // Thirteen words make the 52 bytes of the header. Height comes before width, and the 0
        // after them says that no levels follow the first.
        for (uint32_t v : {52u, uint32_t(th), uint32_t(tw), 0u, tc::kPvrTypePvrtc4, uint32_t(data.size()), 4u,
                           0u, 0u, 0u, 0u, tc::fourCC('P', 'V', 'R', '!'), 1u})
            putLe32(file, v);
        file.insert(file.end(), data.begin(), data.end());
        return Entry::sizedBlock(core::pack::TEXTURE_PVR, w, h, file);
    }
    if (kind == "atc") {
        std::vector<uint8_t> data = encodeAtc(rgba, tw, th);
        std::vector<uint8_t> file(128, 0);
        // Writes a little-endian word at a byte offset into the 128-byte header.
        // compressedTextureProblem reads back the height at 12, width at 16, level count at 28 and
        // FourCC at 84.
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
        };
        put(0, tc::fourCC('D', 'D', 'S', ' '));
        put(4, 124);
        put(8, 0x000A1007);
        put(12, uint32_t(th));
        put(16, uint32_t(tw));
        put(20, uint32_t(data.size()));
        put(28, 1);
        put(76, 32);
        put(80, 0x4);
        put(84, tc::fourCC('A', 'T', 'C', ' '));
        put(108, 0x1000);
        file.insert(file.end(), data.begin(), data.end());
        return Entry::sizedBlock(core::pack::TEXTURE_DDS, w, h, file);
    }
    throw std::runtime_error("texture format must be raw, paletted4, paletted8, etc1, pvrtc or atc, not '" +
                             kind + "'");
}

std::string compressedTextureProblem(std::span<const uint8_t> block, uint16_t code) {
    namespace tc = core::graphics::texcodec;
    // Sign extension turns a format such as 0x8B91 into a negative number, so the format below is
    // masked back to 16 bits.
    auto be16 = [&](size_t at) { return int32_t(int16_t(block[at] << 8 | block[at + 1])); };
    auto le32 = [&](size_t at) {
        return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
               uint32_t(block[at + 3]) << 24;
    };
    const int64_t length = int64_t(block.size());
    if (code == core::pack::TEXTURE_PALETTE || code == core::pack::TEXTURE_COMPRESSED) {
        if (length < 16) return "block shorter than its 16-byte header";
        // Sizes and level count are taken as given here: ownHeaderProblem tests them before it
        // passes a block on.
        const int32_t tw = be16(4), th = be16(6), levels = be16(8);
        const uint32_t format = uint32_t(be16(10)) & 0xFFFF;
        if (code == core::pack::TEXTURE_PALETTE) {
            const int32_t want = tc::palettedSize(format, tw, th, levels);
            if (want < 0) return "format " + std::to_string(format) + " is not paletted";
            if (length - 16 != want)
                return "paletted data of " + std::to_string(length - 16) + " bytes, " + std::to_string(want) +
                       " expected";
            return "";
        }
        int64_t offset = 16;
        int32_t w = tw, h = th;
        for (int32_t level = 0; level < levels; ++level) {
            offset += tc::compressedLevelSize(format, block[15], block[14], w, h);
            if (offset > length) return "level " + std::to_string(level) + " runs past the block";
            w = std::max(1, w >> 1), h = std::max(1, h >> 1);
        }
        return offset == length ? "" : std::to_string(length - offset) + " bytes follow the last level";
    }
    if (code == core::pack::TEXTURE_PVR) {
        if (length < 52) return "PVR file shorter than its 52-byte header";
        const uint32_t type = le32(16) & 0xFF;
        if (type != tc::kPvrTypePvrtc2 && type != tc::kPvrTypePvrtc4) return "PVR pixel type is not PVRTC";
        const int32_t h0 = int32_t(le32(4)), w0 = int32_t(le32(8)), mips = int32_t(le32(12)),
                      bpp = int32_t(le32(24));
        // Read as signed, a size of 0x80000000 or more is negative and fails here.
        if (w0 <= 0 || h0 <= 0 || mips < 0 || mips > 15) return "PVR sizes or mipmap count out of range";
        int64_t offset = 52;
        int32_t w = w0, h = h0;
        // The PVR count leaves out the first level, so 0 still means one pass. The DDS count below
        // includes it.
        for (int32_t level = 0; level <= mips; ++level) {
            offset += tc::pvrLevelSize(bpp, w, h);
            if (offset > length) return "PVR level " + std::to_string(level) + " runs past the file";
            w = std::max(1, w >> 1), h = std::max(1, h >> 1);
        }
        return "";
    }
    if (code == core::pack::TEXTURE_DDS) {
        if (length < 128) return "DDS file shorter than its 128-byte header";
        const uint32_t format = tc::ddsAtcFormat(le32(84));
        if (!format) return "DDS FourCC is not ATC";
        const int32_t h0 = int32_t(le32(12)), w0 = int32_t(le32(16)),
                      levels = std::max<int32_t>(1, int32_t(le32(28)));
        if (w0 <= 0 || h0 <= 0 || levels > 16) return "DDS sizes or mipmap count out of range";
        int64_t offset = 128;
        int32_t w = w0, h = h0;
        for (int32_t level = 0; level < levels; ++level) {
            offset += tc::ddsLevelSize(tc::atcBlockBytes(format), w, h);
            if (offset > length) return "DDS level " + std::to_string(level) + " runs past the file";
            w = std::max(1, w >> 1), h = std::max(1, h >> 1);
        }
        return "";
    }
    return "";
}

}  // namespace respack
