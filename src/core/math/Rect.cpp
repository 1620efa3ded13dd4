/*
 * Carries out the arithmetic of a rectangle stored as four edges: building, moving, anchoring,
 * combining, testing and scaling it. Width, height and centre are worked out from the edges on
 * demand, so changing an edge leaves no cached value to refresh. Apart from setCenter and the
 * single-edge set, changes go through setEdges with the new values already computed, so no
 * calculation sees a half-changed rectangle. Temporaries come from a shared pool that
 * Rect_globalStaticCreate builds, and freeLocal hands them back in reverse order of getLocal.
 */
#include "core/math/Rect.h"

#include <algorithm>
#include <cstdio>

#include "base/Arith.h"
#include "core/math/FM.h"
#include "core/math/FixedOps.h"
#include "core/math/Point.h"
#include "core/math/Pool.h"
#include "core/resources/RM.h"

namespace core {

using namespace core::arith;
using core::math::FM;
namespace fx = core::math::fx;

ArrayRef<std::shared_ptr<Rect>> Rect::locals;
int32_t Rect::localStackPtr = 0;

Rect::Rect(int32_t x, int32_t y, int32_t w, int32_t h) { set(x, y, w, h); }

std::shared_ptr<Rect> Rect::getLocal() { return pool::take(locals, localStackPtr, CLASS_NAME); }
std::shared_ptr<Rect> Rect::getLocal(const Rect& q) {
    auto r = getLocal();
    r->set(q);
    return r;
}
void Rect::freeLocal(const Rect&) { pool::give(localStackPtr, CLASS_NAME); }
void Rect::freeLocal(const std::shared_ptr<Rect>&) { pool::give(localStackPtr, CLASS_NAME); }

void Rect::setEdges(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
}

void Rect::set(const Rect& r) { setEdges(r.left, r.top, r.right, r.bottom); }

// Here i selects both the edge and the array element: offset 8 with i 2 copies a[10] into right.
// Other values of i change nothing. The index is added in 64 bits, so a large offset cannot
// overflow before the lookup.
void Rect::set(const Array<int32_t>& a, int32_t offset, int32_t i) {
    switch (i) {
        case 0:
            left = a[int64_t(offset) + 0];
            break;
        case 1:
            top = a[int64_t(offset) + 1];
            break;
        case 2:
            right = a[int64_t(offset) + 2];
            break;
        case 3:
            bottom = a[int64_t(offset) + 3];
            break;
        default:
            break;
    }
}

int32_t Rect::get(int32_t i) const {
    switch (i) {
        case 0:
            return left;
        case 1:
            return top;
        case 2:
            return right;
        case 3:
            return bottom;
        default:
            return 0;
    }
}

// The four resource values are edges in the order left, top, right, bottom, not a position and
// size. They are collected first, so a read that throws leaves the old edges in place.
void Rect::setFromResource(int32_t id, int32_t pos) {
    int32_t e[4];
    for (int i = 0; i < 4; ++i) e[i] = RM::getValue(id, arith::add(pos, i));
    setEdges(e[0], e[1], e[2], e[3]);
}
void Rect::setFromResource(int32_t id, int32_t row, int32_t col) {
    int32_t e[4];
    for (int i = 0; i < 4; ++i) e[i] = RM::getValue(id, row, arith::add(col, i));
    setEdges(e[0], e[1], e[2], e[3]);
}

// Moves r inside or against this rectangle without resizing it. On each axis the first matching
// bit wins (LEFT, HCENTER, RIGHT; TOP, VCENTER, BOTTOM), and an axis with no bit keeps its
// coordinate. Centring adds half the spare room: a width of 30 in 0..100 gives x = 35.
void Rect::placeRect(Rect& r, int32_t anchor) const {
    int32_t x = r.left, y = r.top;
    if (anchor != 0) {
        if (anchor & LEFT)
            x = left;
        else if (anchor & HCENTER)
            x = arith::add(left, sar(arith::sub(getWidth(), r.getWidth()), 1));
        else if (anchor & RIGHT)
            x = arith::sub(right, r.getWidth());
        if (anchor & TOP)
            y = top;
        else if (anchor & VCENTER)
            y = arith::add(top, sar(arith::sub(getHeight(), r.getHeight()), 1));
        else if (anchor & BOTTOM)
            y = arith::sub(bottom, r.getHeight());
    }
    r.setPosition(x, y);
}

void Rect::placePoint(Point& p, int32_t anchor) const {
    int32_t x = p.x, y = p.y;
    if (anchor & LEFT)
        x = left;
    else if (anchor & HCENTER)
        x = arith::add(left, sar(arith::sub(right, left), 1));
    else if (anchor & RIGHT)
        x = right;
    if (anchor & TOP)
        y = top;
    else if (anchor & VCENTER)
        y = arith::add(top, sar(arith::sub(bottom, top), 1));
    else if (anchor & BOTTOM)
        y = bottom;
    p.set(x, y);
}

void Rect::move(int32_t dx, int32_t dy) {
    setEdges(arith::add(left, dx), arith::add(top, dy), arith::add(right, dx), arith::add(bottom, dy));
}
void Rect::move(const Point& p) { move(p.x, p.y); }

// Width and height must be read before left and top change. Halves are truncated and the far edges
// rebuilt from the full size, so nothing is lost: width 5 at x = 10 gives 8..13, and getCenterX
// again answers 10.
void Rect::setCenter(int32_t x, int32_t y) {
    int32_t w = getWidth(), h = getHeight();
    left = arith::sub(x, w / 2);
    top = arith::sub(y, h / 2);
    right = arith::add(left, w);
    bottom = arith::add(top, h);
}

// Moves by the difference to the present corner, which carries right and bottom along and keeps
// the size.
void Rect::setPosition(int32_t x, int32_t y) { move(arith::sub(x, left), arith::sub(y, top)); }
void Rect::setPosition(const Point& p) { setPosition(p.x, p.y); }

void Rect::set(int32_t x, int32_t y, int32_t w, int32_t h) {
    setEdges(x, y, arith::add(x, w), arith::add(y, h));
}

// Takes four consecutive elements as edges, unlike the overload above, whose last two arguments
// are a size.
void Rect::set(const Array<int32_t>& a, int32_t offset) {
    int64_t o = offset;
    setEdges(a[o], a[o + 1], a[o + 2], a[o + 3]);
}

void Rect::setEmpty() { setEdges(EMPTY_EDGE, EMPTY_EDGE, EMPTY_EDGE, EMPTY_EDGE); }

void Rect::inflate(int32_t d) { inflate(d, d, d, d); }
void Rect::inflate(int32_t l, int32_t t, int32_t r, int32_t b) {
    setEdges(arith::sub(left, l), arith::sub(top, t), arith::add(right, r), arith::add(bottom, b));
}

// With no overlap the edges cross, which isEmpty recognises: 0..10 cut with 20..30 gives left 20
// and right 10.
void Rect::intersect(int32_t x, int32_t y, int32_t w, int32_t h) {
    setEdges(std::max(left, x), std::max(top, y), std::min(right, arith::add(x, w)),
             std::min(bottom, arith::add(y, h)));
}

// Half-open test: in 0..10 the value 0 is inside and 10 is not. The rectangle overload below lets
// edges coincide, so a rectangle contains itself.
bool Rect::contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
bool Rect::contains(const Rect& r) const {
    return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
}

void Rect::intersect(const Rect& r) {
    setEdges(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
             std::min(bottom, r.bottom));
}

bool Rect::intersects(const Rect& r) const {
    return left < r.right && top < r.bottom && r.left <= right && r.top <= bottom;
}
bool Rect::intersects(int32_t x, int32_t y, int32_t w, int32_t h) const {
    return x < right && y < bottom && left < arith::add(x, w) && top < arith::add(y, h);
}

void Rect::unionRect(const Rect& r) {
    // An empty rectangle takes over r whole; otherwise the EMPTY_EDGE values would win both min
    // calls and stretch the result to the smallest int.
    if (isEmpty()) {
        set(r);
        return;
    }
    setEdges(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
             std::max(bottom, r.bottom));
}
void Rect::unionRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    setEdges(std::min(left, x), std::min(top, y), std::max(right, arith::add(x, w)),
             std::max(bottom, arith::add(y, h)));
}
void Rect::unionRect(int32_t x, int32_t y) {
    setEdges(std::min(left, x), std::min(top, y), std::max(right, x), std::max(bottom, y));
}

