// 2D mode and the 2D pipe: batch sizes and the order of draws on a recording GL, the projection per
// screen orientation, and rectangles, quads, alpha, images and snapshots read back from a pbuffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/app/GCanvas.h"
#include "core/app/MainThread.h"
#include "core/math/MathFixture.h"
#include "core/math/Point3D.h"
#include "core/resources/RM.h"
#include "platform/EGL10.h"
#include "platform/RealGL11.h"
#include "platform/RecordingGL11.h"
#include "render3d/opengles/GLESFixture.h"
#include "render3d/opengles/ImageRenderer11.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/Pbuffer.h"
#include "support/PixelGraphics.h"

using glestest::Calls;

namespace {

// The pass id goes to the renderer as property 1, in SetUp below and through the read-back
// fixture.
constexpr int32_t kPasses = 1828;
// kQuadrants and kOther are given identical pixels, so a batch that breaks between them breaks
// because the id changed, not because the picture did.
constexpr int32_t kQuadrants = 100, kOther = 101, kRgb2x2 = 102;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

using Renderer = render3d::opengles::RendererGLES11;

// A canvas that answers only its orientation.
class OrientedCanvas : public core::GCanvas {
  public:
    explicit OrientedCanvas(int32_t o) : o(o) {}
    int32_t getPhysicalScreenOrientation() override { return o; }
    bool isLandscape() override { return true; }
    int32_t o;
};

void setPasses() { glestest::twoDPasses(); }

// An own-header raw texture of one level.
void putTexture(int32_t id, int16_t w, int16_t h, uint16_t format, uint8_t bpp, std::vector<uint8_t> texels) {
    // The header is seven 16-bit values written high byte first, then the bits per texel and a 1,
    // which makes 16 bytes before the texels. The format 0x1908 goes in as 0x19, 0x08, and a 4x4
    // RGBA texture comes to 16 + 64 = 80 bytes. The texel count must match w * h * bpp / 8, since
    // nothing here checks it.
    std::vector<int8_t> b;
    for (uint16_t v :
         {uint16_t(w), uint16_t(h), uint16_t(w), uint16_t(h), uint16_t(1), format, uint16_t(0x1401)}) {
        b.push_back(static_cast<int8_t>(v >> 8));
        b.push_back(static_cast<int8_t>(v & 0xFF));
    }
    b.push_back(static_cast<int8_t>(bpp));
    b.push_back(1);
    for (uint8_t t : texels) b.push_back(static_cast<int8_t>(t));
    core::RM::setResource(core::newArray<int8_t>(b), id, 18 | 0x8000, w, h);
}

// 4x4 RGBA: red, green over blue, white, in 2x2 quadrants.
void putQuadrants(int32_t id) {
    std::vector<uint8_t> t;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Rows run from the top, so y < 2 is the red and green half. The bytes are pushed as
            // R, G, B, A: the casts to uint8_t drop the higher bits, which turns 0xFFFF0000 >> 16
            // into 0xFF.
            const uint32_t c = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
            t.insert(t.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF});
        }
    putTexture(id, 4, 4, 0x1908, 32, t);
}

