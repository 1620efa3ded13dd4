// The GL renderer's texture cache and own-header raw textures, on a recording GL: what each define,
// bind, discard and flush asks of GL, the age limit of the LRU flush, render targets, and the
// header checks of the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/EGL10.h"
#include "render3d/opengles/GLESFixture.h"
#include "render3d/opengles/RendererGLES11.h"
#include "render3d/opengles/TextureInfo.h"
#include "support/PixelGraphics.h"

using glestest::Calls;
using render3d::opengles::TextureInfo;

namespace {

// Texture unit values as glActiveTexture takes them. The renderer's unit record is indexed from 0,
// so T0 belongs to entry 0 and T1 to entry 1.
constexpr int32_t T0 = 0x84C0, T1 = 0x84C1;
// Flag ORed into a resource type. Textures stored with it come back as `external`, the kind the
// LRU flush may drop; texture 104 below is stored without it and stays.
constexpr int32_t OWN_FILE = 0x8000;

// Widens access to the unit record, so that the tests can read which resource id each unit is
// believed to hold.
class Renderer : public render3d::opengles::RendererGLES11 {
  public:
    using RendererGLES::mUnitRecordIds;
};

// An own-header block: sizes, levels, format and type, bits per pixel, then the level bytes.
std::vector<int8_t> ownHeader(int16_t imageW, int16_t imageH, int16_t texW, int16_t texH, int16_t levels,
                              uint16_t format, uint16_t type, uint8_t bpp, std::size_t dataBytes) {
    // The header takes 16 bytes: seven big-endian 16-bit values, the bits per pixel and one last
    // byte, here 1. Sizes pass through unsigned so that negative test values keep their bit
    // pattern: -4 becomes 0xFFFC and is stored as FF FC. The filler is arbitrary, because the
    // recording GL notes only that data was passed.
    std::vector<int8_t> b;
    for (uint16_t v : {uint16_t(imageW), uint16_t(imageH), uint16_t(texW), uint16_t(texH), uint16_t(levels),
                       format, type}) {
        b.push_back(static_cast<int8_t>(v >> 8));
        b.push_back(static_cast<int8_t>(v & 0xFF));
    }
    b.push_back(static_cast<int8_t>(bpp));
    b.push_back(1);
    b.resize(b.size() + dataBytes, 0x55);
    return b;
}

// A 4x4 RGBA texture in its own file.
void putTexture(int32_t id, int32_t flags = OWN_FILE) {
    // 64 bytes are exactly one level of 4x4 texels at 32 bits. With OWN_FILE the bytes are gone
    // after the upload, so a test that wants a second decode has to store them again.
    core::RM::setResource(core::newArray<int8_t>(ownHeader(4, 4, 4, 4, 1, 0x1908, 0x1401, 32, 64)), id,
                          18 | flags, 4, 4);
}

// Each test starts with a renderer inside an open frame, an empty GL recording and an empty log.
// The resource store outlives a test, so the ids used here have to be unloaded again, by TearDown
// or by the upload itself.
class TextureCacheTest : public mathtest::MathTest {
  protected:
    void SetUp() override {
        MathTest::SetUp();
        glestest::setStateTable();
        // The fake display has to be in place before the renderer begins, since begin makes GL
        // calls at once.
        platform::EGL10::setEGL(display);
        oldSink = debug::Debug::setSink([this](const std::string& line) { log.push_back(line); });
        renderer = std::make_unique<Renderer>();
        renderer->begin(graphics, 0);
        // Drops the calls made while GL was set up, so that a test sees only what it causes
        // itself.
        display->gl->clear();
        log.clear();
    }
    void TearDown() override {
        // The renderer goes first, while the fake EGL and the log sink are still installed. The
        // sink captures `this`, so it must be replaced before the fixture dies.
        renderer.reset();
        debug::Debug::setSink(oldSink);
        platform::EGL10::setEGL(nullptr);
        for (int32_t id : {100, 101, 102, 103, 104, 105, 106}) core::RM::unload(id);
        MathTest::TearDown();
    }
    // Hands over the calls recorded since the last take or clear and empties the recording, so
    // that consecutive expectations do not overlap.
    Calls take() {
        Calls c = display->gl->calls();
        display->gl->clear();
        return c;
    }
    // Moves the frame counter on by one, which is what ages textures for the LRU flush.
    void nextFrame() {
        renderer->end(1);
        renderer->begin(graphics, 0);
    }

