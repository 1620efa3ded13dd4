// The paletted, compressed, PVR and DDS texture blocks: the level walk each asks of GL on a
// recording GL (with and without the compressed formats offered), the refusals of damaged blocks,
// and read-backs of every format drawn as an image on the real GL.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TextureEncoders.h"
#include "core/graphics/TextureCodec.h"
#include "core/math/MathFixture.h"
#include "core/resources/PackFormat.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "render3d/opengles/GLESFixture.h"
#include "render3d/opengles/RendererGLES11.h"
#include "render3d/opengles/TextureInfo.h"

using glestest::Calls;
namespace gl = platform::gl;
namespace tc = core::graphics::texcodec;

namespace {

// kId is the texture most tests store anew, and kPasses is the resource that holds the render pass
// table for the read-backs.
constexpr int32_t kId = 120, kPasses = 1828;
constexpr uint16_t kOwnFile = 0x8000;

// Appends the low byte first: 52 becomes 34 00 00 00.
void le32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(v >> s));
}

// A PVR version 2 block: the 13 header words, then `data`.
std::vector<uint8_t> pvrBlock(int32_t w, int32_t h, int32_t mipmaps, int32_t bpp, uint32_t alpha,
                              uint32_t type, const std::vector<uint8_t>& data) {
    // The first word is the header's own size, 13 * 4 = 52, and height comes before width. The
    // data size word follows the vector, so a block with cut data still states its true length. A
    // nonzero alpha word makes the format one with alpha.
    std::vector<uint8_t> b;
    for (uint32_t v : {52u, uint32_t(h), uint32_t(w), uint32_t(mipmaps), type, uint32_t(data.size()),
                       uint32_t(bpp), 0u, 0u, 0u, alpha, 0x21525650u, 1u})
        le32(b, v);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A DDS block: the 128-byte header with height, width, mipmap count and FourCC, then `data`.
std::vector<uint8_t> ddsBlock(int32_t w, int32_t h, int32_t mipmaps, uint32_t fourCC,
                              const std::vector<uint8_t>& data) {
    // Fields that are not put stay zero. Negative sizes go in as their 32-bit pattern, for example
    // -8 as 0xFFFFFFF8.
    std::vector<uint8_t> b(128, 0);
    // Overwrites four bytes at a fixed offset, low byte first; unlike le32 it does not grow the
    // block.
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, tc::fourCC('D', 'D', 'S', ' '));
    put(4, 124);
    put(12, uint32_t(h));
    put(16, uint32_t(w));
    put(28, uint32_t(mipmaps));
    put(84, fourCC);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Here w and h are the sizes the pack states for the image. They are independent of the sizes
// inside the block, and some tests make the two differ.
void putBlock(int32_t id, uint16_t type, const std::vector<int8_t>& block, int32_t w, int32_t h) {
    core::RM::setResource(core::newArray<int8_t>(block), id, type | kOwnFile, w, h);
}

void putBlock(int32_t id, uint16_t type, const std::vector<uint8_t>& block, int32_t w, int32_t h) {
    putBlock(id, type, std::vector<int8_t>(block.begin(), block.end()), w, h);
}

// Turns the signed bytes of the own-header builder into the unsigned ones the case tables hold;
// the bit patterns stay the same.
std::vector<uint8_t> toBytes(const std::vector<int8_t>& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The compressed and decoded uploads of a recording, without their texture parameters.
Calls uploads(const Calls& calls) {
    // The search for TexImage2D matches both glTexImage2D and glCompressedTexImage2D, so one list
    // shows which way a level took.
    Calls out;
    for (const std::string& c : calls)
        if (c.find("TexImage2D") != std::string::npos) out.push_back(c);
    return out;
}

// SetUp leaves `renderer` empty: a test calls start first, then putBlock, then define. TearDown
// unloads only kId, so tests using other ids unload them themselves.
class TextureFormatsTest : public mathtest::MathTest {
  protected:
    void SetUp() override {
        MathTest::SetUp();
        glestest::setStateTable();
        platform::EGL10::setEGL(display);
        oldSink = debug::Debug::setSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        renderer.reset();
        debug::Debug::setSink(oldSink);
        platform::EGL10::setEGL(nullptr);
        core::RM::unload(kId);
        MathTest::TearDown();
    }
    // A renderer whose GL offers the given extensions.
    void start(const std::string& extensions) {
        // The extension string has to be set before begin, so that the new renderer finds it when
        // it sets up GL. Calling start again replaces the renderer and with it the texture cache.
        display->gl->setString(gl::EXTENSIONS, extensions);
        renderer = std::make_unique<render3d::opengles::RendererGLES11>();
        renderer->begin(graphics, 0);
        display->gl->clear();
        log.clear();
    }
    std::shared_ptr<render3d::opengles::TextureInfo> define() {
        auto info = renderer->zptr_defineTexture(kId);
        return info;
    }

    std::shared_ptr<glestest::FakeDisplay> display = std::make_shared<glestest::FakeDisplay>();
    std::shared_ptr<PixelGraphics> graphics = std::make_shared<PixelGraphics>(1, 1);
    std::unique_ptr<render3d::opengles::RendererGLES11> renderer;
    std::vector<std::string> log;
    debug::Debug::Sink oldSink;
};

// With these extensions the renderer hands paletted, ETC1, PVRTC and ATC data to GL as it is.
// Without the matching name it decodes to RGBA first.
const std::string kAll =
    "GL_OES_compressed_paletted_texture GL_OES_compressed_ETC1_RGB8_texture GL_IMG_texture_compression_pvrtc "
    "GL_AMD_compressed_ATC_texture";

}  // namespace

TEST_F(TextureFormatsTest, LevelWalksOfEachFormatWhenGLTakesThemCompressed) {
    start(kAll);
    struct Case {
        const char* what;
        uint16_t type;
        std::vector<uint8_t> block;
        int32_t imageW, imageH;
        Calls want;
        int32_t mipmaps;
    };
    // Nine levels from 256 down to 1, where max keeps the side at 1. The sizes are 32768, 8192,
    // 2048, 512, 128 and then 32 for each of the last four levels, 43776 bytes in all.
    std::vector<uint8_t> pvr256;
    for (int32_t s = 256, level = 0; level <= 8; ++level, s = std::max(1, s / 2))
        pvr256.resize(pvr256.size() + size_t(tc::pvrLevelSize(4, s, s)), 0);
    // Builds an own-header block whose image and texture sizes are equal, filled with zero bytes,
    // since only the calls and their sizes matter here.
    auto own = [](int16_t w, int16_t h, int16_t levels, uint16_t format, uint8_t bpp, uint8_t min,
                  size_t bytes) {
        auto b =
            glestest::ownHeaderBlock(w, h, w, h, levels, format, 0, bpp, min, std::vector<uint8_t>(bytes, 0));
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    // The level counts differ by format. A DDS count includes level 0, with 0 read as one level,
    // while a PVR count leaves level 0 out, so 0 there means one level and 8 means nine. Paletted
    // data goes up in a single call whose negative level, -(4 - 1) = -3, tells GL how many levels
    // follow: 48 + 32 + 8 + 2 + 1 = 91 bytes. Sides halve down to 1, as in 8x2, 4x1, 2x1, 1x1.
    const Case cases[] = {
        {"paletted, 4 levels: one call at level -3 with the whole rest",
         core::pack::TEXTURE_PALETTE,
         own(8, 8, 4, gl::PALETTE4_RGB8_OES, 4, 0, 48 + 32 + 8 + 2 + 1),
         8,
         8,
         {"glCompressedTexImage2D(0x0DE1, -3, 0x8B90, 8, 8, 0, 91, data)"},
         1},
        {"ETC1 64x32, 3 levels",
         core::pack::TEXTURE_COMPRESSED,
         own(64, 32, 3, gl::ETC1_RGB8_OES, 4, 8, 1024 + 256 + 64),
         64,
         32,
         {"glCompressedTexImage2D(0x0DE1, 0, 0x8D64, 64, 32, 0, 1024, data)",
          "glCompressedTexImage2D(0x0DE1, 1, 0x8D64, 32, 16, 0, 256, data)",
          "glCompressedTexImage2D(0x0DE1, 2, 0x8D64, 16, 8, 0, 64, data)"},
         1},
        {"ETC1 8x2 is two blocks, not 8 bytes",
         core::pack::TEXTURE_COMPRESSED,
         own(8, 2, 1, gl::ETC1_RGB8_OES, 4, 8, 16),
         8,
         2,
         {"glCompressedTexImage2D(0x0DE1, 0, 0x8D64, 8, 2, 0, 16, data)"},
         0},
        {"PVR 2 bpp without alpha at 16x16",
         core::pack::TEXTURE_PVR,
         pvrBlock(16, 16, 0, 2, 0, tc::kPvrTypePvrtc2, std::vector<uint8_t>(64, 0)),
         16,
         16,
         {"glCompressedTexImage2D(0x0DE1, 0, 0x8C01, 16, 16, 0, 64, data)"},
         0},
        {"DDS with mipmap count 0: one level",
         core::pack::TEXTURE_DDS,
         ddsBlock(64, 64, 0, tc::fourCC('A', 'T', 'C', 'A'), std::vector<uint8_t>(4096, 0)),
         64,
         64,
         {"glCompressedTexImage2D(0x0DE1, 0, 0x8C93, 64, 64, 0, 4096, data)"},
         0},
        {"DDS 8x2 with 4 levels ends at 1x1",
         core::pack::TEXTURE_DDS,
         ddsBlock(8, 2, 4, tc::fourCC('A', 'T', 'C', ' '), std::vector<uint8_t>(16 + 8 + 8 + 8, 0)),
         8,
         2,
         {"glCompressedTexImage2D(0x0DE1, 0, 0x8C92, 8, 2, 0, 16, data)",
          "glCompressedTexImage2D(0x0DE1, 1, 0x8C92, 4, 1, 0, 8, data)",
          "glCompressedTexImage2D(0x0DE1, 2, 0x8C92, 2, 1, 0, 8, data)",
          "glCompressedTexImage2D(0x0DE1, 3, 0x8C92, 1, 1, 0, 8, data)"},
         1},
    };
    for (const Case& c : cases) {
        // A cached texture would make the define below do nothing, so the previous case has to be
        // discarded first.
        renderer->discardTexture(kId);
        putBlock(kId, c.type, c.block, c.imageW, c.imageH);
        // Also removes the delete call that the discard recorded.
        display->gl->clear();
        auto info = define();
        EXPECT_EQ(uploads(display->gl->calls()), c.want) << c.what;
        EXPECT_EQ(info->hasMipmaps, c.mipmaps) << c.what;
        EXPECT_EQ(info->imageWidth, c.imageW) << c.what;
        EXPECT_TRUE(log.empty()) << c.what << ": " << log[0];
    }

    // PVR 256x256 with mipmap count 8: 9 levels, the last three 32 bytes each.
    renderer->discardTexture(kId);
    // The pack states 200x100 while the block holds 256x256, to tell the image size from the
    // texture size.
    putBlock(kId, core::pack::TEXTURE_PVR, pvrBlock(256, 256, 8, 4, 0, tc::kPvrTypePvrtc4, pvr256), 200, 100);
    display->gl->clear();
    auto info = define();
    Calls got = uploads(display->gl->calls());
    // Asserted, because the checks below index up to level 8.
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0], "glCompressedTexImage2D(0x0DE1, 0, 0x8C00, 256, 256, 0, 32768, data)");
    // The searched text covers the border 0 and the byte count 32.
    for (int level : {6, 7, 8}) EXPECT_NE(got[level].find(", 0, 32, data)"), std::string::npos) << got[level];
    EXPECT_EQ(info->hasMipmaps, 1);
    EXPECT_EQ(info->imageWidth, 200) << "the image size comes from the pack";
    EXPECT_EQ(info->textureWidth, 256);
}

