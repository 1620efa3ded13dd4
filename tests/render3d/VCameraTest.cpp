// The view camera in fixed point: half extents per aspect, plane placement in world and object
// space, the box test with its active-plane mask and hint, lookAt's up switch, and the cases that
// would divide by zero.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/MathFixture.h"
#include "render3d/VCamera.h"

using core::Matrix33;
using core::Point3D;
using render3d::VCamera;

namespace {

class VCameraTest : public mathtest::MathTest {};

bool inside(const Point3D& n, int32_t d, const Point3D& p) { return p.dot(n) >= d; }

// A camera at the origin looking along +Z, 480x320, near 700, far 328000, object space = world.
VCamera standardCamera() {
    VCamera c;
    c.setNearFar(700, 328000);
    c.setupView(480, 320);
    c.transformToObjectSpace(Point3D(0, 0, 0), nullptr);
    c.updateWorld();
    return c;
}

}  // namespace

TEST_F(VCameraTest, SetupViewSpansTheShorterSideWithTheFieldOfView) {
    struct Case {
        int w, h, fov, halfW, halfH;
    } cases[] = {{480, 320, 750, 562, 375},
                 {320, 480, 750, 375, 563},
                 {320, 320, 750, 375, 375},
                 {480, 320, 1024, 768, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " fov " << c.fov);
        VCamera cam;
        EXPECT_EQ(cam.getFOV(), 750);
        cam.setupView(c.w, c.h);
        cam.setFOV(c.fov);  // recomputes with the stored size
        EXPECT_EQ(cam.getWidth(), c.w);
        EXPECT_EQ(cam.getHeight(), c.h);
        EXPECT_EQ(cam.getHalfWidth(), c.halfW);
        EXPECT_EQ(cam.getHalfHeight(), c.halfH);
        // Unit normals pointing inwards: (-1, 0, hw), (1, 0, hw), (0, -1, hh), (0, 1, hh), +Z, -Z.
        const double want[6][3] = {{-1024, 0, double(c.halfW)},
                                   {1024, 0, double(c.halfW)},
                                   {0, -1024, double(c.halfH)},
                                   {0, 1024, double(c.halfH)},
                                   {0, 0, 1024},
                                   {0, 0, -1024}};
        // core's unit is accurate to about 1.5 % of ONE.
        for (int i = 0; i < 6; ++i) {
            double len =
                std::sqrt(want[i][0] * want[i][0] + want[i][1] * want[i][1] + want[i][2] * want[i][2]);
            const Point3D& n = cam.getCameraPlanes()[i];
            EXPECT_NEAR(n.x, want[i][0] * 1024 / len, 16) << "plane " << i;
            EXPECT_NEAR(n.y, want[i][1] * 1024 / len, 16) << "plane " << i;
            EXPECT_NEAR(n.z, want[i][2] * 1024 / len, 16) << "plane " << i;
        }
    }
}

TEST_F(VCameraTest, AViewWithoutAspectKeepsTheViewItHad) {
    const int sizes[][2] = {
        {480, 0}, {0, 320}, {1, 2000}};  // height 0; width 0 and (1 << 10) / 2000 give aspect 0
    for (const auto& s : sizes) {
        VCamera cam;
        cam.setupView(480, 320);
        VCamera::Normals before = cam.getCameraPlanes();
        cam.setupView(s[0], s[1]);
        EXPECT_EQ(cam.getWidth(), 480);
        EXPECT_EQ(cam.getHeight(), 320);
        EXPECT_EQ(cam.getHalfWidth(), 562);
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(cam.getCameraPlanes()[i].isEqual(before[i]));
    }
}