    std::shared_ptr<glestest::FakeDisplay> display = std::make_shared<glestest::FakeDisplay>();
    std::shared_ptr<PixelGraphics> graphics = std::make_shared<PixelGraphics>(1, 1);
    std::unique_ptr<Renderer> renderer;
    std::vector<std::string> log;
    debug::Debug::Sink oldSink;
};

// The upload of one RGBA level: linear min and mag filters, then level 0. It holds no bind,
// because whether one is needed depends on the state of the unit.
const Calls kUpload4x4 = {"glTexParameterx(0x0DE1, 0x2801, 0x2601)",
                          "glTexParameterx(0x0DE1, 0x2800, 0x2601)",
                          "glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, data)"};

Calls concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The steps are one running sequence and cannot be reordered: GL names 1, 2 and 3 follow the order
// of first use, and each empty call list depends on what earlier steps left bound.
TEST_F(TextureCacheTest, BindsAnsweredByTheUnitRecordMakeNoCallAndDefinesUploadOnUnitOne) {
    for (int32_t id : {100, 101, 102}) putTexture(id);
    struct Step {
        const char* what;
        char op;  // b bind, d define
        // `unit` is read for binds only; a define picks unit 1 by itself.
        int32_t id, unit;
        Calls calls;
    } steps[] = {
        {"first bind uploads on its unit", 'b', 100, T0,
         concat({{"glGenTextures(1) -> [1]", "glActiveTexture(0x84C0)", "glClientActiveTexture(0x84C0)",
                  "glBindTexture(0x0DE1, 1)"},
                 kUpload4x4})},
        {"the same bind again", 'b', 100, T0, {}},
        {"a define of a new id uploads on unit 1", 'd', 101, 0,
         concat({{"glGenTextures(1) -> [2]", "glActiveTexture(0x84C1)", "glClientActiveTexture(0x84C1)",
                  "glBindTexture(0x0DE1, 2)"},
                 kUpload4x4})},
        {"unit 1's record was reset: the bind binds", 'b', 101, T1, {"glBindTexture(0x0DE1, 2)"}},
        {"now unit 1 holds it", 'b', 101, T1, {}},
        {"a define of a cached id calls nothing", 'd', 100, 0, {}},
        {"and unit 0 still holds its texture", 'b', 100, T0, {}},
        {"another new define", 'd', 102, 0,
         concat({{"glGenTextures(1) -> [3]", "glBindTexture(0x0DE1, 3)"}, kUpload4x4})},
        {"resets unit 1 again", 'b', 101, T1, {"glBindTexture(0x0DE1, 2)"}},
        {"a negative id binds nothing", 'b', -1, T0, {}},
        {"nor defines", 'd', -1, 0, {}},
    };
    // Defining 102 shows no glActiveTexture because unit 1 is still active: the steps after the
    // define of 101 either worked on unit 1 or made no call.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        std::shared_ptr<TextureInfo> info =
            s.op == 'b' ? renderer->zptr_bindTexture(s.id, s.unit) : renderer->zptr_defineTexture(s.id);
        EXPECT_EQ(take(), s.calls);
        EXPECT_EQ(info == nullptr, s.id < 0);
        if (info) {
            EXPECT_EQ(info, renderer->zptr_getTextureInfo(s.id));
        }
    }
    EXPECT_EQ(renderer->zptr_bindTexture(100, T0), renderer->zptr_getTextureInfo(100));
    // The record holds resource ids, not GL names: 100 here, although that texture's GL name is 1.
    EXPECT_EQ(renderer->mUnitRecordIds[0], 100);
    EXPECT_EQ(renderer->mUnitRecordIds[1], 101);
    const std::shared_ptr<TextureInfo> info = renderer->zptr_getTextureInfo(100);
    EXPECT_EQ(info->imageWidth, 4);
    EXPECT_EQ(info->textureWidth, 4);
    EXPECT_FLOAT_EQ(info->invWidth, 0.25f);
    EXPECT_EQ(info->hasMipmaps, 0);
    EXPECT_TRUE(info->external);
    EXPECT_FALSE(core::RM::isLoaded(100)) << "the bytes are released after the upload";
    // The message is evaluated only when the check fails, so log[0] is read only if there is a
    // line.
    EXPECT_TRUE(log.empty()) << log[0];
}

