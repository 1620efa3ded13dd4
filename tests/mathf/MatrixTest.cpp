/*
 * Checks the 3x4 and 4x4 matrices against each other, against quaternions and against a plain
 * reference product. Both store their columns one after another, with the translation last, in
 * elements 9 to 11 and 12 to 14. Most tests move a few points or multiply matrices and compare
 * with values worked out by hand or by a second route. The last test covers the exchange with
 * integer matrices, in which 1024 stands for 1.
 */
#include <cmath>

#include "MathfTestUtil.h"
#include "core/math/Matrix33.h"
#include "core/math/Point3D.h"

using namespace mathf;
using namespace mathf_test;

namespace {
constexpr float kHalfPi = 1.57079632679f;

// Twelve different values that form no rotation, so swapped rows or columns, or a shortcut valid
// only for rigid transforms, would show up.
Matrix34 general34() {
    Matrix34 m;
    for (int i = 0; i < 12; ++i)
        m.m[i] = 0.5f + static_cast<float>((i * 7) % 11) - 0.25f * static_cast<float>(i);
    return m;
}

// The bottom row is not 0, 0, 0, 1, so products must handle all sixteen elements; the seed gives
// different matrices for the two factors.
Matrix44 general44(float seed) {
    Matrix44 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = seed + static_cast<float>((i * 5) % 13) * 0.5f - static_cast<float>(i % 3);
    return m;
}

// The row-by-column rule on 4x4 matrices with X[r][c] = m[4c + r], in double.
std::array<float, 16> reference(const std::array<float, 16>& a, const std::array<float, 16>& b) {
    std::array<float, 16> r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += double(a[4 * k + row]) * double(b[4 * col + k]);
            // Columns lie one after another: row 1 of column 2 is element 9. Summing in double and
            // rounding once keeps the reference more exact than the float product it checks.
            r[4 * col + row] = static_cast<float>(s);
        }
    return r;
}
}  // namespace

TEST(Matrix34, PostAndPreMultiplyOrder) {
    // R = a quarter turn about Z, T = a translation by (5, 0, 0).
    Matrix34 r = rigid(0, 0, 1, kHalfPi, 0, 0, 0), t = rigid(1, 0, 0, 0, 5, 0, 0);

    Matrix34 rt = r;
    rt.postMultiply(t);  // R · T: translate first, then rotate
    // The translation takes (1, 0, 0) to (6, 0, 0), and the quarter turn takes that to (0, 6, 0).
    Vector3D p = vec(1, 0, 0);
    rt.transform(p);
    EXPECT_VEC_NEAR(p, 0, 6, 0, 1e-5f);

    Matrix34 tr = r;
    tr.preMultiply(t);  // T · R: rotate first, then translate
    // In this order the turn gives (0, 1, 0) first, and the translation then (5, 1, 0).
    p = vec(1, 0, 0);
    tr.transform(p);
    EXPECT_VEC_NEAR(p, 5, 1, 0, 1e-5f);

    // The quaternion and vector forms act as the matrices they stand for.
    Matrix34 rq = t;
    rq.postMultiply(axisAngle(0, 0, 1, kHalfPi));
    Matrix34 tr2 = t;
    tr2.postMultiply(r);
    expectArrayNear(rq.m, tr2.m, 0);
    Matrix34 rv = r;
    rv.postMultiply(vec(5, 0, 0));
    expectArrayNear(rv.m, rt.m, 0);
}

TEST(Matrix34, ProductWithItselfEqualsProductWithACopy) {
    Matrix34 a = general34(), copy = general34();
    Matrix34 viaCopy = a;
    viaCopy.postMultiply(copy);
    // The argument is the matrix being written. A product that stored results while still reading
    // the argument would mix old and new elements.
    a.postMultiply(a);
    expectArrayNear(a.m, viaCopy.m, 0);
    Matrix34 b = general34();
    Matrix34 preCopy = b;
    preCopy.preMultiply(copy);
    b.preMultiply(b);
    expectArrayNear(b.m, preCopy.m, 0);
}

