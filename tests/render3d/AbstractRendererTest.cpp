// The renderer base through a recording subclass: construction values, the order of a frame,
// every combination of background flags, the viewport and both camera forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "mathf/Matrix34.h"
#include "render3d/AbstractRenderer.h"
#include "render3d/SceneDesc.h"
#include "render3d/SceneObject.h"
#include "render3d/VCamera.h"
#include "support/PixelGraphics.h"

using core::Matrix33;
using core::Point3D;
using render3d::AbstractRenderer;

namespace {

using Log = std::vector<std::string>;

// The cast to unsigned matters: a colour with its top byte set is a negative int32_t, and %08X
// wants an unsigned value. 0xFF102030 thus prints as "0xFF102030", the spelling the expected logs
// use. Ten characters and the terminator fit the 16-byte buffer.
std::string hex(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
    return buf;
}

// Writes into the log of the renderer that owns it, so the camera's begin and end stand in one
// sequence with the renderer's hooks and their relative order can be checked.
class RecordingCamera : public render3d::VCamera {
  public:
    explicit RecordingCamera(Log& log) : mLog(log) {}
    void beginScene() override { mLog.push_back("beginScene"); }
    void endScene() override { mLog.push_back("endScene"); }

  private:
    Log& mLog;
};

// Writes down every hook the base calls; the interface operations without a base version only
// record themselves.
class RecordingRenderer : public AbstractRenderer {
  public:
    // The camera made here replaces what the base holds in mCamera, so it must be given the
    // renderer's planes again; without that the camera and the renderer could disagree on near and
    // far. The log member already exists when the body runs, so handing out a reference to it is
    // valid.
    RecordingRenderer() {
        mCamera = std::make_shared<RecordingCamera>(log);
        mCamera->setNearFar(mNear, mFar);
    }
    Log log;