// Relative to the last frame F, 102 is locked in F-3, then 100, 104 and the target are touched in
// F-2, 101 in F-1 and 103 in F. A limit of 1 drops ages above 1: 100 with age 2 goes and 101 with
// age 1 stays. 104 and the target are as old as 100 and stay because of their kind.
TEST_F(TextureCacheTest, TheLRUFlushDropsOnlyExternalTexturesOlderThanItsLimit) {
    // Frame F-2: 100, 104 (in the pack) and the locked 102; F-1: 101; render target at creation.
    for (int32_t id : {100, 101, 102, 103}) putTexture(id);
    putTexture(104, 0);
    // Locking also defines the texture: 102 takes GL name 1, which is why the delete expected for
    // 100 names 2.
    renderer->lockTexture(102);
    nextFrame();
    renderer->defineTexture(100);
    renderer->defineTexture(104);
    const int32_t target = renderer->createRenderTarget(-1, 16, 16);
    nextFrame();
    renderer->zptr_bindTexture(101, T0);
    nextFrame();
    renderer->zptr_bindTexture(103, T0);  // F: used now
    const int32_t frame = renderer->getCurrentFrame();
    EXPECT_EQ(renderer->zptr_getTextureInfo(100)->lastUsedFrame, frame - 2);
    EXPECT_EQ(renderer->zptr_getTextureInfo(101)->lastUsedFrame, frame - 1);
    take();
    renderer->flushTextureLRU(1);
    EXPECT_EQ(take(), (Calls{"glDeleteTextures(1, [2])"}));
    struct {
        int32_t id;
        bool kept;
    } expected[] = {{100, false}, {101, true}, {102, true}, {103, true}, {104, true}, {target, true}};
    for (auto e : expected) EXPECT_EQ(renderer->zptr_getTextureInfo(e.id) != nullptr, e.kept) << e.id;
    // However long the wait, the locked texture, the pack's texture and the render target stay.
    for (int i = 0; i < 20; ++i) nextFrame();
    // By now 103 has age 20 and 101 age 21, both past the limit of 1.
    renderer->flushTextureLRU(1);
    for (int32_t id : {102, 104, target}) EXPECT_NE(renderer->zptr_getTextureInfo(id), nullptr) << id;
    EXPECT_EQ(renderer->zptr_getTextureInfo(101), nullptr);
    EXPECT_EQ(renderer->zptr_getTextureInfo(103), nullptr);
}

TEST_F(TextureCacheTest, ADiscardedTextureIsDecodedAnewOnItsNextBind) {
    putTexture(100);
    renderer->zptr_bindTexture(100, T0);
    take();
    // Besides deleting the GL name, a discard has to reset the record of the unit that held the
    // texture. With 100 left in the record, the bind below would be answered without a call and
    // nothing would be uploaded.
    renderer->discardTexture(100);
    EXPECT_EQ(take(), (Calls{"glDeleteTextures(1, [1])"}));
    EXPECT_EQ(renderer->mUnitRecordIds[0], -1);
    renderer->discardTexture(100);  // no longer cached
    renderer->discardTexture(-1);
    renderer->lockTexture(-1);
    EXPECT_EQ(take(), Calls{});
    putTexture(100);  // its own file is read again
    renderer->zptr_bindTexture(100, T0);
    // A fresh GL name and a full upload, but no glActiveTexture, since unit 0 has stayed active.
    EXPECT_EQ(take(), concat({{"glGenTextures(1) -> [2]", "glBindTexture(0x0DE1, 2)"}, kUpload4x4}));
}

