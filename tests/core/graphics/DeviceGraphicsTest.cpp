// The device graphics over the platform context: clip and translation kept in step with the
// context, sprites by clip narrowing, int array images blended by alpha, off-screen images and
// their graphics, and rotated images through the transform buffer.
#include "GraphicsFixture.h"
#include "TextureWriter.h"
#include "core/graphics/IntGraphics.h"
#include "core/graphics/MIDP20Graphics.h"
#include "core/proxies/midp20/MIDP20Proxy.h"
#include "debug/Debug.h"
#include "platform/Font.h"
#include "platform/Graphics.h"

using core::graphics::IGXGraphics;
using core::graphics::MIDP10Graphics;
using core::graphics::MIDP20Graphics;
using namespace gfxtest;

namespace {
// Draws through MIDP20Graphics into an in-memory 320 x 480 image, then compares the set of pixels
// that differ from the background with the expected boxes. The graphics object and the platform
// context under it each hold a clip, a translation and a colour, so the tests often read both
// sides after one call. Images, sprite tables and strings are put into static tables, which SetUp
// rebuilds before each test. Plain draws reach the image at once, while rotated images collect in
// a transform buffer until a flush or a draw too far away pushes them out. RotationTest extends
// the fixture for that second path.
class DeviceGraphicsTest : public GraphicsTest {
  protected:
    std::shared_ptr<platform::Image> screen = platform::Image::createImage(320, 480);
    std::shared_ptr<platform::Graphics> context = screen->getGraphics();
    MIDP20Graphics g;
    // The base set-up must run first, since it creates the point and rectangle pools, the resource
    // table and the sine table. setGraphics then copies the context's present clip and translation
    // into g.
    void SetUp() override {
        GraphicsTest::SetUp();
        g.setGraphics(context);
    }
    // Read straight from the context and not from g, so a clip that changed on one side only shows
    // up as a difference. The result is left, top, right, bottom, with right and bottom exclusive.
    std::array<int, 4> contextClip() const {
        return edges(context->getClipX(), context->getClipY(), context->getClipWidth(),
                     context->getClipHeight());
    }
};
}  // namespace

TEST_F(DeviceGraphicsTest, TakesOverTheContextsClipAndTranslation) {
    EXPECT_EQ(edges(*g.getClip()), edges(0, 0, 320, 480));
    EXPECT_EQ(g.getColor(), -1);
    EXPECT_EQ(g.getFont(), 0);
    EXPECT_EQ(g.getGraphics(), context);
    // setColor returns the colour it replaces, here the initial -1. g keeps all 32 bits, while the
    // context reports the colour without its alpha byte.
    EXPECT_EQ(g.setColor(static_cast<int32_t>(0xFFFF0000u)), -1);
    EXPECT_EQ(g.getColor(), static_cast<int32_t>(0xFFFF0000u));
    EXPECT_EQ(context->getColor(), 0xFF0000);

    context->translate(5, 6);
    // The clip is set after the translation, so it is relative to the moved origin (5, 6). A
    // graphics attached now must take over both values as they stand, hence the fresh h.
    context->setClip(0, 0, 10, 10);
    MIDP20Graphics h;
    h.setGraphics(context);
    EXPECT_EQ(edges(*h.getClip()), edges(0, 0, 10, 10));
    EXPECT_EQ(h.getTranslation()->x, 5);
    EXPECT_EQ(h.getTranslation()->y, 6);
}