TEST_F(TextureFormatsTest, FormatsGLLacksAreDecodedLevelByLevelWithTheSameSizes) {
    // ETC1 alone is offered, so a PVRTC block has to be decoded on the CPU.
    start("GL_OES_compressed_ETC1_RGB8_texture");
    std::vector<uint8_t> image(16 * 8 * 4, 200);
    std::vector<uint8_t> levels = respack::encodePvrtc4(image, 16, 8);
    // Level 1, 8x4, is 32 zero bytes; its colours do not matter, since the recording shows only
    // sizes and formats.
    levels.resize(levels.size() + size_t(tc::pvrLevelSize(4, 8, 4)), 0);
    putBlock(kId, core::pack::TEXTURE_PVR, pvrBlock(16, 8, 1, 4, 0, tc::kPvrTypePvrtc4, levels), 16, 8);
    auto info = define();
    // Both levels go up as RGBA bytes with the sizes of the compressed levels, so mipmapping works
    // as it would with the compressed data.
    EXPECT_EQ(uploads(display->gl->calls()),
              (Calls{"glTexImage2D(0x0DE1, 0, 0x1908, 16, 8, 0, 0x1908, 0x1401, data)",
                     "glTexImage2D(0x0DE1, 1, 0x1908, 8, 4, 0, 0x1908, 0x1401, data)"}));
    EXPECT_EQ(info->hasMipmaps, 1);
    EXPECT_EQ(info->textureWidth, 16);
    EXPECT_TRUE(log.empty());
}

