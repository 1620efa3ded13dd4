/*
 * Decodes ATC, PVRTC, ETC1 and paletted textures into RGBA bytes, four per texel with rows from
 * the first to the last, and computes how many bytes their levels take. Each decoder first checks
 * the sides and the data size with the same size functions that callers can use, and only then
 * sizes the output and reads the data. The block helpers fill 16 texels in row-major order, and
 * put stores them. PVRTC differs: its blocks are unpacked first, since a texel needs the colours
 * of four neighbouring blocks.
 */
#include "core/graphics/TextureCodec.h"

#include <algorithm>

#include "platform/GL11.h"

namespace core::graphics::texcodec {

namespace {

// The format enums as the unsigned values the headers carry.
namespace gl {
constexpr uint32_t PALETTE4_RGB8_OES = platform::gl::PALETTE4_RGB8_OES;
constexpr uint32_t PALETTE8_RGB8_OES = platform::gl::PALETTE8_RGB8_OES;
constexpr uint32_t ETC1_RGB8_OES = platform::gl::ETC1_RGB8_OES;
constexpr uint32_t COMPRESSED_RGB_PVRTC_4BPPV1_IMG = platform::gl::COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
constexpr uint32_t COMPRESSED_RGB_PVRTC_2BPPV1_IMG = platform::gl::COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
constexpr uint32_t COMPRESSED_RGBA_PVRTC_4BPPV1_IMG = platform::gl::COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
constexpr uint32_t COMPRESSED_RGBA_PVRTC_2BPPV1_IMG = platform::gl::COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
constexpr uint32_t ATC_RGB_AMD = platform::gl::ATC_RGB_AMD;
constexpr uint32_t ATC_RGBA_EXPLICIT_ALPHA_AMD = platform::gl::ATC_RGBA_EXPLICIT_ALPHA_AMD;
constexpr uint32_t ATC_RGBA_INTERPOLATED_ALPHA_AMD = platform::gl::ATC_RGBA_INTERPOLATED_ALPHA_AMD;
}  // namespace gl

// Partial blocks count as whole ones: 5 x 4 texels take two blocks.
int64_t blocks4x4(int32_t w, int32_t h) { return int64_t((w + 3) / 4) * ((h + 3) / 4); }

// Sizes are computed at 64 bits and capped here, so a huge level shows as INT32_MAX instead of
// wrapping to a small or negative number.
int32_t clampSize(int64_t size) { return size > INT32_MAX ? INT32_MAX : int32_t(size); }

// Values are put together byte by byte, so neither the host's byte order nor the pointer's
// alignment matters.
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The expanders repeat the high bits in the low ones, so 0 stays 0 and the largest value becomes
// 255. For v = 5 the three terms are 160, 20 and 2, giving 182.
uint8_t expand3(uint32_t v) { return uint8_t(v << 5 | v << 2 | v >> 1); }
// Multiplying by 17 repeats the four bits: 15 becomes 255.
uint8_t expand4(uint32_t v) { return uint8_t(v * 17); }
uint8_t expand5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }
uint8_t expand6(uint32_t v) { return uint8_t(v << 2 | v >> 4); }

struct Rgba {
    // Signed 32-bit channels leave room for sums and differences before they are cut to bytes.
    // Leaving out alpha in an initialiser makes the colour opaque.
    int32_t r = 0, g = 0, b = 0, a = 255;
};

// At most 2^26 texels, so w * h fits 32 bits and the output stays within 2^28 bytes.
bool sizesUsable(int32_t w, int32_t h) { return w > 0 && h > 0 && int64_t(w) * h <= (int64_t(1) << 26); }

void put(std::vector<uint8_t>& out, int32_t w, int32_t x, int32_t y, const Rgba& c) {
    // There is no bounds check here: callers skip texels beyond the right and bottom edges.
    uint8_t* p = &out[(size_t(y) * w + x) * 4];
    p[0] = uint8_t(c.r);
    p[1] = uint8_t(c.g);
    p[2] = uint8_t(c.b);
    p[3] = uint8_t(c.a);
}

// ---- ATC (AMD's ATI texture compression, as described in AMD's and Qualcomm's published notes
// on the format): a colour block of an RGB555 colour with a method bit, an RGB565 colour and 2-bit
// indices, row-major; method 0 interpolates at 3/8 and 5/8, method 1 gives black, c0 - c1/4, c0, c1.
void atcColourBlock(const uint8_t* p, Rgba out[16]) {
    uint32_t c0 = le16(p), c1 = le16(p + 2), bits = le32(p + 4);
    Rgba a{expand5(c0 >> 10 & 31), expand5(c0 >> 5 & 31), expand5(c0 & 31)};
    Rgba b{expand5(c1 >> 11), expand6(c1 >> 5 & 63), expand5(c1 & 31)};
    Rgba pal[4];
    // The top bit of c0 picks the method, which is why c0 has only five green bits while c1 has
    // six.
    if ((c0 & 0x8000) == 0) {
        pal[0] = a;
        // With a.r = 255 and b.r = 0 the two middle reds are 159 and 95.
        pal[1] = {(5 * a.r + 3 * b.r) / 8, (5 * a.g + 3 * b.g) / 8, (5 * a.b + 3 * b.b) / 8};
        pal[2] = {(3 * a.r + 5 * b.r) / 8, (3 * a.g + 5 * b.g) / 8, (3 * a.b + 5 * b.b) / 8};
        pal[3] = b;
    } else {
        pal[0] = {0, 0, 0};
        // The difference can fall below zero, and without the floor it would wrap to a bright
        // value when stored as a byte.
        pal[1] = {std::max(0, a.r - b.r / 4), std::max(0, a.g - b.g / 4), std::max(0, a.b - b.b / 4)};
        pal[2] = a;
        pal[3] = b;
    }
    // Texel 0 uses the lowest two bits.
    for (int i = 0; i < 16; ++i) out[i] = pal[bits >> (2 * i) & 3];
}

// Explicit alpha: 4 bits a texel, row-major.
void explicitAlpha(const uint8_t* p, Rgba px[16]) {
    // The low half of a byte comes first: 0xA3 gives 3 (51) to the first texel and 10 (170) to the
    // second.
    for (int i = 0; i < 16; ++i) px[i].a = expand4(p[i / 2] >> (4 * (i & 1)) & 15);
}

// Interpolated alpha: two end values and 3-bit indices, eight steps when a0 > a1, otherwise six
// steps plus 0 and 255.
void interpolatedAlpha(const uint8_t* p, Rgba px[16]) {
    int32_t a0 = p[0], a1 = p[1];
    int32_t pal[8] = {a0, a1};
    // The order of the end values selects the palette; equal values take the six-step branch. With
    // 200 and 60 the first step is (6 * 200 + 60) / 7 = 180, with 50 and 200 it is (4 * 50 + 200)
    // / 5 = 80.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
    uint64_t bits = 0;
    // The 16 indices fill 48 bits and cross byte borders, so the six bytes are joined before
    // indexing.
    for (int i = 0; i < 6; ++i) bits |= uint64_t(p[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) px[i].a = pal[bits >> (3 * i) & 7];
}

// ---- PVRTC version 1 (after Fenney, "Texture Compression using Low-Frequency Signal Modulation",
// Graphics Hardware 2003, and the format's public description): 64-bit blocks in Morton order, each
// a 32-bit modulation word and a colour word holding colours A (low half) and B (high half); the
// two low-resolution images are upscaled bilinearly between block centres, with wrap-around, and
// blended per texel by the modulation weight in eighths.
struct PvrtcBlock {
    Rgba a, b;
    uint32_t modulation = 0;
    // Taken from the lowest bit of the colour word; it selects how pvrtcWeight reads the
    // modulation word.
    bool mode = false;
};

Rgba pvrtcColourA(uint32_t c) {
    // Bit 15 marks an opaque colour; otherwise three bits go to alpha and the channels get fewer.
    // Bit 0 is the block's mode flag, so A's blue starts at bit 1 and is one bit shorter than B's.
    if (c & 0x8000) return {expand5(c >> 10 & 31), expand5(c >> 5 & 31), expand4(c >> 1 & 15), 255};
    return {expand4(c >> 8 & 15), expand4(c >> 4 & 15), expand3(c >> 1 & 7), expand3(c >> 12 & 7)};
}

Rgba pvrtcColourB(uint32_t c) {
    // After the shift B has the same layout as A, except that its blue uses bit 0 as well.
    c >>= 16;
    if (c & 0x8000) return {expand5(c >> 10 & 31), expand5(c >> 5 & 31), expand5(c & 31), 255};
    return {expand4(c >> 8 & 15), expand4(c >> 4 & 15), expand4(c & 15), expand3(c >> 12 & 7)};
}

int32_t pvrtcWeight(const PvrtcBlock& blk, bool twoBpp, int32_t x, int32_t y, bool& punch) {
    // The result is B's share in eighths, from 0 for pure A to 8 for pure B. punch tells the
    // caller to make the texel fully transparent, which happens for value 2 of a 4 bpp block with
    // the mode set.
    punch = false;
    if (!twoBpp) {
        uint32_t v = blk.modulation >> (2 * (y * 4 + x)) & 3;
        if (!blk.mode) {
            static constexpr int32_t kWeights[4] = {0, 3, 5, 8};
            return kWeights[v];
        }
        punch = v == 2;
        static constexpr int32_t kPunchWeights[4] = {0, 4, 4, 8};
        return kPunchWeights[v];
    }
    // One bit per texel leaves just the two pure colours.
    if (!blk.mode) return (blk.modulation >> (y * 8 + x) & 1) ? 8 : 0;
    // Interpolated 2 bpp: texels on the even checkerboard hold 2-bit values in row-major order;
    // the others take the mean of their in-block neighbours.
    auto stored = [&](int32_t sx, int32_t sy) {
        // Two neighbouring positions share a slot number, but just one of them lies on the even
        // checkerboard, so 16 slots serve 32 texels. Texel (3, 1) has slot 11 / 2 = 5, bits 10 and
        // 11.
        int32_t slot = (sy * 8 + sx) / 2;
        static constexpr int32_t kWeights[4] = {0, 3, 5, 8};
        return kWeights[blk.modulation >> (2 * slot) & 3];
    };
    if (((x ^ y) & 1) == 0) return stored(x, y);
    int32_t sum = 0, n = 0;
    const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (int i = 0; i < 4; ++i) {
        int32_t nx = x + dx[i], ny = y + dy[i];
        // Neighbours in other blocks are left out and the mean is taken over the rest. Texel (7,
        // 0) has two, and weights 3 and 8 give (11 + 1) / 2 = 6.
        if (nx < 0 || nx > 7 || ny < 0 || ny > 3) continue;
        sum += stored(nx, ny);
        ++n;
    }
    return n ? (sum + n / 2) / n : 0;
}

// ---- ETC1 (the OES_compressed_ETC1_RGB8_texture extension's description).
constexpr int32_t kEtc1Modifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                          {18, 60}, {24, 80}, {33, 106}, {47, 183}};

uint8_t clamp255(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

void etc1Block(const uint8_t* p, Rgba out[16]) {
    uint32_t hi = be32(p), lo = be32(p + 4);
    // diff selects how the two base colours are stored, flip how the block is halved.
    bool diff = hi >> 1 & 1, flip = hi & 1;
    int32_t base[2][3];
    if (!diff) {
        for (int c = 0; c < 3; ++c) {
            // Each of the first three bytes holds a channel for both halves, the first half's in
            // its upper four bits.
            base[0][c] = expand4(hi >> (28 - 8 * c) & 15);
            base[1][c] = expand4(hi >> (24 - 8 * c) & 15);
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            int32_t v = int32_t(hi >> (27 - 8 * c) & 31);
            int32_t d = int32_t(hi >> (24 - 8 * c) & 7);
            // The three bits are a signed step from -4 to 3: 6 means -2.
            if (d >= 4) d -= 8;
            base[0][c] = expand5(uint32_t(v));
            // The mask keeps the sum within the five bits that expand5 takes, so 31 + 1 becomes 0.
            base[1][c] = expand5(uint32_t((v + d) & 31));
        }
    }
    int32_t table[2] = {int32_t(hi >> 5 & 7), int32_t(hi >> 2 & 7)};
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            // With flip the halves lie one above the other, without it side by side.
            int32_t sub = flip ? (y >= 2) : (x >= 2);
            // The index bits run down the columns while out runs along the rows: texel x = 1, y =
            // 2 has idx 6, reads bits 22 and 6, and goes to out[9].
            int32_t idx = x * 4 + y;
            int32_t msb = lo >> (16 + idx) & 1, lsb = lo >> idx & 1;
            // The low bit picks the smaller or larger modifier and the high bit its sign, so table
            // 2 with both bits set gives -29.
            int32_t m = kEtc1Modifiers[table[sub]][lsb];
            if (msb) m = -m;
            out[y * 4 + x] = {clamp255(base[sub][0] + m), clamp255(base[sub][1] + m),
                              clamp255(base[sub][2] + m)};
        }
    }
}

