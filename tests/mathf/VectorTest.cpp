/*
 * Pins down Mathf's constants and number text, Vector3D's stream form, element access and
 * arithmetic, and the pools that lend temporaries. Raw bits are compared where == is too weak,
 * since it treats -0 and 0 as equal and never matches a NaN. The pool test works on static state
 * that outlives it, so it hands back what it borrows, rebuilds the vector pool and restores the
 * debug sink.
 */
#include <cmath>
#include <limits>

#include "MathfTestUtil.h"
#include "debug/Debug.h"
#include "mathf/Mathf.h"
#include "platform/DataOutputStream.h"
#include "platform/OutputStream.h"

using namespace mathf;
using namespace mathf_test;

TEST(Mathf, ConstantsHaveTheirExactBits) {
    Mathf::Mathf_globalStaticCreate();
    EXPECT_EQ(bits(Mathf::PI), 0x40490fd8u);
    // The constant is three float steps below the float nearest to pi, so replacing it with M_PI
    // would change results.
    EXPECT_NE(bits(Mathf::PI), bits(static_cast<float>(M_PI)));
    // This is 1/1024, the factor that turns fixed-point integers with ten fraction bits into
    // floats.
    EXPECT_EQ(Mathf::UNFIX, 0.0009765625f);
    EXPECT_EQ(Matrix34::UNFIX, 0.0009765625f);
}