TEST_F(DeviceGraphicsTest, ClipAndTranslationStacksFollowTheContext) {
    g.pushClip();
    g.setClip(5, 5, 10, 10);
    EXPECT_EQ(contextClip(), edges(5, 5, 10, 10));
    // Popping has to restore the context's clip as well as g's own copy, otherwise later draws
    // would still be cut to the 10 x 10 square.
    g.popClip();
    EXPECT_EQ(edges(*g.getClip()), edges(0, 0, 320, 480));
    EXPECT_EQ(contextClip(), edges(0, 0, 320, 480));

    g.setClip(0, 0, 100, 100);
    g.pushClip();
    EXPECT_TRUE(g.clipRect(10, 10, 20, 20));
    // The first clipRect left 10 to 30 and this one asks for 50 to 60, which do not overlap, yet
    // the result is 50 to 60. A clipRect is therefore measured against the clip saved by pushClip,
    // 0 to 100 here, and not against the previous clipRect.
    EXPECT_TRUE(g.clipRect(50, 50, 10, 10));
    EXPECT_EQ(contextClip(), edges(50, 50, 10, 10));
    // x = 150 lies outside the saved clip of 0 to 100, so the call returns false and leaves
    // nothing drawable: the full-screen fill that follows changes no pixel.
    EXPECT_FALSE(g.clipRect(150, 0, 10, 10));
    g.fillRect(0, 0, 320, 480);
    EXPECT_TRUE(changed(*screen).empty());
    g.popClip();

    g.pushTranslation();
    g.translate(20, 30);
    // Moving the origin by (20, 30) shifts the clip the other way, so it still covers the same
    // screen pixels: left 0 - 20 = -20, right 100 - 20 = 80, top -30, bottom 70.
    EXPECT_EQ(edges(*g.getClip()), edges(-20, -30, 100, 100));
    EXPECT_EQ(context->getTranslateX(), 20);
    g.fillRect(0, 0, 1, 1);
    EXPECT_EQ(changed(*screen), box(20, 30, 1, 1));
    g.popTranslation();
    EXPECT_EQ(g.getTranslation()->x, 0);
    EXPECT_EQ(context->getTranslateY(), 0);
    EXPECT_EQ(edges(*g.getClip()), edges(0, 0, 100, 100));

    // Eight levels fit; a ninth push and pops below depth 0 are ignored.
    for (int i = 1; i <= 9; ++i) {
        // Each clip's left edge carries its number. Pushes 1 to 8 fill the stack and the ninth is
        // dropped, so the first pop brings back 8 and not 9.
        g.setClip(i, 0, 5, 5);
        g.pushClip();
    }
    for (int i = 8; i >= 1; --i) {
        g.popClip();
        EXPECT_EQ(g.getClip()->left, i);
    }
    // The stack is already empty, so the clip from the last real pop, with left edge 1, stays in
    // force.
    g.popClip();
    EXPECT_EQ(g.getClip()->left, 1);
}

TEST_F(DeviceGraphicsTest, PrimitivesAndImagesThroughTheContext) {
    g.setColor(0x00FF00);
    // A line includes both end points, so 0 to 3 gives 4 pixels. The outline below likewise spans
    // width + 1 by height + 1, 3 x 3 for a size of 2, while a fill covers exactly 2 x 2.
    g.drawLine(0, 0, 3, 0);
    g.drawRect(10, 10, 2, 2);
    g.fillRect(core::Rect(20, 20, 2, 2));
    EXPECT_EQ(changed(*screen), unite({box(0, 0, 4, 1), box(10, 10, 3, 1), box(10, 12, 3, 1),
                                       box(10, 11, 1, 1), box(12, 11, 1, 1), box(20, 20, 2, 2)}));
    EXPECT_EQ(screen->getPixel(0, 0), 0xFF00FF00u) << "the context draws opaque";

    auto img = putImage(300, 4, 3, [](int x, int y) { return 0xFF000000u | (y << 4) | x; });
    auto fresh = platform::Image::createImage(320, 480);
    // Attaching a blank image keeps the shapes drawn above out of the next comparison.
    g.setGraphics(fresh->getGraphics());
    g.drawImage(300, 50, 60);
    // The anchor is the exclusive bottom-right corner: the 4 x 3 image lands at 100 - 4 = 96 and
    // 100 - 3 = 97.
    g.drawImageAligned(300, 100, 100, IGXGraphics::RIGHT | IGXGraphics::BOTTOM);
    g.drawImageRegion(300, 200, 200, 1, 1, 2, 2);
    EXPECT_EQ(changed(*fresh), unite({box(50, 60, 4, 3), box(96, 97, 4, 3), box(200, 200, 2, 2)}));
    // Each pixel holds row << 4 | column, so 0x11 proves that the region began at column 1, row 1
    // of the image.
    EXPECT_EQ(fresh->getPixel(200, 200), 0xFF000011u);
    EXPECT_EQ(edges(*g.getClip()), edges(0, 0, 320, 480));
    EXPECT_EQ(g.getGraphics()->getClipWidth(), 320) << "the region's clip is undone";
}