    void clearColorBuffer(int32_t argb) override { log.push_back("clearColorBuffer(" + hex(argb) + ")"); }
    void onCameraChanged() override { log.push_back("onCameraChanged"); }
    void clearDepthBuffer() override { log.push_back("clearDepthBuffer"); }
    void fillColorBuffer() override { log.push_back("fillColorBuffer"); }
    void renderSkyMesh(int32_t object, int32_t scale) override {
        log.push_back("renderSkyMesh(" + std::to_string(object) + ", " + std::to_string(scale) + ")");
    }
    // Logs the kind and flags of the scene instead of its address, so that the entry can be
    // compared with a fixed string. The scene must not be null.
    void renderSkyScene(const std::shared_ptr<render3d::SceneDesc>& s, int32_t scale) override {
        log.push_back("renderSkyScene(kind " + std::to_string(s->kind) + " flags " +
                      std::to_string(s->flags) + ", " + std::to_string(scale) + ")");
    }
    // Records the call and then lets the base build the scene, because the tests go on to inspect
    // the real result, such as the sky scene's kind or a table's objects.
    std::shared_ptr<render3d::SceneDesc> createSceneDesc(int32_t table, int32_t kind,
                                                         int32_t flags) override {
        log.push_back("createSceneDesc(" + std::to_string(table) + ", " + std::to_string(kind) + ", " +
                      std::to_string(flags) + ")");
        return AbstractRenderer::createSceneDesc(table, kind, flags);
    }
    void flush() override { log.push_back("flush"); }
    // Keeps just the x of the position, and whether a scale pointer came at all. A null scale is
    // logged as "none", which is how the tests tell an unscaled draw from a scaled one.
    void drawObjectScaled(int32_t object, const Matrix33&, const Point3D& position,
                          const Point3D* scale) override {
        log.push_back("drawObjectScaled(" + std::to_string(object) + ", " + std::to_string(position.x) +
                      (scale ? ", scale)" : ", none)"));
    }
    void reloadObject(int32_t, int32_t) override {}
    void defineTexture(int32_t) override {}
    void lockTexture(int32_t) override {}
    void setLightColor(int32_t, int32_t, int32_t) override {}
    void drawParticles(const std::shared_ptr<render3d::IParticleSystem3D>&) override {
        log.push_back("drawParticles");
    }
    // Declaring this overload hides the base's other drawObject forms by name. The using
    // declaration after it brings them back, and the call with an id, a matrix and a position
    // depends on that.
    void drawObject(const std::shared_ptr<render3d::SceneObject>& o) override {
        log.push_back("drawObject(" + std::to_string(o->objectId) + ")");
    }
    using AbstractRenderer::drawObject;
    // Replaces the base's decision with a plain index comparison, so a test can turn a chosen
    // scene into the particle scene without making a particle system. The starting value -1
    // matches no index that createScene hands out.
    bool isParticleScene(int32_t scene) override { return scene == particleSceneIndex; }
    void drawSceneGraph(const std::shared_ptr<render3d::SceneDesc>&) override {
        log.push_back("drawSceneGraph");
    }
    int32_t particleSceneIndex = -1;
    void drawLine(const Point3D&, const Point3D&, int32_t) override {}
    int32_t updateMaterial(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    void flushTextureLRU(int32_t) override {}

    // Swaps the entries out and leaves the log empty, so an expectation sees what happened since
    // the previous take. The vector object itself stays in place, which keeps the camera's
    // reference to it valid.
    Log take() {
        Log out;
        out.swap(log);
        return out;
    }
    // These accessors open the base's own state to the tests, for results that no hook call
    // reveals.
    int32_t frame() const { return mFrame; }
    int32_t objectsDrawn() const { return mObjectsDrawn; }
    // Lets a test plant a count other than zero, since a reset by begin could not be seen on a
    // counter that is still 0.
    void setObjectsDrawn(int32_t n) { mObjectsDrawn = n; }
    render3d::VCamera& camera() { return *mCamera; }
    const Graphics& graphics() const { return mGraphics; }
    bool projectionChanged() const { return mProjectionChanged; }
    int32_t nearPlane() const { return mNear; }
    int32_t farPlane() const { return mFar; }
    int32_t backgroundTable() const { return mBackgroundTable; }
    int32_t backgroundRow() const { return mBackgroundRow; }
    int32_t backgroundImage() const { return mBackgroundImage; }
    int32_t skyObject() const { return mSkyObject; }
    const std::shared_ptr<render3d::SceneDesc>& skyScene() const { return mSkyScene; }
    int32_t clearColour() const { return mClearColour; }
    int32_t particleScene() const { return mParticleScene; }
    std::size_t sceneSlots() const { return mScenes.size(); }
    int32_t objectDefinitions() const { return mObjectDefinitions; }
};

constexpr int32_t kBackgrounds = 2006;

class AbstractRendererTest : public mathtest::MathTest {
  protected:
    // Registers eight rows of five cells. As the expected frames show, the flags add up from 1 for
    // the colour clear, 2 for the image fill, 4 for the sky mesh and 8 for the sky scene, so the
    // 12 of row 4 asks for both skies. The colours differ from row to row, so a logged clear names
    // the row it came from.
    void SetUp() override {
        MathTest::SetUp();
        // The clear colour used while no background is selected. It matches no row of the table,
        // so the log shows which source was taken.
        graphics->color = static_cast<int32_t>(0xFF102030);
        // flags, colour, image, sky, scale
        core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{
                                  1,  int32_t(0xFF112233), 40, 7,  1024,  // 0
                                  2,  int32_t(0xFF000001), 55, 7,  1024,  // 1
                                  5,  int32_t(0xFF000002), 56, 7,  2048,  // 2
                                  8,  int32_t(0xFF000003), 57, 99, 512,   // 3
                                  12, int32_t(0xFF000004), 58, 9,  3072,  // 4
                                  0,  int32_t(0xFF000005), 59, 9,  1024,  // 5
                                  3,  int32_t(0xFF000006), 60, 9,  1024,  // 6
                                  15, int32_t(0xFF000007), 61, 11, 4096,  // 7
                              }),
                              kBackgrounds, 4, 5, 8);
    }
    std::shared_ptr<PixelGraphics> graphics = std::make_shared<PixelGraphics>(1, 1);
};

}  // namespace

TEST_F(AbstractRendererTest, StartsWithTheNearAndFarPlanesAndNoFrameBackgroundOrParticleScene) {
    RecordingRenderer r;
    EXPECT_EQ(r.frame(), 0);
    EXPECT_EQ(r.getCurrentFrame(), 0);
    EXPECT_EQ(r.nearPlane(), 700);
    EXPECT_EQ(r.farPlane(), 328000);
    EXPECT_EQ(r.camera().getNear(), 700);
    EXPECT_EQ(r.camera().getFar(), 328000);
    EXPECT_EQ(r.camera().getFOV(), 750);
    EXPECT_EQ(r.backgroundTable(), -1);
    EXPECT_EQ(r.skyObject(), -1);
    EXPECT_EQ(r.backgroundImage(), -1);
    EXPECT_EQ(r.particleScene(), -1);
    // The 64 slots exist from the start, whereas getNumScenes counts the scenes handed out so far.
    // The two numbers must not be confused when checking an index.
    EXPECT_EQ(r.sceneSlots(), 64u);
    EXPECT_EQ(r.getNumScenes(), 0);
    EXPECT_EQ(r.graphics(), nullptr);
    // Construction calls no hook.
    EXPECT_TRUE(r.take().empty());
}

