// The dancers on the one skeleton and track, the tapline's textures, the lost outro and the eight
// pre-rendered poses shown while a tapline runs.
#include <any>
#include <cmath>

#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "layout/Region.h"
#include "mathf/Mathf.h"
#include "mathf/Matrix44.h"
#include "mathf/Vector3D.h"
#include "render3d/HNode.h"
#include "render3d/animation/AnimationTrack.h"
#include "render3d/opengles/RendererGLES.h"

namespace game3d {

namespace {
// The 2D drawing transform of the GL graphics (a 4 x 4 matrix, none for the plain one).
constexpr int32_t HINT_PROJECTION = 4;
}  // namespace

void Game3d::startAnimationInternal(int32_t dancer, int32_t animation, int32_t start, int32_t offset) {
    mAnimationStartTime = start;
    mAnimationId = animation;
    mCurrentDancer = dancer;
    mAnimationOffset = offset;
    mCharacterScale = getCharacterScale(dancer);
    mAnnotatePending = true;
    mRootTransform->setIdentity();
    if (!mTrack) return;
    mTrack->clear();
    mTrack->setTimeOffsetInMS(offset);
}

void Game3d::startAnimation(int32_t dancer, int32_t animation, int32_t start, int32_t offset) {
    mSequenceMode = false;
    startAnimationInternal(dancer, animation, start, offset);
    if (mTrack) mTrack->addAnimation(animation, static_cast<float>(start) / 1000.0f, 1.0f);
}

void Game3d::startAnimationTrack(int32_t dancer, int32_t sequence, int32_t startPosition, int32_t start,
                                 int32_t offset) {
    startAnimationInternal(dancer, sequence, start, offset);
    mSequenceMode = true;
    mStartPositionResource = startPosition;
    // A start-position resource too short for its translation leaves the dancer at the origin.
    core::IntArray position = core::RM::getInts(startPosition);
    if (position && position->length() >= 12) {
        mathf::Vector3D t;
        t.set(static_cast<float>((*position)[9]) * mathf::Mathf::UNFIX,
              static_cast<float>((*position)[10]) * mathf::Mathf::UNFIX,
              static_cast<float>((*position)[11]) * mathf::Mathf::UNFIX);
        mRootTransform->setTranslation(t);
    }
    if (!mTrack) return;
    // The first move the track takes starts at the level time, even when rows before it name no
    // move: chained onto an empty track it would start at 0 and be long over.
    for (int32_t r = 0; r < core::RM::getHeight(sequence); ++r) {
        const int32_t id = core::RM::getValue(sequence, r, 0);
        if (mTrack->getAnimationCount() == 0)
            mTrack->addAnimation(id, static_cast<float>(start) / 1000.0f, 1.0f);
        else
            mTrack->addAnimation(id, 1.0f);
    }
}

void Game3d::startTaplineRenderer() {
    for (int32_t region : {4, 2, 3})
        preloadAssets(mHudLayout ? mHudLayout->getRegion(region) : nullptr, false);
    for (int32_t texture : {2807, 2170, 2823, 2184}) mRenderer->defineTexture(texture);
}

void Game3d::startOutroTimeLine(int32_t outcome) {
    if (outcome == 3)
        switchTimeline(2523, getLevelTime(), false);
    else
        game::Game::startOutroTimeLine(outcome);
}

void Game3d::getNodePosition(const std::shared_ptr<render3d::HNode>& skeleton, const std::string& name,
                             core::Point3D& out) {
    std::shared_ptr<render3d::HNode> node =
        skeleton ? skeleton->findInHierarchy(core::String(name.begin(), name.end())) : nullptr;
    if (!node) {
        out.set(0, 0, 0);
        return;
    }
    mathf::Vector3D v;
    node->getWorldTransform().getTranslation(v);
    out.set(static_cast<int32_t>(v.x * mCharacterScale), static_cast<int32_t>(v.y * mCharacterScale),
            static_cast<int32_t>(v.z * mCharacterScale));
}

void Game3d::generateSnapshots(int32_t dancer, const core::IntArray& poses) {
    auto gl = std::dynamic_pointer_cast<render3d::opengles::RendererGLES>(mRenderer);
    const int32_t table = core::RM::getValue(DANCERS, dancer, 18);
    const int32_t rows = table >= 0 ? core::RM::getHeight(table) : 0;
    if (!gl || !poses || rows <= 0) return;
    GraphicsRef g = getTargetGraphics();
    const int32_t start = core::math::FM::getRandom(rows);
    mRenderer->setBackground(2006, 0);
    int32_t width = mRenderer->getWidth(), height = mRenderer->getHeight();
    const int32_t orientation = getPhysicalScreenOrientation();
    if (orientation == 2 || orientation == 4) std::swap(width, height);
    // Targets made for another size or orientation are made again.
    if (width != mPoseWidth || height != mPoseHeight) {
        for (int32_t i = 0; i < poses->length(); ++i) {
            if ((*poses)[i] > 0) mRenderer->discardTexture((*poses)[i]);
            (*poses)[i] = 0;
        }
        mPoseWidth = width;
        mPoseHeight = height;
    }
    for (int32_t i = 0; i < POSE_COUNT && i < poses->length(); ++i) {
        if ((*poses)[i] <= 0) {
            (*poses)[i] = gl->createRenderTarget(-1, width, height);
            mRenderer->lockTexture((*poses)[i]);
        }
        const int32_t row = (i + start) % rows;
        startAnimation(dancer, core::RM::getValue(table, row, 0), 0, core::RM::getValue(table, row, 1));
        if (mAnnotatePending) {
            annotateCurrentCharacter();
            mAnnotatePending = false;
        }
        mTrack->update(0.0f);
        mSkeleton->updateWorld(*mRootTransform);
        tickCamera(11, 0, true);
        if (mCameraUpdatePending) {
            mCameraUpdatePending = false;
            setCameraPositionTarget();
        }
        mRenderer->begin(g, 3);
        mRenderer->renderScenes();
        mRenderer->end(1);
        gl->makeSnapShot((*poses)[i]);
    }
    mTrack->clear();
    mAnimationId = -1;
}

void Game3d::showSnapShot(const GraphicsRef& g, int32_t texture, int32_t alpha) {
    if (texture <= 0) return;
    g->setColor(static_cast<int32_t>(0xFFFFFFFFu));
    const int32_t remembered = g->getAlpha();
    g->setAlpha(alpha);
    int32_t angle = 512;
    const int32_t orientation = getPhysicalScreenOrientation();
    if (orientation == 2) angle = -256;
    if (orientation == 4) angle = 256;
    const int32_t cx = mRenderer->getLeft() + mRenderer->getWidth() / 2;
    const int32_t cy = mRenderer->getTop() + mRenderer->getHeight() / 2;
    // The copied frame lies bottom row first, so the turn that sets it upright also swaps left
    // and right: mirrored back about the view's centre, the pose shows the stage as the live
    // view does.
    mathf::Matrix44 mirror;
    mirror.setIdentity();
    mirror.m[0] = -1.0f;
    mirror.translate(2.0f * static_cast<float>(cx), 0.0f, 0.0f);
    g->setHint(HINT_PROJECTION, std::any(mirror));
    g->drawImageAlignedRotated(texture, cx, cy, 3, angle);
    g->setHint(HINT_PROJECTION, std::any());
    g->setAlpha(remembered);
}

void Game3d::drawStaticView(const GraphicsRef& g) {
    mRenderer->end(1);
    mRenderer->begin(g, 3);
    mRenderer->begin2D(g);
    if (getOption(4) == 0) {
        PlayStateRef play = getPlayState();
        float b = play ? play->getBeatPos() : 0.0f;
        // A beat no track gives (a damaged restore) shows pose 0 rather than an alpha above 255 or
        // a pose index out of range.
        if (!(b >= 0.0f && b < 1.0e6f)) b = 0.0f;
        const auto i = static_cast<int32_t>(b / POSE_TIME);
        const auto f = static_cast<int32_t>((b - POSE_TIME * static_cast<float>(i)) * 0.5f *
                                            static_cast<float>(core::math::FM::ONE));
        const int32_t current = (*mPoseTextures)[((i % POSE_COUNT) + POSE_COUNT) % POSE_COUNT];
        showSnapShot(g, current, 255);
        if (f <= 255)
            showSnapShot(g, (*mPoseTextures)[(((i - 1) % POSE_COUNT) + POSE_COUNT) % POSE_COUNT], 255 - f);
    } else {
        const int32_t image = mTutorial ? 2205 : core::RM::getValue(LOCATIONS, mLocation, 12);
        g->setColor(static_cast<int32_t>(0xFFFFFFFFu));
        if (image >= 0)
            g->drawImageAligned(image, mRenderer->getLeft() + mRenderer->getWidth() / 2,
                                mRenderer->getTop() + mRenderer->getHeight() / 2, 3);
    }
    g->flushInternals();
}

}  // namespace game3d
