// 3D drawing read back from a pbuffer: generated meshes placed through the camera, depth, face
// culling, two texture units, blending, morphing, planar shadows, lighting, depth-first scenes
// and the sky object.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/app/MainThread.h"
#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "platform/EGL10.h"
#include "platform/Files.h"
#include "platform/GL11.h"
#include "platform/RealGL11.h"
#include "platform/RecordingGL11.h"
#include "render3d/SceneDesc.h"
#include "render3d/SceneObject.h"
#include "render3d/opengles/GLESFixture.h"
#include "render3d/opengles/MeshBuilder.h"
#include "render3d/opengles/MorphController.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/Pbuffer.h"
#include "support/PixelGraphics.h"

using glestest::Calls;
using glestest::MeshSpec;
namespace gl = platform::gl;

namespace {

// Draws small generated scenes with the real GL and compares single pixels with colours worked out
// by hand. A Frame writes passes, materials, meshes and objects into RM, sets up the renderer and
// looks from z = -1000 at the origin; tests then clear, draw and read back. Materials are found by
// the hash of a mesh's material name, so a mesh named "m0" is drawn with pass 0. The last test
// loads the built content instead of generated tables. These ids are where the tables are stored.
constexpr int32_t kPasses = 1828, kMaterials = 1885, kObjects = 1886, kBackgrounds = 2006, kLights = 2126;
// Mesh i is stored under 2400 + i, and its object row refers to it by that id.
constexpr int32_t kMesh = 2400;
// Blue as 24-bit RGB, the form in which pixels are read back; a pixel with this value was not
// drawn on.
constexpr uint32_t kBackground = 0x0000FF;

using Renderer = render3d::opengles::RendererGLES11;

// Pass columns the tests change.
enum Col {
    // The enumerators are positions in the 29-cell pass row, so they index it directly.
    CULL = 1,
    LIGHT = 2,
    DTEST = 3,
    DWRITE = 4,
    BLEND = 6,
    TEX0 = 13,
    TEX1 = 14,
    ENV0 = 25,
    ENV1 = 26,
    VCOL = 27
};

std::vector<int32_t> pass(std::initializer_list<std::pair<Col, int32_t>> cells) {
    std::vector<int32_t> row = glestest::basePass();
    // Culling goes off before the given cells are written, so the winding of a mesh does not
    // matter unless a test asks for it with {CULL, 1}.
    row[CULL] = 0;
    for (auto [c, v] : cells) row[static_cast<std::size_t>(c)] = v;
    return row;
}

// A frame on a 64 x 48 pbuffer with the real GL behind a recorder that checks every call.
class Frame : public glestest::ReadBack {
  public:
    // Material i has the name "m<i>" and the single pass i.
    Frame(const std::vector<std::vector<int32_t>>& passes, const std::vector<MeshSpec>& meshes,
          const std::vector<int32_t>& objectFlags = {})
        : glestest::ReadBack(
              64, 48, kPasses, [&] { putTables(passes, meshes, objectFlags); }, kBackground,
              [](Renderer& r) {
                  // Property 0 names the material table. Property 3 is the material for planar
                  // shadows, and -1 means that none are drawn.
                  r.setRendererProperty(0, kMaterials);
                  r.setRendererProperty(3, -1);
              }) {
        // The base may end up without a renderer; the tests then stop at their ready() check.
        if (!renderer) return;
        renderer->init(kObjects);
        renderer->setViewport(0, 0, 64, 48);
        // The default view is level and along +z. Tests that need another view replace it after
        // construction.
        renderer->setCamera(core::Point3D(0, 0, -1000), core::Point3D(0, 0, 0));
    }
    // Static because it is run on behalf of the base's constructor, when the Frame itself is not
    // yet built and its members must not be used.
    static void putTables(const std::vector<std::vector<int32_t>>& passes,
                          const std::vector<MeshSpec>& meshes, const std::vector<int32_t>& objectFlags) {
        std::vector<int32_t> cells, materials, objects;
        for (std::size_t i = 0; i < passes.size(); ++i) {
            cells.insert(cells.end(), passes[i].begin(), passes[i].end());
            // Hashing "m0", "m1" and so on here is what lets a mesh find its material by name
            // alone.
            const std::string name = "m" + std::to_string(i);
            materials.insert(materials.end(), {render3d::opengles::materialNameHash(std::string_view(name)),
                                               0, int32_t(i), -1, -1, -1});
        }
        core::RM::setResource(core::newArray<int32_t>(cells), kPasses, 4, 29, int32_t(passes.size()));
        core::RM::setResource(core::newArray<int32_t>(materials), kMaterials, 4, 6, int32_t(passes.size()));
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            testsupport::putBytes(kMesh + int32_t(i), glestest::meshBytes(meshes[i]));
            // Missing entries count as 0, so a test lists flags only for objects that need them.
            int32_t flags = i < objectFlags.size() ? objectFlags[i] : 0;
            objects.insert(objects.end(), {0, -1, flags, kMesh + int32_t(i), 1});
        }
        core::RM::setResource(core::newArray<int32_t>(objects), kObjects, 4, 5, int32_t(meshes.size()));
    }
    // Draws one row of the object table at a position. Each call makes a new SceneObject, so
    // neither position nor colour carries over from an earlier draw; the default is opaque white.
    void draw(int32_t object, core::Point3D position, uint32_t argb = 0xFFFFFFFF) {
        auto o = std::make_shared<render3d::SceneObject>();
        o->objectId = object;
        o->position = position;
        o->colour = static_cast<int32_t>(argb);
        renderer->drawObject(o);
    }
};