TEST_F(DeviceGraphicsTest, IntArrayImagesBlendByAlpha) {
    putInts(301, 10, 10, [](int x, int) { return x < 5 ? 0x80FF0000u : 0x00FFFFFFu; });
    g.setColor(0x0000FF);
    g.fillRect(0, 0, 320, 480);
    g.drawImageAligned(301, 100, 100, IGXGraphics::RIGHT | IGXGraphics::BOTTOM);
    // The 10 x 10 image starts at 90, 90, but only its left five columns count as changed: the
    // other half has alpha 0 and leaves the blue background alone, although its colour bits are
    // white.
    EXPECT_EQ(changed(*screen, 0xFF0000FFu), box(90, 90, 5, 10));
    EXPECT_EQ(screen->getPixel(90, 90), platform::Graphics::blend(0xFF0000FFu, 0x80FF0000u));
    // A region of the array, partly outside it: only what the array holds is drawn.
    g.fillRect(0, 0, 320, 480);
    // The region starts two columns left of the array and runs four rows below it. Columns 0 to 3
    // land at x = 12 to 15 and rows 8 and 9 at y = 10 and 11, which gives the 4 x 2 box.
    g.drawImageRegion(301, 10, 10, -2, 8, 6, 6);
    EXPECT_EQ(changed(*screen, 0xFF0000FFu), box(12, 10, 4, 2));
    // Other types draw nothing here.
    core::RM::setResource(core::newArray<int8_t>(4), 302, 2, 2, 2);
    g.fillRect(0, 0, 320, 480);
    g.drawImageRegion(302, 0, 0, 0, 0, 2, 2);
    g.drawImage(302, 0, 0);
    EXPECT_TRUE(changed(*screen, 0xFF0000FFu).empty());
}

TEST_F(DeviceGraphicsTest, RawTexturesDrawAsTheSamePictureInAnIntArray) {
    // 6x5 with half-transparent and clear pixels, stored as a 8x8 texture.
    core::IntArray ints = putInts(
        303, 6, 5, [](int x, int y) { return x == 0 ? 0u : (y < 2 ? 0x80FF0000u : 0xFF10C020u + x); });
    const std::vector<uint32_t> argb(ints->begin(), ints->end());
    const std::vector<uint8_t> block = respack::ownHeaderTexture(6, 5, argb);
    core::RM::setResource(core::newArray<int8_t>(std::vector<int8_t>(block.begin(), block.end())), 304, 18, 6,
                          5);
    // Repaints the background first, so every call starts from the same pixels and two results can
    // be compared directly. It covers the aligned, region and rotated paths; the rotated one needs
    // the flush before the pixels are read. The 120 x 120 corner read back holds all three
    // placements.
    auto draw = [&](int32_t image) {
        g.setColor(0x0000FF);
        g.fillRect(0, 0, 320, 480);
        g.drawImageAligned(image, 20, 20, IGXGraphics::TOP | IGXGraphics::LEFT);
        g.drawImageRegion(image, 40, 40, 1, 1, 4, 3);
        g.drawImageAlignedRotated(image, 80, 80, IGXGraphics::TOP | IGXGraphics::LEFT, 100);
        g.flushTransformBuffer();
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x) pixels.push_back(screen->getPixel(x, y));
        return pixels;
    };
    const std::vector<uint32_t> fromInts = draw(303);
    EXPECT_EQ(draw(304), fromInts);
    // Image -1 draws nothing, so this proves that the equality above did not merely compare two
    // blank backgrounds.
    EXPECT_NE(fromInts, draw(-1));
    // A block cut inside its level draws nothing.
    core::RM::setResource(core::newArray<int8_t>(std::vector<int8_t>(block.begin(), block.end() - 1)), 305,
                          18, 6, 5);
    // The drawing colour is still the blue set inside draw, so this fill wipes its last picture.
    g.fillRect(0, 0, 320, 480);
    g.drawImageAligned(305, 20, 20, IGXGraphics::TOP | IGXGraphics::LEFT);
    EXPECT_TRUE(changed(*screen, 0xFF0000FFu).empty());
}