// The same picture as a 2x2 RGB level: rows of 6 bytes.
void putRgb2x2(int32_t id) {
    // A row of 6 bytes is not a multiple of 4, GL's default unpack alignment. An upload that kept
    // the default would look for the second row at byte 8 instead of 6 and show wrong colours in
    // the lower half.
    putTexture(id, 2, 2, 0x1907, 24, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
}

// The draw calls of a recording, each named by what it draws: "images N", "rects N", "lines N".
Calls draws(const Calls& calls) {
    Calls out;
    bool image = false;
    for (const std::string& c : calls) {
        // The stride of 14 bytes marks an image batch. The flag holds until the next
        // glVertexPointer, so a glDrawElements is named after the pointer set most recently before
        // it.
        if (c.rfind("glVertexPointer", 0) == 0) image = c.find(", 14, ") != std::string::npos;
        if (c.rfind("glDrawElements", 0) == 0) {
            // The count is the second argument, so parsing starts after the first comma and atoi
            // stops at the next one. A quad takes six indices: "glDrawElements(0x0004, 6, ..."
            // becomes one quad.
            const int indices = std::atoi(c.c_str() + c.find(", ") + 2);
            out.push_back((image ? "images " : "rects ") + std::to_string(indices / 6));
        }
        if (c.rfind("glDrawArrays", 0) == 0) {
            const int vertices = std::atoi(c.c_str() + c.rfind(", ") + 2);
            out.push_back("lines " + std::to_string(vertices / 2));
        }
    }
    return out;
}

// Runs the renderer over a fake display whose GL records its calls as strings. Tests clear the
// recording just before the step they look at, then compare what that step added.
class Render2DTest : public mathtest::MathTest {
  protected:
    void SetUp() override {
        MathTest::SetUp();
        // The tables and textures are registered and the fake EGL is installed before begin, which
        // is where the renderer gets its GL. The viewport of 320x480 set last is the one that the
        // projections expected in the orientation test are built on.
        glestest::setStateTable();
        setPasses();
        putQuadrants(kQuadrants);
        putQuadrants(kOther);
        platform::EGL10::setEGL(display);
        renderer = std::make_unique<Renderer>();
        renderer->setRendererProperty(1, kPasses);
        renderer->begin(graphics, 0);
        renderer->setViewport(0, 0, 320, 480);
    }
    void TearDown() override {
        // The renderer goes while the fake EGL is still installed, so its destructor does not run
        // against a null one. The canvas instance and the EGL are global and would otherwise carry
        // over into the next test.
        renderer.reset();
        core::MainThread::setInstance(nullptr);
        platform::EGL10::setEGL(nullptr);
        MathTest::TearDown();
    }
    // Position, size, source and colour are fixed, so the batching cases differ in the texture,
    // the pass or what is painted in between, and in nothing else.
    void image(int32_t id) { renderer->renderImage(id, 10, 10, 4, 4, 0, 0, 4, 4, int32_t(kWhite), 0); }

    std::shared_ptr<glestest::FakeDisplay> display = std::make_shared<glestest::FakeDisplay>();
    std::shared_ptr<PixelGraphics> graphics = std::make_shared<PixelGraphics>(1, 1);
    std::unique_ptr<Renderer> renderer;
};

// Each case paints between begin2D and end2D, and the draws found in the recording show where the
// pipe was flushed. Image batches hold 256 quads, rectangle and line batches 64, so one primitive
// more than that gives a second draw of 1.
TEST_F(Render2DTest, BatchesAreDrawnWhenFullWhenTheirTextureOrPassChangesAndInPaintOrder) {
    const core::Point3D a(0, 0, 0), b(5, 5, 0);
    struct Case {
        const char* name;
        std::function<void()> paint;
        Calls draws;
    } cases[] = {
        {"257 image quads",
         [&] {
             for (int i = 0; i < 257; ++i) image(kQuadrants);
         },
         {"images 256", "images 1"}},
        {"alternating textures",
         [&] {
             for (int i = 0; i < 4; ++i) image(i % 2 ? kOther : kQuadrants);
         },
         {"images 1", "images 1", "images 1", "images 1"}},
        {"a pass change",
         [&] {
             image(kQuadrants);
             // The image queued under pass 0 has to be drawn before the one under pass 1, so two
             // quads of the same texture take two draws. Going back to pass 0 afterwards keeps the
             // cases that follow independent, as they share this renderer.
             renderer->setMaterialImagePass2D(1);
             image(kQuadrants);
             renderer->setMaterialImagePass2D(0);
         },
         {"images 1", "images 1"}},
        {"image, rectangle, image",
         [&] {
             image(kQuadrants);
             // Images and rectangles sit in separate batches, so a switch from one kind to the
             // other draws what is pending. Without that the two images would merge and the
             // rectangle would end up above or below both.
             renderer->fillRect2D(0, 0, 5, 5, int32_t(kRed));
             image(kQuadrants);
         },
         {"images 1", "rects 1", "images 1"}},
        {"image, line, image",
         [&] {
             image(kQuadrants);
             // A line does not split the image batch: both images share one draw, and the line
             // comes out ahead of them although it was painted in between.
             renderer->drawLine(a, b, int32_t(kRed));
             image(kQuadrants);
         },
         {"lines 1", "images 2"}},
        {"rectangles and quads share a batch of 64",
         [&] {
             for (int i = 0; i < 40; ++i) renderer->fillRect2D(i, 0, 5, 5, int32_t(kRed));
             // 40 rectangles and 25 quads make 65 primitives in a common batch: the first 64 fill
             // it and the last quad is drawn alone.
             for (int i = 0; i < 25; ++i) renderer->fillQuad2D(0, 0, 5, 0, 5, 5, 0, 5, 1, 2, 3, 4);
         },
         {"rects 64", "rects 1"}},
        {"65 lines",
         [&] {
             for (int i = 0; i < 65; ++i) renderer->drawLine(a, b, int32_t(kRed));
         },
         {"lines 64", "lines 1"}},
        {"nothing queued", [] {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // begin2D comes before the clear so that its own calls stay out of the recording, and
        // end2D comes before the comparison because it draws whatever is still queued.
        renderer->begin2D(graphics);
        display->gl->clear();
        c.paint();
        renderer->end2D();
        EXPECT_EQ(draws(display->gl->calls()), c.draws);
    }
}

TEST_F(Render2DTest, AnImageBatchBindsItsTextureAndScalesItsCoordinatesBy1Over4096) {
    renderer->begin2D(graphics);
    image(kQuadrants);
    // The quad is already queued here, so the recording that follows holds the flush and nothing
    // else.
    display->gl->clear();
    renderer->flush2DPipe();
    const Calls calls = display->gl->calls();
    // The 14 bytes of a vertex are three shorts of position (6), two shorts of texture coordinate
    // (4) and four colour bytes (4). All three pointers must use the same stride.
    const Calls expected = {"glVertexPointer(3, 0x1402, 14, data)", "glTexCoordPointer(2, 0x1402, 14, data)",
                            "glColorPointer(4, 0x1401, 14, data)", "glDrawElements(0x0004, 6, 0x1403, data)"};
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(Calls(calls.end() - 4, calls.end()), expected);
    // With a buffer bound, GL reads the pointers as offsets into it. The batch lives in client
    // memory, so both bindings have to be 0 before the pointers are set.
    EXPECT_EQ(calls[0], "glBindBuffer(0x8893, 0)");
    EXPECT_EQ(calls[1], "glBindBuffer(0x8892, 0)");
    // The texture matrix scales by 1/4096 = 0.000244140625, so the short coordinate 4096 stands
    // for 1.0, the far edge of the texture.
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), "glScalef(0.000244140625, 0.000244140625, 0.000244140625)"),
        calls.end());
    renderer->end2D();
}

