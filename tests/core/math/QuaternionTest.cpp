/*
 * Exercises fixed-point quaternions: building them from angles or from two directions,
 * multiplying, blending, and converting to and from matrices. Matrices and transformed points act
 * as the reference, with tolerances because products, table values and coarse roots each round. A
 * rotation about an axis stores the cosine and sine of half its angle. One test redirects the
 * debug output, as a failed matrix conversion is logged rather than thrown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MathFixture.h"
#include "base/Types.h"
#include "debug/Debug.h"

using namespace core;
using core::math::FM;
using mathtest::MathTest;
using mathtest::near;
using mathtest::V3;
using mathtest::xyz;

class QuaternionTest : public MathTest {};

using Q4 = std::array<int32_t, 4>;
// The scalar part comes first, the order used in the expected values below.
static Q4 wxyz(const Quaternion& q) { return {q.w, q.x, q.y, q.z}; }
// Compares components, so q and -q count as different although they describe the same rotation.
static bool nearQ(const Quaternion& q, Q4 want, int tol) {
    Q4 got = wxyz(q);
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - want[i]) > tol) return false;
    return true;
}
static Quaternion about(const Point3D& axis, int angle) {
    Quaternion q;
    q.makeRotation(axis, angle);
    return q;
}

TEST_F(QuaternionTest, IdentityAndAxisRotations) {
    Quaternion q;
    EXPECT_EQ(wxyz(q), (Q4{FM::ONE, 0, 0, 0}));
    q.normalize();
    EXPECT_EQ(wxyz(q), (Q4{FM::ONE, 0, 0, 0}));
    EXPECT_EQ(q.length(), FM::ONE);
    q.makeRotation(0, 0, 0);
    EXPECT_EQ(wxyz(q), (Q4{FM::ONE, 0, 0, 0}));

    Quaternion z = about(*Point3D::Z, 256);
    // The angle 256 is halved to 128 before the table lookup.
    EXPECT_EQ(wxyz(z), (Q4{FM::cos(128), 0, 0, FM::sin(128)}));
    Point3D p(FM::ONE, 0, 0);
    z.transform(p);
    EXPECT_TRUE(near(p, {0, FM::ONE, 0}, 2)) << p.x << "," << p.y;
    // A negative angle halves toward zero.
    EXPECT_EQ(wxyz(about(*Point3D::Z, -3)), (Q4{FM::cos(-1), 0, 0, FM::sin(-1)}));

    // Euler order: makeRotation(a, b, c) is Rz(c) Ry(a) Rx(b).
    Quaternion e;
    e.makeRotation(100, 60, 300);
    Matrix33 fromQ, want;
    e.convertTo(fromQ);
    // rotateZYX takes the X angle first and makeRotation the Y angle first, so 100 and 60 swap
    // places.
    want.rotateZYX(60, 100, 300);
    EXPECT_TRUE(near(fromQ.X, xyz(want.X), 6) && near(fromQ.Y, xyz(want.Y), 6) &&
                near(fromQ.Z, xyz(want.Z), 6));
}

TEST_F(QuaternionTest, ProductsDependOnOrderAcrossAxes) {
    Quaternion x = about(*Point3D::X, 200), y = about(*Point3D::Y, 300);
    Quaternion ap(x), pp(x);
    ap.append(y);
    pp.prepend(y);
    EXPECT_FALSE(ap.isEqual(pp));
    Quaternion z1 = about(*Point3D::Z, 100), z2 = about(*Point3D::Z, 50);
    Quaternion a2(z1), p2(z1);
    a2.append(z2);
    p2.prepend(z2);
    // Rotations about one axis commute, so append and prepend agree here, and the angles 100 and
    // 50 add up to 150.
    EXPECT_TRUE(a2.isEqual(p2));
    EXPECT_TRUE(nearQ(a2, wxyz(about(*Point3D::Z, 150)), 2));

    // append: this then q applied to a point means q first.
    Point3D p1(0, 0, FM::ONE), p2v(0, 0, FM::ONE);
    ap.transform(p1);
    y.transform(p2v);
    x.transform(p2v);
    EXPECT_TRUE(near(p1, xyz(p2v), 3));
}

TEST_F(QuaternionTest, MatrixConversionsRoundTrip) {
    // Starts from a matrix that is not the identity, so components the conversion failed to write
    // would show.
    Matrix33 m = [] {
        Matrix33 s;
        s.X.set(1, 2, 3);
        return s;
    }();
    Quaternion().convertTo(m);
    EXPECT_TRUE(m.isIdentity());
    Quaternion q(about(*Point3D::X, 40));
    q.convertFrom(Matrix33());
    EXPECT_EQ(wxyz(q), (Q4{FM::ONE, 0, 0, 0}));

    // Every branch of the conversion: large trace, then each dominant diagonal entry. Near a half
    // turn the 5-bit roots of the conversion and of its final normalisation cost up to 3 percent.
    struct Case {
        int axis, angle, tol;
    } cases[] = {{2, 256, 4}, {0, -100, 4}, {0, 500, 40}, {1, 500, 40}, {2, 510, 40}};
    const Point3D* axes[3] = {Point3D::X.get(), Point3D::Y.get(), Point3D::Z.get()};
    for (const auto& c : cases) {
        // Angles near 512, a half turn, make the trace negative; the turning axis then has the
        // largest diagonal entry and selects the branch.
        Quaternion r = about(*axes[c.axis], c.angle);
        Matrix33 mat;
        r.convertTo(mat);
        Quaternion back;
        back.convertFrom(mat);
        EXPECT_TRUE(nearQ(back, wxyz(r), c.tol))
            << c.axis << " " << c.angle << ": " << back.w << "," << back.x << "," << back.y << "," << back.z;
    }

    Matrix34 m34;
    m34.T.set(5, 6, 7);
    about(*Point3D::Z, 256).convertTo(m34);
    EXPECT_TRUE(near(m34.X, {0, FM::ONE, 0}, 2));
    // Converting into a 3x4 matrix writes the axes and leaves the translation alone.
    EXPECT_EQ(xyz(m34.T), (V3{5, 6, 7}));
}

TEST_F(QuaternionTest, ConversionFailureIsLoggedAndKeepsWrittenComponents) {
    std::vector<std::string> lines;
    auto old = debug::Debug::setSink([&](const std::string& l) { lines.push_back(l); });
    Matrix33 bad;  // the trace wraps at 32 bits, and the root of the chosen branch is 0
    // Three times 2^30 wraps to -1073741824. The s expected in the log is 1024 more than that.
    bad.X.x = bad.Y.y = bad.Z.z = 0x40000000;
    Quaternion q;
    q.set(1, 2, 3, 4);
    q.convertFrom(bad);
    // The sink refers to the local list of lines, so the old one has to be back in place before
    // this test ends.
    debug::Debug::setSink(old);
    // The conversion works directly on the target: w, x and y keep 1, 2 and 3, so after a failure
    // the quaternion is a mix of old and new parts.
    EXPECT_EQ(wxyz(q), (Q4{1, 2, 3, 0}));  // z was written before the division failed
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Quaternion.convertFrom failed"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("/ by zero"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("matrix null"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("s = -1073740800"), std::string::npos) << lines[0];
}

TEST_F(QuaternionTest, BlendsAndDirectionRotations) {
    Quaternion a = about(*Point3D::X, 100), b = about(*Point3D::Y, 200);
    Quaternion r;
    r.nLerp(a, b, 0);
    EXPECT_TRUE(nearQ(r, wxyz(a), 1));
    r.nLerp(a, b, FM::ONE);
    EXPECT_TRUE(nearQ(r, wxyz(b), 1));
    Quaternion na(a);
    // A negated quaternion is the same rotation. Without the flip, the halfway blend of a and -a
    // would cancel to zero and leave nothing to normalise.
    na.neg();
    r.nLerp(a, na, FM::HALF);  // the far way round is flipped onto a
    EXPECT_TRUE(nearQ(r, wxyz(a), 1));
    Quaternion self(a);
    self.nLerp(b, FM::HALF);
    Quaternion mid;
    mid.nLerp(a, b, FM::HALF);
    EXPECT_TRUE(self.isEqual(mid));

    Quaternion d;
    d.makeRotation(*Point3D::X, *Point3D::X);
    EXPECT_EQ(wxyz(d), (Q4{FM::ONE, 0, 0, 0}));
    // Opposite directions do not define a turning axis, so a normal of the first one has to supply
    // it.
    d.makeRotation(*Point3D::X, *Point3D::NEGX);  // half-turn about Z, the normal X gives
    EXPECT_TRUE(nearQ(d, {0, 0, 0, FM::ONE}, 1));

    struct Case {
        V3 from, to;
    } cases[] = {
        {{FM::ONE, 0, 0}, {0, FM::ONE, 0}},
        {{0, 0, FM::ONE}, {724, 0, 724}},
        {{0, FM::ONE, 0}, {0, -1000, 221}},
    };
    for (const auto& c : cases) {
        Point3D from(c.from[0], c.from[1], c.from[2]), to(c.to[0], c.to[1], c.to[2]);
        // The third pair is nearly opposite, about 167 degrees apart, close to the case without a
        // defined axis. Its target (0, -1000, 221) has a length of about 1024, as unit directions
        // are expected.
        d.makeRotation(from, to);
        d.transform(from);
        EXPECT_TRUE(near(from, c.to, 4)) << from.x << "," << from.y << "," << from.z;
    }
    EXPECT_TRUE(about(*Point3D::Z, 10).isAlmost(about(*Point3D::Z, 11), 10));
    EXPECT_FALSE(about(*Point3D::Z, 10).isAlmost(about(*Point3D::Z, 60), 10));
    EXPECT_THROW(Quaternion().div(0), ArithmeticException);
}