TEST(Matrix34, InverseRoundTrips) {
    Matrix34 m = rigid(0, 0, 1, kHalfPi, 1, 2, 3);
    Matrix34 inv = m;
    inv.invert();
    for (Vector3D p : {vec(0, 0, 0), vec(4, -5, 6), vec(1, 1, 1)}) {
        Vector3D q = p;
        m.transform(q);
        inv.transform(q);
        EXPECT_VEC_NEAR(q, p.x, p.y, p.z, 1e-5f);
        q = p;
        m.transform(q);
        // invTransform undoes transform straight from m, without an inverted matrix, so it is
        // checked separately from invert.
        m.invTransform(q);
        EXPECT_VEC_NEAR(q, p.x, p.y, p.z, 1e-5f);
        q = p;
        // rotate and invRotate leave the translation out, so this pair checks the 3x3 part alone.
        m.rotate(q);
        m.invRotate(q);
        EXPECT_VEC_NEAR(q, p.x, p.y, p.z, 1e-5f);
    }
    Matrix34 prod = m;
    prod.postMultiply(inv);
    expectArrayNear(prod.m, Matrix34().m, 1e-6f);
    Matrix34 twice = rigid(0.3f, -0.5f, 0.8f, 2.2f, -7, 0.5f, 12);
    Matrix34 orig = twice;
    twice.invert();
    twice.invert();
    expectArrayNear(twice.m, orig.m, 1e-5f);
}

TEST(Matrix34, QuaternionFormMatchesRotationAndFlagKeepsTranslation) {
    // This axis already has length 1, as 0.2304 + 0.36 + 0.4096 = 1; axisAngle, unlike rigid, does
    // not normalise it.
    Quaternion q = axisAngle(0.48f, 0.6f, 0.64f, 1.3f);
    Matrix34 m;
    m.m[9] = 7;
    m.m[10] = 8;
    m.m[11] = 9;
    // With false only the rotation is written and elements 9 to 11 stay; with true, below, they
    // become 0.
    m.set(q, false);
    EXPECT_EQ(m.m[9], 7.0f);
    EXPECT_EQ(m.m[11], 9.0f);
    Vector3D a = vec(1, -2, 3), b = a;
    m.rotate(a);
    q.transform(b);
    EXPECT_VEC_NEAR(a, b.x, b.y, b.z, 1e-6f);
    m.set(q, true);
    EXPECT_EQ(m.m[9], 0.0f);
    EXPECT_EQ(m.m[10], 0.0f);
    m.set(q, vec(1, 2, 3));
    Vector3D t;
    m.getTranslation(t);
    EXPECT_VEC_NEAR(t, 1, 2, 3, 0);
    m.setTranslation(vec(-1, 0, 4));
    // Adds to the stored translation without rotating the offset, although m still holds a
    // rotation: (-1, 0, 4) plus (1, 1, 1) is (0, 1, 5).
    m.translate(vec(1, 1, 1));
    m.getTranslation(t);
    EXPECT_VEC_NEAR(t, 0, 1, 5, 0);
}

TEST(Matrix34, ScaleActsOnTheAxisColumns) {
    Matrix34 m = rigid(0, 0, 1, kHalfPi, 1, 2, 3);
    Matrix34 s = m;
    s.scale(2, 3, 4);
    // Each factor scales one column of three elements, so the matrix scales first and rotates
    // afterwards; the translation column keeps its values.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(s.m[i], 2 * m.m[i]);
        EXPECT_FLOAT_EQ(s.m[3 + i], 3 * m.m[3 + i]);
        EXPECT_FLOAT_EQ(s.m[6 + i], 4 * m.m[6 + i]);
        EXPECT_EQ(s.m[9 + i], m.m[9 + i]);
    }
}

TEST(Matrix34, StreamFormIsFortyEightBytesInElementOrder) {
    std::vector<uint8_t> raw;
    for (int i = 0; i < 12; ++i) {
        uint32_t b = bits(static_cast<float>(i) - 0.5f);
        // The stream holds each float with its highest byte first: -0.5 is 0xBF000000 and goes out
        // as BF, 00, 00, 00.
        for (int s = 24; s >= 0; s -= 8) raw.push_back(static_cast<uint8_t>(b >> s));
    }
    auto in = input(raw);
    Matrix34 m(in);
    EXPECT_EQ(in.available(), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bits(m.m[i]), bits(static_cast<float>(i) - 0.5f));
    // One byte less breaks off inside the last float, which must throw rather than leave a
    // half-read matrix.
    auto shortIn = input(std::vector<uint8_t>(raw.begin(), raw.end() - 1));
    EXPECT_THROW(Matrix34{shortIn}, core::IOException);
}

