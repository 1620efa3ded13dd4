/*
 * Implements 3D fixed-point vector arithmetic, from blending and products to normalizing and
 * projection onto a plane. Results are mostly worked out in full and then handed to set, so a
 * source may usually be the target as well. Dot and cross products are summed at 64 bits and
 * shifted once, while unit works at 32 bits and first brings the vector into a range where that
 * fits. The shared axis constants and the pool of temporaries exist only between
 * Point3D_globalStaticCreate and Point3D_globalStaticDestroy.
 */
#include "core/math/Point3D.h"

#include <algorithm>

#include "base/Arith.h"
#include "core/math/FM.h"
#include "core/math/FixedOps.h"
#include "core/math/Pool.h"
#include "core/resources/RM.h"

namespace core {

using namespace core::arith;
using core::math::FM;
namespace fx = core::math::fx;

std::shared_ptr<const Point3D> Point3D::ZERO;
std::shared_ptr<const Point3D> Point3D::X;
std::shared_ptr<const Point3D> Point3D::Y;
std::shared_ptr<const Point3D> Point3D::Z;
std::shared_ptr<const Point3D> Point3D::NEGX;
std::shared_ptr<const Point3D> Point3D::NEGY;
std::shared_ptr<const Point3D> Point3D::NEGZ;
ArrayRef<std::shared_ptr<Point3D>> Point3D::locals;
int32_t Point3D::localStackPtr = 0;

// Lends the next pooled instance with its old contents, so the caller has to set it first.
std::shared_ptr<Point3D> Point3D::getLocal() { return pool::take(locals, localStackPtr, CLASS_NAME); }
std::shared_ptr<Point3D> Point3D::getLocal(const Point3D& q) {
    auto p = getLocal();
    p->set(q);
    return p;
}
void Point3D::freeLocal(const Point3D&) { pool::give(localStackPtr, CLASS_NAME); }
void Point3D::freeLocal(const std::shared_ptr<Point3D>&) { pool::give(localStackPtr, CLASS_NAME); }

void Point3D::set(int32_t nx, int32_t ny, int32_t nz) {
    x = nx;
    y = ny;
    z = nz;
}
void Point3D::set(const Array<int32_t>& a, int32_t offset) {
    int64_t o = offset;
    set(a[o], a[o + 1], a[o + 2]);
}
void Point3D::setFromResource(int32_t id, int32_t pos) {
    int32_t v[3];
    // The three values are collected before set, so a lookup that throws leaves the point
    // unchanged.
    for (int i = 0; i < 3; ++i) v[i] = RM::getValue(id, arith::add(pos, i));
    set(v[0], v[1], v[2]);
}
void Point3D::setFromResource(int32_t id, int32_t row, int32_t col) {
    int32_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = RM::getValue(id, row, arith::add(col, i));
    set(v[0], v[1], v[2]);
}
void Point3D::storeToResource(int32_t id, int32_t row, int32_t col) const {
    RM::setValue(id, row, col, x);
    RM::setValue(id, row, arith::add(col, 1), y);
    RM::setValue(id, row, arith::add(col, 2), z);
}

void Point3D::set(const Point3D& p) { set(p.x, p.y, p.z); }

void Point3D::setScaled(const Point3D& p, int32_t s) {
    set(fx::mul32(p.x, s), fx::mul32(p.y, s), fx::mul32(p.z, s));
}

int32_t Point3D::store(Array<int32_t>& a, int32_t offset) const {
    int64_t o = offset;
    a[o] = x;
    a[o + 1] = y;
    a[o + 2] = z;
    return arith::add(offset, 3);
}

void Point3D::setDiff(const Point3D& a, const Point3D& b) {
    set(arith::sub(a.x, b.x), arith::sub(a.y, b.y), arith::sub(a.z, b.z));
}

// Steps from a by the fraction f of the difference. The difference is taken at 32 bits, so a and b
// must lie less than 2^31 apart.
static int32_t towards(int32_t a, int32_t b, int32_t f) {
    return arith::add(a, fx::mul64(arith::sub(b, a), f));
}

void Point3D::blend(const Point3D& p, int32_t f) {
    // The two end values skip the arithmetic and so give exact results.
    if (f == 0) return;
    if (f == FM::ONE) {
        set(p);
        return;
    }
    set(towards(x, p.x, f), towards(y, p.y, f), towards(z, p.z, f));
}

void Point3D::setBlend(const Point3D& a, const Point3D& b, int32_t f) {
    if (f == 0) {
        set(a);
    } else if (f == FM::ONE) {
        set(b);
    } else {
        set(towards(a.x, b.x, f), towards(a.y, b.y, f), towards(a.z, b.z, f));
    }
}

void Point3D::setBlend(const Array<int32_t>& a, int32_t offA, const Array<int32_t>& b, int32_t offB,
                       int32_t f) {
    if (f == 0) {
        set(a, offA);
    } else if (f == FM::ONE) {
        set(b, offB);
    } else {
        // The weights g and f add up to ONE. Both products are summed before the one shift, so
        // each component is rounded once.
        int32_t g = arith::sub(FM::ONE, f);
        auto mix = [&](int64_t i) {
            return toInt(sar64(add64(mul64(g, a[offA + i]), mul64(f, b[offB + i])), FM::FIX));
        };
        // All three are mixed before this point is written.
        int32_t nx = mix(0), ny = mix(1), nz = mix(2);
        set(nx, ny, nz);
    }
}

int32_t Point3D::dot(const Point3D& p) const { return dot(p.x, p.y, p.z); }
int32_t Point3D::dot(int32_t px, int32_t py, int32_t pz) const {
    return toInt(sar64(add64(add64(mul64(x, px), mul64(y, py)), mul64(z, pz)), FM::FIX));
}

static int32_t crossTerm(int32_t a, int32_t b, int32_t c, int32_t d) {
    // One component a b - c d, subtracted at 64 bits so that two large products that nearly cancel
    // keep their difference.
    return toInt(sar64(sub64(mul64(a, b), mul64(c, d)), FM::FIX));
}

void Point3D::cross(const Point3D& a, const Point3D& b) {
    // Copies allow this point to be a or b. As a check on the order, X cross Y leaves only ax * by
    // and gives (0, 0, ONE), which is Z.
    int32_t ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    set(crossTerm(ay, bz, az, by), crossTerm(az, bx, ax, bz), crossTerm(ax, by, ay, bx));
}

void Point3D::unit() {
    int32_t m = std::max({fx::abs32(x), fx::abs32(y), fx::abs32(z)});
    // A zero vector has no direction and is left as it is.
    if (m == 0) return;
    // Small vectors are scaled up so that their largest component comes near ONE; otherwise the
    // shift after squaring would drop most of their length.
    if (m <= 500) {
        int32_t k = arith::div(FM::ONE, m);
        set(mul(x, k), mul(y, k), mul(z, k));
    } else if (m > 26000) {
        // Every component ends below 26000 in size, so the three squares total less than 3 * 26000
        // * 26000 = 2,028,000,000 and fit 32 bits. For m = 60000, g is 2 + 1 = 3 and the largest
        // component becomes 20000.
        int32_t g = arith::add(m / 26000, 1);
        set(x / g, y / g, z / g);
    }
    int32_t sq = arith::add(arith::add(mul(x, x), mul(y, y)), mul(z, z));
    int32_t l = FM::sqrt(sar(sq, FM::FIX));
    // Keeps the divisor from being zero when the length rounds down to nothing.
    if (l == 0) l = 1;
    set(fx::div32(x, l), fx::div32(y, l), fx::div32(z, l));
}

void Point3D::add(const Point3D& p) { add(p.x, p.y, p.z); }
void Point3D::addScaled(const Point3D& p, int32_t s) {
    add(fx::mul32(p.x, s), fx::mul32(p.y, s), fx::mul32(p.z, s));
}
void Point3D::add(int32_t px, int32_t py, int32_t pz) {
    set(arith::add(x, px), arith::add(y, py), arith::add(z, pz));
}
void Point3D::sub(const Point3D& p) { sub(p.x, p.y, p.z); }
void Point3D::subScaled(const Point3D& p, int32_t s) {
    sub(fx::mul32(p.x, s), fx::mul32(p.y, s), fx::mul32(p.z, s));
}
void Point3D::sub(int32_t px, int32_t py, int32_t pz) {
    set(arith::sub(x, px), arith::sub(y, py), arith::sub(z, pz));
}

void Point3D::scale(int32_t s) {
    if (s == FM::ONE) return;
    // Halving is done by shifting, which rounds down: -3 becomes -2.
    if (s == FM::HALF) {
        shiftR(1);
        return;
    }
    scale(s, s, s);
}
void Point3D::scale(int32_t sx, int32_t sy, int32_t sz) {
    set(fx::mul64(x, sx), fx::mul64(y, sy), fx::mul64(z, sz));
}

void Point3D::negate() { set(neg(x), neg(y), neg(z)); }

void Point3D::div(int32_t d) {
    // The quotients are complete before set, so a zero divisor throws without changing the point.
    int32_t nx = fx::div64(x, d), ny = fx::div64(y, d), nz = fx::div64(z, d);
    set(nx, ny, nz);
}

void Point3D::shiftL(int32_t n) { set(shl(x, n), shl(y, n), shl(z, n)); }
void Point3D::shiftR(int32_t n) { set(sar(x, n), sar(y, n), sar(z, n)); }

int32_t Point3D::length() const { return FM::sqrt(toInt(sqrLength())); }

void Point3D::setLength(int32_t l) {
    int32_t n = length();
    // Zero length would be a divisor below, and an equal length needs no rescaling that could add
    // rounding.
    if (n == 0 || n == l) return;
    scale(fx::div64(l, n));
}

void Point3D::capLength(int32_t l) {
    int32_t n = length();
    // The factor l / n shrinks the vector along its own direction; shorter vectors pass through
    // unchanged.
    if (n != 0 && n > l) scale(fx::div64(l, n));
}

int64_t Point3D::sqrLength() const {
    return sar64(add64(add64(mul64(x, x), mul64(y, y)), mul64(z, z)), FM::FIX);
}

void Point3D::min(const Point3D& p) { set(std::min(x, p.x), std::min(y, p.y), std::min(z, p.z)); }
void Point3D::max(const Point3D& p) { set(std::max(x, p.x), std::max(y, p.y), std::max(z, p.z)); }

int32_t Point3D::distSquared(const Point3D& p) const {
    // The differences wrap at 32 bits, but their squares are formed and summed at 64.
    int64_t dx = arith::sub(p.x, x), dy = arith::sub(p.y, y), dz = arith::sub(p.z, z);
    return toInt(sar64(add64(add64(dx * dx, dy * dy), dz * dz), FM::FIX));
}
int32_t Point3D::dist(const Point3D& p) const { return FM::sqrt(distSquared(p)); }

bool Point3D::checkDistance(int32_t d) const {
    return fx::abs32(x) <= d && fx::abs32(y) <= d && fx::abs32(z) <= d;
}

void Point3D::projectToPlane(const Point3D& n) {
    pool::Scratch<Point3D> t;
    t->set(n);
    // The dot product is how far this point reaches along n, so t becomes the part along n and
    // subtracting it leaves the part in the plane. With n = Z, (3, 4, 5) in units of ONE has reach
    // 5 and becomes (3, 4, 0).
    t->scale(dot(n));
    sub(*t);
}

bool Point3D::isAlmost(const Point3D& p, int32_t eps) const { return distSquared(p) <= eps; }

bool Point3D::isEqual(const Point3D* p) const { return p != nullptr && x == p->x && y == p->y && z == p->z; }

void Point3D::getRandomNormal(Point3D& out) const {
    const Point3D axisX(FM::ONE, 0, 0), axisY(0, FM::ONE, 0);
    // Crossing with an axis almost parallel to this vector would give nearly zero, so close to Y
    // the X axis is used instead. The choice is fixed, not random: Z gives Z x Y = (-ONE, 0, 0).
    if (isAlmost(axisY, 10))
        out.cross(*this, axisX);
    else
        out.cross(*this, axisY);
}

void Point3D::Point3D_globalStaticCreate() {
    ZERO = std::make_shared<const Point3D>(0, 0, 0);
    X = std::make_shared<const Point3D>(FM::ONE, 0, 0);
    Y = std::make_shared<const Point3D>(0, FM::ONE, 0);
    Z = std::make_shared<const Point3D>(0, 0, FM::ONE);
    NEGX = std::make_shared<const Point3D>(-FM::ONE, 0, 0);
    NEGY = std::make_shared<const Point3D>(0, -FM::ONE, 0);
    NEGZ = std::make_shared<const Point3D>(0, 0, -FM::ONE);
    // From here on getLocal and the scoped temporaries work; before it, taking one is reported as
    // misuse.
    locals = pool::create<Point3D>();
}

void Point3D::Point3D_globalStaticDestroy() {
    ZERO.reset();
    X.reset();
    Y.reset();
    Z.reset();
    NEGX.reset();
    NEGY.reset();
    NEGZ.reset();
    // Drops the pool but not localStackPtr, so temporaries should have been given back by now.
    locals.reset();
}

}  // namespace core