int32_t paletteEntryBytes(uint32_t format) {
    // The ten paletted formats are numbered in a row, five with 4-bit indices and then the same
    // five entry layouts with 8-bit ones, so the remainder names the layout for both.
    switch ((format - gl::PALETTE4_RGB8_OES) % 5) {
        case 0:
            return 3;
        case 1:
            return 4;
        default:
            return 2;
    }
}

Rgba paletteEntry(uint32_t format, const uint8_t* p) {
    switch ((format - gl::PALETTE4_RGB8_OES) % 5) {
        case 0:
            return {p[0], p[1], p[2], 255};
        case 1:
            return {p[0], p[1], p[2], p[3]};
        case 2: {
            uint32_t v = le16(p);
            return {expand5(v >> 11), expand6(v >> 5 & 63), expand5(v & 31), 255};
        }
        case 3: {
            uint32_t v = le16(p);
            return {expand4(v >> 12), expand4(v >> 8 & 15), expand4(v >> 4 & 15), expand4(v & 15)};
        }
        default: {
            uint32_t v = le16(p);
            // The single alpha bit means either opaque or fully transparent.
            return {expand5(v >> 11), expand5(v >> 6 & 31), expand5(v >> 1 & 31), (v & 1) ? 255 : 0};
        }
    }
}

}  // namespace

