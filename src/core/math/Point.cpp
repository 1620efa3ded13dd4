/*
 * Does 2D fixed-point vector arithmetic, and rotation by a point read as a (cosine, sine) pair.
 * Simple changes go through set, while setRotation fills a rotation pair that the transform and
 * invTransform overloads then apply to other points or to array slots. Dot products and rotations
 * add their 64-bit products before one shift by FIX, so the fraction is dropped once. Temporaries
 * come from a shared pool that Point_globalStaticCreate must build before getLocal is called, and
 * they go back in reverse order of taking.
 */
#include "core/math/Point.h"

#include <algorithm>
#include <cstdio>

#include "base/Arith.h"
#include "core/math/FM.h"
#include "core/math/FixedOps.h"
#include "core/math/Pool.h"
#include "core/resources/RM.h"

namespace core {

using namespace core::arith;
using core::math::FM;
namespace fx = core::math::fx;

// Null until Point_globalStaticCreate has run, and again after Point_globalStaticDestroy.
std::shared_ptr<const Point> Point::ZERO;
std::shared_ptr<const Point> Point::IDENTITY;
ArrayRef<std::shared_ptr<Point>> Point::locals;
// Index of the next instance to lend, which is also the number currently out.
int32_t Point::localStackPtr = 0;

// The instance still holds whatever its last user left in it, so set it before reading it.
std::shared_ptr<Point> Point::getLocal() { return pool::take(locals, localStackPtr, CLASS_NAME); }
std::shared_ptr<Point> Point::getLocal(int32_t x, int32_t y) {
    auto p = getLocal();
    p->set(x, y);
    return p;
}
std::shared_ptr<Point> Point::getLocal(const Point& q) {
    auto p = getLocal();
    p->set(q);
    return p;
}
// Only the counter moves. A pointer kept after this call names an instance that the next getLocal
// lends out again.
void Point::freeLocal(const Point&) { pool::give(localStackPtr, CLASS_NAME); }
void Point::freeLocal(const std::shared_ptr<Point>&) { pool::give(localStackPtr, CLASS_NAME); }

void Point::set(int32_t nx, int32_t ny) {
    x = nx;
    y = ny;
}
// The offset is widened before 1 is added, so the second index cannot overflow 32 bits.
void Point::set(const Array<int32_t>& a, int32_t offset) { set(a[offset], a[int64_t(offset) + 1]); }
void Point::set(const Array<int16_t>& a, int32_t offset) { set(a[offset], a[int64_t(offset) + 1]); }
void Point::set(const Point& p) { set(p.x, p.y); }

void Point::setFromResource(int32_t id, int32_t pos) {
    // The first value waits in a local, so if the second lookup throws, the point keeps its old
    // pair.
    int32_t nx = RM::getValue(id, pos);
    set(nx, RM::getValue(id, arith::add(pos, 1)));
}
void Point::setFromResource(int32_t id, int32_t row, int32_t col) {
    int32_t nx = RM::getValue(id, row, col);
    set(nx, RM::getValue(id, row, arith::add(col, 1)));
}

// Returns the offset just past the pair so that stores can be chained: offset 4 fills slots 4 and
// 5 and returns 6.
int32_t Point::store(Array<int32_t>& a, int32_t offset) const {
    a[offset] = x;
    a[int64_t(offset) + 1] = y;
    return arith::add(offset, 2);
}

void Point::setDiff(const Point& a, const Point& b) { set(arith::sub(a.x, b.x), arith::sub(a.y, b.y)); }

// a moved toward b by f; HALF halves the difference with truncation, other factors round down.
static int32_t blendComponent(int32_t a, int32_t b, int32_t f) {
    // With a = 3 and b = -2 this gives 3 + (-5 / 2) = 3 - 2 = 1, where rounding down would give 0.
    if (f == FM::HALF) return toInt(add64(a, (int64_t(b) - a) / 2));
    if (f == FM::ONE) return b;
    if (f == 0) return a;
    return arith::add(a, fx::mul64(arith::sub(b, a), f));
}

void Point::blend(const Point& p, int32_t f) { setBlend(*this, p, f); }

// Both results are ready before set writes, so this point may itself be a or b; blend relies on
// that.
void Point::setBlend(const Point& a, const Point& b, int32_t f) {
    int32_t nx = blendComponent(a.x, b.x, f);
    int32_t ny = blendComponent(a.y, b.y, f);
    set(nx, ny);
}

int32_t Point::dot(const Point& p) const { return dot(p.x, p.y); }
int32_t Point::dot(int32_t px, int32_t py) const {
    return toInt(sar64(add64(mul64(x, px), mul64(y, py)), FM::FIX));
}

void Point::unit() {
    int32_t m = std::max(fx::abs32(x), fx::abs32(y));
    if (m == 0) return;
    // For (3, 4), m is 4 and k is ONE / 4, which lifts the larger component to about ONE. Left as
    // it is, the squared length 25 would lose its low FIX bits in the shift below.
    if (m < UNIT_EPS) {
        int32_t k = arith::div(FM::ONE, m);
        x = mul(x, k);
        y = mul(y, k);
    }
    int32_t l = toInt(FM::sqrt64(sar64(add64(mul64(x, x), mul64(y, y)), FM::FIX)));
    // The shifted sum can still come out as zero, and l is the divisor of the next two lines.
    if (l == 0) l = 1;
    x = fx::div32(x, l);
    y = fx::div32(y, l);
}

void Point::add(const Point& p) { add(p.x, p.y); }
void Point::addScaled(const Point& p, int32_t s) {
    x = arith::add(x, fx::mul64(p.x, s));
    y = arith::add(y, fx::mul64(p.y, s));
}
void Point::add(int32_t px, int32_t py) {
    x = arith::add(x, px);
    y = arith::add(y, py);
}
void Point::sub(const Point& p) { sub(p.x, p.y); }
void Point::subScaled(const Point& p, int32_t s) {
    x = arith::sub(x, fx::mul64(p.x, s));
    y = arith::sub(y, fx::mul64(p.y, s));
}
void Point::sub(int32_t px, int32_t py) {
    x = arith::sub(x, px);
    y = arith::sub(y, py);
}
void Point::scale(int32_t s) { scale(s, s); }
void Point::scale(int32_t sx, int32_t sy) {
    x = fx::mul64(x, sx);
    y = fx::mul64(y, sy);
}
void Point::negate() { set(neg(x), neg(y)); }
void Point::div(int32_t d) {
    // The first division runs before either field changes, so a zero divisor throws with the point
    // intact.
    int32_t nx = fx::div64(x, d);
    y = fx::div64(y, d);
    x = nx;
}
void Point::shiftL(int32_t n) { set(shl(x, n), shl(y, n)); }
// The shift keeps the sign and rounds down: -3 shifted by 1 gives -2.
void Point::shiftR(int32_t n) { set(sar(x, n), sar(y, n)); }

int32_t Point::length() const { return FM::sqrt(toInt(sqrLength())); }

void Point::setLength(int32_t l) {
    int32_t n = length();
    // A zero vector has no direction to stretch and would make n a zero divisor, so it stays zero.
    if (n == 0 || n == l) return;
    scale(fx::div64(l, n));
}

void Point::capLength(int32_t l) {
    int32_t n = length();
    if (n != 0 && n > l) scale(fx::div64(l, n));
}

int64_t Point::sqrLength() const { return sar64(add64(mul64(x, x), mul64(y, y)), FM::FIX); }

void Point::min(const Point& p) { min(p.x, p.y); }
void Point::max(const Point& p) { max(p.x, p.y); }
void Point::min(int32_t px, int32_t py) { set(std::min(x, px), std::min(y, py)); }
void Point::max(int32_t px, int32_t py) { set(std::max(x, px), std::max(y, py)); }

int64_t Point::distSquared(const Point& p) const {
    int64_t dx = arith::sub(p.x, x), dy = arith::sub(p.y, y);
    return sar64(add64(dx * dx, dy * dy), FM::FIX);
}
int32_t Point::dist(const Point& p) const { return FM::sqrt(toInt(distSquared(p))); }

// Tests a square, not a circle: with d = 5 the point (5, 5) passes although it lies about 7 away.
bool Point::checkDistance(int32_t d) const { return fx::abs32(x) <= d && fx::abs32(y) <= d; }
// The limit applies to the squared distance after its shift, not to the distance itself.
bool Point::isAlmost(const Point& p, int32_t eps) const { return distSquared(p) <= eps; }
bool Point::isEqual(const Point* p) const { return p != nullptr && x == p->x && y == p->y; }

// this = (c, s): (u, v) -> (c u - s v, s u + c v), sums at 64 bits before the shift.
static void rotate(int32_t c, int32_t s, int32_t u, int32_t v, int32_t& ou, int32_t& ov) {
    // A quarter turn is c = 0, s = ONE, and it takes (ONE, 0) to (0, ONE). Inputs arrive by value,
    // so the outputs may be the fields they were read from.
    int32_t nu = toInt(sar64(sub64(mul64(c, u), mul64(s, v)), FM::FIX));
    int32_t nv = toInt(sar64(add64(mul64(s, u), mul64(c, v)), FM::FIX));
    ou = nu;
    ov = nv;
}

void Point::transform(Point& p) const { rotate(x, y, p.x, p.y, p.x, p.y); }
void Point::transform(int32_t u, int32_t v, Array<int32_t>& out, int32_t offset) const {
    int32_t a, b;
    rotate(x, y, u, v, a, b);
    out[offset] = a;
    out[int64_t(offset) + 1] = b;
}
void Point::transform(Array<int32_t>& v, int32_t offset) const {
    transform(v[offset], v[int64_t(offset) + 1], v, offset);
}
void Point::transform(Array<int32_t>& v, int32_t offset, int32_t tx, int32_t ty) const {
    transform(v, offset);
    v[offset] = arith::add(v[offset], tx);
    v[int64_t(offset) + 1] = arith::add(v[int64_t(offset) + 1], ty);
}
void Point::transform(Point& p, const Point& t) const {
    // The rotation comes first and t is added unrotated. As t is read after p has changed, it must
    // not be p itself.
    transform(p);
    p.add(t);
}
// Multiplies the two pairs, which adds their angles: (0, ONE) appended to (0, ONE) gives (-ONE,
// 0), a half turn.
void Point::append(const Point& p) { p.transform(*this); }

// conj(this) = (c, -s): (u, v) -> (c u + s v, c v - s u).
static void rotateBack(int32_t c, int32_t s, int32_t u, int32_t v, int32_t& ou, int32_t& ov) {
    // Undoes rotate when (c, s) has length ONE; otherwise the round trip scales by the squared
    // length.
    int32_t nu = toInt(sar64(add64(mul64(c, u), mul64(s, v)), FM::FIX));
    int32_t nv = toInt(sar64(sub64(mul64(c, v), mul64(s, u)), FM::FIX));
    ou = nu;
    ov = nv;
}

void Point::invTransform(Point& p) const { rotateBack(x, y, p.x, p.y, p.x, p.y); }
void Point::invTransform(int32_t u, int32_t v, Array<int32_t>& out, int32_t offset) const {
    int32_t a, b;
    rotateBack(x, y, u, v, a, b);
    out[offset] = a;
    out[int64_t(offset) + 1] = b;
}

void Point::setRotation(int32_t angle) { set(FM::cos(angle), FM::sin(angle)); }

// An index other than 0 or 1 leaves out untouched.
void Point::getAxis(int32_t i, Point& out) const {
    if (i == 0) {
        out.set(*this);
    } else if (i == 1) {
        out.set(*this);
        out.perpCCW();
    }
}

// (ONE, 0) becomes (0, -ONE), which is counterclockwise where y grows downward.
void Point::perpCCW() { set(y, neg(x)); }

std::optional<String> Point::toString() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s@%x", CLASS_NAME,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(this) >> 3));
    return toString16(buf);
}

void Point::Point_globalStaticCreate() {
    ZERO = std::make_shared<const Point>(0, 0);
    IDENTITY = std::make_shared<const Point>(FM::ONE, 0);
    locals = pool::create<Point>();
}

// The pool counter is not reset here, so temporaries should be back before this runs; a later
// create would otherwise start partway up the new pool.
void Point::Point_globalStaticDestroy() {
    ZERO.reset();
    IDENTITY.reset();
    locals.reset();
}

}  // namespace core
