#pragma once
// Math statics as the start-up creates them, with the generated sine table installed, and a check
// that every test gives back all pooled temporaries it took.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "SineTable.h"
#include "core/math/FM.h"
#include "core/math/Matrix33.h"
#include "core/math/Matrix34.h"
#include "core/math/Point.h"
#include "core/math/Point3D.h"
#include "core/math/Quaternion.h"
#include "core/math/Rect.h"

namespace mathtest {

inline core::ShortArray generatedSineTable() { return core::newArray<int16_t>(respack::buildSineTable()); }

inline void createMathStatics() {
    using namespace core;
    math::FM::FM_globalStaticCreate();
    Point::Point_globalStaticCreate();
    Rect::Rect_globalStaticCreate();
    Point3D::Point3D_globalStaticCreate();
    Matrix33::Matrix33_globalStaticCreate();
    Matrix34::Matrix34_globalStaticCreate();
    Quaternion::Quaternion_globalStaticCreate();
    math::FM::setSineTable(generatedSineTable());
}

class MathTest : public ::testing::Test {
  protected:
    void SetUp() override { createMathStatics(); }
    void TearDown() override {
        EXPECT_EQ(core::Point::localStackPtr, 0);
        EXPECT_EQ(core::Rect::localStackPtr, 0);
        EXPECT_EQ(core::Point3D::localStackPtr, 0);
        EXPECT_EQ(core::Matrix33::localStackPtr, 0);
        EXPECT_EQ(core::Matrix34::localStackPtr, 0);
        EXPECT_EQ(core::Quaternion::localStackPtr, 0);
    }
};

using V3 = std::array<int32_t, 3>;
inline V3 xyz(const core::Point3D& p) { return {p.x, p.y, p.z}; }

inline bool near(const core::Point3D& p, V3 want, int tol) {
    return std::abs(p.x - want[0]) <= tol && std::abs(p.y - want[1]) <= tol && std::abs(p.z - want[2]) <= tol;
}

// Dot products of distinct axes near 0 and squared lengths near ONE (a length within tol of ONE).
inline void expectOrthonormal(const core::Point3D& a, const core::Point3D& b, const core::Point3D& c,
                              int tol) {
    const core::Point3D* axes[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(axes[i]->sqrLength(), core::math::FM::ONE, 2 * tol) << "axis " << i;
        for (int j = i + 1; j < 3; ++j)
            EXPECT_NEAR(axes[i]->dot(*axes[j]), 0, tol) << "axes " << i << "," << j;
    }
}

}  // namespace mathtest