TEST_F(DeviceGraphicsTest, SpritesByNarrowingTheClip) {
    // A 64 x 64 sheet of 16 x 16 cells, every pixel naming its place.
    putImage(310, 64, 64, [](int x, int y) { return 0xFF000000u | (y << 8) | x; });
    // Sprite 0 shows a 16 x 16 frame, four to a row, offset by 8, 8. Frame 6 is thus column 6 % 4
    // = 2, row 6 / 4 = 1, sheet position (32, 16), drawn at 100 - 8 = 92. Sprite 1 has frames 20
    // high in one column, so frame 3 starts at sheet row 60.
    putSprites(2169, {{310, 16, 8, 8, 16, 16, 4}, {310, 4, 0, 0, 16, 20, 1}});
    g.drawSprite(0, 100, 100, 6);  // column 2, row 1
    EXPECT_EQ(changed(*screen), box(92, 92, 16, 16));
    EXPECT_EQ(screen->getPixel(92, 92), 0xFF000000u | (16 << 8) | 32);
    EXPECT_EQ(contextClip(), edges(0, 0, 320, 480)) << "the context's clip is mClip again";

    auto fresh = platform::Image::createImage(320, 480);
    g.setGraphics(fresh->getGraphics());
    g.drawSprite(1, 10, 100, 3);  // one frame per row: the sheet drawn 60 pixels above the frame
    EXPECT_EQ(changed(*fresh), box(10, 100, 16, 4)) << "the sheet's 64 rows end 4 rows into frame 3";
    EXPECT_EQ(fresh->getPixel(10, 100), 0xFF000000u | (60 << 8));

    fresh = platform::Image::createImage(320, 480);
    g.setGraphics(fresh->getGraphics());
    // The alignment works on the frame size and the sprite's own offset is still subtracted: x =
    // 100 - 8 - 8 = 84, y = 50 - 16 - 8 = 26.
    g.drawSpriteAligned(0, 100, 50, 0, IGXGraphics::HCENTER | IGXGraphics::BOTTOM);
    EXPECT_EQ(changed(*fresh), box(100 - 8 - 8, 50 - 16 - 8, 16, 16));
}

