/*
 * Exercises matrices made of three axes and a translation T, which is added after the rotation.
 * Results are held against the 3x3 class, against step-by-step application to points, and against
 * each other where several calls mean the same product. Much of the checking concerns T: which
 * operations keep it, clear it or set it. Failure cases matter too, because some leave the matrix
 * unchanged while others throw.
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

class Matrix34Test : public MathTest {};

// Exact comparison of the twelve components, used where two paths must round identically.
static bool same(const Matrix34& a, const Matrix34& b) {
    return xyz(a.X) == xyz(b.X) && xyz(a.Y) == xyz(b.Y) && xyz(a.Z) == xyz(b.Z) && xyz(a.T) == xyz(b.T);
}

// Like its 3x3 counterpart it is no rotation, and its translation is non-zero, so a cleared or
// altered T is noticed.
static Matrix34 skewed() {
    Matrix34 m;
    m.X.set(1, 2, 3);
    m.Y.set(4, 5, 6);
    m.Z.set(7, 8, 9);
    m.T.set(10, 11, 12);
    return m;
}

TEST_F(Matrix34Test, TransformsRotateThenTranslate) {
    Matrix34 m;
    // This form takes the cosine and sine themselves; 0 and ONE make a quarter turn without a
    // table lookup.
    m.setRotationZ(0, FM::ONE);
    m.setTrans(5, 6, 7);
    Point3D p(1000, 0, 0);
    m.transform(p);
    EXPECT_EQ(xyz(p), (V3{5, 1006, 7}));
    Point3D r(1000, 0, 0);
    // rotate applies the axes alone, so the translation (5, 6, 7) does not appear in the result.
    m.rotate(r);
    EXPECT_EQ(xyz(r), (V3{0, 1000, 0}));

    Matrix34 g;
    g.setRotationY(-200);
    g.setTrans(-300, 40, 9);
    for (V3 v : {V3{1000, -2000, 300}, V3{-7, 0, 1234}}) {
        Point3D q(v[0], v[1], v[2]);
        g.transform(q);
        g.invTransform(q);
        // Both directions round, so the round trip may miss the starting point by up to 2 units.
        EXPECT_TRUE(near(q, v, 2)) << q.x << "," << q.y << "," << q.z;
    }

    auto src = newArray<int32_t>({1000, 0, 0, -1, 0, 1000, 0});
    auto dst = newArray<int32_t>(8);
    // Reads triples at cells 0 and 4 and writes them at 1 and 5. The second one, (0, 1000, 0),
    // rotates to (-1000, 0, 0) and lands at (-995, 6, 7).
    m.transform(*src, 0, 4, *dst, 1, 4, 2);
    EXPECT_EQ(dst->vec(), (std::vector<int32_t>{0, 5, 1006, 7, 0, -995, 6, 7}));
    Point3D out;
    m.transform(*src, 4, out);
    EXPECT_EQ(xyz(out), (V3{-995, 6, 7}));
    // Without strides the triples are packed: from cell 2 the second one covers cells 5 to 7, and
    // the source ends at cell 6.
    EXPECT_THROW(m.transform(*src, 2, *dst, 0, 2), IndexOutOfBoundsException);
}

TEST_F(Matrix34Test, ArrayLayoutsAndComposition) {
    auto a = newArray<int32_t>(14);
    for (int i = 0; i < 14; ++i) (*a)[i] = i;
    Matrix34 m;
    // Twelve values are consumed and the index after the last one is returned, so consecutive
    // reads can be chained.
    EXPECT_EQ(m.setRotTrans(*a, 1), 13);
    EXPECT_EQ(xyz(m.X), (V3{1, 2, 3}));
    EXPECT_EQ(xyz(m.T), (V3{10, 11, 12}));
    // Here the translation comes first: cells 2 to 4 are T, and the axes follow in cells 5 to 13.
    EXPECT_EQ(m.setTransRot(*a, 2), 14);
    EXPECT_EQ(xyz(m.T), (V3{2, 3, 4}));
    EXPECT_EQ(xyz(m.Z), (V3{11, 12, 13}));
    // Starting at 3 would need cell 14 of a fourteen-cell array.
    EXPECT_THROW(m.setRotTrans(*a, 3), IndexOutOfBoundsException);

    Matrix34 p, q;
    p.setRotationX(100);
    p.setTrans(1, 2, 3);
    q.setRotationY(-50);
    q.setTrans(400, 500, 600);
    Matrix34 pq, app(q), pre(p), mul(p);
    pq.multiply(p, q);  // p q: q first, then p
    // append puts its argument on the left of the product, while prepend and multiply put it on
    // the right. All three calls must therefore arrive at p q.
    app.append(p);
    pre.prepend(q);
    mul.multiply(q);
    EXPECT_TRUE(same(app, pq));
    EXPECT_TRUE(same(pre, pq));
    EXPECT_TRUE(same(mul, pq));
    Point3D viaProduct(10, 20, 30), viaSteps(10, 20, 30);
    pq.transform(viaProduct);
    q.transform(viaSteps);
    p.transform(viaSteps);
    // The stepwise path rounds the point twice and the product path rounds the matrix, so they
    // agree within 2 rather than exactly.
    EXPECT_TRUE(near(viaProduct, xyz(viaSteps), 2));

    Matrix33 r;
    r.setRotationX(100);
    Matrix34 inv;
    inv.set(r, Point3D(7, 8, 9));
    // With a 3x3 argument the axes are turned back to the identity, but the translation is not
    // rotated along with them.
    inv.appendInverse(r);
    EXPECT_TRUE(near(inv.X, {FM::ONE, 0, 0}, 1) && near(inv.Y, {0, FM::ONE, 0}, 1) &&
                near(inv.Z, {0, 0, FM::ONE}, 1));
    EXPECT_EQ(xyz(inv.T), (V3{7, 8, 9}));

    Matrix34 t = skewed();
    t.transpose3X3();
    EXPECT_EQ(xyz(t.Y), (V3{2, 5, 8}));
    Matrix34 b;
    b.blend(skewed(), FM::HALF);
    // Halfway from a zero translation to (10, 11, 12); the 5.5 in the middle becomes 5.
    EXPECT_EQ(xyz(b.T), (V3{5, 5, 6}));
    Matrix34 sc;
    sc.setScale(FM::HALF, FM::ONE, 2 * FM::ONE);
    EXPECT_EQ(xyz(sc.X), (V3{FM::HALF, 0, 0}));
    EXPECT_EQ(xyz(sc.Z), (V3{0, 0, 2 * FM::ONE}));
}

TEST_F(Matrix34Test, RotateFamiliesKeepOrClearTheTranslation) {
    Matrix34 m = skewed();
    m.rotateZYX(0, 0, 0);
    EXPECT_TRUE(same(m, skewed()));
    m.rotateXYZ(0, 0, 0);
    EXPECT_TRUE(same(m, skewed()));
    // In contrast to the two calls above, the fast form writes the whole matrix, and that includes
    // a translation of zero.
    m.rotateZYXFast(0, 0, 0);
    EXPECT_TRUE(same(m, Matrix34()));

    struct Angles {
        int a, b, c;
    } cases[] = {{40, 90, 300}, {-128, 256, 17}, {0, 200, 0}};
    for (const auto& k : cases) {
        // Starting from skewed contents shows that the old axes do not enter the product. The
        // third angle set has one non-zero angle, so a single rotation has to replace them.
        Matrix34 slow = skewed(), fast = skewed(), xyzM = skewed();
        slow.rotateZYX(k.a, k.b, k.c);
        fast.rotateZYXFast(k.a, k.b, k.c);
        xyzM.rotateXYZ(k.a, k.b, k.c);
        EXPECT_EQ(xyz(slow.T), (V3{10, 11, 12}));
        EXPECT_EQ(xyz(xyzM.T), (V3{10, 11, 12}));
        EXPECT_EQ(xyz(fast.T), (V3{0, 0, 0}));
        Matrix33 want, wantXYZ;
        want.rotateZYX(k.a, k.b, k.c);
        wantXYZ.rotateXYZ(k.a, k.b, k.c);
        // A tolerance of 0 demands the same rounding as in the 3x3 class.
        EXPECT_TRUE(near(slow.X, xyz(want.X), 0) && near(slow.Y, xyz(want.Y), 0) &&
                    near(slow.Z, xyz(want.Z), 0));
        EXPECT_TRUE(near(xyzM.X, xyz(wantXYZ.X), 0) && near(xyzM.Z, xyz(wantXYZ.Z), 0));
        EXPECT_TRUE(near(fast.X, xyz(want.X), 3) && near(fast.Y, xyz(want.Y), 3) &&
                    near(fast.Z, xyz(want.Z), 3));
    }
}

TEST_F(Matrix34Test, FrameBuilding) {
    Matrix34 m;
    m.lookAt(Point3D(1, 2, 3), *Point3D::Y, Point3D(1, 2, 5003));
    EXPECT_TRUE(near(m.X, {FM::ONE, 0, 0}, 2));
    EXPECT_TRUE(near(m.Y, {0, FM::ONE, 0}, 2));
    EXPECT_TRUE(near(m.Z, {0, 0, FM::ONE}, 2));
    // The eye position becomes the translation.
    EXPECT_EQ(xyz(m.T), (V3{1, 2, 3}));
    m.lookAt(Point3D(0, 0, 0), *Point3D::Y, Point3D(700, 300, -700));
    mathtest::expectOrthonormal(m.X, m.Y, m.Z, 16);  // unit keeps 5 fraction bits of the root
    Matrix34 same1 = skewed();
    // Unlike the 3x3 form, which yields zero axes for coinciding points, this one throws, so
    // callers of the two need different handling.
    EXPECT_THROW(same1.lookAt(Point3D(4, 4, 4), *Point3D::Y, Point3D(4, 4, 4)), ArithmeticException);

    Matrix34 o = skewed();
    o.orientAtY(Point3D(0, 0, 0), Point3D(2048, 0, 0));
    EXPECT_EQ(xyz(o.X), (V3{0, 0, -FM::ONE}));
    EXPECT_EQ(xyz(o.Z), (V3{FM::ONE, 0, 0}));
    // orientAtY replaces the axes and leaves the translation alone.
    EXPECT_EQ(xyz(o.T), (V3{10, 11, 12}));
    for (int dx : {0, 100000, 2}) {
        Matrix34 u = skewed();
        u.orientAtY(Point3D(0, 0, 0), Point3D(dx, 0, 0));
        // No distance, a square beyond 32 bits and a distance too short for the root each leave
        // the whole matrix as it was.
        EXPECT_TRUE(same(u, skewed())) << dx;
    }

    Matrix34 n;
    n.setRotationX(85);
    n.X.scale(2 * FM::ONE);
    n.Y.x += 60;
    n.Z.scale(3 * FM::ONE);
    n.T.set(1, 2, 3);
    // X is the reference: it loses its doubled length but not its direction, and the shear in Y is
    // removed against it. T takes no part.
    n.orthoNormalize();
    mathtest::expectOrthonormal(n.X, n.Y, n.Z, 4);
    EXPECT_TRUE(near(n.X, {FM::ONE, 0, 0}, 1));  // X keeps its direction
    EXPECT_EQ(xyz(n.T), (V3{1, 2, 3}));
    Matrix34 flat = skewed();
    flat.Z.set(flat.X);  // no plane to build Y in
    EXPECT_THROW(flat.orthoNormalize(), ArithmeticException);

    EXPECT_FALSE(Matrix34().toString().has_value());
    EXPECT_STREQ(Matrix34().getClassTypeName(), "core.Matrix34");
}