TEST(Matrix34, TextForm) {
    // Each line of the text is one column, so the last line is the translation.
    EXPECT_EQ(utf8(Matrix34().toString()), "1.0,0.0,0.0\n0.0,1.0,0.0\n0.0,0.0,1.0\n0.0,0.0,0.0\n");
}

TEST(Matrix44, AgreesWithTheThreeByFour) {
    Matrix34 a = rigid(0.2f, 1, -0.4f, 0.9f, 3, -4, 5);
    Matrix44 m;
    m.set(a);
    // The 3x4 form has no bottom row; set has to fill in 0, 0, 0, 1.
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    for (Vector3D p : {vec(1, 2, 3), vec(-5, 0, 0.5f)}) {
        Vector3D u = p, v = p;
        a.transform(u);
        m.transform(v);
        EXPECT_VEC_NEAR(v, u.x, u.y, u.z, 0);
        m.invTransform(v);
        EXPECT_VEC_NEAR(v, p.x, p.y, p.z, 1e-5f);
        u = p, v = p;
        a.rotate(u);
        m.rotate(v);
        EXPECT_VEC_NEAR(v, u.x, u.y, u.z, 0);
        m.invRotate(v);
        EXPECT_VEC_NEAR(v, p.x, p.y, p.z, 1e-5f);
    }

    // Post-multiplying by a 3x4 equals post-multiplying by its 4x4 form, also for a projective A.
    Matrix34 b = general34();
    Matrix44 b4;
    b4.set(b);
    Matrix44 x = general44(0.5f), y = x;
    x.postMultiply(b);
    y.postMultiply(b4);
    expectArrayNear(x.m, y.m, 0);

    Matrix44 q4;
    Quaternion q = axisAngle(0, 1, 0, 0.8f);
    q4.set(q);
    Matrix34 q3;
    q3.set(q, true);
    Matrix44 q34;
    q34.set(q3);
    expectArrayNear(q4.m, q34.m, 0);
}

TEST(Matrix44, FullProductFollowsTheRowByColumnRule) {
    Matrix44 a = general44(0.25f), b = general44(-1.5f);
    Matrix44 ab = a;
    ab.postMultiply(b);
    expectArrayNear(ab.m, reference(a.m, b.m), 1e-4f);
    Matrix44 ba = a;
    ba.preMultiply(b);
    // preMultiply puts its argument on the left, so the reference takes the factors in swapped
    // order.
    expectArrayNear(ba.m, reference(b.m, a.m), 1e-4f);
    Matrix44 sq = a;
    sq.postMultiply(sq);  // made safe here even with itself as argument
    expectArrayNear(sq.m, reference(a.m, a.m), 1e-4f);
}

TEST(Matrix44, InvertLinearPartIsOnlyATranslationInverse) {
    Matrix44 t;
    t.translate(1, 2, 3);
    Matrix44 inv = t;
    inv.invertLinearPart();
    EXPECT_EQ(inv.m[12], -1.0f);
    EXPECT_EQ(inv.m[14], -3.0f);
    Matrix44 prod = t;
    prod.postMultiply(inv);
    expectArrayNear(prod.m, Matrix44().m, 0);

    Matrix44 r;
    r.set(rigid(0, 0, 1, kHalfPi, 1, 0, 0));
    Matrix44 ri = r;
    ri.invertLinearPart();
    // The 3x3 part is transposed, which inverts a rotation but not a scaled matrix.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) EXPECT_EQ(ri.m[4 * col + row], r.m[4 * row + col]);
    // The translation is only negated and not turned by the transposed rotation, so the result is
    // a true inverse only without rotation.
    EXPECT_NEAR(ri.m[12], -1.0f, 0);
    EXPECT_NEAR(ri.m[13], 0.0f, 1e-7f);
    Matrix44 notInverse = r;
    notInverse.postMultiply(ri);
    // The quarter turn takes (-1, 0, 0) to (0, -1, 0); adding (1, 0, 0) gives (1, -1, 0), so
    // element 13 is about -1.
    EXPECT_GT(std::fabs(notInverse.m[13] - 0.0f), 0.5f);  // R·(-T) + T is not 0
}

