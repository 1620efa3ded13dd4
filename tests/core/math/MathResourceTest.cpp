/*
 * Checks that points, rectangles, matrices and quaternions fill themselves from runs of table
 * cells, and that the sine table is fetched through the resource manager when a lookup finds none
 * installed. SetUp registers a table of two rows by ten cells in which a cell's value gives away
 * its index, so an expected number also proves the address. The resource manager is shared state,
 * so it is reset before and after each test.
 */
#include <gtest/gtest.h>

#include "MathFixture.h"
#include "base/Types.h"
#include "core/resources/RM.h"

using namespace core;
using core::math::FM;
using mathtest::V3;
using mathtest::xyz;

// Math values read from (and written to) table resources through the resource manager.
class MathResourceTest : public mathtest::MathTest {
  protected:
    static constexpr int32_t TABLE = 100;
    void SetUp() override {
        MathTest::SetUp();
        RM::reset();
        std::vector<int32_t> cells(2 * 10);
        for (int i = 0; i < 20; ++i) cells[i] = 10 * i - 30;  // row 1 starts at 70
        RM::setResource(newArray<int32_t>(cells), TABLE, 4, 10, 2);
    }
    void TearDown() override {
        RM::reset();
        MathTest::TearDown();
    }
};

TEST_F(MathResourceTest, SineTableLoadsThroughTheResourceManager) {
    // Drops the table the fixture installed, so the next lookup has to fetch one. A rejected table
    // must leave sSineTable empty, because that is what makes a later lookup try again.
    FM::FM_globalStaticDestroy();
    EXPECT_THROW(FM::sin(0), Exception);  // slot 753 is empty
    EXPECT_FALSE(FM::sSineTable);

    RM::setResource(newArray<int32_t>(257), FM::SINE_TABLE_ID, 4, 1, 257);  // not a 16-bit table
    EXPECT_THROW(FM::sin(0), Exception);
    RM::setResource(newArray<int16_t>(256), FM::SINE_TABLE_ID, 3, 1, 256);  // one entry short
    EXPECT_THROW(FM::cos(0), Exception);
    EXPECT_FALSE(FM::sSineTable);

    RM::setResource(mathtest::generatedSineTable(), FM::SINE_TABLE_ID, 3, 1, 257);
    EXPECT_EQ(FM::sin(256), FM::ONE);
    EXPECT_EQ(FM::cos(0), FM::ONE);
    EXPECT_TRUE(FM::sSineTable);
}

TEST_F(MathResourceTest, ValuesComeFromConsecutiveCells) {
    Point p;
    // One number addresses the table as a flat run of cells, two numbers are row and column. Row
    // 1, column 8 is cell 18, and 10 * 18 - 30 = 150.
    p.setFromResource(TABLE, 3);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 10);
    p.setFromResource(TABLE, 1, 8);
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 160);

    Rect r;
    r.setFromResource(TABLE, 0, 1);
    EXPECT_EQ(r.left, -20);
    EXPECT_EQ(r.bottom, 10);
    r.setFromResource(TABLE, 12);
    EXPECT_EQ(r.top, 100);

    Point3D q;
    q.setFromResource(TABLE, 1, 0);
    EXPECT_EQ(xyz(q), (V3{70, 80, 90}));
    q.setFromResource(TABLE, 2);
    EXPECT_EQ(xyz(q), (V3{-10, 0, 10}));

    Matrix33 m;
    m.setFromResource(TABLE, 1, 1);
    EXPECT_EQ(xyz(m.X), (V3{80, 90, 100}));
    EXPECT_EQ(xyz(m.Z), (V3{140, 150, 160}));
    m.setFromResource(TABLE, 0);
    EXPECT_EQ(xyz(m.Y), (V3{0, 10, 20}));

    Quaternion quat;
    quat.setFromResource(TABLE, 0, 6);
    EXPECT_EQ(quat.w, 30);
    EXPECT_EQ(quat.z, 60);

    Point3D(7, 8, 9).storeToResource(TABLE, 1, 4);
    EXPECT_EQ(RM::getValue(TABLE, 1, 3), 100);
    EXPECT_EQ(RM::getValue(TABLE, 1, 4), 7);
    EXPECT_EQ(RM::getValue(TABLE, 1, 6), 9);
    // The cells on both sides, 100 and 140, still hold their first values, so the store wrote just
    // its three.
    EXPECT_EQ(RM::getValue(TABLE, 1, 7), 140);
}