// Allows a difference in the colour for results that go through blending, lighting or texture
// arithmetic, where rounding may differ between GL implementations.
bool near(uint32_t got, uint32_t want, int tolerance) { return glestest::nearColour(got, want, tolerance); }

// Works on its own copy, so one mesh can be given to several objects under different materials.
MeshSpec named(MeshSpec m, const char* material) {
    m.material = material;
    return m;
}

// The camera at -1000 on z sees 366 units of height over 24 pixels: a square of half size 200 covers
// about 13 pixels around the centre.
TEST(SceneDrawReadBack, ASquareShowsItsColourAtTheCentreAndItsBackIsNotDrawn) {
    // The same four corners with the triangles wound the other way round, which turns the square's
    // back to the camera. This pass has culling on, so it must vanish.
    MeshSpec back = glestest::square(200);
    back.indices = {0, 1, 2, 0, 2, 3};
    Frame f({pass({{CULL, 1}})}, {named(glestest::square(200), "m0"), named(back, "m0")});
    ASSERT_TRUE(f.ready());
    f.draw(0, {0, 0, 0}, 0xFFFF0000);
    EXPECT_EQ(f.at(32, 24), 0xFF0000u);
    // The square reaches 200 x 24 / 366, about 13 pixels, from the centre at (32, 24). (24, 18) is
    // 8 and 6 pixels away and so inside; (50, 24) is 18 away and outside.
    EXPECT_EQ(f.at(24, 18), 0xFF0000u);
    EXPECT_EQ(f.at(2, 2), kBackground);
    EXPECT_EQ(f.at(50, 24), kBackground);
    // Wipes the first square, which would otherwise still be there where the culled one is
    // expected to be missing.
    f.clear();
    f.draw(1, {0, 0, 0}, 0xFFFF0000);
    EXPECT_EQ(f.at(32, 24), kBackground);
    // Placed off centre: world +x lies to the left of a camera looking along +z.
    f.clear();
    f.draw(0, {300, 0, 0}, 0xFF00FF00);
    EXPECT_EQ(f.at(32, 24), kBackground);
    // 300 units are about 20 pixels, so the square now spans columns 0 to 25: 21 is inside and the
    // centre is not.
    EXPECT_EQ(f.at(21, 24), 0x00FF00u);
    EXPECT_EQ(f.renderer->getMaterialBinds() > 0, true);
}

TEST(SceneDrawReadBack, TheNearerSquareWinsWhicheverIsDrawnFirst) {
    Frame f({pass({})}, {named(glestest::square(200), "m0")});
    ASSERT_TRUE(f.ready());
    for (bool farFirst : {true, false}) {
        SCOPED_TRACE(farFirst);
        f.clear();
        // At z = 400 the red square is 1400 units from the camera instead of 1000. It still covers
        // about 9 pixels around the centre, so both squares compete for the pixel being read.
        if (farFirst) f.draw(0, {0, 0, 400}, 0xFFFF0000);
        f.draw(0, {0, 0, 0}, 0xFF00FF00);
        if (!farFirst) f.draw(0, {0, 0, 400}, 0xFFFF0000);
        EXPECT_EQ(f.at(32, 24), 0x00FF00u);
    }
}