TEST_F(DeviceGraphicsTest, PlatformFontTextTurnsVerticalCentreIntoTop) {
    localization::Text::Text_globalStaticCreate();
    localization::Text::sStrings = core::newArray<localization::StringRef>(1);  // a one-string table
    const int32_t text = 0;
    localization::Text::setString(text, u"Hello");
    int fh = platform::Font::getDefaultFont()->getHeight();
    auto img = platform::Image::createImage(200, 100);
    MIDP20Graphics t;
    t.setGraphics(img->getGraphics());
    t.setColor(0);
    t.fillRect(0, 0, 200, 100);
    // Font -1 selects the platform font here, so the text takes the path through the context's own
    // string drawing.
    t.setFont(-1);
    // Clears to black, draws the text and returns the highest row with ink, or 1000 when nothing
    // was drawn. Comparing ink rows avoids depending on the glyphs' shapes.
    auto inkTop = [&](int anchor) {
        t.fillRect(0, 0, 200, 100);
        t.drawString(text, 10, 50, anchor);
        int top = 1000;
        for (auto [x, y] : changed(*img, 0xFF000000u)) top = std::min(top, y);
        return top;
    };
    int top = inkTop(IGXGraphics::TOP);
    ASSERT_LT(top, 1000);
    // The font's colour (white for the default font) is used; the drawing colour stays.
    EXPECT_EQ(t.getColor(), 0);
    EXPECT_EQ(img->getPixel(0, 0), 0xFF000000u);
    bool white = false;
    for (auto [x, y] : changed(*img, 0xFF000000u)) white |= img->getPixel(x, y) == 0xFFFFFFFFu;
    EXPECT_TRUE(white);
    // Vertical centring raises the text by half the font height, rounded down. It wins over TOP
    // when both bits are given, as the next check shows.
    EXPECT_EQ(inkTop(IGXGraphics::VCENTER), top - (fh >> 1));
    EXPECT_EQ(inkTop(IGXGraphics::VCENTER | IGXGraphics::TOP), top - (fh >> 1));
    // A text id without a text draws nothing.
    t.fillRect(0, 0, 200, 100);
    t.drawString(-1, 10, 50, 0);
    t.drawSubString(-1, 0, 3, 10, 50, 0);
    EXPECT_TRUE(changed(*img, 0xFF000000u).empty());
    // Substrings and characters, the same way.
    t.drawSubString(text, 1, -1, 10, 50, 0);
    t.drawChar(u'H', 100, 50, 0);
    EXPECT_FALSE(changed(*img, 0xFF000000u).empty());
}

TEST_F(DeviceGraphicsTest, OffScreenImagesAndTheirGraphics) {
    // Id -1 asks for a new dynamic id, and without a type the image becomes a platform image, type
    // 1. Type 4 below gives a width x height int array instead, 8 * 8 = 64 entries.
    int first = g.createImage(-1, 40, 30);
    ASSERT_GE(first, 2926);
    EXPECT_EQ(core::RM::getType(first), 1);
    EXPECT_EQ(core::RM::getWidth(first), 40);
    ASSERT_TRUE(core::RM::getImage(first));
    int ints = g.createImage(-1, 4, 8, 8);
    EXPECT_EQ(ints, first + 1);
    ASSERT_TRUE(core::RM::getInts(ints));
    EXPECT_EQ(core::RM::getInts(ints)->length(), 64);
    EXPECT_EQ(changed(*core::RM::getInts(ints), 8, 8), PixelSet{});
    // An unsupported type or a zero width is refused with -1, and no id is returned.
    EXPECT_EQ(g.createImage(-1, 2, 8, 8), -1);
    EXPECT_EQ(g.createImage(-1, 0, 8), -1);

    // The image's graphics is made once and kept until the image is replaced.
    auto ig = g.getImageGraphics(first);
    ASSERT_TRUE(ig);
    EXPECT_EQ(g.getImageGraphics(first), ig);
    ig->setColor(0x123456);
    ig->fillRect(0, 0, 2, 2);
    EXPECT_EQ(core::RM::getImage(first)->getPixel(1, 1), 0xFF123456u);
    // Creating over an existing id keeps the id but replaces the image, so the cached graphics
    // must go too: it would still draw into the old 40 x 30 image. ig keeps the old object alive,
    // so the pointer comparison below cannot be fooled by a reused address.
    EXPECT_EQ(g.createImage(first, 1, 10, 10), first);
    auto replaced = g.getImageGraphics(first);
    EXPECT_NE(replaced, ig);
    EXPECT_EQ(edges(*replaced->getClip()), edges(0, 0, 10, 10));

    // An int array's graphics draws into the resource's own pixels.
    auto ip = g.getImageGraphics(ints);
    ASSERT_TRUE(std::dynamic_pointer_cast<core::graphics::IntGraphics>(ip));
    ip->setColor(0x7F00FF00);
    ip->fillRect(2, 3, 1, 1);
    // Row 3 of an 8-wide array starts at 24, so column 2 is entry 26. The colour is stored with
    // its alpha 0x7F, unlike a platform context, which draws opaque.
    EXPECT_EQ((*core::RM::getInts(ints))[3 * 8 + 2], 0x7F00FF00);

    // Ids outside the dynamic range have none.
    EXPECT_EQ(g.getImageGraphics(2925), nullptr);
    EXPECT_EQ(g.getImageGraphics(2934), nullptr);
    EXPECT_EQ(g.getImageGraphics(-1), nullptr);

    MIDP10Graphics old;
    old.setGraphics(context);
    int plain = old.createImage(-1, 7, 9, 9);
    EXPECT_EQ(core::RM::getType(plain), 7) << "the type is stored as given";
    EXPECT_TRUE(core::RM::getImage(plain));
}