// Plain decimals are used from 0.001 up to just below 1e7, and an exponent outside that range. At
// least one digit follows the point, zero keeps its sign, and a widened float shows its double
// digits, as 0.1f does.
TEST(Mathf, NumbersPrintAsTheRuntimeWritesADouble) {
    struct Case {
        double d;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {-0.5, "-0.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {1234567.0, "1234567.0"},
        {1e7, "1.0E7"},
        {12345678.0, "1.2345678E7"},
        {0.001, "0.001"},
        {0.0009765625, "9.765625E-4"},
        {-2.5e-5, "-2.5E-5"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {static_cast<double>(Mathf::PI), "3.141592025756836"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8(Mathf::toText(c.d)), c.text) << c.d;
}

// Three floats make twelve bytes, high byte first, with nothing before or after them. Going
// through a numeric conversion could lose the NaN payload, so the bit patterns themselves must
// pass through.
TEST(Vector3D, StreamFormIsTwelveBigEndianFloatsBitExact) {
    Vector3D v = vec(1.0f, -0.0f, std::bit_cast<float>(0x7fc12345u));  // a NaN payload survives
    auto sink = std::make_shared<platform::ByteArrayOutputStream>();
    platform::DataOutputStream out(sink);
    v.serialize(out);
    EXPECT_EQ(sink->bytes(), bytes({0x3f, 0x80, 0, 0, 0x80, 0, 0, 0, 0x7f, 0xc1, 0x23, 0x45}));

    auto in = input(sink->bytes());
    auto back = Vector3D::deserialize(in);
    EXPECT_EQ(in.available(), 0);
    EXPECT_EQ(bits(back->x), bits(v.x));
    EXPECT_EQ(bits(back->y), bits(v.y));
    EXPECT_EQ(bits(back->z), 0x7fc12345u);

    // A denormal and the largest float read back from fixed bytes.
    auto raw = bytes({0x00, 0x00, 0x00, 0x01, 0x7f, 0x7f, 0xff, 0xff, 0xc0, 0x00, 0x00, 0x00});
    auto in2 = input(raw);
    Vector3D w(in2);
    EXPECT_EQ(bits(w.x), 1u);
    EXPECT_EQ(w.y, std::numeric_limits<float>::max());
    EXPECT_EQ(w.z, -2.0f);
}

TEST(Vector3D, TruncatedStreamIsRefused) {
    // Eleven bytes: two whole floats and a third that is one byte short.
    auto raw = bytes({0x3f, 0x80, 0, 0, 0x3f, 0x80, 0, 0, 0x3f, 0x80, 0});
    auto in = input(raw);
    EXPECT_THROW(Vector3D::deserialize(in), core::IOException);
}

TEST(Vector3D, ComponentAccessAndFixedPointTriple) {
    Vector3D v = vec(1, 2, 3);
    EXPECT_EQ(v.get(0), 1.0f);
    EXPECT_EQ(v.get(2), 3.0f);
    EXPECT_EQ(v.get(3), 0.0f);
    EXPECT_EQ(v.get(-1), 0.0f);

    // Reading starts at index 1, so the 7 is skipped; 1024 becomes 1 and -512 becomes -0.5. Offset
    // 2 would need index 4 and is refused.
    core::Array<int32_t> fixed{7, 1024, -512, 0};
    v.set(fixed, 1);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -0.5f);
    EXPECT_EQ(v.z, 0.0f);
    Vector3D before = v;
    EXPECT_THROW(v.set(fixed, 2), core::IndexOutOfBoundsException);
    EXPECT_EQ(v.x, before.x);  // nothing written on a refused read

    core::Array<float> out(4);
    vec(4, 5, 6).get(out, 1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[3], 6.0f);
    EXPECT_THROW(v.get(out, 2), core::IndexOutOfBoundsException);
    // Still the 5 from the earlier call; a partial write would have put v.x, which is 1, here.
    EXPECT_EQ(out[2], 5.0f);
}

TEST(Vector3D, CrossMayTakeTheTargetAsArgument) {
    Vector3D a = vec(1, 2, 3), b = vec(-4, 0.5f, 2);
    Vector3D separate;
    separate.cross(a, b);
    EXPECT_EQ(separate.x, 2 * 2 - 3 * 0.5f);
    EXPECT_EQ(separate.y, 3 * -4 - 1 * 2);
    EXPECT_EQ(separate.z, 1 * 0.5f - 2 * -4);
    // Storing x before computing y would spoil the result: y should be 3·(-4) - 1·2 = -14, but
    // with x already replaced by 2.5 it would be -17.
    Vector3D aliased = a;
    aliased.cross(aliased, b);
    EXPECT_EQ(bits(aliased.x), bits(separate.x));
    EXPECT_EQ(bits(aliased.y), bits(separate.y));
    EXPECT_EQ(bits(aliased.z), bits(separate.z));
    Vector3D self = a;
    self.cross(self, self);
    EXPECT_VEC_NEAR(self, 0, 0, 0, 0);
}

// A component is replaced only when the new value compares strictly smaller or larger. Comparisons
// with NaN are false, so a NaN argument leaves the component as it was.
TEST(Vector3D, MinMaxAreStrictAndIgnoreNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vector3D v = vec(-0.0f, 1, 2);
    v.setMin(0.0f, nan, 3);  // 0 equals -0: the component stays -0
    EXPECT_EQ(bits(v.x), bits(-0.0f));
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 2.0f);
    v.setMin(vec(-1, 0, 2));
    EXPECT_VEC_NEAR(v, -1, 0, 2, 0);
    v.setMax(nan, nan, 5);
    EXPECT_VEC_NEAR(v, -1, 0, 5, 0);
}

TEST(Vector3D, LengthsBlendsAndZeroUnit) {
    Vector3D v = vec(3, 4, 12);
    EXPECT_EQ(v.sqLength(), 169.0f);
    EXPECT_EQ(v.length(), 13.0f);
    EXPECT_EQ(vec(1, 1, 1).distanceTo(vec(4, 5, 1)), 5.0f);
    EXPECT_EQ(vec(1, 1, 1).squaredDistanceTo(vec(4, 5, 1)), 25.0f);
    v.unit();
    EXPECT_VEC_NEAR(v, 3 / 13.f, 4 / 13.f, 12 / 13.f, 1e-7f);

    // unit on a zero vector yields NaN in all three components, so callers must rule out zero
    // length themselves.
    Vector3D zero;
    zero.unit();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));

    Vector3D b;
    // The blend is a + t·(b - a), so x is 0 + 0.25·4 = 1 and y is 10 + 2.5 = 12.5. The
    // two-argument blend below starts from the vector's own value, giving x = (1 + 5) / 2 = 3.
    b.setBlend(vec(0, 10, -2), vec(4, 20, 2), 0.25f);
    EXPECT_VEC_NEAR(b, 1, 12.5f, -1, 0);
    b.blend(vec(5, 0, 3), 0.5f);
    EXPECT_VEC_NEAR(b, 3, 6.25f, 1, 0);
    b.div(2);
    EXPECT_VEC_NEAR(b, 1.5f, 3.125f, 0.5f, 0);
    b.negate();
    EXPECT_VEC_NEAR(b, -1.5f, -3.125f, -0.5f, 0);
}

