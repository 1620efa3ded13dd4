// The object table and scene drawing on a recording GL: loading on first use and dropping with
// the scenes, reloads, annotations, depth-first scenes and their order; and the formulas of the
// static mesh's CPU data with their guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "mathf/Vector3D.h"
#include "platform/EGL10.h"
#include "render3d/HNode.h"
#include "render3d/SceneDesc.h"
#include "render3d/SceneObject.h"
#include "render3d/opengles/GLESFixture.h"
#include "render3d/opengles/Mesh11.h"
#include "render3d/opengles/MeshBuilder.h"
#include "render3d/opengles/MorphController.h"
#include "render3d/opengles/RendererGLES11.h"
#include "render3d/opengles/SkinnedMesh.h"
#include "support/PixelGraphics.h"

using glestest::Calls;
using glestest::MeshSpec;
using render3d::opengles::Mesh11;

namespace {

// Most tests build a small world through start(): tables of passes, materials and objects
// registered as resources, mesh bytes at kMesh plus the object's index, and a renderer begun on a
// fake display. GL calls come back as text, and the tests compare whole strings, their counts or
// their positions. Debug lines are captured in a shared list so that warnings can be counted. The
// MeshFormulas tests need none of this and pass tabulated inputs straight to static functions of
// Mesh11.
constexpr int32_t kPasses = 1828, kMaterials = 1885, kObjects = 1886, kMesh = 2400;

// A skinned model that notes the skeleton bound to it.
class SkinStandIn : public render3d::opengles::SkinnedMesh {
  public:
    void setSkeleton(const std::shared_ptr<render3d::HNode>& root) override { skeleton = root; }
    std::shared_ptr<render3d::HNode> skeleton;
};

class Renderer : public render3d::opengles::RendererGLES11 {
  public:
    using RendererGLES::mDeferredSceneCount;
    std::shared_ptr<render3d::opengles::Object3D> createMesh(int32_t type) override {
        return type == 1 ? RendererGLES11::createMesh(type) : std::make_shared<SkinStandIn>();
    }
};

// Matches the whole text of a call, so the same function with one different argument is not
// counted.
int count(const Calls& calls, const std::string& call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Lives at namespace scope because the sink lambda captures nothing; SetUp empties it so that
// lines of an earlier test are not counted.
std::vector<std::string> logged;

class ObjectsTest : public mathtest::MathTest {
  protected:
    void SetUp() override {
        MathTest::SetUp();
        glestest::setStateTable();
        logged.clear();
        oldSink = debug::Debug::setSink([](std::string_view line) { logged.emplace_back(line); });
        platform::EGL10::setEGL(display);
    }
    void TearDown() override {
        // The renderer goes first, while the fake display is still installed, and the old sink
        // comes back only afterwards.
        renderer.reset();
        platform::EGL10::setEGL(nullptr);
        debug::Debug::setSink(oldSink);
        MathTest::TearDown();
    }
    // Object i draws mesh i (sub-mesh material "m<passes of material 0>"), with flags[i].
    void start(const std::vector<int32_t>& flags, std::vector<std::vector<int32_t>> passes = {{}}) {
        std::vector<int32_t> cells, objects;
        for (auto& p : passes) {
            std::vector<int32_t> row = glestest::basePass();
            // An inner list holds pairs of column and value laid over the base pass: {13, -2, 15,
            // 1} sets column 13 to -2 and column 15 to 1. An empty list keeps the base pass, and
            // an odd value at the end is ignored.
            for (std::size_t c = 0; c + 1 < p.size(); c += 2) row[std::size_t(p[c])] = p[c + 1];
            cells.insert(cells.end(), row.begin(), row.end());
        }
        std::vector<int32_t> material = {
            render3d::opengles::materialNameHash(std::string_view("quad")), 0, -1, -1, -1, -1};
        // Pass indices fill columns 2 to 5 and unused ones stay -1: three passes give 0, 1, 2, -1.
        // A fifth pass would be in the pass table but not in the material.
        for (std::size_t i = 0; i < passes.size() && i < 4; ++i) material[2 + i] = int32_t(i);
        core::RM::setResource(core::newArray<int32_t>(cells), kPasses, 4, 29, int32_t(passes.size()));
        core::RM::setResource(core::newArray<int32_t>(material), kMaterials, 4, 6, 1);
        for (std::size_t i = 0; i < flags.size(); ++i) {
            testsupport::putBytes(kMesh + int32_t(i),
                                  glestest::meshBytes(i < meshes.size() ? meshes[i] : glestest::square(100)));
            // Column 2 holds the load flag, column 3 the mesh resource and column 4 the type given
            // to createMesh. With flag 0 the object is built by init, with flag 1 it waits for its
            // first use.
            objects.insert(objects.end(), {0, -1, flags[i], kMesh + int32_t(i), 1});
        }
        core::RM::setResource(core::newArray<int32_t>(objects), kObjects, 4, 5, int32_t(flags.size()));
        // The material and pass tables are named before init, which already builds the objects of
        // flag 0. begin comes before init so that a GL exists for their buffers.
        renderer = std::make_unique<Renderer>();
        renderer->setRendererProperty(0, kMaterials);
        renderer->setRendererProperty(1, kPasses);
        renderer->begin(graphics, 0);
        renderer->init(kObjects);
    }
    Calls calls() const { return display->gl->calls(); }
    // The vertex buffer of object id, as bound while it draws.
    std::string binds(int32_t id) const {
        // An object that is not loaded, or is not a Mesh11, yields "none", which equals no
        // recorded call and so makes a comparison fail instead of crash.
        auto mesh = std::dynamic_pointer_cast<Mesh11>(renderer->getObject(id));
        return mesh ? "glBindBuffer(0x8892, " + std::to_string(mesh->getVertexBuffer()) + ")" : "none";
    }
    // Puts the object in slot 0 of a new scene. Flags 0 make a normal scene and 2 a depth-first
    // one.
    int32_t scene(int32_t flags, int32_t object) {
        int32_t s = renderer->createScene(1, 0, flags);
        renderer->setObject(s, 0, object);
        return s;
    }

    // Has to be filled before start(), which reads it; objects beyond its end get a plain square.
    std::vector<MeshSpec> meshes;
    std::shared_ptr<glestest::FakeDisplay> display = std::make_shared<glestest::FakeDisplay>();
    std::shared_ptr<PixelGraphics> graphics = std::make_shared<PixelGraphics>(1, 1);
    std::unique_ptr<Renderer> renderer;
    debug::Debug::Sink oldSink;
};

TEST_F(ObjectsTest, ObjectsLoadedOnFirstUseLoadForTheirScenesAndDropWithThem) {
    start({0, 1, 1});
    EXPECT_TRUE(renderer->getObject(0));
    EXPECT_FALSE(renderer->getObject(1));
    EXPECT_FALSE(renderer->getObject(2));
    // Only object 1 is in a scene, so preparing loads it and leaves object 2, which has the same
    // flag, unloaded.
    scene(0, 1);
    renderer->prepareForRendering();
    EXPECT_TRUE(renderer->getObject(1));
    EXPECT_FALSE(renderer->getObject(2));
    // The first-use object keeps its resident bytes to be built again quickly; the other not.
    EXPECT_TRUE(core::RM::isLoaded(kMesh + 1));
    EXPECT_FALSE(core::RM::isLoaded(kMesh));
    display->gl->clear();
    renderer->clearScenes();
    // Object 0 took buffers 1 and 2 in start(), so 3 and 4 belong to object 1. The zeros are
    // unused places of the array of five, which GL ignores. Comparing the whole list also proves
    // that nothing of object 0 is deleted.
    EXPECT_EQ(calls(), Calls{"glDeleteBuffers(5, [3, 4, 0, 0, 0])"});
    EXPECT_FALSE(renderer->getObject(1));
    EXPECT_TRUE(renderer->getObject(0));
    EXPECT_EQ(renderer->getNumScenes(), 0);
    // Loaded again on the next use, and annotating loads too.
    renderer->annotateObject(2, std::any(std::make_shared<render3d::opengles::MorphController>()));
    EXPECT_TRUE(renderer->getObject(2));
}

TEST_F(ObjectsTest, AnObjectTableGivenBeforeTheGLExistsIsBuiltByTheFirstBegin) {
    start({0, 1});
    // The first renderer's load dropped the resident bytes.
    testsupport::putBytes(kMesh, glestest::meshBytes(glestest::square(100)));
    Renderer early;
    // Without a GL the table can only be remembered; begin then builds what init could not.
    early.init(kObjects);
    EXPECT_FALSE(early.getObject(0));
    display->gl->clear();
    early.begin(graphics, 0);
    EXPECT_TRUE(early.getObject(0));
    EXPECT_FALSE(early.getObject(1));
    // Six indices of two bytes make the 12 bytes. A single upload shows that object 0 alone was
    // built, as object 1 waits for its first use.
    EXPECT_EQ(count(calls(), "glBufferData(0x8893, 12, data, 0x88E4)"), 1);
}

TEST_F(ObjectsTest, IdsOutsideTheTableAndUnloadedObjectsDrawNothingAndCountNothing) {
    start({1});
    renderer->loadObject(7);
    renderer->loadObject(-1);
    renderer->unloadObject(7);
    EXPECT_FALSE(renderer->getObject(7));
    display->gl->clear();
    // The three ids stand for an object in the table but not loaded, one past its end and a
    // negative one. Drawing id 0 must not load it either.
    for (int32_t id : {0, 7, -3}) {
        auto o = std::make_shared<render3d::SceneObject>();
        o->objectId = id;
        renderer->drawObject(o);
        renderer->drawObjectScaled(id, *core::Matrix33::IDENTITY, *core::Point3D::ZERO, nullptr);
    }
    EXPECT_EQ(count(calls(), "glDrawElements(0x0004, 6, 0x1403, 0)"), 0);
    // Id 7 is used by several calls above, yet its message may appear only once.
    EXPECT_EQ(std::count_if(
                  logged.begin(), logged.end(),
                  [](const std::string& l) { return l.find("object 7 is outside") != std::string::npos; }),
              1);
}

TEST_F(ObjectsTest, AReloadGivesTheOldBuffersBackBeforeBuildingTheNewMesh) {
    start({1});
    renderer->loadObject(0);
    // Holding the old mesh keeps its address from being reused, so the comparison below is
    // meaningful. It also keeps its destructor from running, so the deletion seen must come from
    // the reload itself.
    auto old = renderer->getObject(0);
    display->gl->clear();
    renderer->reloadObject(kObjects, 0);
    const Calls c = calls();
    // A call that was not recorded gives the size of the list, a position after every real one.
    auto at = [&](const std::string& call) { return std::find(c.begin(), c.end(), call) - c.begin(); };
    ASSERT_NE(renderer->getObject(0), old);
    EXPECT_LT(at("glDeleteBuffers(5, [1, 2, 0, 0, 0])"), at("glBufferData(0x8893, 12, data, 0x88E4)"));
    // Needed beside the line above, which would also hold if the upload were absent and its
    // position were the list's size.
    EXPECT_LT(at("glBufferData(0x8893, 12, data, 0x88E4)"), static_cast<long>(c.size()));
}

TEST_F(ObjectsTest, AnnotationsBindWhereTheySuitAndAreIgnoredElsewhere) {
    start({0});
    auto controller = std::make_shared<render3d::opengles::MorphController>();
    renderer->annotateObject(0, std::any(controller));
    auto mesh = std::dynamic_pointer_cast<Mesh11>(renderer->getObject(0));
    EXPECT_EQ(mesh->getMorphController(), controller);
    logged.clear();
    // A skeleton on a static mesh, and an annotation of no known class.
    renderer->annotateObject(0, std::any(std::make_shared<render3d::HNode>()));
    renderer->annotateObject(0, std::any(42));
    EXPECT_EQ(mesh->getMorphController(), controller);
    // The two unsuitable annotations together add one line to the log.
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(ObjectsTest, SkeletonsBindToSkinnedModelsByAnnotationAndByTheSkeletonProperty) {
    start({0, 0});
    // Object 1 becomes a skinned model.
    core::RM::setValue(kObjects, 1, 4, 2);
    // start() built object 1 as a static mesh and dropped its bytes, so it is unloaded and given
    // bytes again before it loads under the new type.
    renderer->unloadObject(1);
    testsupport::putBytes(kMesh + 1, {0});
    renderer->loadObject(1);
    auto skin = std::dynamic_pointer_cast<SkinStandIn>(renderer->getObject(1));
    ASSERT_TRUE(skin);
    auto node = std::make_shared<render3d::HNode>();
    renderer->annotateObject(1, std::any(node));
    EXPECT_EQ(skin->skeleton, node);
    // Property 1 builds the skeleton of a resource for the model in the slot: a root "hips".
    testsupport::putBytes(2500, testsupport::Bytes().i32(0).utf("hips").i32(0).i32(0).i32(0).bytes());
    int32_t s = scene(0, 1);
    renderer->setObjectProperty(s, 0, 1, 2500);
    ASSERT_TRUE(skin->skeleton);
    EXPECT_EQ(skin->skeleton->getName(), u"hips");
    // On a static mesh it binds nothing and says so once.
    logged.clear();
    // Swaps the static object 0 into the same slot, so the same property now meets a model without
    // a skeleton.
    renderer->setObject(s, 0, 0);
    renderer->setObjectProperty(s, 0, 1, 2500);
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(ObjectsTest, DepthFirstScenesWriteDepthInOrderThenColourInReverseBeforeTheNextNormalScene) {
    start({0, 0, 0, 0});
    for (int32_t i = 0; i < 3; ++i) scene(2, i);
    scene(0, 3);
    display->gl->clear();
    renderer->renderScenes();
    Calls order;
    // Keeps only colour mask changes and binds of a real vertex buffer. Unbinding with 0 is left
    // out, so the rest reads as the order in which objects are drawn.
    for (const std::string& c : calls())
        if (c.rfind("glColorMask", 0) == 0 ||
            (c.rfind("glBindBuffer(0x8892, ", 0) == 0 && c != "glBindBuffer(0x8892, 0)"))
            order.push_back(c);
    const std::string off = "glColorMask(false, false, false, false)",
                      on = "glColorMask(true, true, true, true)";
    // Three depth passes, each between mask off and mask on, run in order 0, 1, 2. The colours
    // follow as 2, 1, 0, and only then comes the normal scene with object 3.
    EXPECT_EQ(order, (Calls{off, binds(0), on, off, binds(1), on, off, binds(2), on, binds(2), binds(1),
                            binds(0), binds(3)}));
    // The offset went through the state cache and is off again.
    EXPECT_EQ(count(calls(), "glEnable(0x8037)"), 3);
    EXPECT_EQ(count(calls(), "glDisable(0x8037)"), 3);
    // A positive offset writes the depth slightly farther away, so the colour drawn later on the
    // same surface is not rejected by it.
    EXPECT_EQ(count(calls(), "glPolygonOffset(0.100000001, 10)"), 3);
    EXPECT_EQ(renderer->mDeferredSceneCount, 0);
}

TEST_F(ObjectsTest, DepthFirstScenesAtTheEndAreDrawnInTheSameFrameAndAThirtyThirdIsDrawnAtOnce) {
    start({0});
    for (int32_t i = 0; i < 33; ++i) scene(2, 0);
    display->gl->clear();
    renderer->renderScenes();
    // Depth and colour of each of the 33, none left waiting.
    EXPECT_EQ(count(calls(), "glDrawElements(0x0004, 6, 0x1403, 0)"), 66);
    EXPECT_EQ(renderer->mDeferredSceneCount, 0);
    // One mask per scene shows that the thirty-third, too, gets its own depth pass although it
    // does not wait.
    EXPECT_EQ(count(calls(), "glColorMask(false, false, false, false)"), 33);
    // A scene left waiting by a caller's own loop is forgotten with the scenes.
    renderer->clearScenes();
    int32_t s = scene(2, 0);
    // Calling this directly, without renderScenes, leaves the scene waiting, since nothing draws
    // its colour.
    renderer->preRenderScene(renderer->getSceneDesc(s));
    EXPECT_EQ(renderer->mDeferredSceneCount, 1);
    renderer->clearScenes();
    EXPECT_EQ(renderer->mDeferredSceneCount, 0);
}

TEST_F(ObjectsTest, PassesSetEachArrayOnceADrawingAndAMeshWithOneSetServesTheSecond) {
    // Two textured passes on set 0 of unit 0, then one asking for set 1.
    meshes = {glestest::square(100, 0xFFFFFFFF, 0x2 | 0x8)};
    start({0}, {{13, -2}, {13, -2}, {13, -2, 15, 1}});
    display->gl->clear();
    renderer->drawObjectScaled(0, *core::Matrix33::IDENTITY, *core::Point3D::ZERO, nullptr);
    // One call for three passes: the second pass reuses set 0, and the third asks for a set this
    // mesh lacks and gets set 0 again. Two shorts start at byte 10 of each 20-byte vertex.
    EXPECT_EQ(count(calls(), "glTexCoordPointer(2, 0x1402, 20, 10)"), 1) << ::testing::PrintToString(calls());
    EXPECT_EQ(count(calls(), "glVertexPointer(3, 0x1402, 20, 0)"), 1);
    EXPECT_EQ(count(calls(), "glDrawElements(0x0004, 6, 0x1403, 0)"), 3);
    // The next drawing sets them again.
    display->gl->clear();
    // The record of arrays already set must not outlive a drawing, since another mesh may have
    // changed them in between.
    renderer->drawObjectScaled(0, *core::Matrix33::IDENTITY, *core::Point3D::ZERO, nullptr);
    EXPECT_EQ(count(calls(), "glVertexPointer(3, 0x1402, 20, 0)"), 1);
}

TEST_F(ObjectsTest, SphereCoordinatesFromByteNormalsScaleByOneOver255) {
    meshes = {glestest::square(100, 0xFFFFFFFF, 0x2 | 0x4)};
    start({0}, {{13, -2, 10, 0x2000}});
    display->gl->clear();
    renderer->drawObjectScaled(0, *core::Matrix33::IDENTITY, *core::Point3D::ZERO, nullptr);
    const Calls c = calls();
    auto at = [&](const std::string& call) { return std::find(c.begin(), c.end(), call) - c.begin(); };
    // The factor is 1 / 255 as a float, with y negated to flip the image.
    const long scale = at("glScalef(0.00392156886, -0.00392156886, 0.00392156886)");
    ASSERT_LT(scale, static_cast<long>(c.size())) << ::testing::PrintToString(c);
    // GL multiplies each new matrix on the right, so the coordinate is scaled first and then moved
    // by 0.5. In the other order the 0.5 would shrink to about 0.002.
    EXPECT_EQ(c[std::size_t(scale) - 1], "glTranslatef(0.5, 0.5, 0.5)");
    // The normal itself is the source of the coordinates: three signed bytes at byte 6 of the
    // vertex.
    EXPECT_EQ(count(c, "glTexCoordPointer(3, 0x1400, 20, 6)"), 1);
    // s = 0.5 + 127 / 255 for a normal x of 127.
    EXPECT_NEAR(0.5f + 127 * 0.00392156886f, 0.998f, 1e-3);
}

TEST_F(ObjectsTest, MorphedPositionsUploadOnlyWhenTheBlendChanges) {
    MeshSpec m = glestest::square(100, 0xFFFFFFFF, 0x2 | 0x100);
    // Target 0 equals the mesh and target 1 lies 40 to the right, so x alone shows how far the
    // blend has gone.
    for (int16_t dx : {int16_t(0), int16_t(40)}) {
        std::vector<int16_t> t;
        for (const auto& v : m.vertices) t.insert(t.end(), {int16_t(v.p[0] + dx), v.p[1], v.p[2]});
        m.morphTargets.push_back(t);
    }
    meshes = {m};
    start({0});
    // Four vertices of three shorts make 24 bytes. The usage 0x88E8 is dynamic draw, which sets
    // this buffer apart from the static ones.
    const std::string upload = "glBufferData(0x8892, 24, data, 0x88E8)";
    auto drawing = [&] {
        display->gl->clear();
        renderer->drawObjectScaled(0, *core::Matrix33::IDENTITY, *core::Point3D::ZERO, nullptr);
        return count(calls(), upload);
    };
    EXPECT_EQ(drawing(), 1);  // the blend made at load
    EXPECT_EQ(drawing(), 0);
    // Stride 0 and offset 0 show positions read from the tightly packed blend buffer and not from
    // the interleaved vertices.
    EXPECT_EQ(count(calls(), "glVertexPointer(3, 0x1402, 0, 0)"), 1);
    auto controller = std::make_shared<render3d::opengles::MorphController>();
    controller->set(0, 1, 512);
    renderer->annotateObject(0, std::any(controller));
    EXPECT_EQ(drawing(), 1);
    auto mesh = std::dynamic_pointer_cast<Mesh11>(renderer->getObject(0));
    // The first value is the x of the first vertex, -100. Factor 512 of 1024 goes half of the 40,
    // giving -80.
    EXPECT_EQ((*mesh->getMorphResult())[0], -100 + 20);
    // Targets past the mesh's are clamped: 9 is the last, -4 the first.
    controller->set(-4, 9, 1024);
    // Called for its effect: the blend is remade while drawing, so without it the result would
    // still be -80.
    drawing();
    EXPECT_EQ((*mesh->getMorphResult())[0], -100 + 40);
}

TEST(MeshFormulas, MorphBlendTakesTheFloorOfTheScaledDifference) {
    const struct {
        int16_t a, b;
        int32_t factor;
        int16_t want;
    } cases[] = {
        {0, -1, 512, -1},  {0, 1, 512, 0},    {100, 200, 0, 100},           {100, 200, 1024, 200},
        {10, 20, 256, 12}, {20, 10, 256, 17}, {-32768, 32767, 1024, 32767}, {32767, -32768, 512, -1},
    };
    // The result is a + floor((b - a) * factor / 1024). From 10 to 20 at 256 the step 2.5 becomes
    // 2, giving 12; from 20 to 10 the step -2.5 becomes -3, giving 17. The last cases have
    // differences of 65535 either way, which do not fit in 16 bits, so the arithmetic must be
    // wider than its operands.
    for (auto c : cases)
        EXPECT_EQ(Mesh11::morphBlend(c.a, c.b, c.factor), c.want) << c.a << " " << c.b << " " << c.factor;
}

mathf::Vector3D v3(float x, float y, float z) {
    mathf::Vector3D v;
    v.set(x, y, z);
    return v;
}

// The expected values agree with s = 0.5 + r.x / (2 (1 - r.z)), and t likewise from r.y, where r
// is the reflected direction from eye to point. Along x, the view (1, 0, 0) meets the normal (-1,
// 0, 0) and r is (-1, 0, 0), so s = 0.5 - 1 / 2 = 0.
TEST(MeshFormulas, ReflectionCoordinatesOfTheViewReflectedAtTheNormal) {
    const struct {
        const char* name;
        mathf::Vector3D p, n, eye;
        float s, t;
    } cases[] = {
        {"straight back at the eye", v3(0, 0, 0), v3(0, 0, -1), v3(0, 0, -10), 0.5f, 0.5f},
        {"grazing along x", v3(0, 0, 0), v3(-1, 0, 0), v3(-10, 0, 0), 0.0f, 0.5f},
        {"up", v3(0, 0, 0), v3(0, -1, 0), v3(0, -10, 0), 0.5f, 0.0f},
        // r = (0, 0, 1): 2 (1 - r.z) is 0 and the epsilon keeps the centre.
        {"straight on along +z", v3(0, 0, 0), v3(1, 0, 0), v3(0, 0, -10), 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float st[2];
        Mesh11::reflectionCoordinates(c.p, c.n, c.eye, st);
        EXPECT_TRUE(std::isfinite(st[0]) && std::isfinite(st[1]));
        EXPECT_NEAR(st[0], c.s, 1e-5);
        EXPECT_NEAR(st[1], c.t, 1e-5);
    }
}

// The cosine between the axis and the direction to the eye is squared: at 45 degrees 0.707 becomes
// 0.5. A negative cosine has to be cut to 0 before squaring, or an axis pointing away would give
// 1. An eye at the centre has no direction to measure, hence 0.
TEST(MeshFormulas, IslandIntensityIsTheSquaredFacingClampedAndZeroAtTheCentre) {
    const float h = std::sqrt(0.5f);
    const struct {
        const char* name;
        mathf::Vector3D eye, dir, axis;
        float want;
    } cases[] = {
        {"axis towards the eye", v3(0, 0, -10), v3(0, 0, 1), v3(0, 0, -1), 1.0f},
        {"axis away", v3(0, 0, -10), v3(0, 0, 1), v3(0, 0, 1), 0.0f},
        {"45 degrees", v3(0, 0, -10), v3(0, 0, 1), v3(h, 0, -h), 0.5f},
        {"looking away from the centre", v3(0, 0, -10), v3(0, 0, -1), v3(0, 0, -1), 0.0f},
        {"eye at the centre", v3(0, 0, 0), v3(0, 0, 1), v3(0, 0, -1), 0.0f},
        {"longer axis clamps", v3(0, 0, -10), v3(0, 0, 1), v3(0, 0, -3), 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Mesh11::islandIntensity(c.eye, c.dir, v3(0, 0, 0), c.axis), c.want, 1e-5);
    }
}

TEST(MeshFormulas, LightVectorComponentsBecomeBytesTowardZero) {
    const struct {
        float v;
        uint8_t want;
    } cases[] = {{-1.0f, 0}, {0.0f, 127}, {1.0f, 255}, {0.5f, 191}, {-0.5f, 63}, {0.999f, 254}};
    // The values follow (v + 1) * 127.5 with the fraction dropped: 0 gives 127.5 and so 127, and
    // 0.5 gives 191.25 and so 191. Rounding to nearest would turn 0.999, at 254.87, into 255.
    for (auto c : cases) EXPECT_EQ(Mesh11::lightVectorByte(c.v), c.want) << c.v;
}

}  // namespace