uint32_t mortonIndex(uint32_t x, uint32_t y, uint32_t countX, uint32_t countY) {
    uint32_t minCount = std::min(countX, countY);
    uint32_t index = 0, bit = 1, shift = 0;
    // Bits of y go to the even places and bits of x to the odd ones, as far as the shorter side
    // reaches: x = 3, y = 1 in a 4 x 4 grid gives 11.
    while (bit < minCount) {
        if (y & bit) index |= 1u << (2 * shift);
        if (x & bit) index |= 1u << (2 * shift + 1);
        bit <<= 1;
        ++shift;
    }
    // The longer side's remaining bits go on top, so a long grid is a row of square ones: x = 5, y
    // = 2 in 8 x 4 gives 6 + 16 = 22. This needs power-of-two counts, which decodePvrtc ensures
    // through pvrtcSidesFit.
    uint32_t rest = (countX > countY ? x : y) >> shift;
    return index | rest << (2 * shift);
}

int32_t ownHeaderLevelSize(int32_t minBytes, int32_t bitsPerPixel, int32_t w, int32_t h) {
    return clampSize(std::max<int64_t>(minBytes, int64_t(bitsPerPixel) * w * h / 8));
}

int32_t compressedLevelSize(uint32_t format, int32_t minBytes, int32_t bitsPerPixel, int32_t w, int32_t h) {
    int64_t size;
    // Known block formats are sized from their blocks and ignore bitsPerPixel, which counts just
    // for the default case. minBytes is a lower bound either way.
    switch (format) {
        case gl::ETC1_RGB8_OES:
        case gl::ATC_RGB_AMD:
            size = blocks4x4(w, h) * 8;
            break;
        case gl::ATC_RGBA_EXPLICIT_ALPHA_AMD:
        case gl::ATC_RGBA_INTERPOLATED_ALPHA_AMD:
            size = blocks4x4(w, h) * 16;
            break;
        case gl::COMPRESSED_RGB_PVRTC_4BPPV1_IMG:
        case gl::COMPRESSED_RGBA_PVRTC_4BPPV1_IMG:
            size = pvrLevelSize(4, w, h);
            break;
        case gl::COMPRESSED_RGB_PVRTC_2BPPV1_IMG:
        case gl::COMPRESSED_RGBA_PVRTC_2BPPV1_IMG:
            size = pvrLevelSize(2, w, h);
            break;
        default:
            return ownHeaderLevelSize(minBytes, bitsPerPixel, w, h);
    }
    return clampSize(std::max<int64_t>(minBytes, size));
}