TEST_F(Render2DTest, WideImagesTurnWithoutOverflowAndPrimitivesOutsideTheShortRangeAreLeftOut) {
    // The image batch is driven directly here, not through the renderer's pipe, so that its vertex
    // bytes can be read before anything is drawn.
    render3d::opengles::ImageRenderer11 images;
    images.init(*renderer);
    // A 5000-wide quad turned a quarter about its centre (2500, 10): corner products pass 2^31.
    images.render2D(kQuadrants, 0, 0, 5000, 20, 0, 0, 4, 4, 3, 0, int32_t(0x80112233), 256);
    ASSERT_EQ(images.getCount(), 1);
    // Decodes one vertex into x, y, z, s, t, r, g, b, a. Shorts are put together low byte first,
    // and the cast to int16_t brings the sign back, which is needed for values such as -2490.
    auto vertex = [&](int i) {
        const uint8_t* v = images.getVertexBytes() + 14 * i;
        auto s16 = [&](int at) { return int(int16_t(v[at] | v[at + 1] << 8)); };
        return std::vector<int>{s16(0), s16(2), s16(4), s16(6), s16(8), v[10], v[11], v[12], v[13]};
    };
    // The angle 256 is a quarter turn that takes an offset (dx, dy) from the centre to (-dy, dx).
    // Corner (0, 0) lies at (-2500, -10) from (2500, 10), which turns into (10, -2500) and lands
    // on (2510, -2490). The colour 0x80112233 is stored as red, green, blue, alpha.
    EXPECT_EQ(vertex(0), (std::vector<int>{2510, -2490, 3, 0, 0, 0x11, 0x22, 0x33, 0x80}));
    EXPECT_EQ(vertex(1), (std::vector<int>{2510, 2510, 3, 4096, 0, 0x11, 0x22, 0x33, 0x80}));
    EXPECT_EQ(vertex(2), (std::vector<int>{2490, 2510, 3, 4096, 4096, 0x11, 0x22, 0x33, 0x80}));
    // Vertices are shorts, so no corner may pass 32767. Here the right edge would be 32760 + 10 =
    // 32770, and 40000 in the next call. Such an image is left out whole rather than clamped or
    // wrapped, and the count stays at 1.
    images.render2D(kQuadrants, 32760, 0, 10, 10, 0, 0, 4, 4, 0, 0, int32_t(kWhite), 0);
    images.render2D(kQuadrants, 0, 0, 40000, 10, 0, 0, 4, 4, 0, 0, int32_t(kWhite), 0);
    EXPECT_EQ(images.getCount(), 1);
    images.freeJ();
    renderer->begin2D(graphics);
    display->gl->clear();
    // Rectangles and quads follow the same limit: the rectangle's right edge is 32770, and a
    // single corner at -40000, below -32768, is enough to drop the quad. With nothing queued,
    // end2D draws nothing.
    renderer->fillRect2D(32760, 0, 10, 10, int32_t(kRed));
    renderer->fillQuad2D(0, 0, 5, 0, 5, -40000, 0, 5, 1, 2, 3, 4);
    renderer->end2D();
    EXPECT_EQ(draws(display->gl->calls()), Calls{});
}

