// The stage's set-up and camera on the built demo data, with a renderer that writes its calls
// down: the stage parts packed into the stage scene, the character scale, node positions and the
// camera's cuts, follow steps, paths and anchors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "core/app/ClassRegistry.h"
#include "core/resources/RM.h"
#include "game3d/Game3d.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "render3d/HNode.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/GameOnData.h"

namespace {

using Calls = std::vector<std::string>;

// Lets the tests compare a whole point as one string, so a failure prints all three coordinates
// together.
std::string str(const core::Point3D& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
}

// Derives from the real renderer and replaces the calls it wants to see with a line in `calls`.
// Apart from createRenderTarget, the overrides don't pass the call on, so a test reads what the
// game asked for and in which order.
class StageRenderer : public render3d::opengles::RendererGLES11 {
  public:
    // The game makes the renderer itself, through the class registry, so the constructor leaves a
    // pointer here for the fixture to pick up. It owns nothing.
    static inline StageRenderer* sLast = nullptr;
    StageRenderer() { sLast = this; }
    ~StageRenderer() override {
        // Clears the pointer only when it still names this object; a renderer made later has
        // already put itself there and must stay reachable.
        if (sLast == this) sLast = nullptr;
    }
    Calls calls;
    // The next id to hand out. Scenes and particle systems draw from the same counter and
    // clearScenes restarts it at 0, so ids depend on the order of creation.
    int32_t scenes = 0;

    int32_t createScene(int32_t count, int32_t kind, int32_t flags) override {
        note("scene " + std::to_string(count) + " " + std::to_string(kind) + " " + std::to_string(flags));
        return scenes++;
    }
    std::shared_ptr<render3d::IParticleSystem3D> createParticleSystem(int32_t a, int32_t b) override {
        note("particles " + std::to_string(a) + " " + std::to_string(b));
        return nullptr;
    }
    int32_t addParticleSystem() override {
        note("addParticleSystem");
        return scenes++;
    }
    void setObject(int32_t scene, int32_t slot, int32_t object) override {
        note("object " + std::to_string(scene) + " " + std::to_string(slot) + " " + std::to_string(object));
    }
    void setRendererProperty(int32_t p, int32_t v) override {
        note("property " + std::to_string(p) + " " + std::to_string(v));
    }
    void clearScenes() override {
        note("clearScenes");
        scenes = 0;
    }
    void flushTextureLRU(int32_t frames) override { note("lru " + std::to_string(frames)); }
    // Passed on to the base class, so the caller gets a real result; the note leaves out the sizes
    // because the pose test merely counts these lines.
    int32_t createRenderTarget(int32_t texture, int32_t width, int32_t height) override {
        note("target");
        return RendererGLES11::createRenderTarget(texture, width, height);
    }
    void init(int32_t) override {}
    void defineTexture(int32_t id) override { note("define " + std::to_string(id)); }
    // The text form, eye then a slash then target, is what the camera test searches for, so a
    // change here must be made there too.
    void setCamera(const core::Point3D& eye, const core::Point3D& target) override {
        note("camera " + std::to_string(eye.x) + " " + std::to_string(eye.y) + " " + std::to_string(eye.z) +
             " / " + std::to_string(target.x) + " " + std::to_string(target.y) + " " +
             std::to_string(target.z));
    }

  private:
    void note(std::string c) { calls.push_back(std::move(c)); }
};

// Adds no state or behaviour: the using-declarations make inherited members public so the tests
// can set and read them directly.
class StageGame : public game3d::Game3d {
  public:
    using Game3d::mCameraEye;
    using Game3d::mCameraId;
    using Game3d::mCameraTarget;
    using Game3d::mCharacterScale;
    using Game3d::mLevelTime;
    using Game3d::mPreviewMode;
    using Game3d::mSkeleton;
};

class Game3dStageTest : public testsupport::GameOnDataTest<StageGame> {
  protected:
    Game3dStageTest() : GameOnDataTest("game3dstage") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be checked here before a game is created on data that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        // Registered under the name the game looks its renderer up by, which is how the recorder
        // gets into an otherwise normal start.
        createGame({}, [] { core::ClassRegistry::add<StageRenderer>(game3d::Game3d::RENDERER_CLASS); });
        // The target graphics is fetched anew for each frame because the first paint replaces it
        // with the renderer's own.
        ASSERT_TRUE(bootToMenus([this] { runFrame(game->getTargetGraphics()); }, 2000));
        renderer = StageRenderer::sLast;
        ASSERT_NE(renderer, nullptr);
    }
    // Writes camera table row `row` (23 columns; unnamed cells 0).
    static void cameraRow(int row, std::vector<int32_t> cells) {
        // Padding to the full width means all 23 cells are written, so nothing of the built row
        // survives under the test's values.
        cells.resize(23, 0);
        for (int c = 0; c < 23; ++c) core::RM::setValue(game3d::Game3d::CAMERAS, row, c, cells[c]);
    }
    std::string eye() const { return str(*game->mCameraEye); }
    std::string target() const { return str(*game->mCameraTarget); }