TEST_F(TextureCacheTest, RenderTargetsCountDownFrom0x7fffWithPowerOfTwoStorage) {
    // An id of -1 asks for a new target. Both sides of the storage are rounded up to a power of
    // two, 480 and 320 to 512, while the image size keeps the requested values; the inverses
    // belong to the storage. Creation sets filters but uploads no image.
    const int32_t first = renderer->createRenderTarget(-1, 480, 320);
    EXPECT_EQ(first, 32767);
    EXPECT_EQ(take(),
              (Calls{"glGenTextures(1) -> [1]", "glActiveTexture(0x84C0)", "glClientActiveTexture(0x84C0)",
                     "glBindTexture(0x0DE1, 1)", "glTexParameterx(0x0DE1, 0x2800, 0x2601)",
                     "glTexParameterx(0x0DE1, 0x2801, 0x2601)"}));
    const std::shared_ptr<TextureInfo> info = renderer->zptr_getTextureInfo(first);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::vector<int32_t>({info->imageWidth, info->imageHeight, info->textureWidth,
                                    info->textureHeight, info->hasMipmaps}),
              std::vector<int32_t>({480, 320, 512, 512, 0}));
    EXPECT_FLOAT_EQ(info->invWidth, 1.0f / 512);
    EXPECT_FLOAT_EQ(info->invHeight, 1.0f / 512);
    EXPECT_FALSE(info->external);
    EXPECT_EQ(renderer->createRenderTarget(-1, 480, 320), 32766);
    take();
    // Passing the id of an existing target returns it without touching GL, even with other sizes.
    EXPECT_EQ(renderer->createRenderTarget(first, 64, 64), first);
    EXPECT_EQ(take(), Calls{});
    // The snapshot allocates the image by copying the full 512x512 storage. It has to bind name 1
    // again because creating the second target took over the unit.
    renderer->makeSnapShot(first);
    EXPECT_EQ(take(),
              (Calls{"glBindTexture(0x0DE1, 1)", "glCopyTexImage2D(0x0DE1, 0, 0x1907, 0, 0, 512, 512, 0)"}));
}

TEST_F(TextureCacheTest, IdsWithoutATextureBlockGetAnEntryWithoutImageAndOneLogLine) {
    // Two ways to have no texture: 106 is not stored at all, and 105 holds an int array instead of
    // texture bytes.
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{1, 2, 3}), 105, 4, 3, 1);
    for (int32_t id : {106, 105}) {
        SCOPED_TRACE(id);
        log.clear();
        std::shared_ptr<TextureInfo> info = renderer->zptr_defineTexture(id);
        ASSERT_NE(info, nullptr);
        EXPECT_NE(info->glName, 0u);
        EXPECT_EQ(info->imageWidth, 0);
        EXPECT_EQ(info->hasMipmaps, 0);
        const Calls calls = take();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& c) { return c.rfind("glTexImage2D", 0) == 0; }),
                  0);
        // Using the id again must not repeat the complaint, so the log still has the single line
        // of the first define.
        renderer->zptr_bindTexture(id, T0);
        renderer->zptr_defineTexture(id);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("texture " + std::to_string(id)), std::string::npos) << log[0];
    }
}

