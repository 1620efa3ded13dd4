// The stage's per-frame update and 3D view on a renderer that writes its calls down: the track at
// the level time in seconds, the medal sparks and their random numbers, the particles' bullet
// factor and tick, the resume, and the live and static views with the belt, drawn once a paint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimationWriter.h"
#include "app/StaticProxy.h"
#include "core/math/FM.h"
#include "core/math/Point3D.h"
#include "game3d/Game3d.h"
#include "mathf/Matrix34.h"
#include "render3d/HNode.h"
#include "render3d/IParticleSystem3D.h"
#include "render3d/animation/Animation.h"
#include "render3d/animation/AnimationTrack.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/ResourceBytes.h"

namespace {

using Calls = std::vector<std::string>;
using core::math::FM;

// A renderer that writes calls down as text in a single list, so a test can compare the order of
// 2D, 3D and visibility calls as well as their arguments.
class Recorder : public render3d::opengles::RendererGLES11 {
  public:
    Calls calls;
    // Raised by each begin and handed out by getCurrentFrame. The live view calls begin twice
    // itself, so with the one from paint() a live paint moves it on by three, not by one.
    int frame = 0;
    int32_t getCurrentFrame() override { return frame; }
    void begin(const Graphics&, int32_t flags) override {
        ++frame;
        note("begin " + std::to_string(flags));
    }
    void begin2D(const Graphics&) override { note("begin2D"); }
    void end2D() override { note("end2D"); }
    void end(int32_t flags) override { note("end " + std::to_string(flags)); }
    void setBackground(int32_t t, int32_t r) override {
        note("background " + std::to_string(t) + " " + std::to_string(r));
    }
    void renderScenes() override { note("renderScenes"); }
    // std::to_string turns the flag into 1 or 0, which is how visibility appears in the expected
    // lists.
    void setSceneVisibility(int32_t s, bool v) override {
        note("sceneVisible " + std::to_string(s) + " " + std::to_string(v));
    }
    void setObjectVisibility(int32_t s, int32_t slot, bool v) override {
        note("objectVisible " + std::to_string(s) + " " + std::to_string(slot) + " " + std::to_string(v));
    }
    void setObjectTransform(int32_t s, int32_t slot, const mathf::Matrix34& m) override {
        char buf[96];
        // Keeps the first matrix entry and the three of the translation, m[9] to m[11], which is
        // enough to tell a scaled position from a scaled matrix. %g drops trailing zeros, so 5.0
        // is written as 5.
        std::snprintf(buf, sizeof buf, "transform %d %d %g %g %g %g", s, slot, double(m.m[0]), double(m.m[9]),
                      double(m.m[10]), double(m.m[11]));
        note(buf);
    }
    void note(std::string c) { calls.push_back(std::move(c)); }
};

// Writes down added sparks, the bullet factor and the tick in one list, so their order can be
// checked. The remaining overrides just fill in the interface.
class Sparks : public render3d::IParticleSystem3D {
  public:
    Calls calls;
    int32_t getMaxParticles() override { return 256; }
    core::IntArray getParticleDefinitions() override { return nullptr; }
    void reset() override {}
    void addParticle(int32_t d, const core::Point3D& p) override {
        calls.push_back("add " + std::to_string(d) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                        " " + std::to_string(p.z));
    }
    // Adds made through this overload leave no trace in calls, unlike those with a single point.
    void addParticle(int32_t, const core::Point3D&, const core::Point3D&) override {}
    void tick() override { calls.push_back("tick"); }
    void setBulletFactor(int32_t f) override { calls.push_back("bullet " + std::to_string(f)); }
    void resetEnumeration() override {}
    core::IntArray zptr_enumerate() override { return nullptr; }
};

// A belt node that the root finds by name, with its own world transform.
class Belt : public render3d::HNode {
  public:
    bool animated = true;
    bool isAnimated() const override { return animated; }
};
// Stands in for the dancer's skeleton. It knows a single node by name, and updateWorld counts
// without touching the belt, so the transform a test gives the belt stays as set.
class Root : public render3d::HNode {
  public:
    std::shared_ptr<Belt> belt = std::make_shared<Belt>();
    int updates = 0;
    std::shared_ptr<HNode> findInHierarchy(const core::String& name) override {
        return name == u"skeleton_belt" ? belt : nullptr;
    }
    void updateWorld(const mathf::Matrix34&) override { ++updates; }
};

// Records the times it is asked to play and moves no node. The animation it reports is whatever a
// test puts in current, which also owns it; null means that none is running.
class Track : public render3d::animation::AnimationTrack {
  public:
    explicit Track(std::shared_ptr<render3d::HNode> root) : AnimationTrack(std::move(root), u"", u"", 0) {}
    std::vector<float> times;
    std::shared_ptr<render3d::animation::Animation> current;
    void update(float t) override { times.push_back(t); }
    render3d::animation::Animation* getCurrentAnimation() const override { return current.get(); }
};

// The real stage with the static view switch under the test's control and the camera step and
// snapshot reduced to counters. The using lines make the inherited members accessible to the
// tests.
class Stage : public game3d::Game3d {
  public:
    bool staticView = false;
    int cameraSteps = 0, snapshots = 0;
    bool isViewStatic() override { return staticView; }
    void tickCamera() override { ++cameraSteps; }
    void drawStaticView(const GraphicsRef&) override { ++snapshots; }
    using Game3d::mCharacterScale;
    using Game3d::mDancerScene;
    using Game3d::mLevelTime;
    using Game3d::mMedalWon;
    using Game3d::mParticles;
    using Game3d::mRenderer;
    using Game3d::mRootTransform;
    using Game3d::mSkeleton;
    using Game3d::mTimeScale;
    using Game3d::mTrack;
    using Game3d::mTrackRestartTime;
};

class Game3dFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come before the recorder is made, which is why the recorder is created here while
        // the other helpers are created with the fixture.
        StaticProxy::initialiseAllStatics();
        testsupport::freshResources();
        recorder = std::make_shared<Recorder>();
        stage = std::make_shared<Stage>();
        stage->mRenderer = recorder;
        stage->mParticles = sparks;
        stage->mSkeleton = root;
        stage->mRootTransform = std::make_shared<mathf::Matrix34>();
        stage->mTrack = track;
        // This is the scene number 2 that appears in the expected visibility and transform calls.
        stage->mDancerScene = 2;
        // The game's own level update stays out of these tests: it waits for a track restart.
        stage->mTrackRestartTime = 1;
    }
    void TearDown() override {
        // Released by hand because the fixture's members are destroyed only after TearDown, and
        // the stage would then outlive the statics and resources torn down below.
        stage.reset();
        core::RM::reset();
        StaticProxy::destroyAllStatics();
    }
    // A paint as the frame brackets it: the frame's begin, then the in-level menu's pre-draws.
    Calls paint(int predraws = 1) {
        recorder->calls.clear();
        recorder->begin(nullptr, 0);
        // Drops the begin just noted while keeping the frame it counted, so the returned list
        // holds just what drawGame caused.
        recorder->calls.clear();
        for (int i = 0; i < predraws; ++i) stage->drawGame(nullptr);
        return recorder->calls;
    }

    std::shared_ptr<Recorder> recorder;  // made once the statics exist
    std::shared_ptr<Sparks> sparks = std::make_shared<Sparks>();
    std::shared_ptr<Root> root = std::make_shared<Root>();
    std::shared_ptr<Track> track = std::make_shared<Track>(root);
    std::shared_ptr<Stage> stage;
};

