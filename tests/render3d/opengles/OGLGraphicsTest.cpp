// The GL 2D graphics against a renderer whose 2D pipe only writes down what is queued: clipping
// of images and their sources, translation, the clip stack, lines and outlines, sprites, texts
// and the settings passed on to the renderer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FontData.h"
#include "TextureWriter.h"
#include "core/graphics/BitmapFont.h"
#include "core/graphics/TextSource.h"
#include "core/math/MathFixture.h"
#include "core/resources/PackFormat.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "render3d/opengles/GLESFixture.h"
#include "render3d/opengles/OGLGraphics.h"
#include "render3d/opengles/RendererGLES11.h"
#include "render3d/opengles/TextureInfo.h"
#include "support/TextFixture.h"

using render3d::opengles::OGLGraphics;
using Calls = std::vector<std::string>;

namespace {

// The sheet is told apart by its id in the pipe's texture lookup. The sprites id names the
// resource that holds the sprite table, not a picture.
constexpr int32_t kImage = 700, kSheet = 701, kSprites = 702;

// The 2D pipe written down; images are 64 x 32, the sprite sheet 128 x 64.
class Pipe : public render3d::opengles::RendererGLES11 {
  public:
    // One string for each queued call, in order. Tests compare the whole list, so a surplus,
    // missing or reordered call fails as well as a wrong number.
    Calls calls;

    // Answers sizes without a texture resource behind the id, so the clipping tests need no
    // picture data. These sizes are what a draw without an explicit region uses: image 700 is
    // queued as 64 by 32.
    std::shared_ptr<render3d::opengles::TextureInfo> zptr_defineTexture(int32_t texture) override {
        auto info = std::make_shared<render3d::opengles::TextureInfo>();
        info->imageWidth = texture == kSheet ? 128 : 64;
        info->imageHeight = texture == kSheet ? 64 : 32;
        return info;
    }
    void renderImage(int32_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                     int32_t sw, int32_t sh, int32_t argb, int32_t angle) override {
        // The fields are id, destination x, y, w, h, source x, y, w, h, then the angle. The colour
        // is left out, so these strings say nothing about tinting.
        note("image", {image, x, y, w, h, sx, sy, sw, sh, angle});
    }
    void fillRect2D(int32_t x, int32_t y, int32_t w, int32_t h, int32_t argb) override {
        note("rect", {x, y, w, h});
    }
    void fillQuad2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                    int32_t y3, int32_t, int32_t, int32_t, int32_t) override {
        // Just the corners are kept; the four unnamed parameters are not written down.
        note("quad", {x0, y0, x1, y1, x2, y2, x3, y3});
    }
    void drawLine(const core::Point3D& a, const core::Point3D& b, int32_t argb) override {
        note("line", {a.x, a.y, b.x, b.y});
    }
    void flush2DPipe() override { calls.push_back("flush"); }
    // Records whether a matrix was given or null, not its contents.
    void setOrthoTransform(const mathf::Matrix44* m) override { calls.push_back(m ? "ortho" : "ortho off"); }
    // These getters expose values the base renderer stores, so a test can see a setting arrive
    // although it queues no call.
    int32_t alpha2D() const { return mAlpha2D; }
    int32_t imagePass() const { return mImagePass2D; }
    int32_t primitivePass() const { return mPrimitivePass2D; }
    int32_t depth() const { return mDepth2D; }

  private:
    // Joins the kind and its numbers with single spaces, so the expected strings in the tests must
    // be spelled the same way: "rect 10 20 5 5".
    void note(const std::string& kind, std::initializer_list<int32_t> v) {
        std::string s = kind;
        for (int32_t x : v) s += " " + std::to_string(x);
        calls.push_back(s);
    }
};

// Fonts of height 10 with no glyph data: texts reach the graphics only through drawSubString.
class Texts : public core::graphics::TextSource {
  public:
    std::shared_ptr<const core::String> text(int32_t) const override { return nullptr; }
    std::shared_ptr<platform::Font> nativeFont(int32_t) const override { return nullptr; }
    int32_t fontColor(int32_t) const override { return 0; }
    // This height is the line step that the multi-line test's expected y values are built on.
    int32_t fontHeight(int32_t) const override { return 10; }
};

