/*
 * Exercises 3x3 matrices whose axes X, Y and Z are fixed-point vectors with ONE = 1024 and whose
 * angles count 1024 units to a full turn. Operations that should be the same product are compared
 * exactly, while results reached by differently rounded steps get a small tolerance. Tests often
 * start from a matrix that is no rotation, so that leftovers of the old contents or a skipped
 * write show up. Degenerate directions, 32-bit limits and index errors are pinned to their exact
 * outcome.
 */
#include <gtest/gtest.h>

#include "MathFixture.h"
#include "base/Types.h"

using namespace core;
using core::math::FM;
using mathtest::MathTest;
using mathtest::near;
using mathtest::V3;
using mathtest::xyz;

class Matrix33Test : public MathTest {};

// The tolerance applies to each of the nine components separately, in units of 1/1024.
static bool nearMatrix(const Matrix33& a, const Matrix33& b, int tol) {
    return near(a.X, xyz(b.X), tol) && near(a.Y, xyz(b.Y), tol) && near(a.Z, xyz(b.Z), tol);
}

// Nine distinct values that form no rotation: a component that was wrongly kept, moved or
// overwritten makes a comparison with a fresh copy fail.
static Matrix33 skewed() {
    Matrix33 m;
    m.X.set(1, 2, 3);
    m.Y.set(4, 5, 6);
    m.Z.set(7, 8, 9);
    return m;
}

TEST_F(Matrix33Test, RotationsTransformAndComposeInOrder) {
    EXPECT_TRUE(Matrix33().isIdentity());
    EXPECT_TRUE(Matrix33::IDENTITY->isIdentity());
    Matrix33 s;
    s.setScale(FM::ONE);
    EXPECT_TRUE(s.isIdentity());

    Matrix33 rz;
    // 256 units are a quarter turn, which carries the X direction onto Y exactly.
    rz.setRotationZ(256);
    Point3D p(FM::ONE, 0, 0);
    rz.transform(p);
    EXPECT_EQ(xyz(p), (V3{0, FM::ONE, 0}));
    rz.invTransform(p);
    EXPECT_EQ(xyz(p), (V3{FM::ONE, 0, 0}));

    Matrix33 m, r;
    m.setRotationX(100);
    r.setRotationY(-300);
    Matrix33 start(m);
    m.append(r);
    m.appendInverse(r);
    // Two rounded products lie between start and m, so a component may be off by one unit.
    EXPECT_TRUE(nearMatrix(m, start, 1));

    // prepend equals multiply; append of Rz(b) after Rx(a) is Rz(b) Rx(a).
    Matrix33 a1, a2, rx, want;
    a1.setRotationX(77);
    a2.set(a1);
    r.setRotationZ(200);
    a1.prepend(r);
    a2.multiply(r);
    EXPECT_TRUE(a1.isEqual(a2));
    rx.setRotationX(77);
    rx.append(r);
    Matrix33 rxOnly;
    rxOnly.setRotationX(77);
    want.multiply(r, rxOnly);
    EXPECT_TRUE(rx.isEqual(want));

    Matrix33 add;
    // addRotationZ has to equal an append of Rz, so it is compared with the same Rz(200) Rx(77)
    // product.
    add.setRotationX(77);
    add.addRotationZ(200);
    EXPECT_TRUE(add.isEqual(want));
}