TEST_F(Game3dFrame, TheTrackPlaysAtTheLevelTimeInSecondsThenTheSkeletonAndTheParticlesMove) {
    stage->mLevelTime = 12345;
    stage->mTimeScale = 512;
    stage->tickGame();
    // 12345 ms divided by 1000 gives 12.345 s; the time scale of 512 does not enter here but goes
    // to the particles as their bullet factor.
    EXPECT_EQ(track->times, std::vector<float>{12.345f});
    EXPECT_EQ(root->updates, 1);
    // The factor is set before the tick, so it already applies to the step that follows.
    EXPECT_EQ(sparks->calls, (Calls{"bullet 512", "tick"}));
    // A resume brings the track and the skeleton up to the level time again, so both counts go up
    // by one while the spark list keeps its two entries.
    stage->postResume();
    EXPECT_EQ(track->times.size(), 2u);
    EXPECT_EQ(root->updates, 2);
    EXPECT_EQ(sparks->calls.size(), 2u) << "a resume ticks no particle";
    stage->mParticles = nullptr;
    stage->tickGame();  // without a particle system the sparks are left out
    EXPECT_EQ(track->times.size(), 3u);
}

TEST_F(Game3dFrame, AMedalTickDrawsTwoNumbersAndAddsASparkOnlyForOddRBelowEight) {
    stage->mMedalWon = true;
    // Seeds whose first draw of [0, 30) gives r, each followed by the state after both draws.
    struct Found {
        // A seed of -1 means that no seed has been found yet for this r; the search starts at 1,
        // so it cannot be mistaken for a real one.
        int64_t seed = -1, after = 0;
        int32_t x = 0;
    };
    Found found[30];
    // Makes the same two draws in the same order as the game and keeps the first seed for each r,
    // with the x and the generator state that follow from it.
    for (int64_t seed = 1; seed < 20000; ++seed) {
        FM::sRandomValue = seed;
        const int32_t r = FM::getRandom(0, 30);
        const int32_t x = FM::getRandom(-12288, 12288);
        if (found[r].seed < 0) found[r] = {seed, FM::sRandomValue, x};
    }
    for (int r = 0; r < 30; ++r) {
        SCOPED_TRACE(r);
        ASSERT_GE(found[r].seed, 0);
        sparks->calls.clear();
        // Puts the generator back to the found seed, so the tick draws the same r and x as the
        // search did.
        FM::sRandomValue = found[r].seed;
        stage->tickGame();
        // Checked for every r, including those that add no spark. If the second number were drawn
        // only when needed, the state would differ and later random numbers would shift.
        EXPECT_EQ(FM::sRandomValue, found[r].after) << "both numbers drawn";
        EXPECT_GE(found[r].x, -12288);
        EXPECT_LT(found[r].x, 12288);
        Calls want;
        // Integer division picks the particle: r = 1, 3, 5 and 7 give 11, 12, 13 and 14. The drawn
        // x is used as it is, with y at 0 and z at -16384.
        if (r == 1 || r == 3 || r == 5 || r == 7)
            want.push_back("add " + std::to_string(11 + r / 2) + " " + std::to_string(found[r].x) +
                           " 0 -16384");
        want.push_back("bullet 0");
        want.push_back("tick");
        EXPECT_EQ(sparks->calls, want);
    }
    stage->mMedalWon = false;
    const int64_t seed = FM::sRandomValue;
    stage->tickGame();
    EXPECT_EQ(FM::sRandomValue, seed) << "no medal: nothing drawn";
}