// Records the sub-strings a multi-line text is drawn as.
class LineGraphics : public OGLGraphics {
  public:
    using OGLGraphics::OGLGraphics;
    Calls lines;
    void drawSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                       int32_t anchor) override {
        // Start and length identify the line and y shows its placement; x and the anchor passed on
        // are not recorded.
        lines.push_back(std::to_string(start) + "+" + std::to_string(length) + " at " + std::to_string(y));
    }
    void drawString(int32_t text, int32_t x, int32_t y, int32_t anchor) override {
        lines.push_back("whole at " + std::to_string(y));
    }
};

class OGLGraphicsTest : public mathtest::MathTest {
  protected:
    // The viewport has to be set before the graphics is made, because a new graphics takes its
    // first clip from it: 480 by 320 here.
    void SetUp() override {
        MathTest::SetUp();
        pipe = std::make_unique<Pipe>();
        pipe->setViewport(0, 0, 480, 320);
        g = std::make_unique<OGLGraphics>(pipe.get(), nullptr);
    }
    // Declared before the graphics, so it is destroyed after it; the graphics is handed a raw
    // pointer to this pipe.
    std::unique_ptr<Pipe> pipe;  // made once the statics exist
    std::unique_ptr<OGLGraphics> g;
};

}  // namespace

// Looks at the state straight after construction. The colours are compared as unsigned because the
// opaque alpha byte makes the signed value negative.
TEST_F(OGLGraphicsTest, ANewGraphicsClipsToTheViewportInOpaqueBlackAndSetsTheRendererAlpha) {
    EXPECT_EQ(g->getClip()->left, 0);
    EXPECT_EQ(g->getClip()->right, 480);
    EXPECT_EQ(g->getClip()->bottom, 320);
    EXPECT_EQ(uint32_t(g->getColor()), 0xFF000000u);
    EXPECT_EQ(g->getAlpha(), 255);
    EXPECT_EQ(g->getFont(), 0);
    EXPECT_EQ(pipe->alpha2D(), 255);
    EXPECT_EQ(uint32_t(g->setColor(0x12345678)), 0xFF000000u) << "setColor answers the colour it replaced";
    // Alpha is clamped to 0..255 before it is stored and passed on: 300 becomes 255 and -5 becomes
    // 0, in the graphics and in the pipe alike.
    g->setAlpha(300);
    EXPECT_EQ(g->getAlpha(), 255);
    g->setAlpha(-5);
    EXPECT_EQ(g->getAlpha(), 0);
    EXPECT_EQ(pipe->alpha2D(), 0);
}

TEST_F(OGLGraphicsTest, ClippingCutsAnImageAndItsSourceByTheSameAmountButNeverARotatedImage) {
    // The arguments are x, y, width and height, so the clip runs from 10 up to 110 on both axes.
    // The expected values below follow from that.
    g->setClip(10, 10, 100, 100);
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::string queued;
    };
    // Image 700 at (0, 5) loses 10 columns and 5 rows, leaving 54 x 27 read from source (10, 5).
    // Drawn at (80, 90) it keeps 110 - 80 = 30 columns and 110 - 90 = 20 rows. At double size a
    // cut of 10 on the left moves the source by 5, and the 100 columns that remain read 50 source
    // columns. Centring on (60, 60) subtracts half the size, giving (28, 44).
    const Case cases[] = {
        {"unscaled, cut left and top", [&] { g->drawImage(kImage, 0, 5); },
         "image 700 10 10 54 27 10 5 54 27 0"},
        {"unscaled, cut right and bottom", [&] { g->drawImage(kImage, 80, 90); },
         "image 700 80 90 30 20 0 0 30 20 0"},
        {"scaled twice, cut 10 left: source cut 5",
         [&] { g->drawImageRegionScaled(kImage, 0, 10, 128, 64, 0, 0, 64, 32); },
         "image 700 10 10 100 64 5 0 50 32 0"},
        {"rotated, not cut", [&] { g->drawImageAlignedRotated(kImage, 0, 5, 0, 256); },
         "image 700 0 5 64 32 0 0 64 32 256"},
        {"wholly outside", [&] { g->drawImage(kImage, 200, 200); }, ""},
        {"a negative id", [&] { g->drawImage(-1, 20, 20); }, ""},
        {"centred", [&] { g->drawImageAligned(kImage, 60, 60, OGLGraphics::HCENTER | OGLGraphics::VCENTER); },
         "image 700 28 44 64 32 0 0 64 32 0"},
    };
    for (const Case& c : cases) {
        pipe->calls.clear();
        c.draw();
        // An empty expectation stands for no call at all. It has to become an empty list, since a
        // list holding one empty string would not match.
        EXPECT_EQ(pipe->calls, c.queued.empty() ? Calls{} : Calls{c.queued}) << c.what;
    }
}

