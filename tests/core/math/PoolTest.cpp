/*
 * Tests the fixed-size pools from which the math types lend temporaries. A pool is a stack with
 * one shared index, localStackPtr: getLocal moves it up and freeLocal moves it down, whichever
 * object is passed. Borrowed objects still carry their old values, so a borrower has to set them
 * first.
 */
#include <gtest/gtest.h>

#include "MathFixture.h"
#include "base/Types.h"
#include "core/math/Pool.h"

using namespace core;
using mathtest::MathTest;

class PoolTest : public MathTest {};

TEST_F(PoolTest, LendsLastInFirstOutAndKeepsOldValues) {
    auto a = Point::getLocal(3, 4);
    Point unrelated;
    Point::freeLocal(unrelated);  // whatever was taken last goes back
    auto again = Point::getLocal();
    EXPECT_EQ(again.get(), a.get());
    EXPECT_EQ(again->x, 3);  // nothing is cleared
    EXPECT_EQ(again->y, 4);

    auto b = Point::getLocal();
    EXPECT_NE(b.get(), a.get());
    Point::freeLocal(b);
    Point::freeLocal(again);
    EXPECT_EQ(Point::localStackPtr, 0);

    auto m = Matrix33::getLocal();
    EXPECT_TRUE(m->isIdentity());  // pooled matrices start as the identity
    Matrix33::freeLocal(m);
    EXPECT_EQ(Quaternion::getLocal()->w, math::FM::ONE);
    // The borrowed handle was not kept, so the index is lowered by hand; otherwise the fixture's
    // final check would fail.
    --Quaternion::localStackPtr;
}

TEST_F(PoolTest, MisuseThrowsInsteadOfLeavingThePool) {
    std::shared_ptr<Rect> taken[pool::SIZE];
    for (auto& r : taken) r = Rect::getLocal();
    EXPECT_THROW(Rect::getLocal(), IndexOutOfBoundsException);
    // The failed request must not have moved the index, or the give-backs below would end above
    // zero.
    EXPECT_EQ(Rect::localStackPtr, pool::SIZE);
    for (auto& r : taken) Rect::freeLocal(r);
    EXPECT_THROW(Rect::freeLocal(Rect()), IndexOutOfBoundsException);
    EXPECT_EQ(Rect::localStackPtr, 0);

    Point3D::Point3D_globalStaticDestroy();
    EXPECT_THROW(Point3D::getLocal(), IndexOutOfBoundsException);
    EXPECT_EQ(Point3D::localStackPtr, 0);
}

TEST_F(PoolTest, OperationsGiveTemporariesBackWhenAFailurePasses) {
    math::FM::FM_globalStaticDestroy();  // no sine table: makeRotation fails between take and give-back
    Quaternion q;
    EXPECT_THROW(q.makeRotation(10, 20, 30), Exception);
    EXPECT_EQ(Quaternion::localStackPtr, 0);
    EXPECT_THROW(q.makeRotation(*Point3D::X, *Point3D::NEGX), Exception);
    Matrix33 m;
    // Whether the matrix calls returned their temporaries is checked by the fixture's TearDown.
    EXPECT_THROW(m.addRotationY(10), Exception);
    Matrix34 m34;
    EXPECT_THROW(m34.rotateXYZ(10, 20, 30), Exception);
}