TEST_F(DeviceGraphicsTest, ValidationAidsOnlyLog) {
    std::vector<std::string> lines;
    // The sink captures lines by reference, so the previous sink has to be put back before lines
    // goes out of scope.
    auto previous = debug::Debug::setSink([&](const std::string& l) { lines.push_back(l); });
    MIDP10Graphics old;
    old.checkAlignmentImage(IGXGraphics::TOP | IGXGraphics::LEFT);
    EXPECT_TRUE(lines.empty());
    // BASELINE alone names neither a horizontal nor a vertical edge, so one call logs all three
    // messages, in this order.
    old.checkAlignmentImage(IGXGraphics::BASELINE);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Illegal alignment for image drawing (horizontal alignment missing)!");
    EXPECT_EQ(lines[1], "Illegal alignment for image drawing (vertical alignment missing)!");
    EXPECT_EQ(lines[2], "Illegal alignment for image drawing (baseline not allowed)!");
    lines.clear();
    putInts(320, 1, 1, [](int, int) { return 0; });
    old.checkImage(320);
    EXPECT_EQ(lines, std::vector<std::string>{"Only images are supported by this graphics!"});
    lines.clear();
    // The arguments here are resource types, not ids: 4 (int array) and 1 (platform image) pass, 3
    // (the sprite table type) is reported.
    g.checkImage(4);
    g.checkImage(1);
    EXPECT_TRUE(lines.empty());
    g.checkImage(3);
    EXPECT_EQ(lines, std::vector<std::string>{"Only images and int[] are supported by this graphics!"});
    debug::Debug::setSink(previous);
}

TEST_F(DeviceGraphicsTest, ProxyDrawsTheClippedPartOfAnArray) {
    auto px = core::newArray<int32_t>(400);
    // Each entry holds its own index, so a pixel read back tells which array element was drawn:
    // index = row * 20 + column.
    for (int i = 0; i < 400; ++i) (*px)[i] = static_cast<int32_t>(0xFF000000u | i);
    auto img = platform::Image::createImage(200, 120);
    auto ctx = img->getGraphics();
    ctx->setClip(0, 0, 100, 100);
    core::proxies::midp20::MIDP20Proxy::drawImage(ctx, px, 90, -5, 0, 0, 20, 20, 20, false);
    // Of the 20 x 20 square at (90, -5), the clip keeps x 90 to 99 and y 0 to 14, so array rows 5
    // to 19 and columns 0 to 9 are drawn.
    EXPECT_EQ(changed(*img), box(90, 0, 10, 15));
    EXPECT_EQ(img->getPixel(90, 0), 0xFF000000u | 100) << "array row 5, column 0";
    EXPECT_EQ(img->getPixel(99, 14), 0xFF000000u | (19 * 20 + 9));

    img = platform::Image::createImage(200, 120);
    ctx = img->getGraphics();
    ctx->translate(10, 0);
    ctx->setClip(0, 0, 100, 100);
    core::proxies::midp20::MIDP20Proxy::drawImage(ctx, px, 90, -5, 0, 0, 20, 20, 20, false);
    // The clip was set after the translation and moved with it, so the same 10 x 15 part appears,
    // 10 pixels further right.
    EXPECT_EQ(changed(*img), box(100, 0, 10, 15));
    EXPECT_EQ(ctx->getTranslateX(), 10);

    // Wholly outside the clip: nothing, translation kept; a read past the array throws and
    // still leaves the translation as it was.
    core::proxies::midp20::MIDP20Proxy::drawImage(ctx, px, 500, 0, 0, 0, 20, 20, 20, false);
    // Thirty rows of 20 need 600 entries and the array has 400; all thirty rows lie inside the
    // clip, so none of them is cut away before the read.
    EXPECT_THROW(core::proxies::midp20::MIDP20Proxy::drawImage(ctx, px, 0, 0, 0, 0, 20, 30, 20, false),
                 core::IndexOutOfBoundsException);
    EXPECT_EQ(ctx->getTranslateX(), 10);
}

