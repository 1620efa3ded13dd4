// The pre-rendered poses on the real GL renderer over a pbuffer: each pose texture, drawn over the
// screen as the static view draws it, shows the dancer of one pose-table row where that row's live
// frame draws him, the eight in the table's cyclic order.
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
#include "platform/EGL10.h"
#include "platform/FakeAudioBackend.h"
#include "platform/RealGL11.h"
#include "render3d/HNode.h"
#include "render3d/VCamera.h"
#include "render3d/animation/AnimationTrack.h"
#include "render3d/opengles/RendererGLES.h"
#include "support/GameOnData.h"
#include "support/Pbuffer.h"

namespace {

constexpr int kWidth = 480, kHeight = 320;
using Picture = std::vector<uint32_t>;

class PoseGame : public game3d::Game3d {
  public:
    using Game3d::mAnimationId;
    using Game3d::mCameraUpdatePending;
    using Game3d::mDancerScene;
    using Game3d::mPoseTextures;
    using Game3d::mRootTransform;
    using Game3d::mSkeleton;
    using Game3d::mTrack;
};

class Game3dPoseReadBack : public testsupport::GameOnDataTest<PoseGame> {
  protected:
    Game3dPoseReadBack() : GameOnDataTest("game3dposes") {}
    void SetUp() override {
        if (!screen.egl) GTEST_SKIP() << "no pbuffer";
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        platform::EGL10::setEGL(screen.egl);
        createGame([](PoseGame& g) { g.setViewPort(0, 0, kWidth, kHeight); });
        ASSERT_TRUE(bootToMenus([this] { frame(); }, 2000));
        gl = std::dynamic_pointer_cast<render3d::opengles::RendererGLES>(game->getRenderer());
        ASSERT_TRUE(gl && gl->isGLReady());
    }
    void frame() { runFrame(game->getTargetGraphics()); }
    Picture read() {
        Picture p(static_cast<std::size_t>(kWidth) * kHeight);
        std::vector<uint8_t> rgba(p.size() * 4);
        gl->getGL()->glFinish();
        gl->getGL()->glReadPixels(0, 0, kWidth, kHeight, platform::gl::RGBA, platform::gl::UNSIGNED_BYTE,
                                  rgba.data());
        // Top row first.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* q = &rgba[(static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4];
                p[static_cast<std::size_t>(y) * kWidth + x] =
                    uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
            }
        return p;
    }
    // The live frame of one pose-table row, taken as the pose rendering takes it.
    Picture live(int32_t table, int32_t row) {
        game->startAnimation(game->getPlayerCharacter(), core::RM::getValue(table, row, 0), 0,
                             core::RM::getValue(table, row, 1));
        game->annotateCurrentCharacter();
        game->mTrack->update(0.0f);
        game->mSkeleton->updateWorld(*game->mRootTransform);
        game->tickCamera(11, 0, true);
        game->setCameraPositionTarget();
        auto g = game->getTargetGraphics();
        gl->begin(g, 3);
        gl->renderScenes();
        gl->end(1);
        return read();
    }
    // A pose texture drawn over the screen cleared to the background, as the static view draws it.
    Picture shown(int32_t texture) {
        auto g = game->getTargetGraphics();
        gl->begin(g, 3);
        gl->begin2D(g);
        game->showSnapShot(g, texture, 255);
        g->flushInternals();
        gl->end2D();
        gl->end(1);
        return read();
    }

    testsupport::Pbuffer screen{kWidth, kHeight};
    std::shared_ptr<render3d::opengles::RendererGLES> gl;
};

struct Box {
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1, count = 0;
};

// The box of the pixels that differ from the background's.
Box lit(const Picture& p, const Picture& background) {
    Box b;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (p[static_cast<std::size_t>(y) * kWidth + x] !=
                background[static_cast<std::size_t>(y) * kWidth + x]) {
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                ++b.count;
            }
    return b;
}

}  // namespace

TEST_F(Game3dPoseReadBack, EachPoseTextureShowsTheDancerOfItsRowInsideTheDancersBox) {
    if (!game) GTEST_SKIP() << "no pbuffer";
    // An empty stage, so that only the dancer differs from the background.
    const int32_t stage = core::RM::getValue(game::Game::LEVELS, 0, 0);
    for (int c = 0; c < 10; ++c) core::RM::setValue(game3d::Game3d::STAGES, stage, c, -1);
    game->initLevel(0);
    EXPECT_EQ(game->mAnimationId, -1);
    EXPECT_EQ(game->mTrack->getCurrentAnimation(), nullptr) << "the track is left empty";
    std::vector<Picture> poses;
    for (int i = 0; i < 8; ++i) {
        ASSERT_GT((*game->mPoseTextures)[i], 0) << i;
        poses.push_back(shown((*game->mPoseTextures)[i]));
    }
    const int32_t table = core::RM::getValue(game::Game::DANCERS, game->getPlayerCharacter(), 18);
    const int32_t rows = core::RM::getHeight(table);
    ASSERT_EQ(rows, 8);
    std::vector<Picture> frames;
    for (int r = 0; r < rows; ++r) frames.push_back(live(table, r));
    // The background alone: the dancer scene hidden.
    gl->setSceneVisibility(game->mDancerScene, false);
    const Picture background = live(table, 0);
    gl->setSceneVisibility(game->mDancerScene, true);
    // Each row's dancer lies in its own box, and no two rows pose him alike.
    for (int r = 0; r < rows; ++r) {
        const Box b = lit(frames[r], background);
        EXPECT_GT(b.count, 200) << "row " << r;
        EXPECT_TRUE(b.x0 > 0 && b.y0 > 0 && b.x1 < kWidth - 1 && b.y1 < kHeight - 1) << "row " << r;
        for (int s = 0; s < r; ++s) EXPECT_NE(frames[r], frames[s]) << r << " " << s;
    }
    // Texture i holds row (i + start) mod 8 for one start row: the same dancer pixels, inside the
    // row's box (a few texels at the picture's corners come from the copied surface's edge).
    auto inside = [&](const Picture& p, const Box& box) {
        int n = 0;
        for (int y = std::max(0, box.y0 - 1); y <= std::min(kHeight - 1, box.y1 + 1); ++y)
            for (int x = std::max(0, box.x0 - 1); x <= std::min(kWidth - 1, box.x1 + 1); ++x)
                n += p[static_cast<std::size_t>(y) * kWidth + x] !=
                     background[static_cast<std::size_t>(y) * kWidth + x];
        return n;
    };
    // The start row is the one whose cyclic order fits all eight counts best (one pose alone can
    // be nearer another row's count).
    int start = -1, best = 1 << 30;
    for (int r = 0; r < rows; ++r) {
        int d = 0;
        for (int i = 0; i < 8; ++i)
            d += std::abs(lit(poses[i], background).count - lit(frames[(i + r) % rows], background).count);
        if (d < best) best = d, start = r;
    }
    ASSERT_GE(start, 0);
    for (int i = 0; i < 8; ++i) {
        const Box b = lit(poses[i], background);
        const Box want = lit(frames[(i + start) % rows], background);
        EXPECT_NEAR(b.count, want.count, 8) << "pose " << i;
        EXPECT_GE(inside(poses[i], want), want.count * 95 / 100)
            << "pose " << i << ": the dancer where its row has him";
    }
}