// Translation is added to what is drawn and subtracted from the clip that getClip reports, so the
// same screen area shows as left -10, top -20 after moving by (10, 20).
TEST_F(OGLGraphicsTest, TranslationMovesWhatIsQueuedAndKeepsTheClipFixedOnTheScreen) {
    g->translate(10, 20);
    g->fillRect(0, 0, 5, 5);
    EXPECT_EQ(pipe->calls, Calls{"rect 10 20 5 5"});
    EXPECT_EQ(g->getClip()->left, -10);
    EXPECT_EQ(g->getClip()->top, -20);
    // The push saves (10, 20), the later setTranslation replaces it, and the pop brings it back.
    g->pushTranslation();
    g->setTranslation(100, 100);
    g->popTranslation();
    EXPECT_EQ(g->getTranslation()->x, 10);
    g->popTranslation();  // nothing pushed: unchanged
    EXPECT_EQ(g->getTranslation()->y, 20);
    pipe->calls.clear();
    g->fillRect(-20, -30, 5, 5);  // left of the screen
    // Translated, the first rectangle spans x -10 to -5 and is dropped. This one spans -5 to 5, so
    // five columns starting at 0 remain, at y 0 + 20.
    g->fillRect(-15, 0, 10, 10);  // cut at the screen's left edge
    EXPECT_EQ(pipe->calls, Calls{"rect 0 20 5 10"});
}

TEST_F(OGLGraphicsTest, ClipRectStartsFromThePushedClipAndNeverWidensIt) {
    g->setClip(10, 10, 100, 100);
    // clipRect intersects with the clip saved here, not with the current one. The first call
    // narrows to 10..50; the second intersects 40..240 with the saved 10..110 and gives 40..110.
    // Starting from the first result would have ended at 50.
    g->pushClip();
    EXPECT_TRUE(g->clipRect(0, 0, 50, 50));
    EXPECT_TRUE(g->clipRect(40, 40, 200, 200));
    EXPECT_EQ(g->getClip()->left, 40);
    EXPECT_EQ(g->getClip()->right, 110) << "the second call starts from the pushed clip, not from the first";
    // The result tells whether anything is left of the clip: 200..205 does not meet 10..110, so
    // the answer is false.
    EXPECT_FALSE(g->clipRect(200, 200, 5, 5));
    g->popClip();
    EXPECT_EQ(g->getClip()->left, 10);
    g->popClip();  // empty stack: ignored
    EXPECT_EQ(g->getClip()->right, 110);
}

TEST_F(OGLGraphicsTest, LinesAndOutlines) {
    // An outline of width 10 touches columns 0 to 10. It is queued as four lines, and the
    // horizontal ones run one past their end to cover the corner, hence the 11 and the -1. An
    // outline is skipped when both sides are zero, not when one is.
    g->drawRect(0, 0, 10, 10);
    g->drawRect(20, 5, 0, 10);  // no width, yet not empty
    g->drawRect(20, 5, 0, 0);   // empty
    EXPECT_EQ(pipe->calls,
              (Calls{"line 0 0 11 0", "line 0 0 0 10", "line 10 10 10 0", "line 10 10 -1 10",
                     "line 20 5 21 5", "line 20 5 20 15", "line 20 15 20 5", "line 20 15 19 15"}));
    struct Case {
        int32_t x1, y1, x2, y2;
        std::string queued;
    };
    // The clip is still the whole 480 x 320 viewport. Straight lines are sorted, cut to it and
    // given an end one past the last pixel, so 0..9 is queued as 0 to 10. The diagonal keeps both
    // ends although they lie outside.
    const Case cases[] = {
        {0, 5, 9, 5, "line 0 5 10 5"},             // horizontal: one past its end
        {9, 5, 0, 5, "line 0 5 10 5"},             // ordered
        {5, 0, 5, 9, "line 5 0 5 10"},             // vertical
        {-50, 5, 9, 5, "line 0 5 10 5"},           // cut at the clip
        {0, -50, 600, 700, "line 0 -50 600 700"},  // diagonal: whole
        {5, 400, 9, 400, ""},                      // below the clip
    };
    for (const Case& c : cases) {
        pipe->calls.clear();
        g->drawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(pipe->calls, c.queued.empty() ? Calls{} : Calls{c.queued}) << c.x1 << "," << c.y1;
    }
}