TEST_F(Matrix33Test, RotateFamiliesSkipZeroAngles) {
    Matrix33 m = skewed();
    // A zero angle contributes no factor, so with three zeros nothing is written and the skewed
    // contents survive. The fast form writes its nine components regardless and therefore ends at
    // the identity.
    m.rotateZYX(0, 0, 0);
    EXPECT_TRUE(m.isEqual(skewed()));
    m.rotateXYZ(0, 0, 0);
    EXPECT_TRUE(m.isEqual(skewed()));
    m.rotateZYXFast(0, 0, 0);
    EXPECT_TRUE(m.isIdentity());

    Matrix33 a = skewed(), b;
    // The first non-zero angle sets the matrix instead of multiplying into it; otherwise the
    // skewed contents would leak into the result.
    a.rotateXYZ(0, 0, 256);
    b.setRotationZ(256);
    EXPECT_TRUE(a.isEqual(b));
    a = skewed();
    a.rotateZYX(128, 0, 0);
    b.setRotationX(128);
    EXPECT_TRUE(a.isEqual(b));

    // The fast form is the same product written out.
    struct Angles {
        int a, b, c;
    } cases[] = {{40, 90, 300}, {-128, 256, 17}, {500, -3, 1000}};
    for (const auto& k : cases) {
        Matrix33 slow, fast;
        slow.rotateZYX(k.a, k.b, k.c);
        fast.rotateZYXFast(k.a, k.b, k.c);
        // The written-out form rounds at other places than the chained products, hence the
        // tolerance of 3.
        EXPECT_TRUE(nearMatrix(slow, fast, 3)) << k.a << "," << k.b << "," << k.c;
        // and Rz Ry Rx as three single rotations
        Matrix33 x, y, z, zy, zyx;
        x.setRotationX(k.a);
        y.setRotationY(k.b);
        z.setRotationZ(k.c);
        zy.multiply(z, y);
        zyx.multiply(zy, x);
        // Exact equality needs the same grouping as well as the same order: (Rz Ry) Rx rounds
        // differently from Rz (Ry Rx).
        EXPECT_TRUE(slow.isEqual(zyx));
        Matrix33 xyzM, xy;
        xy.multiply(x, y);
        xyzM.multiply(xy, z);
        Matrix33 r;
        r.rotateXYZ(k.a, k.b, k.c);
        // The XYZ family is the reverse order, (Rx Ry) Rz, with each angle still belonging to the
        // same axis.
        EXPECT_TRUE(r.isEqual(xyzM));
    }
}

TEST_F(Matrix33Test, LookAtBuildsFramesIn16Dot16) {
    const Point3D o(0, 0, 0), up(0, FM::ONE, 0);
    Matrix33 m = skewed();
    m.lookAt(o, up, Point3D(0, 0, 1024));
    EXPECT_TRUE(m.isIdentity());

    m.lookAtX(o, up, Point3D(0, 0, 1024));
    // The target lies toward +Z, so X points away from it while Y stays up, and Z completes the
    // right-handed frame.
    EXPECT_EQ(xyz(m.X), (V3{0, 0, -FM::ONE}));
    EXPECT_EQ(xyz(m.Y), (V3{0, FM::ONE, 0}));
    EXPECT_EQ(xyz(m.Z), (V3{FM::ONE, 0, 0}));

    m.lookAt(o, up, Point3D(0, 0, 5000));
    EXPECT_EQ(xyz(m.Y), (V3{0, 1023, 0}));  // rounding of the 16.16 root

    m = skewed();
    // Eye and target coincide, so there is no direction to normalise. The result is three zero
    // axes rather than an exception, and callers have to expect that.
    m.lookAt(Point3D(5, 5, 5), up, Point3D(5, 5, 5));
    EXPECT_EQ(xyz(m.X), (V3{0, 0, 0}));
    EXPECT_EQ(xyz(m.Y), (V3{0, 0, 0}));
    EXPECT_EQ(xyz(m.Z), (V3{0, 0, 0}));
    m.lookAt(o, up, Point3D(0, 3000, 0));  // up parallel to the view
    // The cross product of up and view is zero here, which takes X and Y with it, but the view
    // axis itself is still valid.
    EXPECT_EQ(xyz(m.X), (V3{0, 0, 0}));
    EXPECT_EQ(xyz(m.Y), (V3{0, 0, 0}));
    EXPECT_EQ(xyz(m.Z), (V3{0, FM::ONE, 0}));

    m.lookAt(Point3D(100, 0, 100), up, Point3D(1100, 0, 1100));  // looking along x = z
    mathtest::expectOrthonormal(m.X, m.Y, m.Z, 4);
    // Each component of the diagonal direction is 1024 / sqrt(2), about 724.
    EXPECT_NEAR(m.Z.x, 724, 2);
    EXPECT_NEAR(m.Z.z, 724, 2);
}