TEST(SceneDrawReadBack, TwoModulatedUnitsGiveTheProductOfTheirTexelsAndBlendingMixesWithThePicture) {
    // GL_MODULATE, which multiplies the unit's texel with the colour coming in from the stage
    // before.
    const int32_t modulate = 0x2100;
    Frame f({pass({{TEX0, 0}, {TEX1, 0}, {ENV0, modulate}, {ENV1, modulate}}),
             pass({{BLEND, 1}, {DWRITE, 0}}), pass({})},
            {named(glestest::square(200, 0xFFFFFFFF, 0x2 | 0x8), "m0"), named(glestest::square(200), "m1"),
             named(glestest::square(200), "m2")});
    ASSERT_TRUE(f.ready());
    // One texel per unit, bound straight: the pass switches the units on without binding.
    platform::GL11& gl = *f.renderer->getGL();
    uint32_t names[2] = {0, 0};
    gl.glGenTextures(2, names);
    // Channel by channel the product is 255 x 128 / 255 = 128, 128 x 255 / 255 = 128 and 0, hence
    // 0x808000. White vertices leave it unchanged.
    const uint8_t texels[2][4] = {{255, 128, 0, 255}, {128, 255, 255, 255}};
    for (int u = 0; u < 2; ++u) {
        // Goes through the renderer so that its idea of the active unit stays true. The local gl
        // does not get in the way of gl::TEXTURE0, since a name before :: is not looked up among
        // variables.
        f.renderer->setActiveTexture(gl::TEXTURE0 + u);
        gl.glBindTexture(gl::TEXTURE_2D, names[u]);
        // A 1 x 1 image is its own complete mipmap chain, so it can be sampled without any filter
        // being set.
        gl.glTexImage2D(gl::TEXTURE_2D, 0, gl::RGBA, 1, 1, 0, gl::RGBA, gl::UNSIGNED_BYTE, texels[u]);
    }
    f.draw(0, {0, 0, 0});
    EXPECT_TRUE(near(f.at(32, 24), 0x808000u, 1)) << std::hex << f.at(32, 24);
    gl.glDeleteTextures(2, names);

    // Half-transparent red over the blue background, blended and opaque.
    f.clear();
    // Alpha 0x80 is 128 of 255: red gives 128 and the blue background keeps 127, so the mix is
    // 0x80007F.
    f.draw(1, {0, 0, 0}, 0x80FF0000);
    EXPECT_TRUE(near(f.at(32, 24), 0x80007Fu, 1)) << std::hex << f.at(32, 24);
    f.clear();
    // Pass 2 has blending off, so the same half-transparent colour is written as it is and alpha
    // plays no part.
    f.draw(2, {0, 0, 0}, 0x80FF0000);
    EXPECT_EQ(f.at(32, 24), 0xFF0000u);
}

TEST(SceneDrawReadBack, MorphFactorsZeroAndOneMoveTheSquareBetweenItsTargets) {
    MeshSpec m = glestest::square(150, 0xFFFFFFFF, 0x2 | 0x100);
    for (int16_t dx : {int16_t(0), int16_t(-500)}) {
        std::vector<int16_t> t;
        // A target holds three shorts for each vertex, in the order of the mesh's vertices. Target
        // 0 repeats the mesh, target 1 is moved 500 units towards -x.
        for (const auto& v : m.vertices) t.insert(t.end(), {int16_t(v.p[0] + dx), v.p[1], v.p[2]});
        m.morphTargets.push_back(t);
    }
    Frame f({pass({})}, {named(m, "m0")});
    ASSERT_TRUE(f.ready());
    // Without a controller the mesh shows target 0.
    f.draw(0, {0, 0, 0}, 0xFFFF0000);
    EXPECT_EQ(f.at(32, 24), 0xFF0000u);
    auto controller = std::make_shared<render3d::opengles::MorphController>();
    // Ties the controller to object row 0, so later draws of that object take their factor from
    // it.
    f.renderer->annotateObject(0, std::any(controller));
    // Target 1 lies 500 units to the -x side: on the right of the picture.
    const struct {
        // 1024 stands for 1. Going back to 0 in the last row shows that a morph leaves nothing
        // behind for the next draw.
        int32_t factor;
        uint32_t centre, right;
    } cases[] = {{0, 0xFF0000, kBackground}, {1024, kBackground, 0xFF0000}, {0, 0xFF0000, kBackground}};
    for (auto c : cases) {
        SCOPED_TRACE(c.factor);
        controller->set(0, 1, c.factor);
        f.clear();
        f.draw(0, {0, 0, 0}, 0xFFFF0000);
        EXPECT_EQ(f.at(32, 24), c.centre);
        // 500 units are about 33 pixels and the half size of 150 about 10, so the moved square
        // starts near column 55 and covers 58.
        EXPECT_EQ(f.at(58, 24), c.right);
    }
}