    StageRenderer* renderer = nullptr;
};

}  // namespace

TEST_F(Game3dStageTest, StagePartsArePackedIntoTheStageSceneAndTheExtraModelIsNeverPlaced) {
    // The -1 cells are empty places. The parts 5, 7 and 9 from columns 0, 2 and 5 land in slots 0,
    // 1 and 2 without gaps, while the 3 in column 9 gets no object call.
    const int32_t row[] = {5, -1, 7, -1, -1, 9, -1, -1, -1, 3};
    for (int c = 0; c < 10; ++c) core::RM::setValue(game3d::Game3d::STAGES, 0, c, row[c]);
    // Drops what start-up logged; the comparison below is of the entire log, so it also fails on
    // an extra or reordered call.
    renderer->calls.clear();
    game->initStage(0);
    EXPECT_EQ(renderer->calls,
              (Calls{"property 3 -1", "scene 9 1 0", "scene 2 1 1", "particles 1829 2923",
                     "addParticleSystem", "scene 1 1 0", "object 0 0 5", "object 0 1 7", "object 0 2 9"}));
    EXPECT_FALSE(game->isEnabled(9));
    EXPECT_TRUE(game->isEnabled(0));
}

TEST_F(Game3dStageTest, CharacterScaleIsColumn15In16FractionBitsTimesTheSkeletonScale) {
    // 65536 is 1.0 in 16 fraction bits and gives the bare skeleton scale of 153.6; 32768 is 0.5
    // and gives half of it, 76.8.
    for (auto [value, scale] : {std::pair{65536, 153.6f}, {32768, 76.8f}}) {
        core::RM::setValue(game::Game::DANCERS, 0, 15, value);
        EXPECT_FLOAT_EQ(game->getCharacterScale(0), scale) << value;
    }
}

TEST_F(Game3dStageTest, NodePositionsAreScaledWorldTranslationsOrTheOrigin) {
    // Starts away from zero, so a result of 0 0 0 proves that the method wrote the point rather
    // than left it alone.
    core::Point3D out(1, 2, 3);
    game->getNodePosition(nullptr, "Head", out);
    EXPECT_EQ(str(out), "0 0 0") << "no skeleton";
    auto skeleton = render3d::HNode::create(game3d::Game3d::SKELETON);
    ASSERT_NE(skeleton, nullptr);
    auto head = skeleton->findInHierarchy(u"Head");
    ASSERT_NE(head, nullptr);
    // Must be a reference: the edits below have to reach the node's own matrix, where elements 9
    // to 11 hold the translation.
    auto& m = head->getWorldTransform();
    m.m[9] = 1.0f;
    m.m[10] = -0.5f;
    m.m[11] = 2.0f;
    game->mCharacterScale = 153.6f;
    game->getNodePosition(skeleton, "Head", out);
    // The products 153.6, -76.8 and 307.2 lose their fractions toward zero, hence -76 and not -77.
    EXPECT_EQ(str(out), "153 -76 307");
    out.set(1, 2, 3);
    game->getNodePosition(skeleton, "NoSuchNode", out);
    EXPECT_EQ(str(out), "0 0 0") << "a missing node";
}