TEST_F(TextureCacheTest, RawLevelsAreUploadedOnlyWhenTheHeaderIsSaneAndTheLevelLiesInsideTheBlock) {
    // Sizes decide most cases. The RGB565 chain needs 64*32*2 = 4096, then 1024 and 256 bytes. The
    // 8x8 one-byte chain needs 64 + 16 but has 64 + 15, so level 0 is uploaded, level 1 is refused
    // and the texture counts as unmipmapped. A 4x4 RGBA level declared with 8 bits per pixel is
    // refused although its 64 bytes are there.
    struct Case {
        const char* name;
        std::vector<int8_t> block;
        Calls uploads;
        int32_t mipmaps;
        bool logged;
    } cases[] = {
        {"three levels of 64x32 RGB565",
         ownHeader(60, 30, 64, 32, 3, 0x1907, 0x8363, 16, 4096 + 1024 + 256),
         {"glTexImage2D(0x0DE1, 0, 0x1907, 64, 32, 0, 0x1907, 0x8363, data)",
          "glTexImage2D(0x0DE1, 1, 0x1907, 32, 16, 0, 0x1907, 0x8363, data)",
          "glTexImage2D(0x0DE1, 2, 0x1907, 16, 8, 0, 0x1907, 0x8363, data)"},
         1,
         false},
        {"one level",
         ownHeader(2, 2, 2, 2, 1, 0x1907, 0x1401, 24, 12),
         {"glTexImage2D(0x0DE1, 0, 0x1907, 2, 2, 0, 0x1907, 0x1401, data)"},
         0,
         false},
        {"the last level runs past the block",
         ownHeader(8, 8, 8, 8, 2, 0x1909, 0x1401, 8, 64 + 15),
         {"glTexImage2D(0x0DE1, 0, 0x1909, 8, 8, 0, 0x1909, 0x1401, data)"},
         0,
         true},
        {"level 0 runs past the block", ownHeader(8, 8, 8, 8, 1, 0x1908, 0x1401, 32, 255), {}, 0, true},
        {"shorter than the header", std::vector<int8_t>(15, 0), {}, 0, true},
        {"level count 0", ownHeader(4, 4, 4, 4, 0, 0x1908, 0x1401, 32, 64), {}, 0, true},
        {"negative level count", ownHeader(4, 4, 4, 4, -2, 0x1908, 0x1401, 32, 64), {}, 0, true},
        {"texture width 0", ownHeader(4, 4, 0, 4, 1, 0x1908, 0x1401, 32, 64), {}, 0, true},
        {"image height below 0", ownHeader(4, -4, 4, 4, 1, 0x1908, 0x1401, 32, 64), {}, 0, true},
        {"bits per pixel short of the format", ownHeader(4, 4, 4, 4, 1, 0x1908, 0x1401, 8, 64), {}, 0, true},
        {"no raw format", ownHeader(4, 4, 4, 4, 1, 0x8B90, 0x1401, 4, 64), {}, 0, true},
    };
    // A new id per case, so that no define is answered from the cache.
    int32_t id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        core::RM::setResource(core::newArray<int8_t>(c.block), id, 19 | OWN_FILE, 4, 4);
        std::shared_ptr<TextureInfo> info = renderer->zptr_defineTexture(id++);
        Calls uploads;
        for (const std::string& call : take())
            if (call.rfind("glTexImage2D", 0) == 0) uploads.push_back(call);
        EXPECT_EQ(uploads, c.uploads);
        EXPECT_EQ(info->hasMipmaps, c.mipmaps);
        EXPECT_EQ(!log.empty(), c.logged);
        if (!c.uploads.empty()) {
            EXPECT_GT(info->textureWidth, 0);
        }
        // The bytes are released for refused blocks too. TearDown does not unload these ids, so
        // the tests that follow rely on it.
        EXPECT_FALSE(core::RM::isLoaded(id - 1));
    }
}

// Works without the fixture, whose SetUp clears exactly the calls examined here. An alignment of 1
// matters for tightly packed rows: a 2x2 RGB level has rows of 6 bytes, which GL's default
// alignment of 4 would read 8 bytes apart.
TEST(TextureCacheSetUp, InitialisingGLSetsTheUnpackAlignmentToOne) {
    mathtest::createMathStatics();
    glestest::setStateTable();
    auto display = std::make_shared<glestest::FakeDisplay>();
    platform::EGL10::setEGL(display);
    {
        // The inner scope ends the renderer before the fake display is taken away.
        Renderer r;
        r.begin(std::make_shared<PixelGraphics>(1, 1), 0);
        const Calls calls = display->gl->calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "glPixelStorei(0x0CF5, 1)"), 1);
    }
    platform::EGL10::setEGL(nullptr);
}

}  // namespace