namespace {
class RotationTest : public DeviceGraphicsTest {
  protected:
    // A 40 x 20 opaque image whose top-left pixel is red and the rest green.
    void SetUp() override {
        DeviceGraphicsTest::SetUp();
        putInts(330, 40, 20, [](int x, int y) { return x == 0 && y == 0 ? 0xFFFF0000u : 0xFF00FF00u; });
    }
};
}  // namespace

TEST_F(RotationTest, UnturnedImageCoversExactlyItsPlace) {
    g.flushInternals();  // nothing pending: nothing happens
    // The buffer is not allocated until the first rotated draw, which sizes it from the screen:
    // 480 / 2 = 240.
    EXPECT_EQ(g.getTransformBufferSize(), 0);
    g.drawImageAlignedRotated(330, 10, 10, IGXGraphics::TOP | IGXGraphics::LEFT, 0);
    EXPECT_EQ(g.getTransformBufferSize(), 240) << "half the larger screen side";
    // The area is a square around the image's centre (30, 20), although the image is 40 x 20: 20
    // pixels each way, plus one on the right and bottom, gives 10 to 51 and 0 to 41.
    EXPECT_EQ(edges(g.getBlitRect()), (std::array<int, 4>{10, 0, 51, 41}));
    EXPECT_TRUE(changed(*screen).empty()) << "nothing reaches the screen before the flush";
    g.flushInternals();
    EXPECT_EQ(changed(*screen), box(10, 10, 40, 20));
    EXPECT_EQ(screen->getPixel(10, 10), 0xFFFF0000u);
    EXPECT_TRUE(g.getDirtyRect().isEmpty());
    for (int32_t v : *g.getTransformBuffer()) ASSERT_EQ(v, 0) << "the buffer is cleared";
}

TEST_F(RotationTest, QuarterTurnIsClockwise) {
    // Angles count 1024 to the full turn, so 256 is 90 degrees.
    g.drawImageAlignedRotated(330, 100, 100, IGXGraphics::HCENTER | IGXGraphics::VCENTER, 256);
    g.flushInternals();
    // Turned clockwise about its centre (100, 100): 20 wide and 40 high, top-left pixel at the
    // top-right.
    PixelSet px = changed(*screen);
    int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
    for (auto [x, y] : px)
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    EXPECT_EQ(x1 - x0 + 1, 20);
    EXPECT_EQ(y1 - y0 + 1, 40);
    EXPECT_EQ(screen->getPixel(x1, y0), 0xFFFF0000u);
    // 20 * 40 = 800 changed pixels means that the bounding box is completely filled: the turn
    // leaves no holes.
    EXPECT_EQ(px.size(), 800u);
}