// Distance of v from the closed range lo..hi, zero within it; v equal to hi also counts as zero.
static int32_t outside(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) return arith::sub(lo, v);
    if (v > hi) return arith::sub(v, hi);
    return 0;
}

// Sums the two axis distances instead of taking the straight line: (13, 14) against 0..10 on both
// axes gives 3 + 4 = 7. distanceToBorder takes the larger one, here 4, and is zero for inside
// points.
int32_t Rect::distanceTo(int32_t x, int32_t y) const {
    if (contains(x, y)) return 0;
    return arith::add(outside(x, left, right), outside(y, top, bottom));
}
int32_t Rect::distanceToBorder(int32_t x, int32_t y) const {
    return std::max(outside(x, left, right), outside(y, top, bottom));
}

void Rect::scaleCentered(int32_t sx, int32_t sy) {
    int32_t cx = getCenterX(), cy = getCenterY();
    // The shift by FM::FIX removes the scale's fraction bits and the extra 1 halves the size. The
    // new width is twice hw and therefore even: width 11 at scale 1 << FM::FIX gives hw = 5 and a
    // width of 10.
    int32_t hw = sar(mul(getWidth(), sx), FM::FIX + 1);
    int32_t hh = sar(mul(getHeight(), sy), FM::FIX + 1);
    setEdges(arith::sub(cx, hw), arith::sub(cy, hh), arith::add(cx, hw), arith::add(cy, hh));
}