int32_t pvrLevelSize(int32_t bitsPerPixel, int32_t w, int32_t h) {
    // Any value other than 4 is treated as 2. The sides are raised to two blocks each way, so even
    // a 4 x 4 level at 4 bpp takes 8 * 8 * 4 / 8 = 32 bytes.
    int32_t bpp = bitsPerPixel == 4 ? 4 : 2;
    return clampSize((int64_t(std::max(w, 32 / bpp)) * std::max(h, 8) * bpp + 7) / 8);
}

uint32_t pvrFormat(int32_t bitsPerPixel, uint32_t alphaMask) {
    if (bitsPerPixel == 4)
        return alphaMask ? gl::COMPRESSED_RGBA_PVRTC_4BPPV1_IMG : gl::COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
    return alphaMask ? gl::COMPRESSED_RGBA_PVRTC_2BPPV1_IMG : gl::COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
}

uint32_t ddsAtcFormat(uint32_t code) {
    if (code == fourCC('A', 'T', 'C', ' ')) return gl::ATC_RGB_AMD;
    if (code == fourCC('A', 'T', 'C', 'A')) return gl::ATC_RGBA_EXPLICIT_ALPHA_AMD;
    if (code == fourCC('A', 'T', 'C', 'I')) return gl::ATC_RGBA_INTERPOLATED_ALPHA_AMD;
    // Zero stands for a code that is not one of the three.
    return 0;
}