TEST(Vector3D, TextForm) {
    EXPECT_EQ(utf8(vec(1, -0.5f, 0.0009765625f).toString()), "(1.0, -0.5, 9.765625E-4)");
    EXPECT_EQ(utf8(Vector3D().toString()), "(0.0, 0.0, 0.0)");
}

TEST(Pools, LendLastInFirstOutAndRefuseMisuse) {
    std::vector<std::string> logged;
    // The sink captures the local list by reference, so the previous one must be put back before
    // this test returns.
    auto previous = debug::Debug::setSink([&](const std::string& line) { logged.push_back(line); });
    Vector3D::Vector3D_globalStaticCreate();
    // The index is static and counts the temporaries now lent, so the test works relative to
    // whatever it finds.
    const int start = Vector3D::localStackPtr;
    auto a = Vector3D::getLocal(1, 2, 3);
    Vector3D unrelated;
    // Freeing only steps the index back, so the next getLocal lends the same slot. Temporaries
    // must therefore be given back in reverse order of taking.
    Vector3D::freeLocal(unrelated);  // the argument is not looked at
    auto again = Vector3D::getLocal();
    EXPECT_EQ(again, a);
    EXPECT_VEC_NEAR(*again, 1, 2, 3, 0);  // still holds what its last user left
    auto b = Vector3D::getLocal(vec(4, 5, 6));
    EXPECT_NE(b, a);
    EXPECT_VEC_NEAR(*b, 4, 5, 6, 0);
    Vector3D::freeLocal(b);
    Vector3D::freeLocal(a);
    EXPECT_EQ(Vector3D::localStackPtr, start);

    // Taking more than 16 or giving back more than was taken throws and leaves the index.
    for (int i = start; i < 16; ++i) Vector3D::getLocal();
    EXPECT_THROW(Vector3D::getLocal(), core::IndexOutOfBoundsException);
    EXPECT_EQ(Vector3D::localStackPtr, 16);
    for (int i = start; i < 16; ++i) Vector3D::freeLocal(a);
    if (start == 0) {
        EXPECT_THROW(Vector3D::freeLocal(a), core::IndexOutOfBoundsException);
        EXPECT_EQ(Vector3D::localStackPtr, 0);
    }
    Vector3D::Vector3D_globalStaticDestroy();
    EXPECT_THROW(Vector3D::getLocal(), core::IndexOutOfBoundsException);
    // The destroyed pool refuses to lend, so it is built again for later users in the same
    // process.
    Vector3D::Vector3D_globalStaticCreate();
    debug::Debug::setSink(previous);
    // The refusals are one take too many, one take after destruction and, only when the index
    // began at 0, one return too many.
    EXPECT_EQ(logged.size(), start == 0 ? 3u : 2u);  // each misuse is logged once

    // Every pooled class starts its temporaries as its constructor leaves them.
    Quaternion::Quaternion_globalStaticCreate();
    Matrix34::Matrix34_globalStaticCreate();
    Matrix44::Matrix44_globalStaticCreate();
    DualQuat::DualQuat_globalStaticCreate();
    // This shows constructor values only while the slot is unused; like the vectors above, a
    // reused slot would keep its old contents.
    auto q = Quaternion::getLocal();
    EXPECT_QUAT_NEAR(*q, 1, 0, 0, 0, 0);
    auto m = Matrix34::getLocal();
    EXPECT_EQ(m->m, Matrix34().m);
    auto m4 = Matrix44::getLocal(Matrix44());
    EXPECT_EQ(m4->m, Matrix44().m);
    auto d = DualQuat::getLocal();
    // A fresh dual part is (1, 0, 0, 0), not all zeros.
    EXPECT_QUAT_NEAR(d->dual, 1, 0, 0, 0, 0);
    DualQuat::freeLocal(d);
    Matrix44::freeLocal(m4);
    Matrix34::freeLocal(m);
    Quaternion::freeLocal(q);
    EXPECT_EQ(Quaternion::localStackPtr + Matrix34::localStackPtr + Matrix44::localStackPtr +
                  DualQuat::localStackPtr,
              0);
}