TEST(SceneDrawReadBack, APlanarShadowLiesOnYZeroUnderTheObject) {
    // A horizontal square, drawn above the floor at y = 400; the camera looks down at the origin.
    MeshSpec flat = glestest::square(150);
    // Lays the square down by turning its y into z, which leaves it in the plane y = 0 of its own
    // space.
    for (auto& v : flat.vertices) v.p = {v.p[0], 0, v.p[1]};
    // Object flag 4 makes the object cast a planar shadow. The second pass belongs to material 1,
    // used for the shadow below.
    Frame f({pass({}), pass({})}, {named(flat, "m0")}, {4});
    ASSERT_TRUE(f.ready());
    // Cells 10 to 12 of a light row point towards the light, with 1024 for 1. Here that is
    // straight up, so the shadow falls directly below the object, around the origin.
    core::RM::setResource(core::newArray<int32_t>(
                              std::vector<int32_t>{1, 0, 0, 0, 1024, 1024, 1024, 0, 0, 0, 0, 1024, 0, -1, 0}),
                          kLights, 4, 15, 1);
    f.renderer->setLight(kLights, 0);
    // Property 4 is the shadow's colour, seen again as 0x303030 at the centre.
    f.renderer->setRendererProperty(4, static_cast<int32_t>(0xFF303030));
    f.renderer->setCamera(core::Point3D(0, 1000, -1000), core::Point3D(0, 0, 0));
    for (int32_t material : {-1, 1}) {
        SCOPED_TRACE(material);
        f.renderer->setRendererProperty(3, material);
        f.clear();
        f.draw(0, {0, 400, 0}, 0xFFFF0000);
        // The camera looks at the origin, so the centre pixel shows the floor point under the
        // object: the shadow with material 1, bare background with -1.
        EXPECT_EQ(f.at(32, 24), material < 0 ? kBackground : 0x303030u);
        // The object itself, 400 units up, appears about 16 rows above the centre and covers row 9
        // in both cases.
        EXPECT_EQ(f.at(32, 9), 0xFF0000u);
        EXPECT_EQ(f.at(2, 2), kBackground);
    }
}

TEST(SceneDrawReadBack, ALitSquareIsBrightFacingTheLightAndDarkTurnedAway) {
    Frame f({pass({{LIGHT, 1}})}, {named(glestest::square(200, 0xFFFFFFFF, 0x2 | 0x4), "m0")});
    ASSERT_TRUE(f.ready());
    // Diffuse 1, no ambient of the light: 0.8 of the default material's diffuse plus 0.2 x 0.2 of
    // the global ambient when the light falls on the face, the ambient alone when it does not.
    for (auto [dz, want] : {std::pair{-1024, 214u}, {1024, 10u}}) {
        SCOPED_TRACE(dz);
        // The square faces the camera on the -z side, so a light vector of -1024 in z falls on its
        // face and +1024 on its back.
        core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{1, 0, 0, 0, 1024, 1024, 1024, 0, 0,
                                                                           0, 0, 0, dz, -1, 0}),
                              kLights, 4, 15, 1);
        int32_t slot = f.renderer->setLight(kLights, 0);
        f.clear();
        f.draw(0, {0, 0, 0});
        // 0.8 + 0.04 = 0.84 of 255 is 214, and 0.04 alone is 10. The light is white, so the same
        // value is expected in red, green and blue.
        EXPECT_TRUE(near(f.at(32, 24), want << 16 | want << 8 | want, 3)) << std::hex << f.at(32, 24);
        // Frees the slot, or the first light would go on shining on the face when the second is
        // tested.
        f.renderer->disableLight(slot);
    }
}