TEST_F(Game3dStageTest, CameraCutsFollowsSwaysPathsAndAnchors) {
    game->mSkeleton = nullptr;
    // Snap: offsets from the origin.
    cameraRow(1, {0, 0, 1024, -4096, 0, 512, 0, 1024, 1024, 1024});
    game->mLevelTime = 0;
    game->tickCamera(1, 0, true);
    EXPECT_EQ(eye(), "0 1024 -4096");
    EXPECT_EQ(target(), "0 512 0");
    // Follow at a quarter: 250, 437, 577 toward x = 1000.
    cameraRow(2, {0, 1000, 0, 0, 1000, 0, 0, 256, 256, 256});
    // This call selects row 2 for the ticks without arguments that follow. Where it puts the
    // camera doesn't matter, since both points are then set back to the origin.
    game->tickCamera(2, 0, true);
    game->mCameraEye->set(0, 0, 0);
    game->mCameraTarget->set(0, 0, 0);
    std::vector<int32_t> xs;
    for (int i = 0; i < 3; ++i) {
        game->tickCamera();
        xs.push_back(game->mCameraEye->x);
        EXPECT_EQ(game->mCameraTarget->x, game->mCameraEye->x) << "the same fractions for both";
    }
    // Each step adds 256/1024 of what is left, rounded down: 1000 gives 250, then 750 gives 187,
    // then 563 gives 140.
    EXPECT_EQ(xs, (std::vector<int32_t>{250, 437, 577}));
    // A remainder of -1 at a quarter moves by -1 (toward minus infinity).
    game->mCameraEye->set(1001, 0, 0);
    // With division that truncates, a quarter of -1 would be 0 and the eye would stay at 1001 for
    // good.
    game->tickCamera();
    EXPECT_EQ(game->mCameraEye->x, 1000);
    // Sway: amplitude times the cosine and sine of the speeds times the time.
    cameraRow(3, {0, 0, 0, 0, 0, 0, 0, 1024, 1024, 1024, 1, 256, 256, 100, 200});
    game->mLevelTime = 0;
    game->tickCamera(3, 0, true);
    EXPECT_EQ(eye(), "100 0 0") << "cos 0 = 1, sin 0 = 0";
    // Speed 256 times time 1024, divided by 1024, is angle 256. The cosine is then 0 and the sine
    // 1, so x loses its amplitude of 100 and z gains its full 200.
    game->mLevelTime = 1024;  // angle 256: a quarter turn
    game->tickCamera(3, 0, true);
    EXPECT_EQ(eye(), "0 0 200");
    // Path of 2000 ms from level time 10000: half-way at 11000, at its end from 12000 on.
    cameraRow(4, {0, 0, 0, 0, 0, 100, 0, 1024, 1024, 1024, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2000, 400, -800});
    struct Step {
        int32_t time;
        const char* eye;
        const char* target;
    };
    // Set before the cut, because the path counts its time from the level time at which the camera
    // row is chosen.
    game->mLevelTime = 10000;
    game->tickCamera(4, 2000, true);
    // The path's displacement is added to eye and target alike, so the target keeps its offset of
    // 100 in y. The step at 15000 checks that the camera stops at the end instead of running on.
    for (const Step& s :
         {Step{10000, "0 0 0", "0 100 0"}, Step{11000, "1000 200 -400", "1000 300 -400"},
          Step{12000, "2000 400 -800", "2000 500 -800"}, Step{15000, "2000 400 -800", "2000 500 -800"}}) {
        game->mLevelTime = s.time;
        game->tickCamera();
        EXPECT_EQ(eye(), s.eye) << s.time;
        EXPECT_EQ(target(), s.target) << s.time;
    }
    // Duration 0 puts a path at its end; a negative one keeps it at its start.
    game->tickCamera(4, 0, true);
    EXPECT_EQ(eye(), "2000 400 -800");
    game->tickCamera(4, -1, true);
    EXPECT_EQ(eye(), "0 0 0");
    // Anchor 2 ("Head") without a skeleton is the origin.
    cameraRow(5, {2, 0, 10, 20, 0, 5, 0, 1024, 1024, 1024});
    game->tickCamera(5, 0, true);
    EXPECT_EQ(eye(), "0 10 20");
    EXPECT_EQ(target(), "0 5 0");
    // The renderer gets the points at the next paint.
    renderer->calls.clear();
    // Ticking only moves the points. The search accepts the camera line anywhere in the log, as a
    // paint makes other calls too.
    game->draw(game->getTargetGraphics());
    EXPECT_NE(std::find(renderer->calls.begin(), renderer->calls.end(), "camera 0 10 20 / 0 5 0"),
              renderer->calls.end());
}

TEST_F(Game3dStageTest, ALevelMakesItsEightPosesAndAPreviewMakesNone) {
    // Counts in the log as it stands when called, which is why the log is cleared before each
    // initLevel.
    const auto targets = [&] {
        return static_cast<int>(std::count(renderer->calls.begin(), renderer->calls.end(), "target"));
    };
    game->mPreviewMode = true;
    renderer->calls.clear();
    game->initLevel(0);
    EXPECT_EQ(targets(), 0) << "a preview makes no poses";
    game->mPreviewMode = false;
    renderer->calls.clear();
    game->initLevel(0);
    EXPECT_EQ(targets(), 8);
}
