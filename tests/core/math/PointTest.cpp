/*
 * Checks two-component fixed-point vectors, which serve both as positions and as rotations, the
 * latter holding cosine and sine in x and y. The first tests pin down rounding, range and the
 * coarse root used for lengths. Later ones compose rotations and undo them, then cover distance
 * limits and array access. A few results differ on purpose from the three-component class, such as
 * the wide products, so the two cannot be assumed interchangeable.
 */
#include <gtest/gtest.h>

#include "MathFixture.h"
#include "base/Types.h"

using namespace core;
using core::math::FM;
using mathtest::MathTest;

class PointTest : public MathTest {};

TEST_F(PointTest, ProductsRoundTowardMinusInfinityAndQuotientsTruncate) {
    // Each row is a start value, one operation and the expected result. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    struct Case {
        int32_t x, y;
        void (*op)(Point&);
        int32_t wx, wy;
    } cases[] = {
        {-1, 1, [](Point& p) { p.scale(1); }, -1, 0},
        {-3, 3, [](Point& p) { p.scale(FM::HALF); }, -2, 1},
        {-1, 0, [](Point& p) { p.div(3); }, -341, 0},
        {7, -7, [](Point& p) { p.div(-2); }, -3584, 3584},
        {0, 0, [](Point& p) { p.addScaled(Point(-1, 1), 1); }, -1, 0},
        {-3, 5, [](Point& p) { p.shiftR(1); }, -2, 2},
        {1 << 30, 3, [](Point& p) { p.shiftL(2); }, 0, 12},
        // products are 64 bits wide before the shift: pixel-scale times fixed point does not overflow
        {3000000, -3000000, [](Point& p) { p.scale(4 * FM::ONE); }, 12000000, -12000000},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Point p(cases[i].x, cases[i].y);
        // shiftR keeps the sign and floors, so -3 becomes -2. shiftL drops the bits beyond 32, so
        // 2^30 moved up by two becomes 0.
        cases[i].op(p);
        EXPECT_EQ(p.x, cases[i].wx) << "case " << i;
        EXPECT_EQ(p.y, cases[i].wy) << "case " << i;
    }
    EXPECT_EQ(Point(-1, 0).dot(1, 0), -1);
    EXPECT_THROW(Point(1, 1).div(0), ArithmeticException);
}

TEST_F(PointTest, UnitKeepsFiveFractionBitsOfTheRoot) {
    struct Case {
        int32_t x, y, wx, wy;
    } cases[] = {
        {0, 0, 0, 0},       {3, 4, 614, 819},   {0, 1, 0, 1024},      {1024, 0, 1024, 0},
        {0, 5000, 0, 1025}, {1000, 0, 1032, 0}, {-3, -4, -614, -819},
    };
    for (const auto& c : cases) {
        Point p(c.x, c.y);
        // The root is a multiple of 32, so 5000 is divided by 4992 and gives 1025, and 1000 by 992
        // gives 1032. Vectors as short as (0, 1) still reach full length.
        p.unit();
        EXPECT_EQ(p.x, c.wx) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.wy) << c.x << "," << c.y;
    }
}

TEST_F(PointTest, LengthsAndBlends) {
    EXPECT_EQ(Point(3 * 1024, 4 * 1024).length(), 5120);

    Point p(3000, 4000);
    // The length comes out as 4992 instead of 5000. Passing the same value back divides it away
    // again, which is why the components return unchanged.
    int32_t l = p.length();
    p.setLength(l);  // no drift
    EXPECT_EQ(p.x, 3000);
    EXPECT_EQ(p.y, 4000);
    p.setLength(2 * l);
    EXPECT_EQ(p.x, 6000);
    EXPECT_EQ(p.y, 8000);
    p.capLength(l);
    EXPECT_EQ(p.x, 3000);
    EXPECT_EQ(p.y, 4000);
    Point zero;
    // A zero vector has no direction to stretch, so both calls must leave it at zero instead of
    // dividing by its length.
    zero.setLength(100);
    zero.capLength(0);
    EXPECT_TRUE(zero.isEqual(*Point::ZERO));

    struct Case {
        int32_t f, wx, wy;
    } cases[] = {{FM::HALF, -1, 2}, {511, -2, 2}, {0, 0, 0}, {FM::ONE, -3, 5}};
    for (const auto& c : cases) {
        Point a;
        // The halfway factor truncates: -1.5 becomes -1. Other factors floor, so 511, which gives
        // about -1.497, ends at -2. Replacing the halfway case by the general rule would change
        // results.
        a.blend(Point(-3, 5), c.f);
        EXPECT_EQ(a.x, c.wx) << "f " << c.f;
        EXPECT_EQ(a.y, c.wy) << "f " << c.f;
        Point b(9, 9);
        b.setBlend(Point(), Point(-3, 5), c.f);
        // Both forms have to share the special case for the halfway factor; the old (9, 9) must
        // not enter.
        EXPECT_TRUE(b.isEqual(a)) << "f " << c.f;
    }
}

