/*
 * Checks quaternion algebra, rotation, conversion and streaming against values worked out by hand,
 * with components given in the order w, x, y, z. The product order and the q·v·q* rotation are
 * settled first, because later tests multiply axis-angle quaternions to build their expected
 * results. A quaternion and its negative stand for the same rotation, which matters to both the
 * blending and the matrix tests. A tolerance of 0 appears where the arithmetic comes out exactly
 * in floats.
 */
#include <cmath>
#include <limits>

#include "MathfTestUtil.h"
#include "mathf/Mathf.h"

using namespace mathf;
using namespace mathf_test;

namespace {
constexpr float kHalfPi = 1.57079632679f;
// The square root of one half, that is the cosine and sine of 45 degrees, so both nonzero parts of
// a quarter-turn quaternion.
constexpr float kRoot2 = 0.70710678f;
}  // namespace

// Runs each product through mul and prepend, which take their operands from opposite sides and
// must agree. The unit rows expose a swapped order, since i·j is k but j·i is -k. In the last row
// w is 1·5 - 2·6 - 3·7 - 4·8 = -60.
TEST(Quaternion, HamiltonProductOrder) {
    const Quaternion i = quat(0, 1, 0, 0), j = quat(0, 0, 1, 0), k = quat(0, 0, 0, 1);
    struct Case {
        Quaternion a, b, want;
    } cases[] = {
        {i, j, k}, {j, i, quat(0, 0, 0, -1)}, {j, k, i},
        {k, i, j}, {i, i, quat(-1, 0, 0, 0)}, {quat(1, 2, 3, 4), quat(5, 6, 7, 8), quat(-60, 12, 30, 24)},
    };
    for (const auto& c : cases) {
        Quaternion r = c.a;
        r.mul(c.b);  // this · b
        EXPECT_QUAT_NEAR(r, c.want.w, c.want.x, c.want.y, c.want.z, 0);
        Quaternion p = c.b;
        p.prepend(c.a);  // a · this
        EXPECT_QUAT_NEAR(p, c.want.w, c.want.x, c.want.y, c.want.z, 0);
    }
    // Here the argument is also the target, so mul must read all four old components before it
    // stores one. Squaring gives w = 1 - 4 - 9 - 16 = -28 and a vector part of 2·1·(2, 3, 4).
    Quaternion self = quat(1, 2, 3, 4);
    self.mul(self);
    EXPECT_QUAT_NEAR(self, -28, 4, 6, 8, 0);
}

TEST(Quaternion, RotatesAsQVQConjugate) {
    // A quarter turn about +Z takes X to Y (right-handed).
    Quaternion q = axisAngle(0, 0, 1, kHalfPi);
    Vector3D v = vec(1, 0, 0);
    q.transform(v);
    EXPECT_VEC_NEAR(v, 0, 1, 0, 1e-6f);
    q.invTransform(v);
    EXPECT_VEC_NEAR(v, 1, 0, 0, 1e-6f);

    // Composition: (a · b) rotates by b first, then a.
    Quaternion a = axisAngle(0, 0, 1, kHalfPi), b = axisAngle(1, 0, 0, kHalfPi);
    Quaternion ab = a;
    ab.mul(b);
    // Y is chosen because it tells the two orders apart: b takes Y to Z and a leaves Z alone,
    // giving (0, 0, 1). With a first, Y would go to -X and b would leave it there.
    Vector3D p = vec(0, 1, 0), s = p;
    ab.transform(p);
    b.transform(s);
    a.transform(s);
    EXPECT_VEC_NEAR(p, s.x, s.y, s.z, 1e-6f);
    EXPECT_VEC_NEAR(p, 0, 0, 1, 1e-6f);

    // The array form rotates three floats in place from the given offset. The 9 in front must
    // survive, and offset 2 would need index 4 of a four-element array.
    core::Array<float> arr{9, 1, 0, 0};
    q.transform(arr, 1);
    EXPECT_EQ(arr[0], 9.0f);
    EXPECT_NEAR(arr[1], 0, 1e-6f);
    EXPECT_NEAR(arr[2], 1, 1e-6f);
    EXPECT_THROW(q.transform(arr, 2), core::IndexOutOfBoundsException);
}