TEST(SceneDrawReadBack, ADepthFirstSceneGivesThePictureOfANormalOne) {
    Frame f({pass({})}, {named(glestest::square(200), "m0")});
    ASSERT_TRUE(f.ready());
    for (int32_t flags : {0, 2}) {
        SCOPED_TRACE(flags);
        // Drops the scene of the previous round, so renderScenes draws just the one made here.
        f.renderer->clearScenes();
        // A scene of two objects. Flag 2 asks for the depth-first way of drawing, 0 for the normal
        // one.
        int32_t s = f.renderer->createScene(2, 0, flags);
        f.renderer->setObject(s, 0, 0);
        f.renderer->getSceneDesc(s)->objects[0]->colour = static_cast<int32_t>(0xFF00FF00);
        f.renderer->setObject(s, 1, 0);
        f.renderer->getSceneDesc(s)->objects[1]->colour = static_cast<int32_t>(0xFFFF0000);
        // The red object comes second but stands farther away, so depth and not the order in the
        // scene has to decide the pixel.
        f.renderer->getSceneDesc(s)->objects[1]->position = core::Point3D(0, 0, 400);
        f.clear();
        f.renderer->renderScenes();
        EXPECT_EQ(f.at(32, 24), 0x00FF00u);
        EXPECT_EQ(f.at(2, 2), kBackground);
    }
}

TEST(SceneDrawReadBack, TheSkyObjectIsDrawnOverTheClearColour) {
    Frame f({pass({})}, {named(glestest::square(200, 0xFF20C040, 0x2 | 0x20), "m0")}, {1});
    ASSERT_TRUE(f.ready());
    // Vertex colours: the sky brings its own.
    core::RM::setResource(
        core::newArray<int32_t>(std::vector<int32_t>{1 | 4, int32_t(0xFF402010), -1, 0, 512}), kBackgrounds,
        4, 5, 1);
    // Frame has already handed the pass table to the renderer, so the changed cell is followed by
    // naming the table again.
    core::RM::setValue(kPasses, 0, VCOL, 1);
    f.renderer->setRendererProperty(1, kPasses);
    f.renderer->loadObject(0);
    // The row names object 0 as the sky with a factor of 512, one half in units of 1024, and has
    // its own clear colour.
    f.renderer->setBackground(kBackgrounds, 0);
    // At half the camera's distance the sky stands 1500 units ahead, beyond the near plane.
    f.renderer->setCamera(core::Point3D(0, 0, -3000), core::Point3D(0, 0, 0));
    f.clear();
    // Nothing is drawn after clear(), so the green can only come from the sky object that is part
    // of the background.
    EXPECT_EQ(f.at(32, 24), 0x20C040u);
    // The corner lies outside the sky square and shows the background row's colour, no longer the
    // blue of the Frame.
    EXPECT_EQ(f.at(2, 2), 0x402010u);
}

TEST(SceneDrawReadBack, AFillBackgroundStretchesItsImageOverTheViewport) {
    // Pass 0 is the 2D image pass: the batcher's texture, vertex colours, no depth.
    Frame f({pass({{TEX0, -2}, {VCOL, 1}, {DTEST, 0}, {DWRITE, 0}})}, {});
    ASSERT_TRUE(f.ready());
    // A 2 x 2 own-header RGBA texture: red, green over blue, white.
    std::vector<int8_t> b;
    // The header is seven 16-bit values, high byte first, followed by two single bytes; 0x1908 and
    // 0x1401 are GL's RGBA and UNSIGNED_BYTE. The texels follow row by row, with -1 as the signed
    // form of alpha 255.
    for (uint16_t v : {2, 2, 2, 2, 1, 0x1908, 0x1401}) b.insert(b.end(), {int8_t(v >> 8), int8_t(v & 0xFF)});
    b.insert(b.end(), {32, 1});
    for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu})
        b.insert(b.end(), {int8_t(c >> 16), int8_t(c >> 8), int8_t(c), -1});
    core::RM::setResource(core::newArray<int8_t>(b), 2300, 18 | 0x8000, 2, 2);
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{2, 0, 2300, -1, 0}), kBackgrounds, 4,
                          5, 1);
    f.renderer->setBackground(kBackgrounds, 0);
    f.clear();
    // Stretched over 64 x 48, the texel centres lie at columns 16 and 48 and rows 12 and 36. The
    // four points lie outside these towards the corners, so a linear filter clamped at the edge
    // would still give pure colours.
    EXPECT_EQ(f.at(10, 10), 0xFF0000u);
    EXPECT_EQ(f.at(54, 10), 0x00FF00u);
    EXPECT_EQ(f.at(10, 38), 0x0000FFu);
    EXPECT_EQ(f.at(54, 38), 0xFFFFFFu);
}

