// Pictures as own-header raw textures: the writer's choice of texel format, power-of-two storage,
// the device graphics' decoder giving every pixel back, and the checks of respack verify.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pack.h"
#include "TextureWriter.h"
#include "core/graphics/TexturePixels.h"
#include "support/ResourceFolder.h"
#include "support/TempFolder.h"

namespace {

// Builds texture blocks in memory, reads their big-endian header back and damages chosen fields to
// see the block check answer. One test sends pixels through the writer, the check and the decoder
// in turn and compares them with the input. The others feed sound and damaged blocks to the check,
// first directly, then from a pack written to a folder. The last test reads a picture back by its
// id alone. The helpers share one layout: a 16-byte header, then the texels.
int u16(const std::vector<uint8_t>& b, int at) { return b[at] << 8 | b[at + 1]; }

// The exact formats rest on bit replication. 0x84 survives 5 bits because 132 >> 3 is 16 and 16 <<
// 3 | 16 >> 2 is 132 again, while 0x12 would come back as 0x10, so that single opaque pixel needs
// 8888. 4444 needs both hex digits of a channel equal, as in 0x88 or 0xCC.
TEST(TextureWriter, PicturesTakeTheSmallestExactFormatPowerOfTwoStorageAndDecodeToTheSamePixels) {
    const struct Case {
        const char* name;
        int w, h;
        std::vector<uint32_t> argb;
        int type, bpp, tw, th;
        // A case that names no format expects RGBA; the grey case overrides it with luminance
        // alpha, which also stores 8-bit channels but only two per texel, hence 16 bits with the
        // same type as 8888.
        int format = 0x1908;
    } cases[] = {
        {"shaded with half alpha: 8888",
         3,
         2,
         {0x80102030, 0xFF123456, 0, 0x01FFFFFF, 0xFF000000, 0x7F7F7F7F},
         0x1401,
         32,
         4,
         2},
        {"opaque or clear, 5-bit exact: 5551",
         5,
         3,
         {0xFFFF0000, 0, 0xFF848484, 0xFF0842FF, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0xFF000000, 0xFF21FF00, 0, 0, 0},
         0x8034,
         16,
         8,
         4},
        {"4-bit exact with partial alpha: 4444",
         2,
         3,
         {0x88FF00CC, 0, 0xFF112233, 0x11FFFFFF, 0, 0xEEDDCCBB},
         0x8033,
         16,
         2,
         4},
        {"one pixel", 1, 1, {0xFF123456}, 0x1401, 32, 1, 1},
        {"grey levels with any alpha: luminance alpha",
         3,
         1,
         {0x80FFFFFF, 0x13000000, 0xFE7B7B7B},
         0x1401,
         16,
         4,
         1,
         0x190A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> block = respack::ownHeaderTexture(c.w, c.h, c.argb);
        // Fields lie two bytes apart up to offset 12, but bits per pixel is the single byte 14, so
        // it is read without u16. The 1 in the middle is the level count.
        EXPECT_EQ(std::vector<int>({u16(block, 0), u16(block, 2), u16(block, 4), u16(block, 6), u16(block, 8),
                                    u16(block, 10), u16(block, 12), block[14]}),
                  std::vector<int>({c.w, c.h, c.tw, c.th, 1, c.format, c.type, c.bpp}));
        // Storage counts the padded size, not the picture's: 3x2 is kept as 4x2 at 32 bits, so 16
        // + 32 = 48 bytes.
        EXPECT_EQ(block.size(), 16u + static_cast<std::size_t>(c.tw * c.th * c.bpp / 8));
        EXPECT_EQ(respack::ownHeaderProblem(block, 18), "");
        // The decoder takes signed bytes, so the block is copied into an array of that type.
        auto bytes = core::newArray<int8_t>(std::vector<int8_t>(block.begin(), block.end()));
        int32_t w = 0, h = 0;
        std::string why;
        core::IntArray pixels = core::graphics::decodeRawTexture(bytes, w, h, why);
        ASSERT_NE(pixels, nullptr) << why;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // Comparing whole vectors also checks the count: 3x2 must give 6 pixels, with the padding
        // of the 4x2 storage left out. The colour under a low alpha, as in 0x01FFFFFF, has to
        // survive too.
        EXPECT_EQ(std::vector<uint32_t>(pixels->begin(), pixels->end()), c.argb);
    }
}

// A valid 4x4 RGBA block with the given header fields changed, and its length changed by `extra`.
std::vector<uint8_t> block4x4(std::initializer_list<std::pair<int, int>> fields, int extra = 0) {
    // Alpha 0x80 is neither clear nor opaque and its hex digits differ, so neither 16-bit packed
    // format is exact and the block is 8888: 16 + 4 * 4 * 4 = 80 bytes. The sizes in the cases
    // below count on that.
    std::vector<uint8_t> b = respack::ownHeaderTexture(4, 4, std::vector<uint32_t>(16, 0x80FF0000));
    for (auto [at, v] : fields) {
        // High byte first, as u16 reads it. A pair writes two bytes, so {14, 16 << 8 | 1} puts 16
        // into the bits per pixel and 1 into byte 15.
        b[static_cast<std::size_t>(at)] = static_cast<uint8_t>(v >> 8);
        b[static_cast<std::size_t>(at) + 1] = static_cast<uint8_t>(v);
    }
    // The sum is made in int so that a negative extra shortens the block; a positive one appends
    // zero bytes.
    b.resize(static_cast<std::size_t>(static_cast<int>(b.size()) + extra), 0);
    return b;
}

// Most cases change one thing in a sound block, so the message can be tied to it. A second level
// of 2x2 takes 16 more bytes: with them two levels pass, without them level 1 runs past the end.
TEST(TextureWriter, TheCheckRefusesWhatTheRendererCannotReadWhole) {
    const struct {
        const char* name;
        std::vector<uint8_t> block;
        const char* says;
    } cases[] = {
        {"sound", block4x4({}), ""},
        {"two levels", block4x4({{8, 2}}, 16), ""},
        {"short of its header", std::vector<uint8_t>(15, 0), "shorter than its 16-byte header"},
        {"image width 0", block4x4({{0, 0}}), "not above 0"},
        {"texture width 3", block4x4({{4, 3}}), "not of powers of two"},
        {"image larger than its texture", block4x4({{2, 5}}), "larger than its texture"},
        {"level count 0", block4x4({{8, 0}}), "below 1"},
        {"bits per pixel of another format", block4x4({{14, 16 << 8 | 1}}), "no raw level"},
        {"a pixel type GL does not take", block4x4({{12, 0x1403}}), "no raw level"},
        {"level 0 cut short", block4x4({}, -1), "level 0 runs past"},
        {"a level too many", block4x4({{8, 2}}), "level 1 runs past"},
        {"bytes after the last level", block4x4({}, 3), "3 bytes follow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = respack::ownHeaderProblem(c.block, 18);
        // An empty text is found in any string, so a sound block needs the exact comparison; find
        // alone would accept a complaint.
        if (*c.says == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

// Textures 5 and 31 are sound and must stay unreported among the three bad ones. The indexes below
// also fix the order of the report: the main pack, then own files, then sub-packs.
TEST(TextureWriter, VerifyFindsBadBlocksInThePackSubPacksAndOwnFiles) {
    const std::string dir = testsupport::makeTempFolder("textures");
    ASSERT_FALSE(dir.empty());
    respack::Pack pack;
    pack.put(5, respack::pictureTexture(4, 4, std::vector<uint32_t>(16, 0xFF00FF00)));
    pack.put(6, respack::Entry::texture(18, block4x4({{4, 6}})));
    pack.putInSubPack(9, 20, respack::Entry::texture(19, block4x4({{8, 0}})));
    pack.putOwnFile(30, respack::Entry::texture(18, block4x4({}, -4)));
    pack.putOwnFile(31, respack::pictureTexture(3, 3, std::vector<uint32_t>(9, 0x12345678)));
    pack.write(dir);
    const std::vector<std::string> problems = respack::verifyTextureBlocks(dir);
    // Has to stop the test on a wrong count, since the lines below index the list.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("res.bin: texture 6: "), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("r30.bin: texture 30: level 0"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("g9.bin: texture 20: level count"), std::string::npos) << problems[2];
    testsupport::removeFolder(dir);
}

// Gives the suite its own name; writing the pack and collecting log lines come from the base
// fixture.
class OwnFilePicture : public ResourceFolder {};

TEST_F(OwnFilePicture, TheDeviceGraphicsReadAPictureFromItsFileBeforeThePackTypesIt) {
    respack::Pack pack;
    pack.putOwnFile(40, respack::pictureTexture(2, 1, {0xFF112233, 0x80FFFFFF}));
    write(pack);
    int32_t w = 0, h = 0;
    core::IntArray pixels = core::graphics::imagePixels(40, w, h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(pixels->begin(), pixels->end()),
              (std::vector<uint32_t>{0xFF112233, 0x80FFFFFF}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // An id with no file of its own stays empty, without a report.
    EXPECT_EQ(core::graphics::imagePixels(41, w, h), nullptr);
    // The streamed part runs only when the check fails, so logLines[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(logLines.empty()) << logLines[0];
}

}  // namespace