// normalize has three outcomes. A tiny length returns 0 and a length close to 1 returns exactly 1,
// both leaving the components as they were; otherwise the true length is returned and the
// quaternion is scaled. For example 1.0002 squares to about 1.0004 and is left alone, while 2
// becomes 1 and returns 2.
TEST(Quaternion, NormalizeBandsAreOnTheSquaredLength) {
    struct Case {
        Quaternion q;
        float result;
        Quaternion after;
    } cases[] = {
        {quat(0.01f, 0, 0, 0), 0.0f, quat(0.01f, 0, 0, 0)},
        {quat(0, 0, 0, 0), 0.0f, quat(0, 0, 0, 0)},
        {quat(1.0002f, 0, 0, 0), 1.0f, quat(1.0002f, 0, 0, 0)},
        {quat(0, 0.99976f, 0, 0), 1.0f, quat(0, 0.99976f, 0, 0)},
        {quat(2, 0, 0, 0), 2.0f, quat(1, 0, 0, 0)},
        {quat(0, 3, 0, 4), 5.0f, quat(0, 0.6f, 0, 0.8f)},
    };
    for (const auto& c : cases) {
        Quaternion q = c.q;
        EXPECT_FLOAT_EQ(q.normalize(), c.result);
        EXPECT_QUAT_NEAR(q, c.after.w, c.after.x, c.after.y, c.after.z, 1e-7f);
    }
    EXPECT_EQ(quat(0, 3, 0, 4).length(), 5.0f);
}

TEST(Quaternion, NLerpTakesTheNearerHemisphere) {
    Quaternion r;
    // Without a sign flip the midpoint of q and -q would be all zeros, which has no direction to
    // normalize.
    EXPECT_EQ(r.nLerp(quat(1, 0, 0, 0), quat(-1, 0, 0, 0), 0.5f), 1.0f);
    EXPECT_QUAT_NEAR(r, 1, 0, 0, 0, 0);

    // At t = 0.5 a normalized blend of equal-length inputs lies exactly halfway, so turns of 0.2
    // and 0.6 give 0.4. At other values of t the angle would only be approximate.
    Quaternion a = axisAngle(0, 0, 1, 0.2f), b = axisAngle(0, 0, 1, 0.6f);
    Quaternion nb = b;
    nb.neg();
    Quaternion m1, m2;
    m1.nLerp(a, b, 0.5f);
    m2.nLerp(a, nb, 0.5f);
    Quaternion want = axisAngle(0, 0, 1, 0.4f);
    EXPECT_QUAT_NEAR(m1, want.w, want.x, want.y, want.z, 1e-6f);
    EXPECT_QUAT_NEAR(m2, want.w, want.x, want.y, want.z, 1e-6f);

    // The short form uses its own value as the start, so source and target are one object. isEqual
    // has no tolerance, so the overloads must agree to the last digit.
    Quaternion self = a;
    self.nLerp(b, 0.5f);
    EXPECT_TRUE(self.isEqual(m1));
    Quaternion comp;
    comp.nLerp(a.w, a.x, a.y, a.z, b.w, b.x, b.y, b.z, 0.5f);
    EXPECT_TRUE(comp.isEqual(m1));
}

// The single-angle rows fix which argument drives which axis: the first turns about Y, the second
// about X and the third about Z.
TEST(Quaternion, MakeRotationIsZThenYThenXOnTheLeft) {
    struct Case {
        float a, b, c;
        Quaternion want;
    } cases[] = {
        {0.7f, 0, 0, axisAngle(0, 1, 0, 0.7f)},
        {0, 0.7f, 0, axisAngle(1, 0, 0, 0.7f)},
        {0, 0, 0.7f, axisAngle(0, 0, 1, 0.7f)},
    };
    for (const auto& c : cases) {
        Quaternion q;
        q.makeRotation(c.a, c.b, c.c);
        EXPECT_QUAT_NEAR(q, c.want.w, c.want.x, c.want.y, c.want.z, 1e-7f);
    }
    // All three: Rz(c) · Ry(a) · Rx(b).
    Quaternion q, want = axisAngle(0, 0, 1, 0.3f);
    q.makeRotation(0.5f, 0.9f, 0.3f);
    // Each mul appends on the right, so a vector meets the X turn of 0.9 first, then Y by 0.5,
    // then Z by 0.3.
    want.mul(axisAngle(0, 1, 0, 0.5f));
    want.mul(axisAngle(1, 0, 0, 0.9f));
    EXPECT_QUAT_NEAR(q, want.w, want.x, want.y, want.z, 1e-6f);
}

