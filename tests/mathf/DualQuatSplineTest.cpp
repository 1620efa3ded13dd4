/*
 * Checks dual quaternions as another form of rigid transforms, and curves through keyed points.
 * The first part turns matrices into DualQuat and back, then blends several of them by weighted
 * sums as skinning does. The second part follows the order the spline needs: setPoint for each
 * key, setup for the tangents, then eval, which stores a position that getX, getY and getZ read.
 * Results that should come from the same arithmetic are compared exactly, others with a tolerance.
 */
#include <cmath>
#include <vector>

#include "MathfTestUtil.h"
#include "mathf/SplineCatmulRom.h"

using namespace mathf;
using namespace mathf_test;

TEST(DualQuat, IdentityAndTranslation) {
    DualQuat d;
    EXPECT_QUAT_NEAR(d.real, 1, 0, 0, 0, 0);
    // In this class the dual part of the identity has w = 1, not the 0 of the usual definition;
    // the identity matrix yields the same values.
    EXPECT_QUAT_NEAR(d.dual, 1, 0, 0, 0, 0);
    d.set(Matrix34());
    EXPECT_QUAT_NEAR(d.getReal(), 1, 0, 0, 0, 0);
    EXPECT_QUAT_NEAR(d.getDual(), 1, 0, 0, 0, 0);

    Matrix34 t;
    t.setTranslation(vec(1, 2, 3));
    d.set(t);
    EXPECT_QUAT_NEAR(d.real, 1, 0, 0, 0, 0);
    // Without rotation the dual part holds half the translation: (1, 2, 3) becomes (0.5, 1, 1.5).
    EXPECT_QUAT_NEAR(d.dual, 1, 0.5f, 1, 1.5f, 0);
    Matrix34 back;
    back.set(d);
    expectArrayNear(back.m, t.m, 0);
}

TEST(DualQuat, RigidMatrixRoundTrip) {
    // The angles of 3.1 about each axis come close to a half turn, where w is only about cos(1.55)
    // = 0.02 and a different component dominates each time.
    struct Case {
        float ax, ay, az, angle, tx, ty, tz;
    } cases[] = {
        {0, 0, 1, 1.5707964f, 1, 2, 3}, {1, 0, 0, 3.1f, -4, 0, 9},          {0, 1, 0, 3.1f, 0.5f, 0.5f, 0.5f},
        {0, 0, 1, 3.1f, 100, -50, 20},  {0.3f, -0.7f, 0.2f, 2.4f, 0, 0, 0}, {1, 1, 1, 0.01f, -3, 7, -11},
    };
    for (const auto& c : cases) {
        Matrix34 m = rigid(c.ax, c.ay, c.az, c.angle, c.tx, c.ty, c.tz);
        DualQuat d;
        d.set(m);
        EXPECT_NEAR(d.getScale(), 1.0f, 1e-6f);
        Matrix34 back;
        back.set(d);
        // The tolerance grows with the translation, because float error does: for (100, -50, 20)
        // it is 2e-5 times 171, about 0.0034.
        expectArrayNear(back.m, m.m, 2e-5f * (1 + std::fabs(c.tx) + std::fabs(c.ty) + std::fabs(c.tz)));

        Matrix44 m4;
        m4.set(m);
        DualQuat d4;
        d4.set(m4);
        // Both matrix forms hold the same rotation and translation, so the two conversions are
        // compared without tolerance.
        EXPECT_EQ(d4.dot(d), d.dot(d));
        Matrix44 back4;
        back4.set(d4);
        Matrix44 want4;
        want4.set(back);
        expectArrayNear(back4.m, want4.m, 0);
    }
}

TEST(DualQuat, WeightedBlendAndSmallOperations) {
    DualQuat d1, d2;
    d1.set(rigid(0, 0, 1, 0.5f, 1, 2, 3));
    d2.set(rigid(1, 0, 0, -0.8f, -2, 0, 4));
    DualQuat acc;
    // A new DualQuat is the identity, with w = 1 in both parts. A sum has to start from zero, or
    // the identity would be blended in with weight 1.
    acc.real.set(0, 0, 0, 0);
    acc.dual.set(0, 0, 0, 0);
    acc.addWeighted(d1, 0.25f);
    acc.addWeighted(d2, 0.75f);
    EXPECT_EQ(acc.real.w, 0.25f * d1.real.w + 0.75f * d2.real.w);
    EXPECT_EQ(acc.real.z, 0.25f * d1.real.z + 0.75f * d2.real.z);
    EXPECT_EQ(acc.dual.x, 0.25f * d1.dual.x + 0.75f * d2.dual.x);
    EXPECT_EQ(acc.dual.w, 0.25f * d1.dual.w + 0.75f * d2.dual.w);

    DualQuat n = d1;
    n.negate();
    EXPECT_EQ(n.dot(d1), -d1.dot(d1));
    n.negate();
    EXPECT_TRUE(n.real.isEqual(d1.real) && n.dual.isEqual(d1.dual));
    // Conjugation flips x, y and z in both parts and keeps both w, while negation flips all eight
    // numbers.
    n.conjugate();
    EXPECT_EQ(n.real.w, d1.real.w);
    EXPECT_EQ(n.dual.w, d1.dual.w);
    EXPECT_EQ(n.real.x, -d1.real.x);
    EXPECT_EQ(n.dual.z, -d1.dual.z);
    DualQuat copy;
    copy.set(d2);
    EXPECT_EQ(copy.dot(d2), d2.dot(d2));
    // The text form puts x, y and z before w, unlike the argument order of set.
    EXPECT_EQ(utf8(DualQuat().toString()), "(0.0,0.0,0.0|1.0) - (0.0,0.0,0.0|1.0)");
}