// The reaction depends on the container. Faulty PVR and DDS blocks show a 2x2 placeholder, whereas
// faulty own-header blocks, paletted or compressed, upload nothing. In both cases exactly one line
// is logged and no mipmaps are claimed.
TEST_F(TextureFormatsTest, DamagedOrUnknownBlocksAreRefusedOrShownAsAPlaceholderWithOneLine) {
    start(kAll);
    const std::string placeholder = "glTexImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, data)";
    // The sizes are fixed at 8x8 with 4 bits per pixel, so a case varies only the level count, the
    // format and the number of bytes.
    auto own = [](int16_t levels, uint16_t format, size_t bytes) {
        auto b =
            glestest::ownHeaderBlock(8, 8, 8, 8, levels, format, 0, 4, 8, std::vector<uint8_t>(bytes, 0));
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    struct Case {
        const char* what;
        uint16_t type;
        std::vector<uint8_t> block;
        Calls want;
        const char* logged;
    };
    // Most cut blocks miss by one byte: PVR 16x16 needs 128, ETC1 8x8 needs 32. Paletted data must
    // match exactly, 48 + 32 = 80, and one byte too many is refused as well. The 12x12 blocks do
    // hold their 3 * 3 * 8 = 72 bytes and are refused for their shape alone.
    const Case cases[] = {
        {"PVR pixel type not PVRTC",
         core::pack::TEXTURE_PVR,
         pvrBlock(16, 16, 0, 4, 0, 0x10, std::vector<uint8_t>(128, 0)),
         {placeholder},
         "is not PVRTC"},
        {"PVR header cut",
         core::pack::TEXTURE_PVR,
         std::vector<uint8_t>(51, 0),
         {placeholder},
         "shorter than"},
        {"PVR width 0",
         core::pack::TEXTURE_PVR,
         pvrBlock(0, 16, 0, 4, 0, 0x19, {}),
         {placeholder},
         "PVR sizes"},
        {"PVR level cut",
         core::pack::TEXTURE_PVR,
         pvrBlock(16, 16, 0, 4, 0, 0x19, std::vector<uint8_t>(127, 0)),
         {placeholder},
         "runs past the block"},
        {"PVR 12x12, sides no Morton order covers",
         core::pack::TEXTURE_PVR,
         pvrBlock(12, 12, 0, 4, 0, 0x19, std::vector<uint8_t>(72, 0)),
         {placeholder},
         "cannot hold a level of 12x12"},
        {"DDS DXT1",
         core::pack::TEXTURE_DDS,
         ddsBlock(8, 8, 1, tc::fourCC('D', 'X', 'T', '1'), {}),
         {placeholder},
         "\"DXT1\" is not ATC"},
        {"DDS header cut",
         core::pack::TEXTURE_DDS,
         std::vector<uint8_t>(127, 0),
         {placeholder},
         "shorter than"},
        {"DDS negative height",
         core::pack::TEXTURE_DDS,
         ddsBlock(8, -8, 1, tc::fourCC('A', 'T', 'C', ' '), std::vector<uint8_t>(64, 0)),
         {placeholder},
         "DDS sizes"},
        {"paletted one byte short",
         core::pack::TEXTURE_PALETTE,
         own(1, gl::PALETTE4_RGB8_OES, 48 + 31),
         {},
         "79 bytes, 80 expected"},
        {"paletted one byte long",
         core::pack::TEXTURE_PALETTE,
         own(1, gl::PALETTE4_RGB8_OES, 48 + 33),
         {},
         "81 bytes, 80 expected"},
        {"compressed level cut",
         core::pack::TEXTURE_COMPRESSED,
         own(1, gl::ETC1_RGB8_OES, 31),
         {},
         "runs past the block"},
        {"compressed PVRTC 12x12",
         core::pack::TEXTURE_COMPRESSED,
         toBytes(glestest::ownHeaderBlock(12, 12, 12, 12, 1, gl::COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 4, 32,
                                          std::vector<uint8_t>(72, 0))),
         {},
         "cannot hold a level of 12x12"},
        {"compressed level count 0",
         core::pack::TEXTURE_COMPRESSED,
         own(0, gl::ETC1_RGB8_OES, 32),
         {},
         "level count 0"},
    };
    int32_t id = 200;  // each case its own texture: a texture's format fault is told once
    for (const Case& c : cases) {
        putBlock(++id, c.type, c.block, 8, 8);
        display->gl->clear();
        log.clear();
        auto info = renderer->zptr_defineTexture(id);
        EXPECT_EQ(uploads(display->gl->calls()), c.want) << c.what;
        // Asserted before log[0] is read, and strict in both directions: silence fails as much as
        // a repeated complaint.
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_NE(log[0].find(c.logged), std::string::npos) << c.what << ": " << log[0];
        if (!c.want.empty()) {
            EXPECT_EQ(info->imageWidth, 8) << c.what << ": the layout keeps the pack's size";
        }
        EXPECT_EQ(info->hasMipmaps, 0) << c.what;
        // TearDown knows only kId, so each id is released here.
        core::RM::unload(id);
    }
}

// The inputs that once broke the texture_block fuzz target, read as it reads them (the first byte
// picks the type, whether GL takes the compressed formats and the pack's sizes): each gives a
// texture, and any fault it tells names that texture.
TEST_F(TextureFormatsTest, TheFuzzersRegressionBlocksGiveATextureAndNameIt) {
    // The order of this table gives the input's first byte its meaning; reordering it would turn
    // the stored inputs into other cases.
    constexpr uint16_t kTypes[6] = {core::pack::TEXTURE_RAW,     core::pack::TEXTURE_RAW2,
                                    core::pack::TEXTURE_PALETTE, core::pack::TEXTURE_PVR,
                                    core::pack::TEXTURE_DDS,     core::pack::TEXTURE_COMPRESSED};
    const std::filesystem::path dir =
        std::filesystem::path(VORTANA_SOURCE_DIR) / "fuzz/regressions/texture_block";
    // Asserted because iterating a missing directory would throw.
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    int32_t id = 300;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        // The first byte is read next, so an empty file has to stop the test here.
        ASSERT_FALSE(input.empty());
        // Bit 7 decides whether GL offers the compressed formats. For a first byte of 0x83, which
        // is 131, it does; the type is 131 % 6 = 5, compressed, and the pack's size is 4x4, from 1
        // + 131 % 64 and 1 + 131 % 32. The rest of the file is the block.
        start(input[0] & 0x80 ? kAll : "");
        putBlock(++id, kTypes[input[0] % 6], std::vector<uint8_t>(input.begin() + 1, input.end()),
                 1 + input[0] % 64, 1 + input[0] % 32);
        EXPECT_TRUE(renderer->zptr_defineTexture(id));
        // The log was emptied by start, so each line belongs to this input. The colon in the
        // searched text ends the number, which keeps a longer id from matching.
        for (const std::string& line : log)
            EXPECT_NE(line.find("texture " + std::to_string(id) + ":"), std::string::npos) << line;
        core::RM::unload(id);
    }
}