TEST(Quaternion, ShortestArc) {
    Mathf::Mathf_globalStaticCreate();
    struct Case {
        Vector3D a, b;
        Quaternion want;
        // Set per row because the half-turn rows expect w near 3e-7, which a tolerance of 1e-6
        // could not tell from 0.
        float eps;
    } cases[] = {
        {vec(1, 0, 0), vec(0, 1, 0), quat(kRoot2, 0, 0, kRoot2), 1e-6f},
        {vec(0, 0, 3), vec(0, 2, 0), quat(kRoot2, -kRoot2, 0, 0), 1e-6f},
        {vec(1, 0, 0), vec(-1, 0, 0), quat(3.139e-7f, 0, 1, 0), 1e-9f},  // half turn about Y from PI
        {vec(0, 0, 1), vec(0, 0, -2), quat(3.139e-7f, 0, 1, 0), 1e-9f},  // about Y whatever the axis
        {vec(2, 3, 4), vec(2, 3, 4), quat(1, 0, 0, 0), 0},
        {vec(0, 0, 0), vec(1, 0, 0), quat(1, 0, 0, 0), 0},
    };
    for (const auto& c : cases) {
        // Starting from fives shows that every path writes all four components, including the
        // identity result for parallel or zero input.
        Quaternion q = quat(5, 5, 5, 5);
        q.shortestArc(c.a, c.b);
        EXPECT_QUAT_NEAR(q, c.want.w, c.want.x, c.want.y, c.want.z, c.eps);
    }
    // Mathf::PI lies slightly below the real value, so this cosine is a small positive number
    // rather than 0. It is taken in double and narrowed afterwards, and the comparison is exact.
    Quaternion half;
    half.shortestArc(vec(1, 0, 0), vec(-1, 0, 0));
    EXPECT_EQ(half.w, static_cast<float>(std::cos(static_cast<double>(Mathf::PI * 0.5f))));
    // The arc really turns a onto b's direction.
    Vector3D a = vec(1, 2, -1), b = vec(-3, 0.5f, 2);
    Quaternion q;
    q.shortestArc(a, b);
    q.transform(a);
    // Rotation keeps a's length, which differs from b's, so only the directions can be compared.
    a.unit();
    b.unit();
    EXPECT_VEC_NEAR(a, b.x, b.y, b.z, 1e-6f);
}