TEST_F(RotationTest, BufferSharingAndFlushOrder) {
    const int32_t tl = IGXGraphics::TOP | IGXGraphics::LEFT;
    g.drawImageAlignedRotated(330, 100, 100, tl, 0);
    // A copy, so it keeps the first image's area when the dirty rectangle grows.
    core::Rect first = g.getDirtyRect();
    g.drawImageAlignedRotated(330, 120, 110, tl, 0);  // inside the buffer square: grows the dirty area
    EXPECT_TRUE(changed(*screen).empty());
    EXPECT_GT(g.getDirtyRect().getWidth(), first.getWidth());
    // This place does not fit the square the buffer now covers, so the pending pixels must be
    // written out before the buffer can move. The third image itself stays pending until the
    // explicit flush.
    g.drawImageAlignedRotated(330, 300, 450, tl, 0);  // far away: the first two are flushed
    EXPECT_EQ(changed(*screen), unite({box(100, 100, 40, 20), box(120, 110, 40, 20)}));
    g.flushInternals();
    EXPECT_EQ(changed(*screen), unite({box(100, 100, 40, 20), box(120, 110, 40, 20), box(300, 450, 20, 20)}))
        << "the third is cut by the screen's edge";
}

TEST_F(RotationTest, BlendingIntoTheBuffer) {
    putInts(331, 2, 1, [](int, int) { return 0x80FF0000u; });
    putInts(332, 2, 1, [](int, int) { return 0xFF0000FFu; });
    g.drawImageAlignedRotated(332, 50, 50, 0, 0);
    // The order matters: the opaque blue goes in first, so the half-transparent red has something
    // to blend with.
    g.drawImageAlignedRotated(331, 50, 50, 0, 0);  // alpha 128 over an opaque buffer pixel
    int32_t over = 0, copy = 0;
    for (int32_t v : *g.getTransformBuffer()) {
        if (v == 0) continue;
        // Alpha 254 singles out a blended pixel, since an untouched blue one would still have 255.
        if (static_cast<uint32_t>(v) >> 24 == 254) over = v;
    }
    // alpha 128 + (255 * 127 >> 8) = 254; red 255 * 128 >> 8, blue 255 * 127 >> 8: shifts, not / 255.
    EXPECT_EQ(static_cast<uint32_t>(over), 0xFE7F007Eu);
    g.flushInternals();
    // The flush has zeroed the buffer. Blending with the empty pixel would darken the red, so the
    // source value must arrive unchanged, alpha included.
    g.drawImageAlignedRotated(331, 50, 50, 0, 0);  // over a cleared (transparent) buffer: copied
    for (int32_t v : *g.getTransformBuffer())
        if (v != 0) copy = v;
    EXPECT_EQ(static_cast<uint32_t>(copy), 0x80FF0000u);
}

TEST_F(RotationTest, OnlyIntArraysTurnAndClipsAreKept) {
    putImage(333, 4, 4, [](int, int) { return 0xFF000000u; });
    g.drawImageAlignedRotated(333, 50, 50, 0, 100);
    g.drawImageAlignedRotated(-1, 50, 50, 0, 100);
    g.flushInternals();
    EXPECT_TRUE(changed(*screen).empty());
    // Outside the clip: not even prepared.
    g.setClip(0, 0, 5, 5);
    g.drawImageAlignedRotated(330, 200, 200, 0, 37);
    // An empty dirty rectangle shows that the image was rejected before any pixel entered the
    // buffer, not just cut at the flush.
    EXPECT_TRUE(g.getDirtyRect().isEmpty());
    g.setClip(0, 0, 60, 60);
    g.drawImageAlignedRotated(330, 30, 30, IGXGraphics::HCENTER | IGXGraphics::VCENTER, 37);
    g.flushInternals();
    for (auto [x, y] : changed(*screen)) ASSERT_TRUE(x < 60 && y < 60);
    // The loop above also passes on an empty set, so this check makes sure that something was
    // drawn.
    EXPECT_FALSE(changed(*screen).empty());
}