TEST_F(AbstractRendererTest, AFrameRunsInItsOrderAndTheFirstFrameIsOne) {
    // The frame flags are separate from a background's flags: 1 asks for the colour or background
    // step, 2 for the depth clear, and 3 runs both in that order.
    struct Case {
        int32_t flags;
        Log begin;
    } cases[] = {
        {0, {"beginScene"}},
        {1, {"beginScene", "clearColorBuffer(0xFF102030)"}},  // no background: the graphics' colour
        {2, {"beginScene", "clearDepthBuffer"}},
        {3, {"beginScene", "clearColorBuffer(0xFF102030)", "clearDepthBuffer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RecordingRenderer r;
        r.end(0);  // before any begin: no graphics, nothing happens
        EXPECT_TRUE(r.take().empty());
        // Planted so that the 0 expected after begin proves a reset.
        r.setObjectsDrawn(5);
        r.begin(graphics, c.flags);
        EXPECT_EQ(r.take(), c.begin);
        EXPECT_EQ(r.frame(), 1);
        EXPECT_EQ(r.objectsDrawn(), 0);
        EXPECT_EQ(r.graphics(), graphics);
        r.end(c.flags);
        // The flush has to come before the camera's scene ends, and the same two calls are
        // expected whichever flags the frame used.
        EXPECT_EQ(r.take(), (Log{"flush", "endScene"}));
        r.begin(graphics, 0);
        EXPECT_EQ(r.getCurrentFrame(), 2);
    }
}

TEST_F(AbstractRendererTest, EachBackgroundFlagCombinationClearsFillsAndDrawsTheSky) {
    // In a case, set holds the calls made by setBackground and begin holds those that follow
    // beginScene. The sky scene is built when the background is chosen, and a frame merely renders
    // it. Row 4 shows both sky forms sharing one sky cell and one scale: 9 goes to the mesh and to
    // the scene table, 3072 to both.
    struct Case {
        int32_t row;
        Log set, begin;
        int32_t image, skyObject;
        bool skyScene;
    } cases[] = {
        {0, {}, {"clearColorBuffer(0xFF112233)"}, -1, -1, false},
        {1, {}, {"fillColorBuffer"}, 55, -1, false},
        {2, {}, {"clearColorBuffer(0xFF000002)", "renderSkyMesh(7, 2048)"}, -1, 7, false},
        {3, {"createSceneDesc(99, 1, 1)"}, {"renderSkyScene(kind 1 flags 1, 512)"}, -1, -1, true},
        {4,
         {"createSceneDesc(9, 1, 1)"},
         {"renderSkyMesh(9, 3072)", "renderSkyScene(kind 1 flags 1, 3072)"},
         -1,
         9,
         true},
        {5, {}, {}, -1, -1, false},
        {6, {}, {"clearColorBuffer(0xFF000006)", "fillColorBuffer"}, 60, -1, false},
        {7,
         {"createSceneDesc(11, 1, 1)"},
         {"clearColorBuffer(0xFF000007)", "fillColorBuffer", "renderSkyMesh(11, 4096)",
          "renderSkyScene(kind 1 flags 1, 4096)"},
         61,
         11,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        RecordingRenderer r;
        r.setBackground(kBackgrounds, c.row);
        EXPECT_EQ(r.take(), c.set);
        // Cells whose flag is not set are left out of the renderer's state. Row 0 carries image 40
        // and sky 7, yet both read back as -1 because its flags are just 1.
        EXPECT_EQ(r.backgroundImage(), c.image);
        EXPECT_EQ(r.skyObject(), c.skyObject);
        EXPECT_EQ(r.skyScene() != nullptr, c.skyScene);
        // Row 5 is the edge case here: a selected background with flags 0 clears nothing at all,
        // and does not fall back to the graphics' colour as a missing background does.
        r.begin(graphics, 1);
        Log want{"beginScene"};
        want.insert(want.end(), c.begin.begin(), c.begin.end());
        EXPECT_EQ(r.take(), want);
        r.begin(graphics, 2);  // neither a clear nor the background
        EXPECT_EQ(r.take(), (Log{"beginScene", "clearDepthBuffer"}));
        r.begin(graphics, 3);
        // The depth clear follows the whole background, sky included, so it belongs at the end of
        // the expected list.
        want.push_back("clearDepthBuffer");
        EXPECT_EQ(r.take(), want);
    }
}

TEST_F(AbstractRendererTest, TheSameBackgroundKeepsItsSkySceneUntilClearScenesForgetsTheSelection) {
    RecordingRenderer r;
    r.setBackground(kBackgrounds, 3);
    // Holding the pointer keeps the scene alive, so the comparison below cannot succeed by a new
    // scene landing at the same address.
    std::shared_ptr<render3d::SceneDesc> sky = r.skyScene();
    r.setBackground(kBackgrounds, 3);
    EXPECT_EQ(r.skyScene(), sky);
    EXPECT_EQ(r.take(), (Log{"createSceneDesc(99, 1, 1)"}));

    // Another row resets what the new one does not set.
    r.setBackground(kBackgrounds, 1);
    EXPECT_EQ(r.skyScene(), nullptr);
    EXPECT_EQ(r.backgroundImage(), 55);
    EXPECT_EQ(r.clearColour(), int32_t(0xFF000001));
    r.setBackground(kBackgrounds, 0);
    EXPECT_EQ(r.backgroundImage(), -1);

    r.createScene(3, 0, 0);
    // The count is 1 although a sky scene was built earlier in this test: a background's sky takes
    // no slot in the scene table.
    EXPECT_EQ(r.getNumScenes(), 1);
    r.clearScenes();
    EXPECT_EQ(r.getNumScenes(), 0);
    EXPECT_EQ(r.getSceneDesc(0), nullptr);
    EXPECT_EQ(r.backgroundTable(), -1);
    EXPECT_EQ(r.backgroundRow(), -1);
    // Numbering starts over after clearScenes, so an index kept from before the clear may now name
    // a different scene.
    EXPECT_EQ(r.createScene(2, 0, 0), 0);
    r.take();
    r.begin(graphics, 1);  // no background again: the graphics' colour
    EXPECT_EQ(r.take(), (Log{"beginScene", "clearColorBuffer(0xFF102030)"}));
    r.setBackground(kBackgrounds, 3);  // row -1 before: rebuilt
    EXPECT_EQ(r.take(), (Log{"createSceneDesc(99, 1, 1)"}));
}

TEST_F(AbstractRendererTest, TheViewportSetsUpTheCameraAndAlwaysReportsAChange) {
    RecordingRenderer r;
    // The second pass sets identical values on purpose. It would fail if setViewport skipped the
    // camera hook for a viewport that has not changed.
    for (int i = 0; i < 2; ++i) {
        r.setViewport(10, 20, 480, 320);
        EXPECT_EQ(r.take(), (Log{"onCameraChanged"}));
        EXPECT_TRUE(r.projectionChanged());
    }
    EXPECT_EQ(r.getLeft(), 10);
    EXPECT_EQ(r.getTop(), 20);
    EXPECT_EQ(r.getWidth(), 480);
    EXPECT_EQ(r.getHeight(), 320);
    EXPECT_EQ(r.camera().getWidth(), 480);
    // The halves follow the viewport's ratio: 375 * 480 / 320 is 562.5, which becomes 562 as an
    // integer.
    EXPECT_EQ(r.camera().getHalfWidth(), 562);
    EXPECT_EQ(r.camera().getHalfHeight(), 375);
}

TEST_F(AbstractRendererTest, BothCameraFormsPlaceTheViewCamera) {
    RecordingRenderer r;
    // The form with two points takes the eye and the target. Looking from z = -1000 to the origin
    // gives a Z axis of (0, 0, 1024), where 1024 stands for a length of one in fixed point.
    r.setCamera(Point3D(0, 0, -1000), Point3D(0, 0, 0));
    EXPECT_EQ(r.take(), (Log{"onCameraChanged"}));
    EXPECT_TRUE(r.camera().getPosition().isEqual(Point3D(0, 0, -1000)));
    EXPECT_TRUE(r.camera().getRotation().Z.isEqual(Point3D(0, 0, 1024)));

    // A quarter turn about y, given by its three axes. It differs from the identity, so a rotation
    // that was dropped or transposed would show in the comparison.
    Matrix33 quarter;
    quarter.set(Point3D(0, 0, -1024), Point3D(0, 1024, 0), Point3D(1024, 0, 0));
    r.setCamera(Point3D(5, 6, 7), quarter);
    EXPECT_EQ(r.take(), (Log{"onCameraChanged"}));
    EXPECT_TRUE(r.camera().getPosition().isEqual(Point3D(5, 6, 7)));
    EXPECT_TRUE(r.camera().getRotation().isEqual(quarter));
    // Moving the camera reports a camera change but leaves the projection mark alone; setViewport
    // is what raises it.
    EXPECT_FALSE(r.projectionChanged());
}

TEST_F(AbstractRendererTest, InitDrawObjectAndShutDown) {
    RecordingRenderer r;
    r.init(1886);
    EXPECT_EQ(r.objectDefinitions(), 1886);
    // This copy is a static of SceneObject, so it is shared between renderers and outlives the one
    // that set it.
    EXPECT_EQ(render3d::SceneObject::sObjDef, 1886);
    // Goes through the overload without a scale, which reaches drawObjectScaled with a null scale
    // pointer.
    r.drawObject(14, *Matrix33::IDENTITY, Point3D(3, 0, 0));
    EXPECT_EQ(r.take(), (Log{"drawObjectScaled(14, 3, none)"}));
    r.begin(graphics, 0);
    r.shutDown();
    EXPECT_EQ(r.graphics(), nullptr);
    r.take();
    r.end(0);  // the graphics are gone: no flush, no end of the camera's scene
    EXPECT_TRUE(r.take().empty());
}

namespace {

// A renderer with scenes 0 (objects 10, 11, 12 in three slots), 1 (object 20) of the given kinds
// and flags, in its first frame.
struct Scenes {
    // The scenes are made and filled before begin, which moves the renderer to frame 1, the number
    // that drawn scenes are stamped with. The final take discards the setup's calls, so a test
    // starts with an empty log.
    explicit Scenes(std::shared_ptr<PixelGraphics> g, int32_t flags0 = 0, int32_t kind1 = 0) : graphics(g) {
        EXPECT_EQ(r.createScene(3, 0, flags0), 0);
        EXPECT_EQ(r.createScene(1, kind1, 0), 1);
        for (int32_t i = 0; i < 3; ++i) r.setObject(0, i, 10 + i);
        r.setObject(1, 0, 20);
        r.begin(graphics, 0);
        r.take();
    }
    // Runs the scene loop without calling begin, so two calls in a row are two loops within the
    // same frame. A test that wants a new frame has to call begin itself.
    Log frame() {
        r.renderScenes();
        return r.take();
    }
    RecordingRenderer r;
    std::shared_ptr<PixelGraphics> graphics;
};

}  // namespace

TEST_F(AbstractRendererTest, HidingASlotMakesTheVisibilityArrayAndShowingOneMakesNone) {
    Scenes s(graphics);
    std::shared_ptr<render3d::SceneDesc> scene = s.r.getSceneDesc(0);
    s.r.setObjectVisibility(0, 1, true);
    // An empty array means that the slots are all visible, so showing a slot in that state has
    // nothing to store. The first hide creates one entry per slot, set to true, and clears its
    // own; later changes keep the array.
    EXPECT_TRUE(scene->visibility.empty());
    s.r.setObjectVisibility(0, 1, false);
    EXPECT_EQ(scene->visibility, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(s.frame(), (Log{"drawObject(10)", "drawObject(12)", "drawObject(20)"}));
    s.r.setObjectVisibility(0, 1, true);
    EXPECT_EQ(scene->visibility, (std::vector<bool>{true, true, true}));
}

TEST_F(AbstractRendererTest, EachSceneIsDrawnOnceAFrameAndAHiddenOneIsStillStamped) {
    Scenes s(graphics);
    s.r.setSceneVisibility(0, false);
    EXPECT_EQ(s.frame(), (Log{"drawObject(20)"}));
    EXPECT_EQ(s.r.getSceneDesc(0)->lastFrame, 1);
    // Shown again in the same frame: already handled.
    s.r.setSceneVisibility(0, true);
    EXPECT_TRUE(s.frame().empty());
    // The new frame number, 2, differs from the stamp of 1 on both scenes, which makes them due
    // for drawing again.
    s.r.begin(graphics, 0);
    s.r.take();
    EXPECT_EQ(s.frame(), (Log{"drawObject(10)", "drawObject(11)", "drawObject(12)", "drawObject(20)"}));
    EXPECT_EQ(s.r.getSceneDesc(1)->lastFrame, 2);
}

TEST_F(AbstractRendererTest, AFlushSceneIsFlushedAgainByASecondLoopInTheSameFrame) {
    // Scene flag 1 asks for a flush right after that scene, ahead of the next one. In a second
    // loop the stamp holds back the objects but not the flush, so "flush" is left on its own.
    Scenes s(graphics, 1);
    EXPECT_EQ(s.frame(),
              (Log{"drawObject(10)", "drawObject(11)", "drawObject(12)", "flush", "drawObject(20)"}));
    EXPECT_EQ(s.frame(), (Log{"flush"}));
    s.r.setSceneVisibility(0, false);
    EXPECT_TRUE(s.frame().empty()) << "a hidden scene is not flushed";
}

TEST_F(AbstractRendererTest, TheParticleSceneDrawsInItsIndexSlot) {
    RecordingRenderer r;
    r.createScene(1, 0, 0);
    // The particle scene has no slots and index 1, between two ordinary scenes, so its place in
    // the log shows that particles are drawn in index order and not before or after the rest.
    r.particleSceneIndex = r.createScene(0, 0, 0);
    r.createScene(1, 0, 0);
    r.setObject(0, 0, 5);
    r.setObject(2, 0, 6);
    r.setSceneVisibility(1, false);  // the particle scene ignores its hidden flag
    r.begin(graphics, 0);
    r.take();
    r.renderScenes();
    EXPECT_EQ(r.take(), (Log{"drawObject(5)", "drawParticles", "drawObject(6)"}));
    // Without the frame check too.
    r.renderScenes();
    // Scenes 0 and 2 carry this frame's stamp and are skipped, while the particles are drawn a
    // second time.
    EXPECT_EQ(r.take(), (Log{"drawParticles"}));
}

TEST_F(AbstractRendererTest, OnlyKindsZeroAndOneDrawTheirSlots) {
    struct Case {
        int32_t kind;
        Log drawn;
    } cases[] = {{0, {"drawObject(20)"}}, {1, {"drawObject(20)"}}, {2, {"drawSceneGraph"}}, {3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Scenes s(graphics, 0, c.kind);
        // Hides the three objects of scene 0, leaving the log to scene 1, whose kind is under
        // test. Its slot 0 holds object 20 for all four kinds, so an empty log for kind 3 is the
        // kind's doing and not a missing object.
        s.r.setSceneVisibility(0, false);
        EXPECT_EQ(s.frame(), c.drawn);
    }
}

TEST_F(AbstractRendererTest, ObjectTransformsBecomeFixedPointAndSlotsFillOnFirstUse) {
    RecordingRenderer r;
    int32_t scene = r.createScene(2, 0, 0);
    std::shared_ptr<render3d::SceneDesc> desc = r.getSceneDesc(scene);
    EXPECT_EQ(desc->objects[0], nullptr);
    r.setObject(scene, 0, 7);
    std::shared_ptr<render3d::SceneObject> o = desc->objects[0];
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->objectId, 7);
    EXPECT_EQ(o->colour, int32_t(0xFFFFFFFF));
    EXPECT_TRUE(o->rotation.isIdentity());
    // The twelve floats are the X, Y and Z axes followed by the translation.
    mathf::Matrix34 m;
    // A quarter turn about y (X to -Z), translated by (10.7, -3.2, 5).
    m.m = {0, 0, -1, 0, 1, 0, 1, 0, 0, 10.7f, -3.2f, 5.0f};
    r.setObjectTransform(scene, 0, m);
    // The translation is cut toward zero: 10.7 gives 10 and -3.2 gives -3, where rounding down
    // would give -4. The axes are scaled by 1024 instead, so -1 becomes -1024.
    EXPECT_EQ(mathtest::xyz(o->position), (mathtest::V3{10, -3, 5}));
    EXPECT_EQ(mathtest::xyz(o->rotation.X), (mathtest::V3{0, 0, -1024}));
    EXPECT_EQ(mathtest::xyz(o->rotation.Z), (mathtest::V3{1024, 0, 0}));
    r.setObject(scene, 0, 8);  // the same object, another id: the placement stays
    EXPECT_EQ(desc->objects[0], o);
    EXPECT_EQ(mathtest::xyz(o->position), (mathtest::V3{10, -3, 5}));
}

TEST_F(AbstractRendererTest, CallsOnScenesOrSlotsNotHandedOutAreIgnoredAndLogged) {
    std::vector<std::string> lines;
    // The sink refers to the local vector, so the old one must be put back before the function
    // ends. The checks before that point are EXPECTs, which do not leave the function when they
    // fail.
    debug::Debug::Sink old = debug::Debug::setSink([&](const std::string& l) { lines.push_back(l); });
    RecordingRenderer r;
    r.createScene(2, 0, 0);
    mathf::Matrix34 m;
    r.setObject(64, 0, 1);
    // Scene 3 lies inside the 64 slots but has not been handed out. The limit is therefore the
    // number of scenes made, not the size of the table.
    r.setObject(3, 0, 1);
    r.setObject(0, 2, 1);
    r.setObjectVisibility(0, -1, false);
    r.setSceneVisibility(-3, false);
    r.setObjectTransform(0, 1, m);  // an empty slot
    // Reading an unknown scene gives null and adds no line to the log, unlike the setters above.
    EXPECT_EQ(r.getSceneDesc(64), nullptr);
    // Adds 63 scenes to the first one and so fills the table; the next createScene must return -1
    // and leave the count at 64.
    for (int i = 1; i < 64; ++i) r.createScene(0, 0, 0);
    EXPECT_EQ(r.createScene(1, 0, 0), -1);
    EXPECT_EQ(r.getNumScenes(), 64);
    debug::Debug::setSink(old);
    EXPECT_TRUE(r.getSceneDesc(0)->visibility.empty());
    EXPECT_EQ(r.getSceneDesc(0)->objects[1], nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "renderer: setObject on scene 64 of 1 scenes; ignored",
                         "renderer: setObject on scene 3 of 1 scenes; ignored",
                         "renderer: setObject on slot 2 of scene 0 (2 slots); ignored",
                         "renderer: setObjectVisibility on slot -1 of scene 0 (2 slots); ignored",
                         "renderer: setSceneVisibility on scene -3 of 1 scenes; ignored",
                         "renderer: setObjectTransform on the empty slot 1 of scene 0; ignored",
                         "renderer: more than 64 scenes; the scene is not made",
                     }));
}

TEST_F(AbstractRendererTest, ASceneTableGivesEveryRowAnObjectWithRotationsOnlyForKindOne) {
    // A row has 13 cells: the object id, three for the position and nine for the axes.
    constexpr int32_t kSceneTable = 2500;
    // object, position, X axis, Y axis, Z axis
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{
                              3, 100, 200, 300, 0,    0, -1024, 0, 1024, 0, 1024, 0, 0,     //
                              4, -5,  0,   9,   1024, 0, 0,     0, 1024, 0, 0,    0, 1024,  //
                          }),
                          kSceneTable, 4, 13, 2);
    RecordingRenderer r;
    // The same rows are read under both kinds. Kind 0 ignores the axis cells, so object 3 keeps
    // the identity's X axis (1024, 0, 0) in place of the (0, 0, -1024) stored in its row.
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        std::shared_ptr<render3d::SceneDesc> s = r.createSceneDesc(kSceneTable, kind, 1);
        EXPECT_EQ(r.getNumScenes(), 0) << "not entered in the scene table";
        ASSERT_EQ(s->objectCount, 2);
        EXPECT_EQ(s->flags, 1);
        EXPECT_EQ(s->objects[0]->objectId, 3);
        EXPECT_EQ(s->objects[1]->objectId, 4);
        EXPECT_EQ(mathtest::xyz(s->objects[0]->position), (mathtest::V3{100, 200, 300}));
        EXPECT_EQ(mathtest::xyz(s->objects[0]->rotation.X),
                  (kind == 1 ? mathtest::V3{0, 0, -1024} : mathtest::V3{1024, 0, 0}));
    }
    // Table -1 stands for no table and yields a scene without objects, not a null pointer, so a
    // caller can use the result without a separate check.
    std::shared_ptr<render3d::SceneDesc> none = r.createSceneDesc(-1, 1, 1);
    EXPECT_EQ(none->objectCount, 0);
    EXPECT_TRUE(none->objects.empty());
}