// The demo's stage background: the dark clear, and the sky dome around the camera lightest at the
// horizon.
TEST(SceneDrawReadBack, TheDemoStageBackgroundShowsTheSkyDomeOverItsClear) {
    const std::string data = std::string(VORTANA_BINARY_DIR) + "/data";
    // The content comes from a separate build step, so without it the test is skipped rather than
    // failed.
    if (!std::filesystem::exists(data + "/res.bin")) GTEST_SKIP() << "content not built";
    mathtest::createMathStatics();
    // The resource root is shared by the whole process; it is kept here and put back at the end.
    const std::string oldRoot = platform::Files::resourceRoot();
    platform::Files::setResourceRoot(data);
    // Clears out tables left by earlier tests, which use the same ids as the content about to be
    // loaded.
    core::RM::reset();
    core::RM::loadPack(0);
    // Each call of load() does a step and returns true while more is left. The cap keeps a load
    // that never finishes from hanging the test run.
    for (int steps = 0; core::RM::load() && steps < 100000; ++steps) {
    }
    ASSERT_FALSE(core::RM::hasLoadFailed()) << core::RM::getLoadError();
    {
        testsupport::Pbuffer screen(64, 48);
        ASSERT_TRUE(screen.egl);
        platform::EGL10::setEGL(screen.egl);
        auto recorder = std::make_shared<platform::RecordingGL11>(std::make_shared<platform::RealGL11>());
        recorder->setCheckErrors(true);
        screen.egl->setGL(recorder);
        Renderer r;
        auto graphics = std::make_shared<PixelGraphics>(1, 1);
        r.setRendererProperty(0, kMaterials);
        r.setRendererProperty(1, kPasses);
        // This first begin creates the context, without which getGL and the set-up calls below
        // would have nothing to work on.
        r.begin(graphics, 3);
        screen.gl = std::make_shared<platform::RecordingGL11>(r.getGL());
        r.init(kObjects);
        r.setViewport(0, 0, 64, 48);
        r.setCamera(core::Point3D(0, 300, -2000), core::Point3D(0, 300, 0));
        r.setBackground(kBackgrounds, 0);
        // Begins again now that camera and background are set, so the picture is cleared and the
        // dome drawn with them.
        r.begin(graphics, 3);
        // The sum of the three channels serves as brightness: 0x3C225A gives 60 + 34 + 90 = 184.
        auto channels = [](uint32_t c) {
            return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF);
        };
        // Camera and target are both at height 300, so the view is level and the horizon runs
        // through the middle row; row 1 looks up into the dome.
        const uint32_t horizon = screen.pixel(32, 24), top = screen.pixel(32, 1);
        EXPECT_TRUE(near(horizon, 0x3C225A, 3)) << std::hex << horizon;
        // 0x140C24 is the clear colour; finding it here would mean the dome does not reach the top
        // of the picture.
        EXPECT_NE(top, 0x140C24u);
        EXPECT_LT(channels(top), channels(horizon));
        EXPECT_EQ(recorder->errors(), Calls{});
        // Flag 1 ends the frame without presenting it, as the pixels have already been read.
        r.end(1);
        r.shutDown();
        platform::EGL10::setEGL(nullptr);
    }
    // Drops the loaded content, so that tests run later in this process do not find its tables.
    core::RM::reset();
    platform::Files::setResourceRoot(oldRoot);
}

}  // namespace