// Frame 5 with 4 a row is column 1, row 1, so its source starts at (32, 16). The reference point
// is subtracted from the position: (100, 100) becomes (96, 98). A table entry with 0 frames a row
// puts frame 2 at source (0, 32).
TEST_F(OGLGraphicsTest, SpriteFramesComeFromTheirSheetAndScaleAboutTheUnscaledReferencePoint) {
    // Sheet 701: 4 frames a row of 32 x 16, reference (4, 2); frames per row 0 for sprite 1.
    core::RM::setResource(core::newArray<int16_t>(std::vector<int16_t>{kSheet, 8, 4, 2, 32, 16, 4,  //
                                                                       kSheet, 8, 0, 0, 32, 16, 0}),
                          kSprites, core::pack::SHORTS, 7, 2);
    core::RM::initSprites(kSprites);
    g->drawSprite(0, 100, 100, 5);
    // Scale 512 halves the frame to 16 x 8, yet the corner stays at (96, 98): the reference (4, 2)
    // is subtracted at full size.
    g->drawSpriteScaled(0, 100, 100, 5, 0, 512);
    // The anchor and the reference both count: x is 100 - 32 - 4 = 64 and y is 100 - 16 - 2 = 82.
    g->drawSpriteAligned(0, 100, 100, 0, OGLGraphics::RIGHT | OGLGraphics::BOTTOM);
    g->drawSprite(1, 0, 0, 2);  // frames per row 0: one column
    g->drawSprite(9, 0, 0, 0);  // outside the table: nothing
    EXPECT_EQ(pipe->calls, (Calls{"image 701 96 98 32 16 32 16 32 16 0", "image 701 96 98 16 8 32 16 32 16 0",
                                  "image 701 64 82 32 16 0 0 32 16 0", "image 701 0 0 32 16 0 32 32 16 0"}));
}

TEST_F(OGLGraphicsTest, MultiLineTextsMoveUpForBottomAnchorsAndAdvanceOverEmptyLines) {
    Texts texts;
    // The source is shared by all graphics and is given as a pointer to a local, so it is taken
    // out again before this test ends.
    core::graphics::TextSource::install(&texts);
    LineGraphics lg(pipe.get(), nullptr);
    // Without a line table the text goes to drawString in one piece.
    lg.drawText(5, nullptr, 0, 100, 0);
    // The line count comes first, then a start and a length for each line: 0+4, 4+0 and 5+3. The
    // empty middle line is not drawn but still takes up its height of 10.
    auto lines = core::newArray<int16_t>(std::vector<int16_t>{3, 0, 4, 4, 0, 5, 3});
    // With three lines, BOTTOM moves the first one up by two line heights, from 100 to 80, so the
    // last lands on 100. VCENTER moves up by half of that, to 90.
    lg.drawText(5, lines, 0, 100, OGLGraphics::BOTTOM);
    lg.drawText(5, lines, 0, 100, OGLGraphics::VCENTER);
    core::graphics::TextSource::install(nullptr);
    EXPECT_EQ(lg.lines, (Calls{"whole at 100", "0+4 at 80", "5+3 at 100", "0+4 at 90", "5+3 at 110"}));
}