// ------------------------------------------------------------------------------------ read-back

namespace {

// Pass 0 draws images with NEAREST filters (unit 0 min filter in column 19 as given), modulated.
int32_t gMinFilter = 0x2600;
// Handed to ReadBack as a callback without arguments, which is why the min filter travels through
// a global. A test must set gMinFilter before it builds the ReadBack.
void imagePass() {
    std::vector<int32_t> row = glestest::basePass();
    row[1] = 1, row[3] = 0, row[4] = 0, row[13] = -2, row[27] = 1, row[19] = gMinFilter;
    // One pass of 29 columns.
    core::RM::setResource(core::newArray<int32_t>(row), kPasses, 4, 29, 1);
}

using Colour = std::array<uint8_t, 4>;
const std::array<Colour, 4> kQuads = {Colour{255, 0, 0, 255}, Colour{0, 255, 0, 255}, Colour{0, 0, 255, 255},
                                      Colour{255, 255, 255, 255}};

// Builds an s by s RGBA image with one colour of kQuads per quadrant, in the order first row left,
// right, then second row left, right.
std::vector<uint8_t> quadrantImage(int32_t s) {
    std::vector<uint8_t> out(size_t(s) * s * 4);
    for (int32_t y = 0; y < s; ++y)
        for (int32_t x = 0; x < s; ++x) {
            const Colour& q = kQuads[(y >= s / 2) * 2 + (x >= s / 2)];
            std::copy(q.begin(), q.end(), out.begin() + (size_t(y) * s + x) * 4);
        }
    return out;
}

}  // namespace