TEST_F(Matrix33Test, OrientAtYAndItsPrecisionLimits) {
    const Point3D a(10, 0, 20);
    struct Case {
        int dx;
        int32_t wantS;  // Z axis x component (the sine), 0 for unchanged
    } cases[] = {{2048, FM::ONE}, {10000, 1025}, {100, 1600}};
    // With dz = 0 the exact sine would be 1024. The root is coarse: 10000 * 1024 / 9984 truncates
    // to 1025, and at a distance of 100 the result matches a root of 64, since 100 * 1024 / 64 =
    // 1600.
    for (const auto& c : cases) {
        Matrix33 m;
        m.orientAtY(a, Point3D(a.x + c.dx, 0, a.z));
        EXPECT_EQ(m.Z.x, c.wantS) << c.dx;
        EXPECT_EQ(m.X.z, -c.wantS) << c.dx;
        EXPECT_EQ(m.Z.z, 0) << c.dx;
    }
    for (int dx : {0, 100000, 2, 60}) {  // equal points, a 32-bit overflow, too close for the root
        Matrix33 m = skewed();
        // Where no usable length comes out, the matrix keeps its contents. For dx = 100000 the
        // square is 10^10, beyond the 32-bit range.
        m.orientAtY(a, Point3D(a.x + dx, 0, a.z));
        EXPECT_TRUE(m.isEqual(skewed())) << dx;
    }
}

TEST_F(Matrix33Test, OrthoNormalizeRestoresAFrame) {
    Matrix33 id;
    id.orthoNormalizeXY();
    EXPECT_TRUE(id.isIdentity());
    id.orthoNormalizeXZ();
    EXPECT_TRUE(id.isIdentity());
    id.orthoNormalizeYZ();
    EXPECT_TRUE(id.isIdentity());

    using Op = void (Matrix33::*)();
    // Axis indices are those of getAxis: 0 is X, 1 is Y, 2 is Z. The axis an operation keeps does
    // not depend on which one was scaled: XY and YZ keep Y, XZ keeps X.
    struct Case {
        Op op;
        int scaled;  // the axis scaled by 2
        int kept;    // the axis whose direction must stay
    } cases[] = {
        {&Matrix33::orthoNormalizeXY, 0, 1}, {&Matrix33::orthoNormalizeXZ, 1, 0},
        {&Matrix33::orthoNormalizeYZ, 2, 1}, {&Matrix33::orthoNormalizeXY, 2, 1},
        {&Matrix33::orthoNormalizeXZ, 0, 0},
    };
    for (const auto& c : cases) {
        Matrix33 m;
        m.setRotationX(85);  // about 30 degrees
        m.getAxis(c.scaled)->scale(2 * FM::ONE);
        m.Y.x += 40;  // and a little shear
        // Copied after the scaling and the shear, because the distorted direction is the one that
        // must survive. Normalising the copy leaves just the direction to compare.
        Point3D keptBefore(*m.getAxis(c.kept));
        keptBefore.unit();
        (m.*c.op)();
        mathtest::expectOrthonormal(m.X, m.Y, m.Z, 4);
        EXPECT_TRUE(near(*m.getAxis(c.kept), xyz(keptBefore), 3)) << "kept " << c.kept;
        Point3D handed;
        handed.cross(m.X, m.Y);
        EXPECT_TRUE(near(handed, xyz(m.Z), 4));  // right-handed
    }

    Matrix33 r;
    // X becomes (1024, -102, 0), whose length is about 1029; normalised that is (1019, -101, 0).
    r.addAxisRotation(*Point3D::Z, 102);  // a small turn: each axis a becomes a + a x v
    mathtest::expectOrthonormal(r.X, r.Y, r.Z, 4);
    EXPECT_TRUE(near(r.X, {1019, -101, 0}, 2)) << r.X.x << "," << r.X.y;
    EXPECT_TRUE(near(r.Z, {0, 0, FM::ONE}, 3)) << r.Z.z;
}

