/*
 * Checks the arithmetic of three-component fixed-point vectors, mostly at the places where
 * rounding or range decides the result. Products are shifted down and so round toward minus
 * infinity, while quotients truncate toward zero. Normalising scales a vector into a workable
 * range before taking a coarse root. The remaining tests cover cross products, distance
 * comparisons and array bounds.
 */
#include <gtest/gtest.h>

#include "MathFixture.h"
#include "base/Types.h"

using namespace core;
using core::math::FM;
using mathtest::MathTest;
using mathtest::V3;
using mathtest::xyz;

class Point3DTest : public MathTest {};

TEST_F(Point3DTest, UnitScalesIntoRangeBeforeTheRoot) {
    struct Case {
        V3 in, want;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 0, 4}, {614, 0, 819}},              // pre-scaled by 256
        {{100000, 0, 0}, {1024, 0, 0}},          // divided by 4 first
        {{500, 0, 0}, {1032, 0, 0}},             // pre-scaled by 2
        {{20000, 0, 0}, {1024, 0, 0}},           // left as it is
        {{-26001, 26001, 0}, {-723, 723, 0}},    // halved first; quotients truncate
        {{INT32_MIN, 0, 0}, {INT32_MIN, 0, 0}},  // no |x| at 32 bits: left alone, no overflow
    };
    for (const auto& c : cases) {
        Point3D p(c.in[0], c.in[1], c.in[2]);
        // The root moves in steps of 32, which explains results off 1024: 500 is doubled to 1000,
        // the root is 992, and 1000 * 1024 / 992 truncates to 1032.
        p.unit();
        EXPECT_EQ(xyz(p), c.want) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    }
}

TEST_F(Point3DTest, ProductsRoundTowardMinusInfinityAndQuotientsTruncate) {
    Point3D d(3, 5, -7);
    // The quotient is again fixed point: 3 * 1024 / 2 = 1536.
    d.div(2);
    EXPECT_EQ(xyz(d), (V3{1536, 2560, -3584}));
    Point3D q(-1, 1, 0);
    q.div(3);
    EXPECT_EQ(xyz(q), (V3{-341, 341, 0}));
    Point3D h(-3, 3, 1);
    // -3 * 512 is -1536, and shifting that right by 10 bits turns -1.5 into -2.
    h.scale(FM::HALF);
    EXPECT_EQ(xyz(h), (V3{-2, 1, 0}));
    Point3D g(-3, 3, 1);
    g.scale(FM::HALF + 1);  // the general rule agrees with the short cut here
    EXPECT_EQ(xyz(g), (V3{-2, 1, 0}));
    Point3D s;
    // 2^22 * 1024 is 2^32, whose low 32 bits are 0. Point keeps 64-bit products, so the two
    // classes differ in range.
    s.setScaled(Point3D(-1, 1, 1 << 22), FM::ONE);  // 32-bit product: the last one wraps
    EXPECT_EQ(xyz(s), (V3{-1, 1, 0}));
    Point3D a(0, 0, 0);
    a.addScaled(Point3D(-1, 0, 0), 1);
    EXPECT_EQ(a.x, -1);
    EXPECT_EQ(Point3D(-1, 0, 0).dot(*Point3D::X), -1);
    EXPECT_THROW(Point3D(1, 2, 3).div(0), ArithmeticException);

    auto A = newArray<int32_t>({0, 3, 3, 3}), B = newArray<int32_t>({4, 4, -4});
    Point3D b;
    b.setBlend(*A, 1, *B, 0, FM::HALF);
    EXPECT_EQ(xyz(b), (V3{3, 3, -1}));  // 3.5 floors to 3, -0.5 to -1
    b.setBlend(*A, 1, *B, 0, FM::ONE);
    EXPECT_EQ(xyz(b), (V3{4, 4, -4}));
    Point3D c(0, 0, 0);
    // -3 * 511 / 1024 is about -1.497 and floors to -2; 100 * 511 / 1024 is about 49.9 and floors
    // to 49.
    c.blend(Point3D(-3, 100, 5), 511);
    EXPECT_EQ(xyz(c), (V3{-2, 49, 2}));
}

TEST_F(Point3DTest, CrossProductsAndNormals) {
    Point3D c;
    c.cross(*Point3D::X, *Point3D::Y);
    EXPECT_TRUE(c.isEqual(*Point3D::Z));
    c.cross(*Point3D::Y, *Point3D::X);
    EXPECT_TRUE(c.isEqual(*Point3D::NEGZ));
    Point3D a(5, -7, 9);
    a.cross(a, a);  // aliasing is allowed
    EXPECT_TRUE(a.isEqual(*Point3D::ZERO));

    struct Case {
        V3 in, want;
    } cases[] = {
        {{0, FM::ONE, 0}, {0, 0, -FM::ONE}},  // Y x X
        {{FM::ONE, 0, 0}, {0, 0, FM::ONE}},   // X x Y
        {{0, 974, 0}, {0, 0, -974}},          // 2 squared units from Y: still crossed with X
        {{0, 0, FM::ONE}, {-FM::ONE, 0, 0}},
    };
    for (const auto& k : cases) {
        Point3D out;
        // The result is fully determined: the input is crossed with Y, or with X when it lies
        // close to Y. It is not normalised, as the 974 shows. That input is 50 short of ONE, and
        // 50 * 50 shifted right by 10 bits is 2.
        Point3D(k.in[0], k.in[1], k.in[2]).getRandomNormal(out);
        EXPECT_EQ(xyz(out), k.want) << k.in[1];
    }

    Point3D p(100, 200, 300);
    // Removes the part along the unit normal, here the z component.
    p.projectToPlane(*Point3D::Z);
    EXPECT_EQ(xyz(p), (V3{100, 200, 0}));
}

TEST_F(Point3DTest, DistancesLengthsAndStores) {
    // The squared distance is compared after its shift: 31 * 31 = 961 becomes 0, while 32 * 32 =
    // 1024 becomes 1 and exceeds the limit.
    EXPECT_TRUE(Point3D(0, 0, 0).isAlmost(Point3D(31, 0, 0), 0));
    EXPECT_FALSE(Point3D(0, 0, 0).isAlmost(Point3D(32, 0, 0), 0));
    EXPECT_EQ(Point3D(0, 3 * 1024, 4 * 1024).length(), 5120);
    EXPECT_EQ(Point3D(1, 1, 1).dist(Point3D(1, 1 + 3 * 1024, 1 + 4 * 1024)), 5120);
    // The limit holds for each component and is inclusive. This is a box test, since the vector is
    // longer than 5.
    EXPECT_TRUE(Point3D(5, -5, 5).checkDistance(5));
    EXPECT_FALSE(Point3D(0, 0, -6).checkDistance(5));

    Point3D l(0, 3000, 4000);
    // length() gives 4992 here, not 5000, but scaling by the same value cancels the error.
    l.setLength(l.length());
    EXPECT_EQ(xyz(l), (V3{0, 3000, 4000}));
    l.capLength(2496);  // half its length
    EXPECT_EQ(xyz(l), (V3{0, 1500, 2000}));

    auto arr = newArray<int32_t>(9);
    // store returns the index after the last cell written.
    EXPECT_EQ(Point3D(1, 2, 3).store(*arr, 6), 9);
    EXPECT_EQ((*arr)[8], 3);
    EXPECT_THROW(Point3D().store(*arr, 7), IndexOutOfBoundsException);
    EXPECT_FALSE(Point3D().isEqual(nullptr));
    EXPECT_FALSE(Point3D().toString().has_value());
}