TEST(TextureFormatsReadBack, EveryFormatShowsItsQuadrants) {
    const int32_t s = 16;
    const auto image = quadrantImage(s);
    std::string error;
    // Four-bit data uses the format one above PALETTE4_RGB8, eight-bit data the one six above;
    // both have RGBA8 palettes. The captured `error` is not examined, since four colours fit
    // either palette.
    auto paletted = [&](bool four) {
        auto data = respack::encodePaletted(image, s, s, four, error);
        return toBytes(glestest::ownHeaderBlock(
            s, s, s, s, 1, uint16_t(gl::PALETTE4_RGB8_OES + (four ? 1 : 6)), 0, four ? 4 : 8, 0, data));
    };
    struct Case {
        const char* what;
        uint16_t type;
        std::vector<uint8_t> block;
        int tolerance;
    };
    const Case cases[] = {
        {"PALETTE4_RGBA8", core::pack::TEXTURE_PALETTE, paletted(true), 0},
        {"PALETTE8_RGBA8", core::pack::TEXTURE_PALETTE, paletted(false), 0},
        {"ETC1", core::pack::TEXTURE_COMPRESSED,
         toBytes(glestest::ownHeaderBlock(s, s, s, s, 1, gl::ETC1_RGB8_OES, 0, 4, 8,
                                          respack::encodeEtc1(image, s, s))),
         8},
        {"PVRTC 4 bpp", core::pack::TEXTURE_PVR,
         pvrBlock(s, s, 0, 4, 0, 0x19, respack::encodePvrtc4(image, s, s)), 0},
        {"ATC", core::pack::TEXTURE_DDS,
         ddsBlock(s, s, 1, tc::fourCC('A', 'T', 'C', ' '), respack::encodeAtc(image, s, s)), 0},
    };
    // Each case gets its own ReadBack, so nothing cached for kId carries over from the format
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again because the level test below changes this global.
        gMinFilter = 0x2600;
        glestest::ReadBack r(64, 48, kPasses, imagePass);
        ASSERT_TRUE(r.ready());
        putBlock(kId, c.type, c.block, s, s);
        r.begin2D(64, 48);
        // Draws the 16x16 image twice as large at (8, 8), so texel (4, 4) lands on 8 + 2 * 4 = 16
        // and texel (12, 4) on (32, 16).
        r.renderer->renderImage(kId, 8, 8, 32, 32, 0, 0, s, s, int32_t(0xFFFFFFFF), 0);
        r.renderer->end2D();
        // Texels (4, 4), (12, 4), (4, 12), (12, 12): inside each quadrant, away from its borders.
        const int probes[4][2] = {{16, 16}, {32, 16}, {16, 32}, {32, 32}};
        for (int q = 0; q < 4; ++q) {
            // Packs the expected colour as 0xRRGGBB, the form in which `at` returns a pixel; alpha
            // is left out.
            const uint32_t want = uint32_t(kQuads[q][0]) << 16 | uint32_t(kQuads[q][1]) << 8 | kQuads[q][2];
            EXPECT_TRUE(glestest::nearColour(r.at(probes[q][0], probes[q][1]), want, c.tolerance))
                << "quadrant " << q << ": " << std::hex << r.at(probes[q][0], probes[q][1]);
        }
        // The quad ends at 8 + 32 = 40, so x = 50 must still show the cleared background.
        EXPECT_EQ(r.at(50, 20), 0u) << "outside the image";
        r.renderer->discardTexture(kId);
        core::RM::unload(kId);
    }
}

