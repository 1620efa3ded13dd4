/*
 * Pins down the integer arithmetic of rectangles: when one counts as empty, how unions,
 * intersections and containment treat the edges, where anchors put things, and which way scaling
 * and shifting round. Inputs come either from four edges through a helper or from position and
 * size through the constructor, so equal numbers mean different rectangles in the two forms. Right
 * and bottom lie just outside for point containment.
 */
#include <gtest/gtest.h>

#include "MathFixture.h"
#include "base/Types.h"

using namespace core;
using core::math::FM;
using mathtest::MathTest;

class RectTest : public MathTest {};

// Assigns the fields directly, so inverted rectangles such as left 5, right 4 can be built; the
// four-int constructor would read the last two numbers as width and height.
static Rect edges(int32_t l, int32_t t, int32_t r, int32_t b) {
    Rect x;
    x.left = l;
    x.top = t;
    x.right = r;
    x.bottom = b;
    return x;
}

TEST_F(RectTest, EmptinessRules) {
    Rect marked;
    marked.setEmpty();
    struct Case {
        Rect r;
        bool empty;
    } cases[] = {
        {marked, true},
        {edges(0, 0, 0, 5), false},  // width 0 alone is not empty
        {edges(0, 0, 5, 0), false},
        {edges(0, 0, 0, 0), true},  // a fresh rectangle
        {edges(5, 0, 4, 10), true},
        {edges(0, 10, 4, 9), true},
        {edges(3, 3, 4, 4), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].r.isEmpty(), cases[i].empty) << "case " << i;
    EXPECT_EQ(marked.left, INT32_MIN);
    EXPECT_TRUE(Rect().isEmpty());

    Rect u;
    u.setEmpty();
    // An empty receiver takes over the other's edges. A plain minimum would have left INT32_MIN in
    // place, as the four-int form below does.
    u.unionRect(edges(1, 2, 3, 4));
    EXPECT_EQ(u.left, 1);
    EXPECT_EQ(u.bottom, 4);
    Rect v;
    v.setEmpty();
    v.unionRect(10, 20, 5, 5);  // no emptiness test in this form
    EXPECT_EQ(v.left, INT32_MIN);
    EXPECT_EQ(v.top, INT32_MIN);
    EXPECT_EQ(v.right, 15);
    EXPECT_EQ(v.bottom, 25);
    Rect w = edges(0, 0, 10, 10);
    w.unionRect(edges(5, -5, 20, 5));
    EXPECT_EQ(w.top, -5);
    EXPECT_EQ(w.right, 20);
    // The point itself becomes the edge: bottom is 30, not 31.
    w.unionRect(-1, 30);
    EXPECT_EQ(w.left, -1);
    EXPECT_EQ(w.bottom, 30);
}

TEST_F(RectTest, ContainmentAndTheTwoIntersectionForms) {
    Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    EXPECT_FALSE(r.contains(40, 30));
    EXPECT_TRUE(r.contains(39, 59));
    EXPECT_TRUE(r.contains(r));

    Rect a = edges(0, 0, 10, 10);
    EXPECT_TRUE(a.intersects(edges(10, 0, 20, 10)));  // touching at this one's right edge counts
    EXPECT_FALSE(a.intersects(10, 0, 10, 10));        // the four-int form does not
    // Same pair, roles swapped: touching counts only at the receiver's right edge, so the answer
    // depends on which rectangle is asked.
    EXPECT_FALSE(edges(10, 0, 20, 10).intersects(a));

    Rect i = a;
    i.intersect(edges(5, -5, 20, 5));
    EXPECT_EQ(i.left, 5);
    EXPECT_EQ(i.top, 0);
    EXPECT_EQ(i.right, 10);
    EXPECT_EQ(i.bottom, 5);
    Rect j = a;
    // Position and size again: right is 2 + 3 = 5, while 2 + 30 = 32 is cut to 10.
    j.intersect(2, 2, 3, 30);
    EXPECT_EQ(j.right, 5);
    EXPECT_EQ(j.bottom, 10);

    Rect keep = a;
    keep.restrictRect(edges(-5, -5, 50, 50));
    EXPECT_EQ(keep.right, 10);
    Rect cut = edges(0, 0, 15, 10);
    cut.restrictRect(a);  // overhangs by 5 on the right
    EXPECT_EQ(cut.right, 10);
    EXPECT_EQ(cut.left, 0);

    // The point is 3 left of and 4 above the corner: distanceTo adds them to 7, distanceToBorder
    // takes the larger, 4.
    EXPECT_EQ(edges(10, 10, 20, 20).distanceTo(7, 6), 7);
    EXPECT_EQ(edges(10, 10, 20, 20).distanceToBorder(7, 6), 4);
    EXPECT_EQ(edges(10, 10, 20, 20).distanceTo(15, 15), 0);
}