TEST_F(Render2DTest, AdjustTransparencyScalesOnlyTheAlphaByThe2DAlpha) {
    // The alpha is scaled by alpha2D / 255: 0x80 at 128 gives 128 * 128 / 255 = 64 = 0x40. The
    // last case tells this apart from a shift by 8, which would give 255 * 128 >> 8 = 127 instead
    // of 0x80.
    const struct {
        int32_t alpha2D;
        uint32_t in, out;
    } cases[] = {{255, 0x80123456, 0x80123456},
                 {128, 0x80123456, 0x40123456},
                 {0, 0x80123456, 0x00123456},
                 {128, 0xFFFFFFFF, 0x80FFFFFF}};
    for (auto c : cases) {
        renderer->setAlpha2D(c.alpha2D);
        EXPECT_EQ(static_cast<uint32_t>(renderer->adjustTransparency(int32_t(c.in))), c.out) << c.alpha2D;
    }
}

TEST_F(Render2DTest, Begin2DProjectsTheViewportByThePhysicalOrientation) {
    // Bottom is 480 and top is 0 in the upright projection, so y grows downward from the top left.
    // In orientation 2 the sides swap, and the translation followed by the rotation takes a point
    // (x, y) to (480 - y, x): the logical corner (0, 0) lands at (480, 0), the physical top right.
    const struct {
        int32_t o;
        Calls calls;
    } cases[] = {
        {1,
         {"glMatrixMode(0x1701)", "glPushMatrix()", "glLoadIdentity()",
          "glOrthof(0, 320, 480, 0, -1024, 1024)", "glMatrixMode(0x1700)", "glPushMatrix()",
          "glLoadIdentity()"}},
        {2,
         {"glMatrixMode(0x1701)", "glPushMatrix()", "glLoadIdentity()",
          "glOrthof(0, 480, 320, 0, -1024, 1024)", "glMatrixMode(0x1700)", "glPushMatrix()",
          "glLoadIdentity()", "glRotatef(90, 0, 0, 1)", "glTranslatef(0, -480, 0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.o);
        core::MainThread::setInstance(std::make_shared<OrientedCanvas>(c.o));
        renderer->enableState(Renderer::STATE_DEPTH_TEST);  // as the 3D frame leaves it
        // The clear has to follow enableState, because the expected calls are compared from the
        // very start of the recording.
        display->gl->clear();
        renderer->begin2D(graphics);
        const Calls calls = display->gl->calls();
        ASSERT_GT(calls.size(), c.calls.size());
        EXPECT_EQ(Calls(calls.begin(), calls.begin() + static_cast<long>(c.calls.size())), c.calls);
        EXPECT_EQ(calls.back(), "glDisable(0x0B71)") << "no depth test in 2D";
        EXPECT_EQ(renderer->getMode(), 1);
        renderer->end2D();
        // end2D pops the two matrices that begin2D pushed, projection first, and leaves the
        // model-view matrix as the current one. A missing pop would let the 2D projection leak
        // into the next 3D frame.
        const Calls tail(display->gl->calls().end() - 4, display->gl->calls().end());
        EXPECT_EQ(tail,
                  (Calls{"glMatrixMode(0x1701)", "glPopMatrix()", "glMatrixMode(0x1700)", "glPopMatrix()"}));
    }
}

// ------------------------------------------------------------------------------------ read-back

// A renderer on a real pbuffer, in a frame, cleared black, with every GL call checked.
class ReadBack : public glestest::ReadBack {
  public:
    // The callback hands the base the passes and the two textures used with real GL. kOther is not
    // registered here, so read-back tests cannot draw it.
    ReadBack(int width, int height)
        : glestest::ReadBack(width, height, kPasses, [] {
              setPasses();
              putQuadrants(kQuadrants);
              putRgb2x2(kRgb2x2);
          }) {}
};

bool near(uint32_t got, uint32_t want, int tolerance) { return glestest::nearColour(got, want, tolerance); }

TEST(Render2DReadBack, RectanglesFillTheirPixelsAndThe2DAlphaBlendsThem) {
    ReadBack r(64, 48);
    ASSERT_TRUE(r.ready());
    r.begin2D(64, 48);
    r.renderer->fillRect2D(4, 4, 20, 16, int32_t(kRed));
    r.renderer->fillRect2D(30, 4, 20, 16, int32_t(kGreen));
    r.renderer->fillRect2D(4, 26, 20, 16, int32_t(kBlue));
    r.renderer->fillRect2D(30, 26, 30, 20, int32_t(kBlue));
    // Red at alpha 128 over opaque blue gives red 255 * 128 / 255 = 128 = 0x80 and blue 255 * 127
    // / 255 = 127 = 0x7F, the 0x80007F expected below. The rectangles queued earlier must keep
    // their full alpha, although the value changes within the same 2D frame.
    r.renderer->setAlpha2D(128);
    r.renderer->fillRect2D(30, 26, 30, 20, int32_t(kRed));
    r.renderer->setAlpha2D(255);
    r.renderer->end2D();
    // The first rectangle covers x 4 to 23 and y 4 to 19. Probe (23, 20) is therefore one row
    // below it and must be black, which catches a fill that is a pixel too large.
    const struct {
        int x, y;
        uint32_t rgb;
    } probes[] = {{6, 6, 0xFF0000},   {21, 17, 0xFF0000}, {32, 6, 0x00FF00},  {6, 28, 0x0000FF},
                  {26, 10, 0x000000}, {2, 2, 0x000000},   {23, 20, 0x000000}, {62, 2, 0x000000}};
    for (auto p : probes) EXPECT_EQ(r.at(p.x, p.y), p.rgb) << p.x << "," << p.y;
    for (auto [x, y] : {std::pair{33, 29}, {57, 44}})
        EXPECT_TRUE(near(r.at(x, y), 0x80007F, 1)) << std::hex << r.at(x, y);
}

TEST(Render2DReadBack, AFourColouredQuadShadesBetweenItsCorners) {
    ReadBack r(64, 48);
    ASSERT_TRUE(r.ready());
    r.begin2D(64, 48);
    // Red to green across, blue added downward: a linear field, whatever the triangulation.
    r.renderer->fillQuad2D(8, 8, 56, 8, 56, 40, 8, 40, int32_t(kRed), int32_t(kGreen), int32_t(0xFF00FFFF),
                           int32_t(0xFFFF00FF));
    r.renderer->end2D();
    for (auto [x, y] : {std::pair{10, 10}, {53, 10}, {53, 37}, {10, 37}, {32, 24}}) {
        // Colours are sampled at pixel centres, hence the 0.5, and the quad spans 48 by 32 pixels
        // from (8, 8). At (32, 24), u = 24.5 / 48 = 0.510 and v = 16.5 / 32 = 0.516, so the
        // expected colour is red 125, green 130, blue 131.
        const double u = (x + 0.5 - 8) / 48, v = (y + 0.5 - 8) / 32;
        const uint32_t want =
            uint32_t(255 * (1 - u) + 0.5) << 16 | uint32_t(255 * u + 0.5) << 8 | uint32_t(255 * v + 0.5);
        EXPECT_TRUE(near(r.at(x, y), want, 3))
            << x << "," << y << ": " << std::hex << r.at(x, y) << " vs " << want;
    }
    EXPECT_EQ(r.at(4, 4), 0u);
}

TEST(Render2DReadBack, ImagesShowTheirTexelsUnturnedAndTurnedAQuarter) {
    // The image fills 32x32 pixels from (8, 8), so each quadrant is 16 pixels wide and the four
    // probes fall well inside one each. The quarter turn is clockwise: blue from the bottom left
    // moves to the top left, and red moves to the top right.
    const struct {
        const char* name;
        int32_t texture, size, angle;
        uint32_t tl, tr, bl, br;
    } cases[] = {
        {"4x4 RGBA", kQuadrants, 4, 0, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
        {"2x2 RGB, rows of 6 bytes", kRgb2x2, 2, 0, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
        {"quarter turn", kQuadrants, 4, 256, 0x0000FF, 0xFF0000, 0xFFFFFF, 0x00FF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadBack r(64, 48);
        ASSERT_TRUE(r.ready());
        r.begin2D(64, 48);
        r.renderer->renderImage(c.texture, 8, 8, 32, 32, 0, 0, c.size, c.size, int32_t(kWhite), c.angle);
        r.renderer->end2D();
        EXPECT_EQ(r.at(14, 14), c.tl);
        EXPECT_EQ(r.at(34, 14), c.tr);
        EXPECT_EQ(r.at(14, 34), c.bl);
        EXPECT_EQ(r.at(34, 34), c.br);
        EXPECT_EQ(r.at(44, 20), 0u);
    }
}

TEST(Render2DReadBack, AnImageOnThePassARectangleBoundFirstIsStillTextured) {
    ReadBack r(64, 48);
    ASSERT_TRUE(r.ready());
    // Puts rectangles on pass 0 as well, so that both kinds of batch share one pass.
    r.renderer->setMaterialPrimitivePass2D(0);
    r.begin2D(64, 48);
    // This first frame is needed: it leaves the texture with the image batch, the state in which
    // the second frame could miss that the pass has to be set up again.
    r.renderer->renderImage(kQuadrants, 8, 8, 32, 32, 0, 0, 4, 4, int32_t(kWhite), 0);
    r.renderer->end2D();
    // The next picture binds the shared pass for a rectangle first (no texture coordinates); the
    // image batch still holds its texture, so nothing else binds the pass again.
    r.clear();
    r.begin2D(64, 48);
    r.renderer->fillRect2D(48, 30, 10, 10, int32_t(kGreen));
    r.renderer->renderImage(kQuadrants, 8, 8, 32, 32, 0, 0, 4, 4, int32_t(kWhite), 0);
    r.renderer->end2D();
    const struct {
        int x, y;
        uint32_t rgb;
    } probes[] = {
        {14, 14, 0xFF0000}, {34, 14, 0x00FF00}, {14, 34, 0x0000FF}, {34, 34, 0xFFFFFF}, {52, 34, 0x00FF00}};
    for (auto p : probes) EXPECT_EQ(r.at(p.x, p.y), p.rgb) << p.x << "," << p.y;
}

TEST(Render2DReadBack, ATextureMadeAgainInsideTheImageFlushTakesItsPassFilters) {
    ReadBack r(64, 48);
    ASSERT_TRUE(r.ready());
    r.begin2D(64, 48);
    r.renderer->renderImage(kQuadrants, 8, 8, 32, 32, 0, 0, 4, 4, int32_t(kWhite), 0);
    // The first flush uploads the texture and applies the pass. The image queued next then refers
    // to a texture that is already known, which is the state the discard below has to disturb.
    r.renderer->flush2DPipe();
    r.renderer->renderImage(kQuadrants, 8, 8, 32, 32, 0, 0, 4, 4, int32_t(kWhite), 0);
    // Dropped while it is the batch's image (a purge of menu textures); the flush decodes it again.
    r.renderer->discardTexture(kQuadrants);
    // The pixels must be registered again before end2D, whose flush decodes the texture from them.
    putQuadrants(kQuadrants);
    r.renderer->end2D();
    // Two pixels either side of the quadrant edges: NEAREST keeps them pure, LINEAR would mix.
    const struct {
        int x, y;
        uint32_t rgb;
    } probes[] = {{22, 12, 0xFF0000}, {25, 12, 0x00FF00}, {22, 36, 0x0000FF}, {25, 36, 0xFFFFFF}};
    // A texel covers 32 / 4 = 8 pixels, so the texel centres around the edge at x = 24 lie at 20
    // and 28. Pixel 22 has its centre at 22.5 and would take about 31% of the green neighbour
    // under LINEAR.
    for (auto p : probes)
        EXPECT_EQ(r.at(p.x, p.y), p.rgb) << p.x << "," << p.y << std::hex << " " << r.at(p.x, p.y);
}

TEST(Render2DReadBack, AMarkerAtTheLogicalTopLeftLandsInThePhysicalCornerOfTheOrientation) {
    // The surface is 64x48; a quarter-turned screen is 48x64 to the game.
    const struct {
        int32_t o;
        int x, y;
    } cases[] = {{0, 3, 3}, {1, 3, 3}, {2, 60, 3}, {3, 60, 44}, {4, 3, 44}};
    for (auto c : cases) {
        SCOPED_TRACE(c.o);
        ReadBack r(64, 48);
        ASSERT_TRUE(r.ready());
        core::MainThread::setInstance(std::make_shared<OrientedCanvas>(c.o));
        // Orientations 2 and 4 are the quarter turns, so the game's width and height swap against
        // those of the surface.
        const bool turned = c.o == 2 || c.o == 4;
        r.begin2D(turned ? 48 : 64, turned ? 64 : 48);
        r.renderer->fillRect2D(0, 0, 8, 8, int32_t(kRed));
        r.renderer->end2D();
        // All four corners are read in each case, so a marker in the wrong corner fails twice:
        // once where it is missing and once where it appears.
        for (auto [x, y] : {std::pair{3, 3}, {60, 3}, {60, 44}, {3, 44}})
            EXPECT_EQ(r.at(x, y), x == c.x && y == c.y ? 0xFF0000u : 0u) << x << "," << y;
    }
}

TEST(Render2DReadBack, ASnapshotOfTheFrameDrawnBackShowsTheSamePixels) {
    ReadBack r(64, 48);
    ASSERT_TRUE(r.ready());
    r.begin2D(64, 48);
    r.renderer->renderImage(kQuadrants, 8, 8, 32, 32, 0, 0, 4, 4, int32_t(kWhite), 0);
    r.renderer->fillRect2D(48, 30, 10, 10, int32_t(kGreen));
    r.renderer->end2D();
    const int32_t target = r.renderer->createRenderTarget(-1, 64, 48);
    // The copy must be taken before the clear. The black pixel checked after the clear shows that
    // whatever is read at the end came from the copy and not from the old frame.
    r.renderer->makeSnapShot(target);
    r.renderer->clearColorBuffer(int32_t(0xFF000000));
    EXPECT_EQ(r.at(14, 14), 0u);
    r.renderer->begin2D(nullptr);
    // Row 0 of the copy is the frame's bottom row: the source runs upward.
    r.renderer->renderImage(target, 0, 0, 64, 48, 0, 48, 64, -48, int32_t(kWhite), 0);
    r.renderer->end2D();
    const struct {
        int x, y;
        uint32_t rgb;
    } probes[] = {{14, 14, 0xFF0000}, {34, 14, 0x00FF00}, {14, 34, 0x0000FF}, {34, 34, 0xFFFFFF},
                  {52, 34, 0x00FF00}, {52, 10, 0x000000}, {3, 44, 0x000000}};
    for (auto p : probes) EXPECT_EQ(r.at(p.x, p.y), p.rgb) << p.x << "," << p.y;
}

}  // namespace