TEST(Quaternion, FromRotationMatrixInAllFourCases) {
    // Trace > 0, then the X, Y and Z diagonal cases (half turns have trace -1).
    const Quaternion rotations[] = {
        axisAngle(0.6f, 0, 0.8f, 1.0f), axisAngle(1, 0, 0, 3.1f),       axisAngle(0, 1, 0, 3.1f),
        axisAngle(0, 0, 1, 3.1f),       axisAngle(0.8f, 0.6f, 0, 2.9f),
    };
    for (const auto& r : rotations) {
        Matrix34 m;
        m.set(r, true);
        Quaternion q;
        q.set(m);
        Matrix44 m4;
        m4.set(m);
        Quaternion q4;
        q4.set(m4);
        EXPECT_TRUE(q4.isEqual(q));  // the same nine floats from the 4x4 layout
        // The conversion may return either sign for the same rotation, so q is brought to r's side
        // before comparing components.
        if (q.dot(r) < 0) q.neg();
        EXPECT_QUAT_NEAR(q, r.w, r.x, r.y, r.z, 2e-6f);
    }
    Quaternion id = quat(0, 0, 0, 0);
    id.set(1, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_QUAT_NEAR(id, 1, 0, 0, 0, 0);
    // Strict tests, ties to the later case (inputs that are not rotations tell the cases apart):
    // a trace of exactly 0 is not the first case; m0 == m4 goes to the Y or Z case.
    struct Case {
        float d0, d4, d8;
        Quaternion want;
    } cases[] = {
        {1, -0.5f, -0.5f, quat(0, 0.8660254f, 0, 0)},
        {0.5f, 0.5f, -1, quat(0, 0, kRoot2, 0)},
        {-1, 0.5f, 0.5f, quat(0, 0, 0, kRoot2)},
    };
    // With zero off-diagonals only the chosen component is nonzero. In the first row x = sqrt(1 +
    // 1 + 0.5 + 0.5) / 2 = 0.866; the trace case would have given w = 0.5 instead.
    for (const auto& c : cases) {
        Quaternion q;
        q.set(c.d0, 0, 0, 0, c.d4, 0, 0, 0, c.d8);
        EXPECT_QUAT_NEAR(q, c.want.w, c.want.x, c.want.y, c.want.z, 1e-6f);
    }
}

TEST(Quaternion, ComparisonsAndSmallOperations) {
    Quaternion q = quat(1, 2, 3, 4);
    EXPECT_TRUE(q.isEqual(q));
    EXPECT_TRUE(q.isEqual(quat(1, 2, 3, 4)));
    EXPECT_FALSE(q.isEqual(quat(1, 2, 3, 4.0001f)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Quaternion n = quat(nan, 0, 0, 0);
    EXPECT_TRUE(n.isEqual(n));  // the same object, even holding NaN
    EXPECT_FALSE(n.isEqual(quat(nan, 0, 0, 0)));

    // isAlmost compares eps² with the dot of the vector parts, not with their distance.
    EXPECT_TRUE(quat(1, 0, 0, 0).isAlmost(quat(1.05f, 0.9f, 0, 0), 0.1f));
    EXPECT_FALSE(quat(1, 0.5f, 0, 0).isAlmost(quat(1, 0.5f, 0, 0), 0.1f));
    EXPECT_FALSE(quat(1, 0, 0, 0).isAlmost(quat(1.2f, 0, 0, 0), 0.1f));

    Quaternion c;
    c.setConjugate(q);
    EXPECT_QUAT_NEAR(c, 1, -2, -3, -4, 0);
    c.add(q);
    EXPECT_QUAT_NEAR(c, 2, 0, 0, 0, 0);
    // From (2, 0, 0, 0) this goes to (1, -1, -1, -1), then doubles, then quarters, with every step
    // exact in binary.
    c.sub(quat(1, 1, 1, 1));
    c.mul(2.0f);
    c.div(4.0f);
    EXPECT_QUAT_NEAR(c, 0.5f, -0.5f, -0.5f, -0.5f, 0);
    EXPECT_EQ(q.dot(quat(1, 1, 1, 1)), 10.0f);
}

TEST(Quaternion, StreamFormAndText) {
    auto raw = bytes({0x3f, 0x80, 0, 0, 0xbf, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0});
    auto in = input(raw);
    // The stream holds w first, as four big-endian floats, whereas the text form below puts x, y,
    // z before the bar and w after it.
    Quaternion q(in);
    EXPECT_EQ(bits(q.w), bits(1.0f));
    EXPECT_EQ(bits(q.x), bits(-0.5f));
    EXPECT_EQ(bits(q.y), 0u);
    EXPECT_EQ(bits(q.z), bits(2.0f));
    EXPECT_EQ(in.available(), 0);
    auto shortIn = input(std::vector<uint8_t>(raw.begin(), raw.end() - 1));
    EXPECT_THROW(Quaternion{shortIn}, core::IOException);

    EXPECT_EQ(utf8(Quaternion().toString()), "(0.0,0.0,0.0|1.0)");
    EXPECT_EQ(utf8(q.toString()), "(-0.5,0.0,2.0|1.0)");
}