TEST_F(VCameraTest, WorldPlanesArePlacedAtThePositionAndRotationWithNearAndFar) {
    VCamera cam;
    cam.setNearFar(700, 328000);
    cam.setupView(480, 320);
    cam.setPosition(Point3D(100, 200, 300));
    cam.updateWorld();
    const auto& n = cam.getWorldNormals();
    const auto& d = cam.getWorldDistances();
    EXPECT_TRUE(n[4].isEqual(Point3D(0, 0, 1024)));
    EXPECT_EQ(d[4], 300 + 700);
    EXPECT_TRUE(n[5].isEqual(Point3D(0, 0, -1024)));
    EXPECT_EQ(d[5], -300 - 328000);
    struct Probe {
        Point3D p;
        int outsidePlane;  // -1: inside all six
    } probes[] = {
        {Point3D(100, 200, 1000), -1},    // on the near plane
        {Point3D(100, 200, 999), 4},      // just before it
        {Point3D(100, 200, 328300), -1},  // on the far plane
        {Point3D(100, 200, 328301), 5},   // beyond it
        {Point3D(5100, 200, 5300), 0},    // far to the +X side
        {Point3D(-4900, 200, 5300), 1},   // far to the -X side
        {Point3D(100, -4800, 5300), 3},   // far below
        {Point3D(100, 5200, 5300), 2},    // far above
    };
    for (const Probe& pr : probes)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(inside(n[i], d[i], pr.p), i != pr.outsidePlane)
                << "(" << pr.p.x << "," << pr.p.y << "," << pr.p.z << ") plane " << i;

    // Turned half a turn about Y, the camera looks along -Z: the near plane follows.
    Matrix33 back;
    back.set(Point3D(-1024, 0, 0), Point3D(0, 1024, 0), Point3D(0, 0, -1024));
    cam.setOrientation(back);
    cam.updateWorld();
    EXPECT_TRUE(cam.getWorldNormals()[4].isEqual(Point3D(0, 0, -1024)));
    EXPECT_EQ(cam.getWorldDistances()[4], -300 + 700);
    EXPECT_EQ(cam.getWorldDistances()[5], 300 - 328000);
}

TEST_F(VCameraTest, TransformToObjectSpaceMovesTheCameraIntoTheObjectsFrame) {
    VCamera cam;
    cam.setNearFar(700, 328000);
    cam.setupView(480, 320);
    cam.setPosition(Point3D(1000, 0, -5000));
    // The object stands at (1000, 0, 0), turned a quarter about Y (x -> -z, z -> x).
    Matrix33 quarter;
    quarter.set(Point3D(0, 0, -1024), Point3D(0, 1024, 0), Point3D(1024, 0, 0));
    cam.transformToObjectSpace(Point3D(1000, 0, 0), &quarter);
    EXPECT_TRUE(cam.getObjectPosition().isEqual(Point3D(5000, 0, 0)));
    EXPECT_TRUE(cam.getObjectRotation().Z.isEqual(Point3D(-1024, 0, 0)));  // looking back at the origin
    EXPECT_TRUE(cam.getObjectRotation().X.isEqual(Point3D(0, 0, 1024)));
    EXPECT_TRUE(cam.getObjectNormals()[4].isEqual(Point3D(-1024, 0, 0)));
    EXPECT_EQ(cam.getObjectDistances()[4], -5000 + 700);
    cam.resetActivePlanes();
    EXPECT_EQ(cam.centeredBoxInFrustum(0, 0, 0, 10, 10, 10, -1), -1);
    // Object +Z is the camera's right here: far to that side is outside plane 0.
    cam.resetActivePlanes();
    EXPECT_EQ(cam.centeredBoxInFrustum(0, 0, 6000, 10, 10, 10, -1), 0);

    // Without a rotation only the position moves; the world planes stay untouched.
    cam.transformToObjectSpace(Point3D(1000, 0, 0), nullptr);
    EXPECT_TRUE(cam.getObjectPosition().isEqual(Point3D(0, 0, -5000)));
    EXPECT_TRUE(cam.getObjectRotation().isIdentity());
    EXPECT_EQ(cam.getObjectDistances()[4], -5000 + 700);
    EXPECT_EQ(cam.getWorldDistances()[4], 0);
}