// Scales the edges themselves, so the rectangle's position moves relative to the origin too;
// scaleCentered keeps the centre.
void Rect::scale(int32_t sx, int32_t sy) {
    setEdges(fx::mul64(left, sx), fx::mul64(top, sy), fx::mul64(right, sx), fx::mul64(bottom, sy));
}

void Rect::restrictRect(const Rect& r) {
    if (r.contains(*this)) return;
    intersect(r);
}

int32_t Rect::getWidth() const { return arith::sub(right, left); }
int32_t Rect::getHeight() const { return arith::sub(bottom, top); }
int32_t Rect::getCenterX() const { return arith::add(left, getWidth() / 2); }
int32_t Rect::getCenterY() const { return arith::add(top, getHeight() / 2); }

void Rect::shiftL(int32_t n) { setEdges(shl(left, n), shl(top, n), shl(right, n), shl(bottom, n)); }
// Each edge is rounded on its own, so the width can depend on position: shifted by 1, 0..1 becomes
// 0..0 while 1..2 becomes 0..1.
void Rect::shiftR(int32_t n) { setEdges(sar(left, n), sar(top, n), sar(right, n), sar(bottom, n)); }

// Crossed edges on either axis count as empty, but a zero size must occur on both axes: 0 by 5 is
// not empty. Callers needing a drawable area must check width and height as well.
bool Rect::isEmpty() const { return bottom < top || right < left || (getWidth() == 0 && getHeight() == 0); }

std::optional<String> Rect::toString() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s@%x", CLASS_NAME,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(this) >> 3));
    return toString16(buf);
}

void Rect::Rect_globalStaticCreate() { locals = pool::create<Rect>(); }
void Rect::Rect_globalStaticDestroy() { locals.reset(); }

}  // namespace core
