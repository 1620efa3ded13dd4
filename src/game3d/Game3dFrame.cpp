// The stage's per-frame work: the dancer's animation and the particles in logic, the 3D view in
// paint (drawn from the in-level menu's pre-draw, inside the frame's 2D pass).
#include "base/Format.h"
#include "core/math/FM.h"
#include "core/math/Point3D.h"
#include "debug/Debug.h"
#include "game3d/Game3d.h"
#include "mathf/Matrix34.h"
#include "render3d/AbstractRenderer.h"
#include "render3d/HNode.h"
#include "render3d/IParticleSystem3D.h"
#include "render3d/animation/AnimationTrack.h"

namespace game3d {

using core::math::FM;

namespace {
constexpr int32_t BACKGROUNDS = 2006;
// The sparks of a won medal: definitions 11 to 14 of the particle definition table, drawn with
// r = 1, 3, 5 and 7 of [0, 29]; they rise from the floor behind the dancer.
constexpr int32_t MEDAL_SPARK = 11;
constexpr int32_t MEDAL_SPARK_Z = -16384;
constexpr int32_t MEDAL_SPARK_SPREAD = 12288;
}  // namespace

void Game3d::tickGame() {
    game::Game::tickGame();
    const float t = static_cast<float>(getLevelTime()) / 1000.0f;
    if (mTrack) mTrack->update(t);
    if (mSkeleton && mRootTransform) mSkeleton->updateWorld(*mRootTransform);
    if (!mParticles) return;
    if (mMedalWon) {
        const int32_t r = FM::getRandom(0, 30);
        const int32_t x = FM::getRandom(-MEDAL_SPARK_SPREAD, MEDAL_SPARK_SPREAD);
        if (r == 1 || r == 3 || r == 5 || r == 7)
            mParticles->addParticle(MEDAL_SPARK + r / 2, core::Point3D(x, 0, MEDAL_SPARK_Z));
    }
    mParticles->setBulletFactor(mTimeScale);
    mParticles->tick();
}

void Game3d::postResume() {
    if (mTrack) mTrack->update(static_cast<float>(getLevelTime()) / 1000.0f);
    if (mSkeleton && mRootTransform) mSkeleton->updateWorld(*mRootTransform);
    game::Game::postResume();
}

void Game3d::drawGame(const GraphicsRef& g) {
    auto* base = dynamic_cast<render3d::AbstractRenderer*>(mRenderer.get());
    // During a menu transition over the in-level menu both menus' pre-draws come here; the view
    // is drawn (and the camera stepped) by the first only, so the second keeps what it drew.
    const bool drawn = base && base->getCurrentFrame() == mViewFrame;
    if (mRenderer && !drawn) {
        mRenderer->end2D();
        mRenderer->setBackground(BACKGROUNDS, 0);
        if (isViewStatic()) {
            drawStaticView(g);
        } else {
            render3d::animation::Animation* a = mTrack ? mTrack->getCurrentAnimation() : nullptr;
            if (a && mDancerScene >= 0) {
                std::shared_ptr<render3d::HNode> node;
                if (mTrack->getTarget() && NODE_BELT)
                    node = mTrack->getTarget()->findInHierarchy(
                        core::String(NODE_BELT->begin(), NODE_BELT->end()));
                if (node && node->isAnimated()) {
                    mathf::Matrix34 m;
                    m.set(node->getWorldTransform());
                    for (std::size_t i = 9; i < 12; ++i) m.m[i] *= mCharacterScale;
                    mRenderer->setObjectTransform(mDancerScene, 1, m);
                    mRenderer->setObjectVisibility(mDancerScene, 1, true);
                } else {
                    mRenderer->setObjectVisibility(mDancerScene, 1, false);
                }
            }
            if (mDancerScene >= 0) mRenderer->setSceneVisibility(mDancerScene, a != nullptr);
            tickCamera();
            // One line a live frame: only with the camera trace on.
            if (debug::Debug::isTraced("camera"))
                debug::Debug::log(core::msg("camera step id=", mCameraId, " t=", currentTimeMillis()));
            mRenderer->begin(g, 3);
            mRenderer->renderScenes();
            mRenderer->end(1);
            mRenderer->begin(g, 0);
            mRenderer->begin2D(g);
        }
        if (base) mViewFrame = base->getCurrentFrame();
    }
    game::Game::drawGame(g);
}

}  // namespace game3d