int32_t atcBlockBytes(uint32_t format) {
    if (format == gl::ATC_RGB_AMD) return 8;
    if (format == gl::ATC_RGBA_EXPLICIT_ALPHA_AMD || format == gl::ATC_RGBA_INTERPOLATED_ALPHA_AMD) return 16;
    return 0;
}

int32_t ddsLevelSize(int32_t blockBytes, int32_t w, int32_t h) {
    return clampSize(blocks4x4(w, h) * blockBytes);
}

bool isPvrtc(uint32_t format) {
    // A range test works because the four PVRTC enums are consecutive.
    return format >= gl::COMPRESSED_RGB_PVRTC_4BPPV1_IMG && format <= gl::COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
}

bool pvrtcSidesFit(int32_t w, int32_t h) {
    // A power of two shares no bit with the number below it: 8 & 7 is 0, 12 & 11 is 8.
    auto powerOfTwo = [](int32_t s) { return s > 0 && (s & (s - 1)) == 0; };
    return powerOfTwo(w) && powerOfTwo(h);
}

bool isAtc(uint32_t format) { return atcBlockBytes(format) != 0; }

bool isPaletted(uint32_t format) {
    return format >= gl::PALETTE4_RGB8_OES && format <= gl::PALETTE4_RGB8_OES + 9;
}

