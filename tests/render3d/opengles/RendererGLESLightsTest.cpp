// Lights, the view projection per screen orientation, the light projection, the planar shadow
// matrix and the sky's camera moves, on a recording GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/app/GCanvas.h"
#include "core/app/MainThread.h"
#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "platform/RecordingGL11.h"
#include "render3d/SceneDesc.h"
#include "render3d/VCamera.h"
#include "render3d/opengles/GLESFixture.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/PixelGraphics.h"

namespace {

using Calls = std::vector<std::string>;
using M16 = std::array<float, 16>;

// Keeps the float arguments of the calls the tests look at.
class CapturingGL : public platform::RecordingGL11 {
  public:
    // The recorded strings round their floats, for example to 384.521484, so tests that compare
    // exact values such as 384.521484375 use these lists instead.
    std::vector<std::array<float, 6>> frustums;
    std::vector<std::array<int32_t, 4>> viewports;
    std::vector<M16> matrices;
    std::vector<std::pair<int32_t, std::array<float, 4>>> lights;  // GL_POSITION, AMBIENT, DIFFUSE

    void glFrustumf(float l, float r, float b, float t, float n, float f) override {
        // Each override keeps the raw values and then calls the base, so a call shows up both in
        // these lists and in the recorded strings.
        frustums.push_back({l, r, b, t, n, f});
        RecordingGL11::glFrustumf(l, r, b, t, n, f);
    }
    void glViewport(int32_t x, int32_t y, int32_t w, int32_t h) override {
        viewports.push_back({x, y, w, h});
        RecordingGL11::glViewport(x, y, w, h);
    }
    void glMultMatrixf(const float* m) override {
        // The sixteen floats are copied because the pointer belongs to the caller and need not
        // outlive the call.
        M16 a;
        std::copy(m, m + 16, a.begin());
        matrices.push_back(a);
        RecordingGL11::glMultMatrixf(m);
    }
    void glLightfv(int32_t light, int32_t pname, const float* p) override {
        // Four floats are read, which suits position, ambient and diffuse but would run past the
        // end of a scalar parameter. The light number is not kept, so tests that need the slot
        // look at the strings of glEnable and glDisable.
        lights.push_back({pname, {p[0], p[1], p[2], p[3]}});
        RecordingGL11::glLightfv(light, pname, p);
    }
};

// A canvas that answers a screen size and a physical orientation.
class OrientedCanvas : public core::GCanvas {
  public:
    // The screen is a 480x320 landscape one by default. A test may change the fields after
    // installing the canvas, since the getters read them on each call.
    int32_t orientation = 0, width = 480, height = 320;
    int32_t getPhysicalScreenOrientation() override { return orientation; }
    int32_t getScreenWidth() override { return width; }
    int32_t getScreenHeight() override { return height; }
};

// Opens some of the base's members to the tests and lets them hand in a GL directly, without EGL
// or begin. That makes it possible to compare what happens before a GL exists with what happens
// after.
class Renderer : public render3d::opengles::RendererGLES11 {
  public:
    using RendererGLES::mLightCamera;
    using RendererGLES::mLightMatrix;
    using RendererGLES::mProjectedLightMaterial;
    using RendererGLES::setShadowMatrix;
    void useGL(std::shared_ptr<platform::GL11> gl) { mGL = std::move(gl); }
    int32_t far() const { return mFar; }
};

constexpr int32_t kLights = 2126, kPasses = 1828, kMaterials = 1885, kTexture = 2300;

// A type-1 light row: ambient, diffuse, direction (towards the light).
std::vector<int32_t> directional(int32_t ambient, int32_t diffuse, int32_t dx, int32_t dy, int32_t dz) {
    // A row has 15 cells: type, three of ambient, three of diffuse, three of position, three of
    // direction, then the material and the field of view that projected lights use. Colours are in
    // units of 1024, so 512 reaches GL as 0.5.
    return {1, ambient, ambient, ambient, diffuse, diffuse, diffuse, 0, 0, 0, dx, dy, dz, -1, 0};
}

void setLightTable(const std::vector<std::vector<int32_t>>& rows) {
    std::vector<int32_t> cells;
    for (const auto& r : rows) cells.insert(cells.end(), r.begin(), r.end());
    // The table is one flat array of 15 cells per row, so a row of another length would shift all
    // the rows after it.
    core::RM::setResource(core::newArray<int32_t>(cells), kLights, 4, 15, int32_t(rows.size()));
}

int count(const Calls& calls, const std::string& call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// The matrix applied to a point (column-major, w = 1).
std::array<float, 3> apply(const M16& m, float x, float y, float z) {
    // The translation sits in elements 12 to 14. The fourth row is not computed and nothing is
    // divided by w, so this fits affine matrices but not a projection.
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

class RendererGLESLightsTest : public mathtest::MathTest {
  protected:
    void SetUp() override {
        MathTest::SetUp();
        glestest::setStateTable();
        renderer = std::make_unique<Renderer>();
        // The GL goes in directly, so the recording starts without the calls that begin would
        // make.
        renderer->useGL(gl);
    }
    void TearDown() override {
        core::MainThread::setInstance(nullptr);
        renderer.reset();
        MathTest::TearDown();
    }
    // Installs a new canvas as the global instance, replacing the one before, and returns it so
    // that the caller can still change the screen size. The orientation has to be in place before
    // the setViewport or setCamera that should follow it.
    std::shared_ptr<OrientedCanvas> canvas(int32_t orientation) {
        auto c = std::make_shared<OrientedCanvas>();
        c->orientation = orientation;
        core::MainThread::setInstance(c);
        return c;
    }

    std::shared_ptr<CapturingGL> gl = std::make_shared<CapturingGL>();
    std::unique_ptr<Renderer> renderer;
};

TEST_F(RendererGLESLightsTest, ViewportAndFrustumFollowThePhysicalOrientation) {
    // ea is e * 480 / 320 = e * 1.5. The smaller extent belongs to the 320 side and the larger to
    // the 480 side, so a quarter turn swaps the two pairs in the frustum along with the viewport's
    // sides.
    const float e = 256.34765625f, ea = 384.521484375f;
    struct Case {
        int32_t orientation;
        std::array<int32_t, 4> viewport;
        std::array<float, 6> frustum;
    } cases[] = {
        {1, {0, 0, 480, 320}, {-ea, ea, -e, e, 700, 328000}},
        {0, {0, 0, 480, 320}, {-ea, ea, -e, e, 700, 328000}},
        {3, {0, 0, 480, 320}, {-ea, ea, -e, e, 700, 328000}},
        {2, {0, 0, 320, 480}, {-e, e, -ea, ea, 700, 328000}},
        {4, {0, 0, 320, 480}, {-e, e, -ea, ea, 700, 328000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        canvas(c.orientation);
        gl->frustums.clear();
        gl->viewports.clear();
        renderer->setViewport(0, 0, 480, 320);
        ASSERT_EQ(gl->frustums.size(), 1u);
        EXPECT_EQ(gl->viewports[0], c.viewport);
        EXPECT_EQ(gl->frustums[0], c.frustum);
    }
    // The recording is not cleared in the loop, so this counts over all five cases. Orientations
    // 1, 0 and 3 share the unturned frustum, which makes three.
    EXPECT_EQ(count(gl->calls(), "glFrustumf(-384.521484, 384.521484, -256.347656, 256.347656, 700, 328000)"),
              3);

    // A viewport inset in the screen, and a portrait one (the field of view spans its width).
    auto c = canvas(1);
    gl->viewports.clear();
    gl->frustums.clear();
    renderer->setViewport(10, 20, 200, 100);
    // GL measures the viewport from the bottom left and the game from the top left, so y becomes
    // 320 - 20 - 100 = 200.
    EXPECT_EQ(gl->viewports.back(), (std::array<int32_t, 4>{10, 320 - 20 - 100, 200, 100}));
    canvas(2);
    renderer->setViewport(10, 20, 200, 100);
    // In a quarter turn the axes swap: the logical y gives the physical x, 320 - 20 - 100 = 200,
    // and the logical x gives the physical y, 480 - 10 - 200 = 270. The size changes from 200x100
    // to 100x200.
    EXPECT_EQ(gl->viewports.back(), (std::array<int32_t, 4>{320 - 20 - 100, 480 - 10 - 200, 100, 200}));
    canvas(0)->width = 320;
    renderer->setViewport(0, 0, 320, 480);
    EXPECT_EQ(gl->frustums.back(), (std::array<float, 6>{-e, e, -ea, ea, 700, 328000}));
    // A camera move keeps the projection.
    gl->frustums.clear();
    renderer->setCamera(core::Point3D(0, 0, -1000), core::Point3D(0, 0, 0));
    EXPECT_TRUE(gl->frustums.empty());
}

TEST_F(RendererGLESLightsTest, TheViewMatrixTakesWorldPointsIntoGLEyeSpaceAndOrientationsTurnIt) {
    canvas(0);
    renderer->setViewport(0, 0, 480, 320);
    // Looking from -Z at the origin: GL's eye space has the target straight ahead on -Z.
    const core::Point3D eye(100, 200, -1000);
    // Sets the same camera under another orientation and returns the one matrix it sent. Eye and
    // target stay fixed, so differences between the results come from the orientation alone.
    auto view = [&](int32_t orientation) {
        canvas(orientation);
        gl->matrices.clear();
        renderer->setCamera(eye, core::Point3D(100, 200, 0));
        EXPECT_EQ(gl->matrices.size(), 1u);
        return gl->matrices.back();
    };
    const M16 upright = view(0);
    // This point is the camera's target, 1000 units in front of the eye, so it has to come out at
    // x = 0, y = 0, z = -1000.
    auto ahead = apply(upright, 100, 200, 0);
    EXPECT_NEAR(ahead[0], 0, 1e-3);
    EXPECT_NEAR(ahead[1], 0, 1e-3);
    EXPECT_NEAR(ahead[2], -1000, 1);
    auto up = apply(upright, 100, 300, -1000);
    EXPECT_NEAR(up[1], 100, 0.5);
    // Right-handed: looking along world +Z with Y up, world +X is on the left.
    auto left = apply(upright, 200, 200, -1000);
    EXPECT_NEAR(left[0], -100, 0.5);
    EXPECT_EQ(upright, view(1));

    // Orientation 3 negates the view's X and Y rows; 2 and 4 swap them with one sign.
    const M16 flipped = view(3), turned2 = view(2), turned4 = view(4);
    // The loop runs over the columns, where 4 * c is the X row and 4 * c + 1 the Y row. Column 3
    // is included, so the translation must turn as well. In orientation 2 the new X is the old Y
    // and the new Y is minus the old X: a point 100 above the view axis ends up 100 to its right.
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_FLOAT_EQ(flipped[4 * c], -upright[4 * c]);
        EXPECT_FLOAT_EQ(flipped[4 * c + 1], -upright[4 * c + 1]);
        EXPECT_FLOAT_EQ(flipped[4 * c + 2], upright[4 * c + 2]);
        EXPECT_FLOAT_EQ(turned2[4 * c], upright[4 * c + 1]);
        EXPECT_FLOAT_EQ(turned2[4 * c + 1], -upright[4 * c]);
        EXPECT_FLOAT_EQ(turned4[4 * c], -upright[4 * c + 1]);
        EXPECT_FLOAT_EQ(turned4[4 * c + 1], upright[4 * c]);
    }
    // The eye follows the camera.
    EXPECT_EQ(renderer->getEyePos().z, -1000.0f);
    EXPECT_NEAR(renderer->getEyeDir().z, 1.0f, 1e-6);
}

TEST_F(RendererGLESLightsTest, FiveLightSlotsTypeOneLightsAreDirectionalWithAmbientAndDiffuse) {
    // Directions are normalised: (0, 2048, 0) becomes (0, 1, 0), and (3072, 0, 4096), a 3-4-5
    // triangle, becomes (0.6, 0, 0.8). The third row has a type that setLight does not accept.
    setLightTable({directional(512, 1024, 0, 2048, 0),
                   directional(0, 256, 3072, 0, 4096),
                   {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_FALSE(renderer->hasLights());
    EXPECT_EQ(renderer->setLight(kLights, 0), 0);
    // A light sends its position, ambient and diffuse in this order. The position has w = 0, which
    // makes the light directional in GL.
    ASSERT_EQ(gl->lights.size(), 3u);
    EXPECT_EQ(gl->lights[0].first, platform::gl::POSITION);
    EXPECT_EQ(gl->lights[0].second, (std::array<float, 4>{0, 1, 0, 0}));
    EXPECT_EQ(gl->lights[1].second, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(gl->lights[2].second, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(renderer->getLightDir().y, 1.0f);
    // Slots 1 to 4; the sixth light finds none and changes nothing.
    for (int32_t slot = 1; slot < 5; ++slot) EXPECT_EQ(renderer->setLight(kLights, 1), slot);
    gl->clear();
    gl->lights.clear();
    // When all five slots are taken, setLight returns -1 and sends nothing, so the lights already
    // on are left alone.
    EXPECT_EQ(renderer->setLight(kLights, 1), -1);
    EXPECT_TRUE(gl->calls().empty());
    // Only slot 0 sets the light direction.
    EXPECT_EQ(renderer->getLightDir().y, 1.0f);
    // Releasing slot 2 turns off GL_LIGHT2 (0x4002), while -1, the value setLight returns when it
    // fails, is accepted and ignored. Slot 2 is then the one free slot, so the next light has to
    // land there.
    renderer->disableLight(2);
    renderer->disableLight(-1);
    EXPECT_EQ(gl->calls(), (Calls{"glDisable(0x4002)"}));
    EXPECT_EQ(renderer->setLight(kLights, 1), 2);
    EXPECT_NEAR(gl->lights[0].second[0], 0.6f, 1e-6);
    EXPECT_NEAR(gl->lights[0].second[2], 0.8f, 1e-6);
    EXPECT_EQ(count(gl->calls(), "glEnable(0x4002)"), 1);
    // Another type is ignored.
    gl->clear();
    EXPECT_EQ(renderer->setLight(kLights, 2), -1);
    EXPECT_TRUE(gl->calls().empty());
    for (int32_t slot = 0; slot < 5; ++slot) renderer->disableLight(slot);
    EXPECT_FALSE(renderer->hasLights());
}

TEST_F(RendererGLESLightsTest, LightsSetBeforeGLExistsTakeTheirSlotsAndGLLightsComeOn) {
    for (int32_t light = 0; light < 6; ++light) {
        SCOPED_TRACE(light);
        setLightTable({directional(0, 1024, 0, 1024, 0)});
        Renderer r;
        // Without a GL the lights are still counted: a fresh renderer with none reports false, and
        // one to five give true.
        for (int i = 0; i < light; ++i) r.setLight(kLights, 0);
        EXPECT_EQ(r.hasLights(), light > 0);
    }
    // With GL: six lights, GL_LIGHT0 to GL_LIGHT4 on.
    setLightTable({directional(0, 1024, 0, 1024, 0)});
    // Six lights are asked for and five get a slot, so GL_LIGHT0 to GL_LIGHT4 are enabled once
    // each and 0x4005 never is.
    for (int i = 0; i < 6; ++i) renderer->setLight(kLights, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(count(gl->calls(), "glEnable(0x400" + std::to_string(i) + ")"), 1);
    EXPECT_EQ(count(gl->calls(), "glEnable(0x4005)"), 0);
}

TEST_F(RendererGLESLightsTest, LightsSetBeforeTheFirstBeginComeOnInGLWhenItIsMade) {
    auto display = std::make_shared<glestest::FakeDisplay>();
    // The fake display must hand out the capturing GL, so it is swapped in before begin asks for
    // one.
    display->gl = gl;
    platform::EGL10::setEGL(display);
    setLightTable({directional(512, 1024, 0, 2048, 0), directional(0, 256, 3072, 0, 4096)});
    Renderer r;
    EXPECT_EQ(r.setLight(kLights, 0), 0);
    EXPECT_EQ(r.setLight(kLights, 1), 1);
    EXPECT_EQ(r.setLight(kLights, 1), 2);
    r.disableLight(2);  // released before GL: stays off
    // begin obtains the GL and sends it the lights that already hold a slot.
    r.begin(std::make_shared<PixelGraphics>(1, 1), 0);
    platform::EGL10::setEGL(nullptr);
    EXPECT_EQ(count(gl->calls(), "glEnable(0x4000)"), 1);
    EXPECT_EQ(count(gl->calls(), "glEnable(0x4001)"), 1);
    EXPECT_EQ(count(gl->calls(), "glEnable(0x4002)"), 0);
    using platform::gl::AMBIENT, platform::gl::DIFFUSE, platform::gl::POSITION;
    // The lights arrive in slot order, three values each: slot 0 and then slot 1, with 256 / 1024
    // = 0.25 as the second diffuse. The exact count of six matters, because it shows that the
    // released slot 2 sent nothing.
    const std::pair<int32_t, std::array<float, 4>> want[] = {
        {POSITION, {0, 1, 0, 0}}, {AMBIENT, {0.5f, 0.5f, 0.5f, 1}},
        {DIFFUSE, {1, 1, 1, 1}},  {POSITION, {0.6f, 0, 0.8f, 0}},
        {AMBIENT, {0, 0, 0, 1}},  {DIFFUSE, {0.25f, 0.25f, 0.25f, 1}}};
    ASSERT_EQ(gl->lights.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(gl->lights[i].first, want[i].first) << i;
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(gl->lights[i].second[c], want[i].second[c], 1e-6) << i;
    }
    EXPECT_EQ(r.getLightDir().y, 1.0f);
}

TEST_F(RendererGLESLightsTest, SetLightColorWritesTheDiffuseCellsAtEightTimesTheChannel) {
    setLightTable({directional(0, 0, 0, 1024, 0)});
    // The channels 0x80, 0x40 and 0x20 are 128, 64 and 32, stored as 1024, 512 and 256 in cells 4
    // to 6. In units of 1024, 0x80 is thus full intensity. The top byte 0x12 reaches neither these
    // cells nor the ambient cell 3.
    renderer->setLightColor(kLights, 0, 0x12804020);
    EXPECT_EQ(core::RM::getValue(kLights, 0, 4), 1024);
    EXPECT_EQ(core::RM::getValue(kLights, 0, 5), 512);
    EXPECT_EQ(core::RM::getValue(kLights, 0, 6), 256);
    EXPECT_EQ(core::RM::getValue(kLights, 0, 3), 0);
    // setLightColor changes the table and nothing in GL. The new colour takes effect with the next
    // setLight, which reads the row again.
    EXPECT_TRUE(gl->calls().empty());
    renderer->setLight(kLights, 0);
    EXPECT_EQ(gl->lights.back().second, (std::array<float, 4>{1, 0.5f, 0.25f, 1}));
}

TEST_F(RendererGLESLightsTest, AProjectedLightSetsItsCameraAndTheTextureMatrixMapsItsFieldOntoZeroToOne) {
    // Pass 0 without a texture, pass 1 with one of 128 x 64; material 0 lists both.
    std::vector<int32_t> pass(29, 0), textured(29, 0);
    // Cell 13 of a pass row holds the texture id, and -1 means none.
    pass[13] = -1;
    textured[13] = kTexture;
    std::vector<int32_t> cells = pass;
    cells.insert(cells.end(), textured.begin(), textured.end());
    core::RM::setResource(core::newArray<int32_t>(cells), kPasses, 4, 29, 2);
    // A material row lists its passes and fills the rest with -1. Material 0 has passes 0 and 1,
    // material 1 just the untextured pass 0.
    core::RM::setResource(
        core::newArray<int32_t>(std::vector<int32_t>{5, 0, 0, 1, -1, -1, 6, 0, 0, -1, -1, -1}), kMaterials, 4,
        6, 2);
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>(128 * 64)), kTexture, 4, 128, 64);
    renderer->setRendererProperty(0, kMaterials);
    renderer->setRendererProperty(1, kPasses);
    // Above the origin looking down, field of view 2048.
    setLightTable({{2, 0, 0, 0, 0, 0, 0, 0, 3000, 0, 0, -3000, 0, 0, 2048},
                   {2, 0, 0, 0, 0, 0, 0, 0, 3000, 0, 0, -3000, 0, 1, 700}});
    // A type-2 light is a projector, not a GL light: it takes no slot, so setLight returns -1 even
    // though it has set the material and the light camera. The -1 is therefore not a sign of
    // failure here.
    EXPECT_EQ(renderer->setLight(kLights, 0), -1);
    EXPECT_FALSE(renderer->hasLights());
    EXPECT_EQ(renderer->mProjectedLightMaterial, 0);
    // The camera takes its size from the texture of the material's first textured pass. Pass 0 has
    // none and is skipped, so pass 1 supplies 128 x 64.
    EXPECT_EQ(renderer->mLightCamera->getWidth(), 128);
    EXPECT_EQ(renderer->mLightCamera->getHeight(), 64);
    EXPECT_EQ(renderer->mLightCamera->getNear(), 1024);
    EXPECT_EQ(renderer->mLightCamera->getFar(), 32768);
    EXPECT_EQ(renderer->mLightCamera->getPosition().y, 3000);

    gl->clear();
    // The scale 1/2048 = 0.00048828125 divides by the field of view, and the scale and translation
    // by 0.5 then move -1..1 onto 0..1. GL applies the last matrix given to a point first, so the
    // order of these calls cannot change.
    renderer->applyLightProjection();
    const Calls calls = gl->calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 4),
              (Calls{"glLoadIdentity()", "glTranslatef(0.5, 0.5, 0.5)", "glScalef(0.5, 0.5, 0.5)",
                     "glScalef(0.00048828125, 0.00048828125, 0.00048828125)"}));
    // Texture coordinate of a world point: 0.5 + 0.5 (light matrix · p) / fov.
    auto st = [&](float x, float z) {
        auto q = apply(renderer->mLightMatrix->m, x, 0, z);
        return std::array<float, 2>{0.5f + 0.5f * q[0] / 2048, 0.5f + 0.5f * q[1] / 2048};
    };
    auto centre = st(0, 0);
    EXPECT_NEAR(centre[0], 0.5f, 1e-4);
    EXPECT_NEAR(centre[1], 0.5f, 1e-4);
    for (auto [x, z] : {std::pair{2048.0f, 0.0f}, {-2048.0f, 0.0f}, {0.0f, 2048.0f}, {0.0f, -2048.0f}}) {
        auto c = st(x, z);
        // A ground point 2048 from the centre along one axis lies on the edge of the field: one
        // texture coordinate is 0 or 1 and the other stays at 0.5. Taking the smaller and the
        // larger offset leaves open which axis it is and in which direction it runs.
        EXPECT_NEAR(std::min(std::abs(c[0] - 0.5f), std::abs(c[1] - 0.5f)), 0.0f, 1e-3);
        EXPECT_NEAR(std::max(std::abs(c[0] - 0.5f), std::abs(c[1] - 0.5f)), 0.5f, 1e-3);
    }
    // A material without a textured pass makes a 256 x 256 projector.
    renderer->setLight(kLights, 1);
    EXPECT_EQ(renderer->mProjectedLightMaterial, 1);
    EXPECT_EQ(renderer->mLightCamera->getWidth(), 256);
    EXPECT_EQ(renderer->mLightCamera->getHeight(), 256);
}

TEST_F(RendererGLESLightsTest, ThePlanarShadowMatrixPushesPointsAlongTheLightOntoYZero) {
    // The shadow of p is p - L * (p.y / L.y). For L = (0, 2048, -1024) and p = (1, 4, 1) the
    // factor is 4 / 2048, so z becomes 1 + 2 = 3. In the last case the 1 replaces the y of the
    // normalised direction: x is -3, where the raw 1024 would give -3072.
    struct Case {
        int32_t dx, dy, dz;
        std::array<float, 3> point, shadow;
    } cases[] = {
        {0, 1024, 0, {5, 10, 7}, {5, 0, 7}},
        {1024, 1024, 0, {0, 10, 0}, {-10, 0, 0}},
        {0, 2048, -1024, {1, 4, 1}, {1, 0, 3}},
        {1024, 0, 0, {0, 3, 0}, {-3, 0, 0}},  // y = 0 is taken as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx * 10 + c.dz);
        setLightTable({directional(0, 1024, c.dx, c.dy, c.dz)});
        // A new renderer in each case makes the light take slot 0, the one slot that sets the
        // light direction the shadow matrix is built from.
        Renderer r;
        r.useGL(gl);
        r.setLight(kLights, 0);
        gl->matrices.clear();
        r.setShadowMatrix();
        ASSERT_EQ(gl->matrices.size(), 1u);
        auto s = apply(gl->matrices[0], c.point[0], c.point[1], c.point[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i], c.shadow[i], 1e-5);
    }
}

TEST_F(RendererGLESLightsTest, TheSkyMovesTheCameraByItsScaleAndASkySceneLeavesNoFarPlaneBehind) {
    canvas(0);
    renderer->setViewport(0, 0, 480, 320);
    renderer->setCamera(core::Point3D(0, 0, -2000), core::Point3D(0, 0, 0));
    gl->matrices.clear();
    // The scale is in units of 1024, so 256 is a quarter and the camera distance of 2000 becomes
    // 500. Two matrices are expected, one for the sky and one that puts the view back for the rest
    // of the frame.
    renderer->renderSkyMesh(0, 256);
    ASSERT_EQ(gl->matrices.size(), 2u);
    // During the sky the camera stands at a quarter of its distance.
    EXPECT_NEAR(apply(gl->matrices[0], 0, 0, 0)[2], -500, 1e-3);
    EXPECT_NEAR(apply(gl->matrices[1], 0, 0, 0)[2], -2000, 1e-3);
    EXPECT_EQ(renderer->getVCamera()->getPosition().z, -2000);

    gl->frustums.clear();
    renderer->renderSkyScene(std::make_shared<render3d::SceneDesc>(), 0);
    // The far plane is eight times as far during the sky scene, 328000 * 8 = 2624000, and a second
    // frustum restores it. Without that one, whatever is drawn next would use the sky's depth
    // range.
    ASSERT_EQ(gl->frustums.size(), 2u);
    EXPECT_EQ(gl->frustums[0][5], 328000.0f * 8);
    EXPECT_EQ(gl->frustums[1][5], 328000.0f);
    EXPECT_EQ(renderer->far(), 328000);
}

TEST_F(RendererGLESLightsTest, NothingReachesGLBeforeItExists) {
    Renderer r;
    r.setViewport(0, 0, 64, 48);
    r.setCamera(core::Point3D(0, 0, -10), core::Point3D(0, 0, 0));
    setLightTable({directional(0, 1024, 0, 1024, 0)});
    // Slots are handed out without a GL too, so the first light gets 0 as usual.
    EXPECT_EQ(r.setLight(kLights, 0), 0);
    r.disableLight(0);
    // The projection waits for the first change with GL.
    r.useGL(gl);
    r.setCamera(core::Point3D(0, 0, -10), core::Point3D(0, 0, 0));
    EXPECT_EQ(gl->frustums.size(), 1u);
}

}  // namespace