TEST_F(OGLGraphicsTest, HintsReachTheRendererAndUnknownOnesChangeNothing) {
    g->setHint(1, 7);
    g->setHint(2, 3);
    g->setHint(3, -9);
    // Hint 5 is not a known one, and hint 1 given a string instead of a number is ignored, which
    // is why the image pass still reads 7 below.
    g->setHint(5, 1);
    g->setHint(1, std::any(std::string("not a matrix")));
    EXPECT_EQ(pipe->imagePass(), 7);
    EXPECT_EQ(pipe->primitivePass(), 3);
    EXPECT_EQ(pipe->depth(), -9);
    EXPECT_TRUE(pipe->calls.empty());
    mathf::Matrix44 m;
    // Hint 4 takes a pointer to a matrix, and an empty value switches the transform off. Each
    // change flushes first, so that what is already queued is drawn under the transform it was
    // queued with.
    g->setHint(4, std::any(&m));
    g->setHint(4, std::any());
    EXPECT_EQ(pipe->calls, (Calls{"flush", "ortho", "flush", "ortho off"}));
    pipe->calls.clear();
    g->fillQuad(0, 0, 10, 0, 10, 10, 0, 10, 1, 2, 3, 4);
    EXPECT_EQ(pipe->calls, Calls{"quad 0 0 10 0 10 10 0 10"});
    // No image is created here, and the answer -1 is an id that the draw calls skip, as the
    // clipping test shows for a negative one.
    EXPECT_EQ(g->createImage(1, 2, 3), -1);
    EXPECT_EQ(g->getImageGraphics(2926), nullptr);
}

// The pipe outlives the release because the fixture owns it, so a call that still got through
// would be recorded. The graphics goes on keeping its own state: the new alpha can be read back.
TEST_F(OGLGraphicsTest, AfterTheRendererIsReleasedNothingIsQueued) {
    g->releaseRenderer();
    g->fillRect(0, 0, 5, 5);
    g->drawImage(kImage, 0, 0);
    g->drawLine(0, 0, 5, 5);
    g->setAlpha(10);
    EXPECT_TRUE(pipe->calls.empty());
    EXPECT_EQ(g->getAlpha(), 10);
}

// ------------------------------------------------------------------------------------ read-back

namespace {

using core::graphics::BitmapFont;
using localization::Text;

// Pictures as the pack holds them: own-header raw textures in their own files.
void putPicture(int32_t id, int32_t w, int32_t h, const std::vector<uint32_t>& argb) {
    const auto block = respack::ownHeaderTexture(w, h, argb);
    // The resource takes signed bytes, so the block is copied over element by element; its size in
    // pixels is given alongside.
    core::RM::setResource(core::newArray<int8_t>(std::vector<int8_t>(block.begin(), block.end())), id,
                          core::pack::TEXTURE_RAW | 0x8000, w, h);
}

// An 8 x 8 picture of 4 x 4 quadrants: red, green over blue, white.
std::vector<uint32_t> quadrants() {
    std::vector<uint32_t> px(64);
    // Row by row, four columns of one colour and then four of the next. Pixel (2, 5) is index 42
    // and falls in the lower left, blue.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            px[y * 8 + x] = y < 4 ? (x < 4 ? 0xFFFF0000 : 0xFF00FF00) : (x < 4 ? 0xFF0000FF : 0xFFFFFFFF);
    return px;
}

// Uses real text resources and a real renderer instead of the recording pipe, so these tests check
// pixels.
class OGLGraphicsReadBack : public textfixture::TextTest {};

}  // namespace