bool decodeAtc(uint32_t format, const uint8_t* data, size_t size, int32_t w, int32_t h,
               std::vector<uint8_t>& out) {
    int32_t blockBytes = atcBlockBytes(format);
    // The usable-sides test comes before the size comparison, so the block arithmetic never sees
    // zero, negative or huge sides.
    if (!blockBytes || !sizesUsable(w, h) || size < size_t(ddsLevelSize(blockBytes, w, h))) return false;
    out.assign(size_t(w) * h * 4, 0);
    int32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    for (int32_t by = 0; by < bh; ++by) {
        for (int32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* p = data + (size_t(by) * bw + bx) * blockBytes;
            Rgba px[16];
            // Colour takes the last eight bytes of a 16-byte block and the alpha data the first
            // eight; in an 8-byte block the offset is 0. Colour must be decoded first, since it
            // overwrites whole texels with alpha 255.
            atcColourBlock(p + blockBytes - 8, px);
            if (format == gl::ATC_RGBA_EXPLICIT_ALPHA_AMD) explicitAlpha(p, px);
            if (format == gl::ATC_RGBA_INTERPOLATED_ALPHA_AMD) interpolatedAlpha(p, px);
            for (int i = 0; i < 16; ++i) {
                int32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Blocks at the right and bottom edges can reach past the image, and their surplus
                // texels are dropped.
                if (x < w && y < h) put(out, w, x, y, px[i]);
            }
        }
    }
    return true;
}

bool decodePvrtc(bool twoBpp, const uint8_t* data, size_t size, int32_t w, int32_t h,
                 std::vector<uint8_t>& out) {
    if (!sizesUsable(w, h) || !pvrtcSidesFit(w, h) || size < size_t(pvrLevelSize(twoBpp ? 2 : 4, w, h)))
        return false;
    const int32_t blockW = twoBpp ? 8 : 4, blockH = 4;
    // The minimum of two blocks each way matches pvrLevelSize, so the size check above covers
    // every block read here.
    const uint32_t countX = uint32_t(std::max(w, blockW * 2) / blockW);
    const uint32_t countY = uint32_t(std::max(h, blockH * 2) / blockH);
    std::vector<PvrtcBlock> blocks(size_t(countX) * countY);
    for (uint32_t by = 0; by < countY; ++by) {
        for (uint32_t bx = 0; bx < countX; ++bx) {
            // Blocks are read in Morton order but kept row by row, so the lookups below need no
            // further index mapping.
            const uint8_t* p = data + size_t(mortonIndex(bx, by, countX, countY)) * 8;
            PvrtcBlock& blk = blocks[size_t(by) * countX + bx];
            blk.modulation = le32(p);
            uint32_t colour = le32(p + 4);
            blk.mode = colour & 1;
            blk.a = pvrtcColourA(colour);
            blk.b = pvrtcColourB(colour);
        }
    }
    out.assign(size_t(w) * h * 4, 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Position relative to the centres of the four nearest blocks.
            int32_t px = x - blockW / 2, py = y - blockH / 2;
            // Division rounds towards zero, so negative positions are moved first to round down.
            // For x = 0 and 4-wide blocks px is -2, bx0 is -1 and fx is 2, halfway between block
            // -1 and block 0.
            int32_t bx0 = (px < 0 ? px - blockW + 1 : px) / blockW,
                    by0 = (py < 0 ? py - blockH + 1 : py) / blockH;
            int32_t fx = px - bx0 * blockW, fy = py - by0 * blockH;
            auto at = [&](int32_t bx, int32_t by) -> const PvrtcBlock& {
                // The count is added before the second remainder because the first can be
                // negative: -1 with four columns becomes 3.
                uint32_t wx = uint32_t((bx % int32_t(countX) + int32_t(countX)) % int32_t(countX));
                uint32_t wy = uint32_t((by % int32_t(countY) + int32_t(countY)) % int32_t(countY));
                return blocks[size_t(wy) * countX + wx];
            };
            const PvrtcBlock* q[4] = {&at(bx0, by0), &at(bx0 + 1, by0), &at(bx0, by0 + 1),
                                      &at(bx0 + 1, by0 + 1)};
            // The four weights add up to blockW * blockH; with fx = fy = 2 in a 4 x 4 block each
            // is 4 of 16.
            const int32_t wq[4] = {(blockW - fx) * (blockH - fy), fx * (blockH - fy), (blockW - fx) * fy,
                                   fx * fy};
            const int32_t total = blockW * blockH;
            auto lerp = [&](int32_t Rgba::*ch, bool useB) {
                int32_t sum = 0;
                for (int i = 0; i < 4; ++i) sum += (useB ? q[i]->b.*ch : q[i]->a.*ch) * wq[i];
                return (sum + total / 2) / total;
            };
            // The modulation comes from the block the texel lies in, while the colours come from
            // the four blocks around it.
            const PvrtcBlock& own = at(x / blockW, y / blockH);
            bool punch = false;
            int32_t m = pvrtcWeight(own, twoBpp, x % blockW, y % blockH, punch);
            Rgba c;
            int32_t Rgba::*channels[4] = {&Rgba::r, &Rgba::g, &Rgba::b, &Rgba::a};
            // Adding 4 rounds to the nearest eighth: A = 100 and B = 200 with m = 3 give (500 +
            // 600 + 4) / 8 = 138.
            for (auto ch : channels) c.*ch = (lerp(ch, false) * (8 - m) + lerp(ch, true) * m + 4) / 8;
            // This has to follow the blend, which would otherwise set alpha again.
            if (punch) c.a = 0;
            put(out, w, x, y, c);
        }
    }
    return true;
}