TEST_F(Matrix33Test, AxesTransformFormsAndArrays) {
    Matrix33 m;
    // getAxis hands out a pointer to the live axis, so the write changes the matrix.
    m.getAxis(1)->set(7, 8, 9);
    EXPECT_EQ(m.Y.y, 8);
    EXPECT_EQ(m.getAxis(3), nullptr);
    // A bad component index reads as 0, whereas a bad axis index has no axis to read from and
    // throws.
    EXPECT_EQ(m.getAxisComponent(0, 5), 0);
    EXPECT_EQ(m.getAxisComponent(1, 2), 9);
    EXPECT_THROW(m.getAxisComponent(3, 0), NullPointerException);

    Matrix33 d;
    d.deriveOrientationZ(Point(0, FM::ONE));
    EXPECT_EQ(xyz(d.X), (V3{0, FM::ONE, 0}));
    EXPECT_EQ(xyz(d.Y), (V3{-FM::ONE, 0, 0}));

    Matrix33 rz;
    rz.setRotationZ(256);
    // Strided, in place: the triple is read whole before it is written.
    auto v = newArray<int32_t>({100, 0, 5, -1, 0, 200, 7, -1});
    // Two triples four cells apart are rotated, then shifted by (1, 1, 1): (0, 200, 7) turns into
    // (-200, 0, 7) and ends as (-199, 1, 8). The -1 fillers between the triples stay untouched.
    rz.transform(*v, *v, 0, 0, 2, 4, Point3D(1, 1, 1));
    EXPECT_EQ(v->vec(), (std::vector<int32_t>{1, 101, 6, -1, -199, 1, 8, -1}));
    auto src = newArray<int32_t>({FM::ONE, 0, 0, 0, FM::ONE, 0}), dst = newArray<int32_t>(9);
    // Source triples are three cells apart, destination triples start at cell 1 and are four
    // apart, so cells 0 and 4 keep their zeros.
    rz.transform(*src, 0, 3, *dst, 1, 4, 2);
    EXPECT_EQ(dst->vec(), (std::vector<int32_t>{0, 0, FM::ONE, 0, 0, -FM::ONE, 0, 0, 0}));
    // The second triple would start at cell 9 of a nine-cell array.
    EXPECT_THROW(rz.transform(*src, 0, 3, *dst, 5, 4, 2), IndexOutOfBoundsException);
    rz.invTransform(0, FM::ONE, 0, *dst, 0);
    EXPECT_EQ((*dst)[0], FM::ONE);

    // 32-bit rule: exact up to 2^21 with unit axes, wrapped beyond.
    Point3D big(1 << 20, 0, 0);
    // 2^20 * 1024 is 2^30, which still fits a signed 32-bit product.
    rz.transform(big);
    EXPECT_EQ(xyz(big), (V3{0, 1 << 20, 0}));

    auto rows = std::make_shared<Array<IntArray>>(3);
    (*rows)[0] = newArray<int32_t>(3);
    (*rows)[1] = newArray<int32_t>(3);
    // The third row is still null at this point; store needs three rows that already exist, one
    // for each axis.
    EXPECT_THROW(m.store(*rows), NullPointerException);
    (*rows)[2] = newArray<int32_t>(3);
    m.store(*rows);
    EXPECT_EQ((*(*rows)[1])[2], 9);
    EXPECT_FALSE(m.isEqual(nullptr));

    Matrix33 t = skewed();
    t.transpose3X3();
    EXPECT_EQ(xyz(t.X), (V3{1, 4, 7}));
}