TEST_F(VCameraTest, TheBoxTestNarrowsTheMaskAndTriesTheHintFirst) {
    // Plane 4 is z = 700 exactly (normal (0, 0, 1024)); the boxes lie well inside the sides.
    struct Case {
        const char* what;
        int32_t maskBefore;
        int32_t cz, hz, hint;
        int32_t result, maskAfter;
    } cases[] = {
        {"touching the near plane from outside (s = -r) is not rejected", 0x3F, 650, 50, -1, -1, 0x10},
        {"touching it from inside (s = r) drops it", 0x3F, 750, 50, -1, -1, 0x00},
        {"outside the near plane stores the planes dropped before it", 0x3F, 640, 50, -1, 4, 0x30},
        {"rejected by the hint plane leaves the mask", 0x3F, 640, 50, 4, 4, 0x3F},
        {"a hint no longer active tests in index order", 0x2F, 640, 50, 4, -1, 0x00},
        {"a crossing hint is not tested again", 0x3F, 650, 50, 4, -1, 0x10},
        {"an inside hint drops its plane", 0x3F, 750, 50, 4, -1, 0x00},
        {"beyond the far plane, far past 32-bit sums", 0x3F, 3000000, 10, -1, 5, 0x20},
        {"mask 0 answers inside without a test", 0x00, -5000, 10, 4, -1, 0x00},
    };
    VCamera cam = standardCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cam.setActivePlanes(c.maskBefore);
        EXPECT_EQ(cam.centeredBoxInFrustum(0, 0, c.cz, 50, 50, c.hz, c.hint), c.result);
        EXPECT_EQ(cam.getActivePlanes(), c.maskAfter);
    }
}

TEST_F(VCameraTest, LookAtTakesXAsUpWhenTheViewIsSteeperThan900) {
    // Targets whose unit direction has exactly the given y.
    auto targetWithUnitY = [](int32_t want) {
        for (int32_t y = 600; y < 1600; ++y)
            for (int32_t z = 1; z < 2000; ++z) {
                Point3D d(0, want < 0 ? -y : y, z);
                d.unit();
                if (d.y == want) return Point3D(0, want < 0 ? -y : y, z);
            }
        ADD_FAILURE() << "no target with unit y " << want;
        return Point3D(0, 1, 1);
    };
    struct Case {
        Point3D target;
        bool xUp;
    } cases[] = {{targetWithUnitY(900), false},
                 {targetWithUnitY(901), true},
                 {targetWithUnitY(-900), false},
                 {targetWithUnitY(-901), true},
                 {Point3D(0, 1000, 0), true}};  // straight above: d.y = 1024
    const Point3D eye(10, 20, 30);
    for (const Case& c : cases) {
        Point3D target(c.target);
        target.add(eye);
        SCOPED_TRACE(testing::Message() << "target y " << c.target.y << " z " << c.target.z);
        VCamera cam;
        cam.lookAt(eye, target);
        Matrix33 want;
        want.lookAt(eye, c.xUp ? *Point3D::X : *Point3D::Y, target);
        EXPECT_TRUE(cam.getPosition().isEqual(eye));
        EXPECT_TRUE(cam.getRotation().isEqual(want));
        Matrix33 other;
        other.lookAt(eye, c.xUp ? *Point3D::Y : *Point3D::X, target);
        EXPECT_FALSE(cam.getRotation().isEqual(other));
    }
}

TEST_F(VCameraTest, LookAtWithTheEyeOnTheTargetKeepsTheRotation) {
    VCamera cam;
    cam.lookAt(Point3D(0, 0, 0), Point3D(1000, 0, 0));
    Matrix33 before = cam.getRotation();
    cam.lookAt(Point3D(500, 500, 500), Point3D(500, 500, 500));
    EXPECT_TRUE(cam.getPosition().isEqual(Point3D(500, 500, 500)));
    EXPECT_TRUE(cam.getRotation().isEqual(before));
}