TEST_F(RectTest, PlacementByAnchor) {
    Rect outer(100, 200, 25, 40);
    struct Case {
        int32_t anchor, x, y;
    } cases[] = {
        {Rect::HCENTER | Rect::VCENTER, 107, 215},
        {Rect::LEFT | Rect::TOP, 100, 200},
        {Rect::RIGHT | Rect::BOTTOM, 115, 230},
        {Rect::LEFT | Rect::RIGHT, 100, 0},  // first matching bit wins; no vertical bit keeps y
        {0, 3, 0},
    };
    for (const auto& c : cases) {
        // Rebuilt for each case, so an axis without an anchor bit shows its starting 3 or 0.
        Rect inner(3, 0, 10, 10);
        outer.placeRect(inner, c.anchor);
        EXPECT_EQ(inner.left, c.x) << "anchor " << c.anchor;
        EXPECT_EQ(inner.top, c.y) << "anchor " << c.anchor;
        EXPECT_EQ(inner.getWidth(), 10);
    }
    Point p;
    outer.placePoint(p, Rect::RIGHT | Rect::BOTTOM);
    EXPECT_EQ(p.x, 125);
    EXPECT_EQ(p.y, 240);
    EXPECT_FALSE(outer.contains(p.x, p.y));
    outer.placePoint(p, Rect::HCENTER | Rect::VCENTER);
    EXPECT_EQ(p.x, 112);
    EXPECT_EQ(p.y, 220);
}

TEST_F(RectTest, CentringScalingAndShifts) {
    Rect r(7, 7, 5, 3);
    // Half of width 5 rounds down to 2, so the rectangle spans -2 to 3.
    r.setCenter(0, 0);
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.top, -1);
    EXPECT_EQ(r.getCenterX(), 0);

    Rect s(0, 0, 5, 6);
    s.scaleCentered(FM::ONE, FM::ONE);
    EXPECT_EQ(s.getWidth(), 4);  // always even
    EXPECT_EQ(s.getHeight(), 6);
    Rect t(0, 0, 100, 100);
    t.scaleCentered(FM::HALF, 2 * FM::ONE);
    EXPECT_EQ(t.left, 25);
    EXPECT_EQ(t.right, 75);
    EXPECT_EQ(t.top, -50);

    Rect sc = edges(-3, 3, 10, 20);
    // Products round towards minus infinity: -1.5 gives -2 and 4.5 gives 4.
    sc.scale(FM::HALF, FM::ONE + FM::HALF);
    EXPECT_EQ(sc.left, -2);
    EXPECT_EQ(sc.top, 4);
    EXPECT_EQ(sc.right, 5);
    EXPECT_EQ(sc.bottom, 30);

    Rect sh = edges(-3, 3, 5, 8);
    sh.shiftL(1);
    EXPECT_EQ(sh.left, -6);
    EXPECT_EQ(sh.bottom, 16);
    sh = edges(-3, 3, 5, 8);
    sh.shiftR(1);
    EXPECT_EQ(sh.left, -2);
    EXPECT_EQ(sh.top, 1);

    Rect m(0, 0, 4, 4);
    m.setPosition(Point(10, 20));
    EXPECT_EQ(m.right, 14);
    m.inflate(1);
    EXPECT_EQ(m.left, 9);
    EXPECT_EQ(m.bottom, 25);

    auto a = newArray<int32_t>({1, 2, 3, 4});
    Rect f;
    f.set(*a, 0, 2);
    EXPECT_EQ(f.right, 3);
    // An unknown index is ignored by set and read as 0 by get; neither throws.
    f.set(*a, 0, 7);  // another index changes nothing
    EXPECT_EQ(f.get(2), 3);
    EXPECT_EQ(f.get(7), 0);
}
