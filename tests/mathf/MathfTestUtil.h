/*
 * Supplies the inputs and comparisons shared by the math tests. Small builders return ready
 * vectors, quaternions, matrices and byte streams by value, so test cases fit on one line, and the
 * macros and expectArrayNear compare component by component.
 */
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Types.h"
#include "mathf/DualQuat.h"
#include "mathf/Matrix34.h"
#include "mathf/Matrix44.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"
#include "platform/DataInputStream.h"
#include "platform/InputStream.h"

namespace mathf_test {

// Comparing bits is stricter than ==, which treats 0 and -0 as equal.
inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
inline std::string utf8(const core::String& s) { return core::toUtf8(s); }

// Takes ints so that values like 0xFF can be listed without casts; only the low 8 bits are kept.
inline std::vector<uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

inline platform::DataInputStream input(std::vector<uint8_t> raw) {
    return platform::DataInputStream(std::make_shared<platform::ByteArrayInputStream>(std::move(raw)));
}

inline mathf::Vector3D vec(float x, float y, float z) {
    mathf::Vector3D v;
    v.set(x, y, z);
    return v;
}

inline mathf::Quaternion quat(float w, float x, float y, float z) {
    mathf::Quaternion q;
    q.set(w, x, y, z);
    return q;
}

inline mathf::Quaternion axisAngle(float x, float y, float z, float angle) {
    mathf::Quaternion q;
    q.setRotation(x, y, z, angle);
    return q;
}

// A rigid transform: rotation about a unit axis, then translation.
inline mathf::Matrix34 rigid(float ax, float ay, float az, float angle, float tx, float ty, float tz) {
    mathf::Vector3D axis = vec(ax, ay, az);
    // Lets callers pass an axis of any length but zero, such as (1, 1, 1); axisAngle itself hands
    // its axis on unchanged.
    axis.unit();
    mathf::Matrix34 m;
    m.set(axisAngle(axis.x, axis.y, axis.z, angle), vec(tx, ty, tz));
    return m;
}

// The loop makes the checks one statement, so the macro also works in an unbraced if. The argument
// is evaluated three times and should have no side effects.
#define EXPECT_VEC_NEAR(v, ex, ey, ez, eps) \
    do {                                    \
        EXPECT_NEAR((v).x, (ex), (eps));    \
        EXPECT_NEAR((v).y, (ey), (eps));    \
        EXPECT_NEAR((v).z, (ez), (eps));    \
    } while (0)

// w comes first, in the order of quat() and Quaternion::set.
#define EXPECT_QUAT_NEAR(q, ew, ex, ey, ez, eps) \
    do {                                         \
        EXPECT_NEAR((q).w, (ew), (eps));         \
        EXPECT_NEAR((q).x, (ex), (eps));         \
        EXPECT_NEAR((q).y, (ey), (eps));         \
        EXPECT_NEAR((q).z, (ez), (eps));         \
    } while (0)

template <std::size_t N>
void expectArrayNear(const std::array<float, N>& a, const std::array<float, N>& b, float eps) {
    // An eps of 0 demands equal values.
    for (std::size_t i = 0; i < N; ++i) EXPECT_NEAR(a[i], b[i], eps) << "element " << i;
}

}  // namespace mathf_test