TEST(Matrix44, HomogeneousDivideAndScaleAboutACentre) {
    Matrix44 h;
    // For this matrix w becomes 2 at every point, and transformHomogene divides by it.
    h.m[15] = 2;
    Vector3D v = vec(4, -6, 8);
    h.transformHomogene(v);
    EXPECT_VEC_NEAR(v, 2, -3, 4, 0);

    const float cx = 160, cy = 240, s = 1.5f;
    Matrix44 z;
    z.setIdentity();
    z.translate(cx, cy, 0);
    z.scaleUniform(s);
    // translate adds its offset unscaled, hence the factor s. The x offset becomes 160 - 240 =
    // -80, so the centre stays put: 160·1.5 - 80 = 160, while x = 200 moves to 220.
    z.translate(-cx * s, -cy * s, 0);
    Vector3D c = vec(cx, cy, 0);
    z.transform(c);
    EXPECT_VEC_NEAR(c, cx, cy, 0, 0);
    Vector3D p = vec(200, 100, 0);
    z.transform(p);
    EXPECT_VEC_NEAR(p, s * (200 - cx) + cx, s * (100 - cy) + cy, 0, 1e-4f);

    Matrix44 u;
    u.setUniformScale(3);
    EXPECT_EQ(u.m[0], 3.0f);
    EXPECT_EQ(u.m[10], 3.0f);
    // The corner element stays 1; a 3 there would cancel the scale in a homogeneous divide.
    EXPECT_EQ(u.m[15], 1.0f);
}

TEST(Matrix44, TextForm) {
    EXPECT_EQ(utf8(Matrix44().toString()),
              "1.0,0.0,0.0,0.0\n0.0,1.0,0.0,0.0\n0.0,0.0,1.0,0.0\n0.0,0.0,0.0,1.0\n");
}

TEST(Matrix34, FixedPointConversions) {
    core::Matrix33 r;  // identity: 1024 on the diagonal
    r.setIdentity();
    Matrix34 m;
    m.set(r, core::Point3D(100, 0, -5));
    Matrix34 want;
    want.setTranslation(vec(100, 0, -5));
    // 1024 / 1024 is exactly 1 and small whole numbers fit a float, so the arrays can be compared
    // with ==.
    EXPECT_EQ(m.m, want.m);
    core::Matrix33 r2;
    core::Point3D t2;
    m.getRotation(r2);
    m.getTranslation(t2);
    EXPECT_TRUE(r2.X.isEqual(r.X) && r2.Y.isEqual(r.Y) && r2.Z.isEqual(r.Z));
    EXPECT_TRUE(t2.isEqual(core::Point3D(100, 0, -5)));

    // Columns scale by 1/1024 and come back truncated toward zero; translations are unscaled.
    core::Matrix33 s;
    s.X.set(512, -1, 3);
    s.Y.set(0, 1024, -2048);
    s.Z.set(-700, 7, 1);
    m.set(s, core::Point3D(0, 0, 0));
    EXPECT_EQ(m.m[0], 0.5f);
    EXPECT_EQ(m.m[1], -0.0009765625f);
    EXPECT_EQ(m.m[5], -2.0f);
    m.m[2] = 0.0029f;    // 2.9696 units
    m.m[6] = -0.68359f;  // -699.996 units
    m.setTranslation(vec(-2.7f, 0.5f, 3.99f));
    m.getRotation(r2);
    m.getTranslation(t2);
    EXPECT_TRUE(r2.X.isEqual(core::Point3D(512, -1, 2)));
    // Rounding down or to nearest would give -700 here, and -3 for the translation of -2.7 below.
    EXPECT_TRUE(r2.Z.isEqual(core::Point3D(-699, 7, 1)));
    EXPECT_TRUE(t2.isEqual(core::Point3D(-2, 0, 3)));
}