TEST_F(PointTest, RotationsTurnAndTurnBack) {
    Point r;
    // r now holds the cosine and sine of a quarter turn, (0, 1024).
    r.setRotation(256);
    Point p(FM::ONE, 0);
    r.transform(p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, FM::ONE);
    r.invTransform(p);
    EXPECT_EQ(p.x, FM::ONE);
    EXPECT_EQ(p.y, 0);

    // An eighth of a turn twice is a quarter turn, within the table's rounding.
    Point e, q(2000, 0);
    e.setRotation(128);
    e.transform(q);
    e.transform(q);
    EXPECT_NEAR(q.x, 0, 2);
    EXPECT_NEAR(q.y, 2000, 2);

    auto arr = newArray<int32_t>({0, 0, 100, 0, 0, 0});
    // Rotates the pair at cell 2 in place and then adds (5, 6): (100, 0) turns into (0, 100) and
    // ends as (5, 106).
    r.transform(*arr, 2, 5, 6);
    EXPECT_EQ((*arr)[2], 5);
    EXPECT_EQ((*arr)[3], 106);
    r.invTransform(0, 100, *arr, 4);
    EXPECT_EQ((*arr)[4], 100);
    EXPECT_EQ((*arr)[5], 0);

    Point c(e);
    // Appending multiplies the rotations, so the angles add up: 128 + 128 is a quarter turn.
    c.append(e);  // two eighths
    EXPECT_NEAR(c.x, 0, 1);
    EXPECT_NEAR(c.y, FM::ONE, 1);
}

TEST_F(PointTest, DistancesAxesAndArrays) {
    // 71 * 71 = 5041 shifts down to 4, which is within the limit; 72 * 72 = 5184 shifts down to 5.
    EXPECT_TRUE(Point(0, 0).isAlmost(Point(71, 0), 4));
    EXPECT_FALSE(Point(0, 0).isAlmost(Point(72, 0), 4));
    // Each component is held against the limit by itself, so (5, -5) passes although its length is
    // about 7.
    EXPECT_TRUE(Point(5, -5).checkDistance(5));
    EXPECT_FALSE(Point(6, 0).checkDistance(5));
    EXPECT_EQ(Point(0, 0).dist(Point(3 * 1024, 4 * 1024)), 5120);

    auto a = newArray<int32_t>(6);
    EXPECT_EQ(Point(7, 8).store(*a, 4), 6);
    EXPECT_EQ((*a)[5], 8);
    EXPECT_THROW(Point().store(*a, 5), IndexOutOfBoundsException);
    auto s = newArray<int16_t>({-2, 3});
    Point fromShorts;
    fromShorts.set(*s, 0);
    EXPECT_EQ(fromShorts.x, -2);

    Point out(1, 1);
    // Axis 1 is the perpendicular (y, -x). An index of 2 names no axis and leaves the output as it
    // was.
    Point(3, 4).getAxis(1, out);
    EXPECT_EQ(out.x, 4);
    EXPECT_EQ(out.y, -3);
    Point(3, 4).getAxis(2, out);
    EXPECT_EQ(out.x, 4);
    EXPECT_FALSE(Point().isEqual(nullptr));
    EXPECT_EQ(toUtf8(Point().toString().value()).rfind("core.Point@", 0), 0u);
}
