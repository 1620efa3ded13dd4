// The stage camera: a row of the camera table, an eye and a look-at point offset from an anchor,
// swaying or travelling along a path, approached frame by frame by per-axis follow fractions.
#include <algorithm>

#include "base/Arith.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "game3d/Game3d.h"

namespace game3d {

namespace {

// Products are 32-bit and wrap, shifted right arithmetically.
int32_t fix(int32_t a, int32_t b) { return core::arith::mul(a, b) >> core::math::FM::FIX; }

// Moves current part of the way to goal, where a fraction of 1 << FIX is the whole way. Half of
// that takes 100 to 150 for a goal of 200. The shift rounds down, so at one half 11 reaches a goal
// of 10, but 9 stays at 9.
int32_t follow(int32_t current, int32_t goal, int32_t fraction) {
    return core::arith::add(current, fix(core::arith::sub(goal, current), fraction));
}

}  // namespace

// Ignored while a tapline runs. generateSnapshots calls tickCamera directly and so is not held
// back by this test.
void Game3d::changeCamera(int32_t camera, int32_t duration) {
    if (isViewStatic()) return;
    tickCamera(camera, duration, true);
}

void Game3d::tickCamera(int32_t camera, int32_t duration, bool snap) {
    const int32_t t = getLevelTime();
    auto cell = [camera](int32_t c) { return core::RM::getValue(CAMERAS, camera, c); };
    core::Point3D eye(cell(1), cell(2), cell(3));
    core::Point3D look(cell(4), cell(5), cell(6));
    switch (cell(0)) {
        case 1:
            getNodePosition(mSkeleton, *NODE_UPPERBODY, *mTargetGoal);
            break;
        case 2:
            getNodePosition(mSkeleton, *NODE_HEAD, *mTargetGoal);
            break;
        case 3:
            getNodePosition(mSkeleton, *NODE_BELT, *mTargetGoal);
            break;
        default:
            mTargetGoal->set(0, 0, 0);
            break;
    }
    // Both goals start from the anchor. The copy must come before look is added to mTargetGoal
    // below, or the eye would be shifted by it too.
    mEyeGoal->set(*mTargetGoal);
    // The same camera without snap keeps its start time and its first duration, so a path runs on
    // instead of restarting each frame.
    if (snap || camera != mCameraId) {
        mEyeEaseCount = 0;
        mTargetEaseCount = 0;
        mCameraFrames = 0;
        mCameraId = camera;
        mCameraDuration = duration;
        mCameraStartTime = t;
    }
    const int32_t flags = cell(10);
    if (flags & 1) {
        eye.x = core::arith::add(eye.x, fix(cell(13), core::math::FM::cos(fix(cell(11), t))));
        eye.z = core::arith::add(eye.z, fix(cell(14), core::math::FM::sin(fix(cell(12), t))));
    }
    if (flags & 2) {
        // A path of no duration is at its end at once.
        int64_t k = core::math::FM::ONE;
        // Progress in 1024ths: 500 ms into a 2000 ms path gives 512000 / 2000 = 256, a quarter.
        // The 64-bit shift keeps long times from overflowing.
        if (mCameraDuration != 0) k = (static_cast<int64_t>(t - mCameraStartTime) << 10) / mCameraDuration;
        k = std::clamp<int64_t>(k, 0, core::math::FM::ONE);
        core::Point3D p, end;
        p.setFromResource(CAMERAS, camera, 17);
        end.setFromResource(CAMERAS, camera, 20);
        p.blend(end, static_cast<int32_t>(k));
        // The path point replaces the eye's table offset and any sway, while look keeps its own
        // offset, now measured from that point.
        eye.set(p);
        look.add(p);
    }
    mTargetGoal->add(look);
    mEyeGoal->add(eye);
    // A snap lands on the goals at once. Otherwise eye and target each close part of the gap, with
    // the same three axis fractions.
    if (snap) {
        mEyeEaseCount = cell(15);
        mTargetEaseCount = cell(16);
        mCameraEye->set(*mEyeGoal);
        mCameraTarget->set(*mTargetGoal);
    } else {
        for (core::Point3D* current : {mCameraEye.get(), mCameraTarget.get()}) {
            const core::Point3D& goal = current == mCameraEye.get() ? *mEyeGoal : *mTargetGoal;
            current->set(follow(current->x, goal.x, cell(7)), follow(current->y, goal.y, cell(8)),
                         follow(current->z, goal.z, cell(9)));
        }
    }
    ++mCameraFrames;
    mCameraUpdatePending = true;
}

// Needs a live renderer: draw and generateSnapshots both check for one before they get here.
void Game3d::setCameraPositionTarget() { mRenderer->setCamera(*mCameraEye, *mCameraTarget); }

}  // namespace game3d
