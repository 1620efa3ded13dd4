/*
 * Keeps a fixed-point camera and tests boxes against its view frustum. setupView turns field of
 * view and viewport into camera-space planes; updateWorld places them in the world, and
 * transformToObjectSpace places them in an object's own frame, the one centeredBoxInFrustum tests
 * in. The setters leave the placed planes alone, so a change of view, position, rotation or depth
 * range shows only after the next placement. The active plane mask carries over from one box test
 * to the next.
 */
#include "render3d/VCamera.h"

#include "base/Arith.h"
#include "base/Format.h"
#include "core/math/FM.h"
#include "debug/Debug.h"

namespace render3d {

using core::Point3D;
using core::math::FM;
namespace arith = core::arith;

VCamera::VCamera() {
    mRotation.set(*Point3D::X, *Point3D::Y, *Point3D::Z);
    mObjectRotation.set(*Point3D::X, *Point3D::Y, *Point3D::Z);
}

// The value is kept even when no viewport has been set yet; the next successful setupView picks it
// up.
void VCamera::setFOV(int32_t fov) {
    mFov = fov;
    setupView(mWidth, mHeight);
}

void VCamera::setNearFar(int32_t near, int32_t far) {
    mNear = near;
    mFar = far;
}

void VCamera::setupView(int32_t w, int32_t h) {
    // A zero height, or a viewport more than ONE times taller than wide, has no aspect to divide
    // by: the planes stay as they were.
    int32_t aspect = h == 0 ? 0 : arith::div(arith::shl(w, FM::FIX), h);
    if (aspect == 0) {
        debug::Debug::logOnce("VCamera.setupView",
                              core::msg("VCamera: viewport ", w, "x", h, " has no aspect; the view is kept"));
        return;
    }
    mWidth = w;
    mHeight = h;
    int32_t half = arith::sar(mFov, 1);
    // The field of view spans the shorter side and the longer one is scaled up. With a field of
    // 750, half is 375: an 800x480 viewport gets a half height of 375 and a half width of about
    // 625, and 480x800 the reverse.
    if (aspect < FM::ONE) {
        mHalfWidth = half;
        mHalfHeight = arith::div(arith::shl(half, FM::FIX), aspect);
    } else {
        mHalfHeight = half;
        mHalfWidth = arith::sar(arith::mul(half, aspect), FM::FIX);
    }
    // Half width and half height are the view's extents at depth ONE, so this plane keeps points
    // with x * ONE <= z * mHalfWidth.
    mCameraPlanes[0].set(-FM::ONE, 0, mHalfWidth);
    mCameraPlanes[1].set(FM::ONE, 0, mHalfWidth);
    mCameraPlanes[3].set(0, FM::ONE, mHalfHeight);
    mCameraPlanes[2].set(0, -FM::ONE, mHalfHeight);
    mCameraPlanes[0].unit();
    mCameraPlanes[1].unit();
    mCameraPlanes[3].unit();
    mCameraPlanes[2].unit();
    mCameraPlanes[4].set(*Point3D::Z);
    mCameraPlanes[5].set(*Point3D::NEGZ);
}

void VCamera::setPosition(const Point3D& position) { mPosition.set(position); }

void VCamera::setOrientation(const core::Matrix33& rotation) { mRotation.set(rotation); }

void VCamera::lookAt(const Point3D& eye, const Point3D& target) {
    mPosition.set(eye);
    lookAt(target);
}

void VCamera::lookAt(const Point3D& target) {
    Point3D d;
    d.setDiff(target, mPosition);
    if (d.x == 0 && d.y == 0 && d.z == 0) {
        // No direction to face: the rotation stays.
        debug::Debug::logOnce("VCamera.lookAt",
                              "VCamera: lookAt with the eye on the target; the rotation is kept");
        return;
    }
    d.unit();
    // An up axis nearly parallel to the view direction would leave the sideways axis undefined, so
    // steep views use X.
    const Point3D& up = (d.y > STEEP || d.y < -STEEP) ? *Point3D::X : *Point3D::Y;
    mRotation.lookAt(mPosition, up, target);
}

void VCamera::updateWorld() { updateFrustum(mPosition, mRotation, mWorldNormals, mWorldDistances); }

void VCamera::updateFrustum(const Point3D& position, const core::Matrix33& rotation, Normals& normals,
                            Distances& distances) {
    for (int i = 0; i < 6; ++i) {
        normals[i].set(mCameraPlanes[i]);
        rotation.transform(normals[i]);
        distances[i] = position.dot(normals[i]);
    }
    // The side planes pass through the eye, but these two are moved along the view axis. The far
    // normal points backwards, hence the subtraction: with the eye at the origin and far 500 its
    // distance is -500, and a point at depth 600 gives -600, outside.
    distances[4] = arith::add(distances[4], mNear);
    distances[5] = arith::sub(distances[5], mFar);
}

void VCamera::transformToObjectSpace(const Point3D& position, const core::Matrix33* rotation) {
    mObjectPosition.setDiff(mPosition, position);
    mObjectRotation.set(mRotation);
    if (rotation) {
        rotation->invTransform(mObjectPosition);
        mObjectRotation.appendInverse(*rotation);
    }
    updateFrustum(mObjectPosition, mObjectRotation, mObjectNormals, mObjectDistances);
}

// Call it after transformToObjectSpace, which would overwrite these planes.
void VCamera::acceptAllInObjectSpace() {
    // A zero normal with distance 0 finds every box inside.
    mObjectNormals.fill(Point3D());
    mObjectDistances.fill(0);
}

namespace {
enum class Side { Outside, Inside, Crossing };

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

Side testPlane(const Point3D& n, int32_t d, int32_t cx, int32_t cy, int32_t cz, int32_t hx, int32_t hy,
               int32_t hz) {
    // The centre's distance from the plane against the box's reach along the normal, both scaled
    // by ONE. For a normal along Z, d 10 and hz 3, a centre at cz 13 is just inside, 12 crosses
    // and 6 is outside.
    int64_t s = int64_t{n.x} * cx + int64_t{n.y} * cy + int64_t{n.z} * cz - (int64_t{d} << FM::FIX);
    int64_t r = abs64(n.x) * hx + abs64(n.y) * hy + abs64(n.z) * hz;
    if (s < -r) return Side::Outside;
    if (s >= r) return Side::Inside;
    return Side::Crossing;
}
}  // namespace

int32_t VCamera::centeredBoxInFrustum(int32_t cx, int32_t cy, int32_t cz, int32_t hx, int32_t hy, int32_t hz,
                                      int32_t hint) {
    // A cleared bit means an enclosing box lay wholly inside that plane, so boxes within it can
    // skip the test. The narrowed mask holds only for those; restore it before testing a sibling.
    // At 0, its initial value, every box passes.
    int32_t mask = mActivePlanes;
    int32_t skip = ALL_PLANES;
    if (hint >= 0 && hint < 6 && (mask & (1 << hint))) {
        Side side = testPlane(mObjectNormals[hint], mObjectDistances[hint], cx, cy, cz, hx, hy, hz);
        if (side == Side::Outside) return hint;
        if (side == Side::Inside) mask &= ~(1 << hint);
        // The hinted plane has had its test, so the loop leaves it out even when the box crosses
        // it and its bit stays in the mask.
        skip = ALL_PLANES & ~(1 << hint);
    }
    const int32_t toTest = mask & skip;
    for (int i = 0; i < 6; ++i) {
        if (!(toTest & (1 << i))) continue;
        Side side = testPlane(mObjectNormals[i], mObjectDistances[i], cx, cy, cz, hx, hy, hz);
        if (side == Side::Outside) {
            mActivePlanes = mask;
            return i;
        }
        if (side == Side::Inside) mask &= ~(1 << i);
    }
    mActivePlanes = mask;
    return -1;
}

}  // namespace render3d