TEST_F(Game3dFrame, TheLiveViewPlacesTheBeltStepsTheCameraAndDrawsOncePerPaint) {
    testsupport::putBytes(50, respack::writeAnimation({1.0f, {}}));
    track->current = render3d::animation::Animation::create(50, root);
    ASSERT_TRUE(track->current);
    // No rotation and a position of 10, 20, 30. The character scale of 0.5 halves the position to
    // 5, 10, 15 while the first matrix entry stays 1, as the expected transform shows.
    root->belt->getWorldTransform().m = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
    stage->mCharacterScale = 0.5f;
    // The view leaves 2D mode, sets up background and scene, renders between its own begin and
    // end, and then opens the frame and 2D mode again so that the menu can go on drawing.
    const Calls live = {"end2D",
                        "background 2006 0",
                        "transform 2 1 1 5 10 15",
                        "objectVisible 2 1 1",
                        "sceneVisible 2 1",
                        "begin 3",
                        "renderScenes",
                        "end 1",
                        "begin 0",
                        "begin2D"};
    EXPECT_EQ(paint(), live);
    EXPECT_EQ(stage->cameraSteps, 1);
    // A transition over the in-level menu pre-draws twice: the second draws no 3D view.
    EXPECT_EQ(paint(2), live);
    // Two pre-draws moved the camera one step, from 1 to 2, so its speed does not depend on how
    // often a paint calls drawGame.
    EXPECT_EQ(stage->cameraSteps, 2);
    // A belt the animation does not drive is hidden; without an animation the dancer scene is.
    root->belt->animated = false;
    // A hidden belt gets no transform, so its visibility call moves up from index 3 to index 2.
    EXPECT_EQ(paint()[2], "objectVisible 2 1 0");
    track->current = nullptr;
    const Calls empty = {"end2D", "background 2006 0", "sceneVisible 2 0", "begin 3", "renderScenes",
                         "end 1", "begin 0",           "begin2D"};
    EXPECT_EQ(paint(), empty);
    // One step for each of the four paints, including the last one, where no animation runs and
    // the dancer scene is hidden.
    EXPECT_EQ(stage->cameraSteps, 4);
}

TEST_F(Game3dFrame, WhileATaplineRunsTheStaticViewNeitherStepsTheCameraNorRendersTheScenes) {
    stage->staticView = true;
    // Two pre-draws again give one pass. The list stops after the background because the snapshot
    // is just counted here, and no scene is rendered.
    EXPECT_EQ(paint(2), (Calls{"end2D", "background 2006 0"}));
    EXPECT_EQ(stage->snapshots, 1);
    EXPECT_EQ(stage->cameraSteps, 0);
}

}  // namespace
