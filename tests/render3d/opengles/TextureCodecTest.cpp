/*
 * Checks the CPU side of the texture formats without a renderer or GL: the byte size of each
 * level, the decoders that turn blocks into RGBA bytes, and their refusal of unusable input.
 * Images packed by the respack encoders are decoded again and compared texel by texel, while
 * hand-written blocks pin down single modes and bit positions. A decoder gets the data, its byte
 * count and the level's size, fills the caller's vector with four bytes per texel and returns
 * whether it accepted the input. The helpers index that vector directly, so its contents count
 * only after a successful decode.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "TextureEncoders.h"
#include "core/graphics/TextureCodec.h"
#include "platform/GL11.h"

namespace tc = core::graphics::texcodec;
namespace gl = platform::gl;

namespace {

using Colour = std::array<uint8_t, 4>;

// An image of four quadrants of the given colours.
std::vector<uint8_t> quadrants(int32_t w, int32_t h, const std::array<Colour, 4>& c) {
    // Widening to size_t before multiplying keeps the product out of 32-bit arithmetic.
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The two comparisons form the index 0 to 3, row half first. In a 16x16 image texel
            // (12, 4) gives 0 * 2 + 1 = 1, the second colour.
            const Colour& q = c[(y >= h / 2) * 2 + (x >= w / 2)];
            std::copy(q.begin(), q.end(), out.begin() + (size_t(y) * w + x) * 4);
        }
    return out;
}

// Reads texel (x, y) of a tightly packed RGBA image of width w. There is no bounds check, so the
// caller must know that the image has the full size.
Colour at(const std::vector<uint8_t>& rgba, int32_t w, int32_t x, int32_t y) {
    const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A tolerance of 0 demands equal channels.
void expectNear(const Colour& got, const Colour& want, int tolerance, const std::string& where) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << where << " channel " << c;
}

// Colours whose channels survive 5-bit quantisation with bit replication.
const std::array<Colour, 4> kQuads = {Colour{255, 0, 0, 255}, Colour{0, 255, 0, 255}, Colour{0, 0, 255, 255},
                                      Colour{255, 255, 255, 255}};

}  // namespace

TEST(TextureLevelSizes, TableOfFormatsAndLevels) {
    struct Case {
        const char* what;
        int32_t got, want;
    };
    // A 64x32 raw RGBA level chain of 3 levels uses 64x32, 32x16 and 16x8.
    int32_t raw[3] = {tc::ownHeaderLevelSize(1, 32, 64, 32), tc::ownHeaderLevelSize(1, 32, 32, 16),
                      tc::ownHeaderLevelSize(1, 32, 16, 8)};
    // Block formats count whole 4x4 blocks: ETC1 8x2 is 2 blocks of 8 bytes, though 4 bits per
    // texel would give 8. PVRTC takes at least 2 blocks per side, so 4x4 and 1x1 both need 2 * 2 *
    // 8 = 32, and 16x4 needs 4 * 2 * 8 = 64. PALETTE4 RGB8 adds 16 * 3 palette bytes to 8, 2 and 1
    // index bytes, the last rounded up from 4 bits. The huge level would be about 34 thousand
    // million bytes, past int32_t.
    const Case cases[] = {
        {"raw 64x32", raw[0], 8192},
        {"raw 32x16", raw[1], 2048},
        {"raw 16x8", raw[2], 512},
        {"4-bit 2x2 with minimum 8", tc::ownHeaderLevelSize(8, 4, 2, 2), 8},
        {"ETC1 8x2 counts two blocks", tc::compressedLevelSize(gl::ETC1_RGB8_OES, 8, 4, 8, 2), 16},
        {"ETC1 1x1", tc::compressedLevelSize(gl::ETC1_RGB8_OES, 8, 4, 1, 1), 8},
        {"PVRTC4 in own header 16x4",
         tc::compressedLevelSize(gl::COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 32, 4, 16, 4), 64},
        {"PVR 4 bpp 256x256", tc::pvrLevelSize(4, 256, 256), 32768},
        {"PVR 4 bpp 4x4", tc::pvrLevelSize(4, 4, 4), 32},
        {"PVR 4 bpp 2x2", tc::pvrLevelSize(4, 2, 2), 32},
        {"PVR 4 bpp 1x1", tc::pvrLevelSize(4, 1, 1), 32},
        {"PVR 2 bpp 16x16", tc::pvrLevelSize(2, 16, 16), 64},
        {"PVR 3 bpp counts as 2", tc::pvrLevelSize(3, 16, 16), 64},
        {"ATCA 64x64", tc::ddsLevelSize(tc::atcBlockBytes(gl::ATC_RGBA_EXPLICIT_ALPHA_AMD), 64, 64), 4096},
        {"ATC 4x1", tc::ddsLevelSize(tc::atcBlockBytes(gl::ATC_RGB_AMD), 4, 1), 8},
        {"PALETTE4 RGB8 4x4, 3 levels", tc::palettedSize(gl::PALETTE4_RGB8_OES, 4, 4, 3), 48 + 8 + 2 + 1},
        {"PALETTE8 RGBA8 2x2", tc::palettedSize(gl::PALETTE4_RGB8_OES + 6, 2, 2, 1), 1024 + 4},
        {"a huge raw level saturates", tc::ownHeaderLevelSize(1, 255, 32767, 32767), INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // The second argument acts as an alpha mask: zero selects the RGB format, and both 1 and 0xff
    // select RGBA.
    EXPECT_EQ(tc::pvrFormat(4, 0), uint32_t(gl::COMPRESSED_RGB_PVRTC_4BPPV1_IMG));
    EXPECT_EQ(tc::pvrFormat(4, 1), uint32_t(gl::COMPRESSED_RGBA_PVRTC_4BPPV1_IMG));
    EXPECT_EQ(tc::pvrFormat(2, 0), uint32_t(gl::COMPRESSED_RGB_PVRTC_2BPPV1_IMG));
    EXPECT_EQ(tc::pvrFormat(2, 0xff), uint32_t(gl::COMPRESSED_RGBA_PVRTC_2BPPV1_IMG));
    EXPECT_EQ(tc::ddsAtcFormat(tc::fourCC('A', 'T', 'C', 'I')),
              uint32_t(gl::ATC_RGBA_INTERPOLATED_ALPHA_AMD));
    EXPECT_EQ(tc::ddsAtcFormat(tc::fourCC('D', 'X', 'T', '1')), 0u);
}

TEST(TextureDecoders, EncodedQuadrantsDecodeToTheirColours) {
    // Constants rather than variables, because the captureless lambdas below use them.
    const int32_t w = 16, h = 16;
    auto image = quadrants(w, h, kQuads);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::function<bool(const std::vector<uint8_t>&, std::vector<uint8_t>&)> decode;
        // ETC1 is the one format here that may miss these colours, by up to 8 per channel; the
        // others must return them exactly.
        int tolerance;
        // PVRTC blends block colours between block centres: sample away from region borders.
        int margin;
    };
    std::string error;
    auto pal4 = respack::encodePaletted(image, w, h, true, error);
    auto pal8 = respack::encodePaletted(image, w, h, false, error);
    const Case cases[] = {
        {"ETC1", respack::encodeEtc1(image, w, h),
         [](auto& d, auto& o) { return tc::decodeEtc1(d.data(), d.size(), w, h, o); }, 8, 0},
        {"ATC", respack::encodeAtc(image, w, h),
         [](auto& d, auto& o) { return tc::decodeAtc(gl::ATC_RGB_AMD, d.data(), d.size(), w, h, o); }, 0, 0},
        {"PVRTC 4 bpp", respack::encodePvrtc4(image, w, h),
         [](auto& d, auto& o) { return tc::decodePvrtc(false, d.data(), d.size(), w, h, o); }, 0, 3},
        {"PALETTE4 RGBA8", pal4,
         [](auto& d, auto& o) {
             // One above PALETTE4_RGB8 is the variant with RGBA8 palette entries. The 0 after the
             // sizes picks level 0.
             return tc::decodePaletted(gl::PALETTE4_RGB8_OES + 1, d.data(), d.size(), w, h, 0, o);
         },
         0, 0},
        {"PALETTE8 RGBA8", pal8,
         [](auto& d, auto& o) {
             return tc::decodePaletted(gl::PALETTE8_RGB8_OES + 1, d.data(), d.size(), w, h, 0, o);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(c.decode(c.data, out)) << c.what;
        // Must hold before the loops, which index `out` by position.
        ASSERT_EQ(out.size(), image.size()) << c.what;
        for (int q = 0; q < 4; ++q) {
            // Quadrant 1 starts at (8, 0) and quadrant 2 at (0, 8). With a margin of 3 only
            // offsets 3 and 4 of each side are sampled, between the centres of the quadrant's own
            // blocks, where no neighbouring colour blends in.
            int32_t x0 = (q % 2) * w / 2, y0 = (q / 2) * h / 2;
            for (int32_t y = y0 + c.margin; y < y0 + h / 2 - c.margin; ++y)
                for (int32_t x = x0 + c.margin; x < x0 + w / 2 - c.margin; ++x)
                    expectNear(at(out, w, x, y), kQuads[q], c.tolerance,
                               std::string(c.what) + " at " + std::to_string(x) + "," + std::to_string(y));
        }
    }
}

// PVRTC interpolates across the image edge to the opposite side, so a fault in the wrap or in the
// block order of oblong sizes would show as a differing texel. The channels are 5-bit values with
// replicated bits, such as 10000 giving 0x84, hence the tolerance of 0.
TEST(TextureDecoders, UniformPvrtcIsUniformEverywhereIncludingTheWrap) {
    for (auto [w, h] : {std::pair{8, 8}, std::pair{32, 8}, std::pair{8, 32}, std::pair{4, 4}}) {
        std::vector<uint8_t> image(size_t(w) * h * 4);
        for (size_t i = 0; i < image.size(); i += 4)
            image[i] = 0x84, image[i + 1] = 0x21, image[i + 2] = 0xc6, image[i + 3] = 255;
        auto data = respack::encodePvrtc4(image, w, h);
        // Encoder and size function must agree, also on the 4x4 image, which still takes 32 bytes.
        EXPECT_EQ(int32_t(data.size()), tc::pvrLevelSize(4, w, h));
        std::vector<uint8_t> out;
        ASSERT_TRUE(tc::decodePvrtc(false, data.data(), data.size(), w, h, out));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                expectNear(at(out, w, x, y), {0x84, 0x21, 0xc6, 255}, 0, "uniform");
    }
}

TEST(TextureDecoders, HandMadeBlocks) {
    // ATC method 0: c0 white (RGB555), c1 black; indices 0,1,2,3 along the first row.
    const uint8_t atc[8] = {0xff, 0x7f, 0x00, 0x00, 0xe4, 0x00, 0x00, 0x00};
    // The index byte 0xe4 is 11 10 01 00 in binary and is read from the low bits up, which gives
    // 0, 1, 2, 3. The two middle colours are 5/8 and 3/8 of the way to white, 159 and 95 in
    // integer division.
    std::vector<uint8_t> out;
    ASSERT_TRUE(tc::decodeAtc(gl::ATC_RGB_AMD, atc, 8, 4, 4, out));
    EXPECT_EQ(at(out, 4, 0, 0)[0], 255);
    EXPECT_EQ(at(out, 4, 1, 0)[0], 5 * 255 / 8);
    EXPECT_EQ(at(out, 4, 2, 0)[0], 3 * 255 / 8);
    EXPECT_EQ(at(out, 4, 3, 0)[0], 0);
    EXPECT_EQ(at(out, 4, 0, 1)[0], 255);

    // ATCA: the first texel's alpha is the low nibble of the first byte.
    uint8_t atca[16] = {0x5f};
    // In the 16-byte formats the alpha half comes first and the colour half second. Each 4-bit
    // alpha is replicated: 0xf becomes 255 and 0x5 becomes 0x55.
    std::copy(atc, atc + 8, atca + 8);
    ASSERT_TRUE(tc::decodeAtc(gl::ATC_RGBA_EXPLICIT_ALPHA_AMD, atca, 16, 4, 4, out));
    EXPECT_EQ(at(out, 4, 0, 0)[3], 255);
    EXPECT_EQ(at(out, 4, 1, 0)[3], 0x55);
    EXPECT_EQ(at(out, 4, 2, 0)[3], 0);

    // ATCI: a0 = 200, a1 = 100, index 1 everywhere gives 100; index 7 with a0 <= a1 gives 255.
    uint8_t atci[16] = {200, 100, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    // The bytes 49 92 24 are the 3-bit index 001 eight times over, low bits first; two such groups
    // cover the 16 texels.
    std::copy(atc, atc + 8, atci + 8);
    ASSERT_TRUE(tc::decodeAtc(gl::ATC_RGBA_INTERPOLATED_ALPHA_AMD, atci, 16, 4, 4, out));
    EXPECT_EQ(at(out, 4, 3, 3)[3], 100);
    // With the first alpha not above the second, indices 6 and 7 stand for the fixed values 0 and
    // 255 instead of interpolated ones.
    uint8_t atci2[16] = {10, 20, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    std::copy(atc, atc + 8, atci2 + 8);
    ASSERT_TRUE(tc::decodeAtc(gl::ATC_RGBA_INTERPOLATED_ALPHA_AMD, atci2, 16, 4, 4, out));
    EXPECT_EQ(at(out, 4, 2, 2)[3], 255);

    // ETC1 individual mode, base 0x8 in every channel, table 0, all indices "+2".
    const uint8_t etc[8] = {0x88, 0x88, 0x88, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(tc::decodeEtc1(etc, 8, 4, 4, out));
    // Base nibble 8 expands to 0x88, and the modifier +2 gives 0x8a.
    expectNear(at(out, 4, 3, 3), {0x8a, 0x8a, 0x8a, 255}, 0, "etc1");

    // PVRTC punch-through: modulation value 2 makes the texel transparent.
    std::vector<uint8_t> pvr(32, 0);
    // An 8x8 image has 2x2 blocks of 8 bytes. Texels (0, 0) and (4, 4) are the first ones of the
    // first and last block.
    for (int b = 0; b < 4; ++b) {
        pvr[b * 8 + 0] = 0x02;  // texel (0, 0) of each block: value 2
        pvr[b * 8 + 4] = 0x01;  // punch-through mode, colour A transparent black
        pvr[b * 8 + 7] = 0x80;  // colour B opaque black
    }
    ASSERT_TRUE(tc::decodePvrtc(false, pvr.data(), pvr.size(), 8, 8, out));
    EXPECT_EQ(at(out, 8, 0, 0)[3], 0);
    EXPECT_EQ(at(out, 8, 4, 4)[3], 0);
}

TEST(TextureDecoders, ShortOrUnusableInputIsRefused) {
    std::vector<uint8_t> data(4096, 0), out;
    struct Case {
        const char* what;
        bool ok;
    };
    // The byte count passed in is the limit, not the larger buffer behind it. Several counts are
    // one byte short: ATC 16x16 needs 16 * 8 = 128, PVRTC 4x4 needs 32 and ETC1 8x4 needs 16. The
    // paletted level 1 lacks its 2 bytes after palette and level 0.
    const Case cases[] = {
        {"ATC one byte short", tc::decodeAtc(gl::ATC_RGB_AMD, data.data(), 127, 16, 16, out)},
        {"ATC unknown format", tc::decodeAtc(0x1234, data.data(), 4096, 4, 4, out)},
        {"ATC width 0", tc::decodeAtc(gl::ATC_RGB_AMD, data.data(), 4096, 0, 4, out)},
        {"PVRTC short", tc::decodePvrtc(false, data.data(), 31, 4, 4, out)},
        {"PVRTC 2 bpp short", tc::decodePvrtc(true, data.data(), 63, 16, 16, out)},
        {"PVRTC negative height", tc::decodePvrtc(false, data.data(), 4096, 8, -8, out)},
        {"PVRTC 12x12, past its Morton order", tc::decodePvrtc(false, data.data(), 4096, 12, 12, out)},
        {"PVRTC 2 bpp 16x24", tc::decodePvrtc(true, data.data(), 4096, 16, 24, out)},
        {"ETC1 short", tc::decodeEtc1(data.data(), 15, 8, 4, out)},
        {"paletted short", tc::decodePaletted(gl::PALETTE8_RGB8_OES, data.data(), 768 + 3, 2, 2, 0, out)},
        {"paletted level past the data",
         tc::decodePaletted(gl::PALETTE4_RGB8_OES, data.data(), 48 + 8, 4, 4, 1, out)},
        {"paletted not paletted", tc::decodePaletted(gl::ETC1_RGB8_OES, data.data(), 4096, 4, 4, 0, out)},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.ok) << c.what;
    std::string error;
    // 17 pixels with red 0, 10, up to 160 are one colour more than a 4-bit index can name.
    std::vector<uint8_t> many(17 * 4);
    for (int i = 0; i < 17; ++i) many[i * 4] = uint8_t(i * 10);
    EXPECT_TRUE(respack::encodePaletted(many, 17, 1, true, error).empty());
    EXPECT_NE(error.find("more than 16 colours"), std::string::npos);
}