bool decodeEtc1(const uint8_t* data, size_t size, int32_t w, int32_t h, std::vector<uint8_t>& out) {
    if (!sizesUsable(w, h) || size < size_t(blocks4x4(w, h) * 8)) return false;
    out.assign(size_t(w) * h * 4, 0);
    int32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    for (int32_t by = 0; by < bh; ++by) {
        for (int32_t bx = 0; bx < bw; ++bx) {
            Rgba px[16];
            etc1Block(data + (size_t(by) * bw + bx) * 8, px);
            for (int i = 0; i < 16; ++i) {
                int32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x < w && y < h) put(out, w, x, y, px[i]);
            }
        }
    }
    return true;
}

int32_t palettedSize(uint32_t format, int32_t w, int32_t h, int32_t levels) {
    // The result is -1 for bad arguments, so callers must not take it for a byte count.
    if (!isPaletted(format) || !sizesUsable(w, h) || levels < 1) return -1;
    bool four = format < gl::PALETTE8_RGB8_OES;
    // The palette comes once, ahead of the levels. A 4 x 4 texture with 4-bit indices, RGB8
    // entries and two levels takes 48 + 8 + 2 = 58 bytes.
    int64_t size = int64_t(four ? 16 : 256) * paletteEntryBytes(format);
    for (int32_t i = 0; i < levels; ++i) {
        // Each level is rounded up to whole bytes, so a 1 x 1 level with 4-bit indices still takes
        // one.
        size += (int64_t(w) * h * (four ? 4 : 8) + 7) / 8;
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
    }
    return clampSize(size);
}

bool decodePaletted(uint32_t format, const uint8_t* data, size_t size, int32_t w, int32_t h, int32_t level,
                    std::vector<uint8_t>& out) {
    if (!isPaletted(format) || !sizesUsable(w, h) || level < 0 || level > 30) return false;
    // The data must reach to the end of the wanted level; later levels may be absent.
    if (int64_t(size) < palettedSize(format, w, h, level + 1)) return false;
    bool four = format < gl::PALETTE8_RGB8_OES;
    int32_t entry = paletteEntryBytes(format);
    size_t offset = size_t(four ? 16 : 256) * entry;
    // Steps over the larger levels with the same arithmetic as palettedSize, and leaves w and h as
    // the wanted level's sides.
    for (int32_t i = 0; i < level; ++i) {
        offset += (size_t(w) * h * (four ? 4 : 8) + 7) / 8;
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
    }
    out.assign(size_t(w) * h * 4, 0);
    // Indices run on from row to row without padding, so a 3 x 3 level with 4-bit indices takes
    // five bytes.
    for (int32_t i = 0; i < w * h; ++i) {
        // The upper half of a byte holds the first texel, the reverse of explicitAlpha. An index
        // cannot leave the palette, which has an entry for each 4-bit or 8-bit value.
        uint32_t index = four ? (data[offset + i / 2] >> ((i & 1) ? 0 : 4) & 15) : data[offset + i];
        put(out, w, i % w, i / w, paletteEntry(format, data + size_t(index) * entry));
    }
    return true;
}

}  // namespace core::graphics::texcodec