TEST(TextureFormatsReadBack, AQuadSizedToALevelShowsThatLevelsColour) {
    // PALETTE8 RGBA8 8x8 with 4 levels, each level one palette colour.
    const Colour colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    // The palette takes 256 * 4 = 1024 bytes whatever the number of colours in use; here only the
    // first four entries are set.
    std::vector<uint8_t> data(256 * 4, 0);
    for (int i = 0; i < 4; ++i) std::copy(colours[i].begin(), colours[i].end(), data.begin() + i * 4);
    // Each level is filled with its own number as palette index, 64 + 16 + 4 + 1 bytes in all, so
    // the colour drawn reveals the level GL chose.
    for (int level = 0, side = 8; level < 4; ++level, side /= 2)
        data.insert(data.end(), size_t(side) * side, uint8_t(level));
    auto block =
        toBytes(glestest::ownHeaderBlock(8, 8, 8, 8, 4, uint16_t(gl::PALETTE8_RGB8_OES + 1), 0, 8, 0, data));
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        gMinFilter = 0x2700;  // NEAREST_MIPMAP_NEAREST
        glestest::ReadBack r(64, 48, kPasses, imagePass);
        ASSERT_TRUE(r.ready());
        putBlock(kId, core::pack::TEXTURE_PALETTE, block, 8, 8);
        r.begin2D(64, 48);
        // A quad of 8, 4, 2 or 1 pixels shows all 8 texels of a side, shrinking the texture by 1,
        // 2, 4 or 8, and that selects level 0, 1, 2 or 3.
        const int side = 8 >> level;
        r.renderer->renderImage(kId, 4, 4, side, side, 0, 0, 8, 8, int32_t(0xFFFFFFFF), 0);
        r.renderer->end2D();
        const uint32_t want =
            uint32_t(colours[level][0]) << 16 | uint32_t(colours[level][1]) << 8 | colours[level][2];
        // The quad's first pixel, the only one that exists for level 3.
        EXPECT_EQ(r.at(4, 4), want);
        // The next round stores the same id again, so both the texture and its bytes are dropped
        // here.
        r.renderer->discardTexture(kId);
        core::RM::unload(kId);
    }
}
