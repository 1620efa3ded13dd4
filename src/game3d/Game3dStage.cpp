// The stage of a level: its scenes and parts, the dancer skeleton and track, the belt, the poses
// and the first camera; binding a dancer's model; preloading textures and animations.
#include "core/resources/RM.h"
#include "game/GameFeatures.h"
#include "game3d/Game3d.h"
#include "layout/Region.h"
#include "render3d/HNode.h"
#include "render3d/IParticleSystem3D.h"
#include "render3d/animation/AnimationTrackRandomAccess.h"

namespace game3d {

// The order matters: unloadLevelData clears the old scenes before initStage creates new ones, the
// track is built on the skeleton, and the belt goes into the dancer scene that initStage has just
// made.
void Game3d::initLevel(int32_t level) {
    mAnimationId = -1;
    unloadLevelData();
    initStage(core::RM::getValue(LEVELS, level, 0));
    mSkeleton = render3d::HNode::create(SKELETON);
    mTrack = std::make_shared<render3d::animation::AnimationTrackRandomAccess>(
        mSkeleton, core::String(NODE_UPPERBODY->begin(), NODE_UPPERBODY->end()), u"GlobalSRT", 45);
    mRenderer->setObject(mDancerScene, 1, BELT_OBJECT);
    // The belt starts hidden; drawGame shows it once the track has an animation and its node is
    // animated.
    mRenderer->setObjectVisibility(mDancerScene, 1, false);
    mRenderer->prepareForRendering();
    if (!isPreviewMode()) generateSnapshots(getPlayerCharacter(), mPoseTextures);
    tickCamera(0, -1, true);
}

// A stage row holds ten object ids: columns 0 to 8 go into the stage scene, column 9 into a scene
// of its own.
void Game3d::initStage(int32_t stage) {
    mRenderer->setRendererProperty(3, -1);
    mStageScene = mRenderer->createScene(9, 1, 0);
    mDancerScene = mRenderer->createScene(2, 1, 1);
    mParticles = mRenderer->createParticleSystem(1829, 2923);
    mRenderer->addParticleSystem();
    mExtraScene = mRenderer->createScene(1, 1, 0);
    int32_t n = 0;
    for (int32_t c = 0; c < 9; ++c) {
        const int32_t id = core::RM::getValue(STAGES, stage, c);
        // Slots are filled without gaps: with column 1 negative or disabled, column 2 takes slot
        // 1, so a slot number is not a column number.
        if (id >= 0 && isEnabled(c)) mRenderer->setObject(mStageScene, n++, id);
    }
    const int32_t extra = core::RM::getValue(STAGES, stage, 9);
    if (extra >= 0 && isEnabled(9)) mRenderer->setObject(mExtraScene, 0, extra);
}

void Game3d::unloadLevelData() {
    if (mRenderer) {
        mRenderer->clearScenes();
        mRenderer->flushTextureLRU(1);
    }
    if (mParticles) mParticles->reset();
    game::Game::unloadLevelData();
}

int32_t Game3d::getCharacterModel(int32_t dancer) { return core::RM::getValue(DANCERS, dancer, 1); }

float Game3d::getCharacterScale(int32_t dancer) {
    // The table stores the scale in 16.16 fixed point: 32768 becomes 0.5 before SKELETON_SCALE is
    // applied.
    return static_cast<float>(core::RM::getValue(DANCERS, dancer, 15)) * (1.0f / 65536.0f) *
           static_cast<float>(game::GameFeatures::SKELETON_SCALE);
}

void Game3d::annotateCurrentCharacter() {
    const int32_t model = getCharacterModel(mCurrentDancer);
    mRenderer->annotateObject(model, std::any(mSkeleton));
    mRenderer->setObject(mDancerScene, 0, model);
}

void Game3d::preloadAssets(const RegionRef& region, bool visibleOnly) {
    if (!region) return;
    // A hidden region ends the walk for its whole subtree.
    if (visibleOnly && !region->isVisible()) return;
    const int32_t v = region->getVisual();
    if (v >= 0) {
        mRenderer->defineTexture(v);
    } else if (v < -1) {
        // Below -1 the visual is an encoded sprite, so the image behind it is what gets defined;
        // -1 itself loads nothing.
        const int32_t image = core::RM::getSpriteImage(core::RM::decodeSprite(v));
        if (image >= 0) mRenderer->defineTexture(image);
    }
    for (int32_t i = 0; i < region->getNumChildren(); ++i) preloadAssets(region->getChild(i), visibleOnly);
}

void Game3d::preload2DAssets(int32_t menu) {
    RegionRef r = getLayoutForMenu(menu);
    if (!r) return;
    // The conditions come first, because preloadAssets is told to pass over regions that are not
    // visible.
    r->updateConditions(*this, *this);
    preloadAssets(r, true);
}

void Game3d::preloadAnimations() {
    Timeline timeline = getActiveTimeline();
    if (!timeline) return;
    for (const core::IntArray& e : *timeline) {
        // Column 8 is read below, so shorter entries are left out.
        if (!e || e->length() < 9) continue;
        const int32_t type = (*e)[1];
        if (type == 3) {
            if (!animationMatchesCharacter((*e)[8], (*e)[6], getPlayerCharacter()) && !mTutorial) continue;
            const int32_t sequence = (*e)[4];
            // Type 3 names a table with one animation per row, in column 0; type 4 names a single
            // animation directly.
            for (int32_t r = 0; r < core::RM::getHeight(sequence); ++r)
                core::RM::load(core::RM::getValue(sequence, r, 0));
        } else if (type == 4) {
            core::RM::load((*e)[4]);
        }
    }
}

}  // namespace game3d