// The skinning blend: flipped weights for the far hemisphere, normalise, back to a matrix.
TEST(DualQuat, BlendOfTheSameTransformThroughBothHemispheres) {
    Matrix34 m = rigid(0.2f, 0.9f, -0.4f, 2.0f, 3, -1, 8);
    DualQuat j, jn;
    j.set(m);
    jn.set(j);
    jn.negate();  // the same transform, other sign
    const DualQuat* joints[] = {&j, &jn, &j, &jn};
    const float weights[] = {0.4f, 0.3f, 0.2f, 0.1f};
    DualQuat acc;
    acc.real.set(0, 0, 0, 0);
    acc.dual.set(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        float w = weights[i];
        // A quaternion and its negative are the same rotation, so a joint facing away from the sum
        // gets its weight flipped. Here the four then add up to 1.0 times j; unflipped, 0.4 - 0.3
        // + 0.2 - 0.1 would leave only 0.2 of it.
        if (i > 0 && joints[i]->real.dot(acc.real) < 0) w = -w;
        acc.addWeighted(*joints[i], w);
    }
    // normalize returns the length it divided by. The dual part needs the same factor, or the
    // translation would be scaled against the rotation.
    float len = acc.real.normalize();
    acc.dual.mul(1.0f / len);
    Matrix34 out;
    out.set(acc);
    expectArrayNear(out.m, m.m, 1e-4f);
}

TEST(SplineCatmulRom, Values) {
    SplineCatmulRom one(1);
    one.setPoint(0, 0.5f, 1, 2, 3);
    one.setup();
    // With a single key there is no segment, so any u gives that point.
    for (float u : {-1.0f, 0.0f, 0.5f, 2.0f}) {
        one.eval(u);
        EXPECT_EQ(one.getX(), 1.0f);
        EXPECT_EQ(one.getZ(), 3.0f);
    }

    SplineCatmulRom two(2);
    two.setPoint(0, 0, vec(0, 10, -4));
    two.setPoint(1, 1, vec(2, 20, 4));
    two.setup();
    two.eval(0.5f);
    EXPECT_EQ(two.getX(), 1.0f);
    EXPECT_EQ(two.getY(), 15.0f);
    EXPECT_EQ(two.getZ(), 0.0f);

    SplineCatmulRom five(5);
    for (int i = 0; i < 5; ++i)
        five.setPoint(i, 0.25f * i, static_cast<float>(i), static_cast<float>(i * i), 0);
    five.setup();
    // u is held to the range of the keys, and NaN gives the first point. The tangents at both ends
    // are 0 and the inner ones 1, so u = 0.125 gives 0.5·1 - 0.125·1 = 0.375, not the 0.5 of a
    // straight line.
    struct Case {
        float u, x;
    } cases[] = {
        {-0.5f, 0}, {0, 0}, {0.125f, 0.375f}, {0.25f, 1},       {0.5f, 2},          {0.75f, 3},
        {1, 4},     {3, 4}, {0.625f, 2.5f},   {0.875f, 3.625f}, {std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        five.eval(c.u);
        EXPECT_FLOAT_EQ(five.getX(), c.x) << "u = " << c.u;
    }
    // Inner tangents of y = 0, 1, 4, 9, 16: 2, 4, 6; at s = 0.5 of the second segment:
    // 0.5·1 + 0.125·2 + 0.5·4 - 0.125·4 = 2.25.
    five.eval(0.375f);
    EXPECT_FLOAT_EQ(five.getY(), 2.25f);
    // A divisor other than 2 scales the tangents.
    five.setup(1.0f);
    five.eval(0.125f);
    EXPECT_FLOAT_EQ(five.getX(), 0.25f);  // 0.5·1 - 0.125·2
}

TEST(SplineCatmulRom, UnevenTimesAndBadArguments) {
    SplineCatmulRom s(3);
    s.setPoint(0, 0, 0, 0, 0);
    s.setPoint(1, 0.2f, 1, 0, 0);
    s.setPoint(2, 1.0f, 2, 0, 0);
    s.setup();
    s.eval(0.1f);  // middle of the short first segment
    // The tangent at the middle key is (2 - 0) / 2 = 1 whatever the spacing of the times, so the
    // value is 0.5·1 - 0.125·1.
    EXPECT_FLOAT_EQ(s.getX(), 0.375f);
    s.eval(0.6f);  // middle of the long second segment: 0.5·1 + 0.125·1 + 0.5·2
    EXPECT_FLOAT_EQ(s.getX(), 1.625f);
    s.eval(0.2f);
    EXPECT_FLOAT_EQ(s.getX(), 1.0f);

    // At least one key is required, and setPoint accepts only indices from 0 to the count less
    // one.
    EXPECT_THROW(SplineCatmulRom(0), core::IndexOutOfBoundsException);
    EXPECT_THROW(SplineCatmulRom(-3), core::IndexOutOfBoundsException);
    EXPECT_THROW(s.setPoint(3, 2, 0, 0, 0), core::IndexOutOfBoundsException);
    EXPECT_THROW(s.setPoint(-1, 2, 0, 0, 0), core::IndexOutOfBoundsException);
    s.eval(1);
    EXPECT_EQ(s.getX(), 2.0f);  // the refused keys changed nothing
}