TEST_F(OGLGraphicsReadBack, TextsMissingGlyphsClippedImagesAndSpriteFramesShowWhereTheyAreDrawn) {
    glestest::ReadBack r(128, 64, 1828, glestest::twoDPasses);
    ASSERT_TRUE(r.ready());
    // A font whose 'A' is a 5 x 10 block of its white sheet, drawn in the font's green.
    std::vector<respack::FontGlyph> glyphs = {{u'A', 6, {{0, 0, 0, 0, 5, 10}}}};
    textfixture::putBytes(1250, respack::writeFontData({2, 10, 3, 5, 0}, glyphs));
    putPicture(1270, 8, 16, std::vector<uint32_t>(128, 0xFFFFFFFF));
    // The row names the font data 1250 and the sheet 1270 by id, so these must match the two
    // resources stored above; its last value is the green the glyph is drawn in.
    textfixture::putInts(1241, 6, 1, {1250, 1270, 0, 0, 0, static_cast<int32_t>(0xFF00FF00)});
    Text::setFontDefinition(1241);
    std::vector<core::String> strings(40);
    strings[0] = u"A";
    // The font holds no glyph but 'A', so this string brings up the box for a missing glyph.
    strings[1] = u"?";
    putStrings(0, strings);
    // The index is static and may hold a value from an earlier test; with -1 in it, locale 0
    // differs from the current one.
    Text::sLanguageIndex = -1;
    Text::setLocale(0);
    putPicture(kImage, 8, 8, quadrants());
    // Sprite 0: frames of 4 x 4 on the quadrant picture, two a row, reference (0, 0).
    core::RM::setResource(core::newArray<int16_t>(std::vector<int16_t>{kImage, 4, 0, 0, 4, 4, 2}), kSprites,
                          core::pack::SHORTS, 7, 1);
    core::RM::initSprites(kSprites);

    auto renderer = r.renderer.get();
    // The drawing has to stand between begin2D and end2D; the pixels are probed after that.
    r.begin2D(128, 64);
    OGLGraphics g(renderer, nullptr);
    g.drawString(0, 10, 10, 0);
    g.drawString(1, 30, 10, 0);
    // The quadrant picture at 4x, clipped to its left half; images carry the drawing colour.
    g.setColor(static_cast<int32_t>(0xFFFFFFFF));
    // clipRect starts from the pushed clip, and the pop gives the full area back; otherwise the
    // sprite at x 100 would be cut away.
    g.pushClip();
    g.clipRect(50, 10, 16, 32);
    // Each quadrant becomes 16 x 16, and the clip ends at x 66. The probe at (70, 15) would be
    // green without the clip; (55, 35) falls in source row 6, which is blue.
    g.drawImageRegionScaled(kImage, 50, 10, 32, 32, 0, 0, 8, 8);
    g.popClip();
    // With two frames a row, frame 1 starts at source (4, 0), the green quadrant, and covers x 100
    // to 103.
    g.drawSprite(0, 100, 40, 1);
    renderer->end2D();

    glestest::expectProbes(
        r, {
               {12, 15, 0x00FF00, "the glyph in the font's colour"},
               {16, 15, 0x000000, "right of the glyph"},
               // The outline's lines are drawn before the box's pending rectangle, so the box covers them.
               {30, 10, 0xFF0000, "the missing glyph's box at its corner"},
               {32, 14, 0xFF0000, "the missing glyph's box"},
               {55, 15, 0xFF0000, "the clipped image's red quadrant"},
               {55, 35, 0x0000FF, "its blue quadrant"},
               {70, 15, 0x000000, "the clipped half"},
               {101, 41, 0x00FF00, "sprite frame 1: the green quadrant"},
               {105, 41, 0x000000, "beside the frame"},
           });
}

// Checks in pixels two cases the recording tests check as queued calls: an outline with one side
// of zero, and 0 frames a row.
TEST_F(OGLGraphicsReadBack, FlatOutlinesAndSheetsOfOneColumnWithoutAFramesPerRowAreDrawn) {
    glestest::ReadBack r(128, 64, 1828, glestest::twoDPasses);
    ASSERT_TRUE(r.ready());
    putPicture(kImage, 8, 8, quadrants());
    // Sprite 0: frames of 4 x 4 with frames per row 0, read as one column down the sheet.
    core::RM::setResource(core::newArray<int16_t>(std::vector<int16_t>{kImage, 2, 0, 0, 4, 4, 0}), kSprites,
                          core::pack::SHORTS, 7, 1);
    core::RM::initSprites(kSprites);

    auto renderer = r.renderer.get();
    r.begin2D(128, 64);
    OGLGraphics g(renderer, nullptr);
    g.setColor(static_cast<int32_t>(0xFF00FF00));
    // The two vertical lines fall on the same column, x 20, from y 10 to 40. The horizontal ones
    // reach a single pixel to either side, so x 22 stays black.
    g.drawRect(20, 10, 0, 30);  // no width: a line down
    g.drawRect(40, 30, 30, 0);  // no height: a line across
    // Images carry the drawing colour, so the green of the outlines has to give way to white for
    // the blue quadrant to come out blue.
    g.setColor(static_cast<int32_t>(0xFFFFFFFF));
    // In one column, frame 1 starts at source (0, 4), which is blue. Two frames a row would have
    // given green, so the probe tells the two readings apart.
    g.drawSprite(0, 100, 40, 1);
    renderer->end2D();

    glestest::expectProbes(r, {
                                  {20, 25, 0x00FF00, "the outline without width"},
                                  {22, 25, 0x000000, "beside it"},
                                  {55, 30, 0x00FF00, "the outline without height"},
                                  {55, 32, 0x000000, "below it"},
                                  {101, 41, 0x0000FF, "frame 1 under frame 0: the blue quadrant"},
                                  {105, 41, 0x000000, "beside the frame"},
                              });
}
