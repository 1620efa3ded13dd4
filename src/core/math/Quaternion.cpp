/*
 * Represents 3D rotations as four fixed-point numbers, with w as the scalar part, and converts
 * them to and from matrices, angles and pairs of directions. Composition goes through one Hamilton
 * product, and transform applies q p q* to a point. Most products and sums wrap at 32 bits, so
 * components should stay near unit size; blending and matrix extraction end by correcting the
 * length for that reason. The pool of temporaries has to be created before the three-angle or
 * two-vector makeRotation is used, as both borrow from it.
 */
#include "core/math/Quaternion.h"

#include <exception>
#include <string>

#include "base/Arith.h"
#include "core/math/FM.h"
#include "core/math/FixedOps.h"
#include "core/math/Matrix33.h"
#include "core/math/Matrix34.h"
#include "core/math/Point3D.h"
#include "core/math/Pool.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"

namespace core {

using core::math::FM;
namespace ar = core::arith;
namespace fx = core::math::fx;

ArrayRef<std::shared_ptr<Quaternion>> Quaternion::locals;
// Index of the next pooled instance to lend out.
int32_t Quaternion::localStackPtr = 0;

namespace {

// Sums of 32-bit products, wrapping, shifted once.
int32_t sum4(int32_t a, int32_t b, int32_t c, int32_t d) {
    return ar::sar(ar::add(ar::add(a, b), ar::add(c, d)), FM::FIX);
}
int32_t sum3(int32_t a, int32_t b, int32_t c) { return ar::sar(ar::add(ar::add(a, b), c), FM::FIX); }
int32_t m(int32_t a, int32_t b) { return ar::mul(a, b); }
int32_t n(int32_t a) { return ar::neg(a); }

// r = a b (Hamilton product).
void hamilton(const Quaternion& a, const Quaternion& b, Quaternion& r) {
    // All four results are held in locals until r.set, so r may be one of the factors.
    int32_t w = sum4(m(a.w, b.w), n(m(a.x, b.x)), n(m(a.y, b.y)), n(m(a.z, b.z)));
    int32_t x = sum4(m(a.w, b.x), m(a.x, b.w), m(a.y, b.z), n(m(a.z, b.y)));
    int32_t y = sum4(m(a.w, b.y), n(m(a.x, b.z)), m(a.y, b.w), m(a.z, b.x));
    int32_t z = sum4(m(a.w, b.z), m(a.x, b.y), n(m(a.y, b.x)), m(a.z, b.w));
    r.set(w, x, y, z);
}

}  // namespace

Quaternion::Quaternion() : w(FM::ONE) {}

std::shared_ptr<Quaternion> Quaternion::getLocal() { return pool::take(locals, localStackPtr, CLASS_NAME); }

void Quaternion::setIdentity() { set(FM::ONE, 0, 0, 0); }

void Quaternion::set(int32_t nw, int32_t nx, int32_t ny, int32_t nz) {
    w = nw;
    x = nx;
    y = ny;
    z = nz;
}
void Quaternion::set(const Quaternion& q) { set(q.w, q.x, q.y, q.z); }

void Quaternion::setFromResource(int32_t id, int32_t row, int32_t col) {
    int32_t v[4];
    // The order in the table is w, x, y, z, starting at col.
    for (int i = 0; i < 4; ++i) v[i] = RM::getValue(id, row, ar::add(col, i));
    set(v[0], v[1], v[2], v[3]);
}

void Quaternion::add(const Quaternion& q) {
    set(ar::add(w, q.w), ar::add(x, q.x), ar::add(y, q.y), ar::add(z, q.z));
}
void Quaternion::sub(const Quaternion& q) {
    set(ar::sub(w, q.w), ar::sub(x, q.x), ar::sub(y, q.y), ar::sub(z, q.z));
}
void Quaternion::mul(int32_t s) { set(fx::mul32(s, w), fx::mul32(s, x), fx::mul32(s, y), fx::mul32(s, z)); }

// Component by component, so a failing divisor leaves what was already written.
void Quaternion::div(int32_t d) {
    w = fx::div32(w, d);
    x = fx::div32(x, d);
    y = fx::div32(y, d);
    z = fx::div32(z, d);
}

// Puts q on the right: when the result transforms a point, q acts first and the old rotation
// second.
void Quaternion::append(const Quaternion& q) { hamilton(Quaternion(*this), q, *this); }
// Puts q on the left, so the old rotation acts first and q second.
void Quaternion::prepend(const Quaternion& q) { hamilton(q, Quaternion(*this), *this); }

bool Quaternion::isEqual(const Quaternion& q) const {
    // Compares numbers, not rotations: q and its negation turn points alike but are unequal here.
    return &q == this || (w == q.w && x == q.x && y == q.y && z == q.z);
}

void Quaternion::neg() { set(ar::neg(w), ar::neg(x), ar::neg(y), ar::neg(z)); }
// For a quaternion of length ONE this is the inverse rotation.
void Quaternion::conjugate() { set(w, ar::neg(x), ar::neg(y), ar::neg(z)); }
void Quaternion::setConjugate(const Quaternion& q) {
    set(q);
    conjugate();
}

void Quaternion::transform(Point3D& p) const {
    // First half of q p q*, with p taken as a quaternion whose scalar part is zero. The second
    // half multiplies by the conjugate. For a half turn about Z (w = 0, z = ONE) and p = (5, 0,
    // 0), ry is 5 and the rest are 0, so p ends as (-5, 0, 0).
    int32_t rw = sum3(n(m(x, p.x)), n(m(y, p.y)), n(m(z, p.z)));
    int32_t rx = sum3(m(w, p.x), m(y, p.z), n(m(z, p.y)));
    int32_t ry = sum3(m(w, p.y), n(m(x, p.z)), m(z, p.x));
    int32_t rz = sum3(m(w, p.z), m(x, p.y), n(m(y, p.x)));
    p.x = sum4(n(m(rw, x)), m(rx, w), n(m(ry, z)), m(rz, y));
    p.y = sum4(n(m(rw, y)), m(rx, z), m(ry, w), n(m(rz, x)));
    p.z = sum4(n(m(rw, z)), n(m(rx, y)), m(ry, x), m(rz, w));
}

void Quaternion::normalize() {
    int32_t l = length();
    if (l == FM::ONE) return;
    // A zero quaternion is divided by 1 and stays zero instead of failing.
    if (l == 0) l = 1;
    div(l);
}

int32_t Quaternion::length() const {
    int32_t sq = ar::add(ar::add(m(w, w), m(x, x)), ar::add(m(y, y), m(z, z)));
    return FM::sqrt(ar::sar(sq, FM::FIX));
}

void Quaternion::makeRotation(int32_t a, int32_t b, int32_t c) {
    pool::Scratch<Quaternion> qy;
    pool::Scratch<Quaternion> qx;
    // A quaternion holds the sine and cosine of half its angle, hence the shifts by one.
    qy->set(FM::cos(ar::sar(a, 1)), 0, FM::sin(ar::sar(a, 1)), 0);
    qx->set(FM::cos(ar::sar(b, 1)), FM::sin(ar::sar(b, 1)), 0, 0);
    set(FM::cos(ar::sar(c, 1)), 0, 0, FM::sin(ar::sar(c, 1)));
    // Builds Z(c) * Y(a) * X(b), so a point is turned about X by b first, then about Y by a, and
    // last about Z by c.
    qy->append(*qx);
    append(*qy);
}

// The axis must have length ONE, since it is only multiplied by the sine. An angle of PI gives w
// near 0 and the axis itself as the vector part.
void Quaternion::makeRotation(const Point3D& axis, int32_t angle) {
    int32_t half = angle / 2;
    int32_t s = FM::sin(half);
    set(FM::cos(half), fx::mul32(axis.x, s), fx::mul32(axis.y, s), fx::mul32(axis.z, s));
}

// For unit a and b, (1 + a.b, a x b) is the rotation by the angle between them about a x b,
// scaled by 2 cos(angle / 2); dividing by its length removes the scale, so no arc cosine is
// needed. The length is the full 10-bit root of the 64-bit sum of squares: near a half turn the
// scale is small and the 5-bit root of normalize would cost several percent.
void Quaternion::makeRotation(const Point3D& a, const Point3D& b) {
    // Nearly equal directions need no turn, and their cross product would be too small to give a
    // dependable axis.
    if (a.isAlmost(b, 10)) {
        setIdentity();
        return;
    }
    pool::Scratch<Point3D> t;
    t->set(b);
    t->negate();
    // For opposite directions both 1 + a.b and a x b vanish, so the formula has no axis to offer
    // and the fallback below takes over.
    if (!a.isAlmost(*t, 10)) {
        t->cross(a, b);
        // For a = X and b = Y, qw is ONE and t is (0, 0, ONE), so the length is about 1.414 ONE.
        // Dividing gives about 0.707 for w and z, a quarter turn about Z.
        int32_t qw = ar::add(FM::ONE, a.dot(b));
        int64_t sq = ar::add64(ar::add64(ar::mul64(qw, qw), ar::mul64(t->x, t->x)),
                               ar::add64(ar::mul64(t->y, t->y), ar::mul64(t->z, t->z)));
        int64_t len = ar::sar64(FM::sqrt64(sq), FM::HALF_PRECISION);
        if (len != 0) {
            set(fx::div64(qw, len), fx::div64(t->x, len), fx::div64(t->y, len), fx::div64(t->z, len));
            return;
        }
    }
    // Any axis perpendicular to a carries it to its opposite in a half turn. The scratch point is
    // overwritten here and no longer holds -b.
    a.getRandomNormal(*t);
    makeRotation(*t, FM::PI);
}

// The vector parts pass when their squared distance is below eps squared (both at 64 bits).
bool Quaternion::isAlmost(const Quaternion& q, int32_t eps) const {
    // The comparison is strict, so eps must be positive for anything to pass.
    if (!(fx::abs32(ar::sub(w, q.w)) < eps)) return false;
    int64_t dx = ar::sub(x, q.x), dy = ar::sub(y, q.y), dz = ar::sub(z, q.z);
    int64_t d2 = ar::add64(ar::add64(dx * dx, dy * dy), dz * dz);
    return d2 < int64_t(eps) * eps;
}

int32_t Quaternion::dot(const Quaternion& q) const {
    return sum4(m(w, q.w), m(x, q.x), m(y, q.y), m(z, q.z));
}

void Quaternion::nLerp(const Quaternion& a, const Quaternion& b, int32_t t) {
    nLerp(a.w, a.x, a.y, a.z, b.w, b.x, b.y, b.z, t);
}

void Quaternion::nLerp(int32_t w1, int32_t x1, int32_t y1, int32_t z1, int32_t w2, int32_t x2, int32_t y2,
                       int32_t z2, int32_t t) {
    // Only the sign of this sum is used, so it is left unshifted.
    int32_t d = ar::add(ar::add(m(w1, w2), m(x1, x2)), ar::add(m(y1, y2), m(z1, z2)));
    // q and -q are the same rotation. Flipping the second one when the two point apart takes the
    // shorter way round; without it, blending ONE with -ONE in w would pass through zero halfway.
    if (d < 0) {
        w2 = ar::neg(w2);
        x2 = ar::neg(x2);
        y2 = ar::neg(y2);
        z2 = ar::neg(z2);
    }
    auto lerp = [t](int32_t a, int32_t b) { return ar::add(a, fx::mul32(ar::sub(b, a), t)); };
    set(lerp(w1, w2), lerp(x1, x2), lerp(y1, y2), lerp(z1, z2));
    // A straight blend cuts inside the unit sphere: halfway from identity to a half turn about Z
    // is (0.5, 0, 0, 0.5), only about 0.707 long.
    normalize();
}

void Quaternion::nLerp(const Quaternion& q, int32_t t) { nLerp(Quaternion(*this), q, t); }

void Quaternion::convertTo(Matrix33& mat) const { convertTo(mat.X, mat.Y, mat.Z); }
// Writes the three axis columns and leaves the translation T as it was.
void Quaternion::convertTo(Matrix34& mat) const { convertTo(mat.X, mat.Y, mat.Z); }

void Quaternion::convertTo(Point3D& X, Point3D& Y, Point3D& Z) const {
    int32_t x2 = ar::shl(x, 1), y2 = ar::shl(y, 1), z2 = ar::shl(z, 1);
    // Stands for one at the scale of an unshifted product, so it can be combined with the products
    // before the shift.
    const int32_t D = FM::DOUBLE;
    // Each column is the image of one axis, which holds for a quaternion of length ONE. For a half
    // turn about Z, z * z2 is twice one, so X.x becomes -ONE and Z.z stays ONE.
    X.set(sum3(D, n(m(y, y2)), n(m(z, z2))), sum3(m(x, y2), m(w, z2), 0), sum3(m(x, z2), n(m(w, y2)), 0));
    Y.set(sum3(m(x, y2), n(m(w, z2)), 0), sum3(D, n(m(x, x2)), n(m(z, z2))), sum3(m(y, z2), m(w, x2), 0));
    Z.set(sum3(m(x, z2), m(w, y2), 0), sum3(m(y, z2), n(m(w, x2)), 0), sum3(D, n(m(x, x2)), n(m(y, y2))));
}

void Quaternion::convertFrom(const Matrix33& mat) {
    // One plus the diagonal sum equals 4 w w for a rotation matrix, which tells the steps below
    // whether w is large enough to divide by.
    int32_t s = ar::add(ar::add(FM::ONE, mat.X.x), ar::add(mat.Y.y, mat.Z.z));
    try {
        // A standard exception is logged and not passed on. Steps write the fields as they go, so
        // after a failure this quaternion may hold a mix of new and old values.
        convertFromSteps(mat, s);
    } catch (const std::exception& e) {
        std::optional<String> text = mat.toString();
        debug::Debug::log(std::string("Quaternion.convertFrom failed: ") + e.what() + "; matrix " +
                              (text ? toUtf8(*text) : std::string("null")) + "; s =",
                          s);
    }
}

// Entry in row r and column c: column 0 is the X axis.
static int32_t at(const Matrix33& mat, int r, int c) {
    const Point3D& col = c == 0 ? mat.X : c == 1 ? mat.Y : mat.Z;
    return r == 0 ? col.x : r == 1 ? col.y : col.z;
}

void Quaternion::convertFromSteps(const Matrix33& mat, int32_t s) {
    const int32_t m00 = at(mat, 0, 0), m01 = at(mat, 0, 1), m02 = at(mat, 0, 2);
    const int32_t m10 = at(mat, 1, 0), m11 = at(mat, 1, 1), m12 = at(mat, 1, 2);
    const int32_t m20 = at(mat, 2, 0), m21 = at(mat, 2, 1), m22 = at(mat, 2, 2);
    using ar::add;
    using ar::sub;
    if (s >= 11) {
        // The root of s is 2w, so h is w and d is 4w; m21 - m12 equals 4wx, and dividing by d
        // leaves x. The identity matrix has s = 4 ONE, giving h = ONE and zeros for the rest.
        int32_t h = FM::sqrt(s) / 2;
        w = h;
        int32_t d = ar::mul(4, h);
        x = fx::div32(sub(m21, m12), d);
        y = fx::div32(sub(m02, m20), d);
        z = fx::div32(sub(m10, m01), d);
    } else if (m00 > m11 && m00 > m22) {
        // With w too small, the largest diagonal entry picks the component to divide by, which
        // keeps the divisor well away from zero. Here the root is 2x and k is 4x: a half turn
        // about X gives k = 4 ONE and x = ONE.
        int32_t k = ar::mul(2, FM::sqrt(sub(sub(add(FM::ONE, m00), m11), m22)));
        x = k / 4;
        w = fx::div32(sub(m21, m12), k);
        y = fx::div32(add(m10, m01), k);
        z = fx::div32(add(m20, m02), k);
    } else if (m11 > m22) {
        // Same scheme with k = 4y, so the sums and differences of mirrored entries yield the other
        // three.
        int32_t k = ar::mul(2, FM::sqrt(sub(sub(add(FM::ONE, m11), m22), m00)));
        y = k / 4;
        w = fx::div32(sub(m02, m20), k);
        x = fx::div32(add(m10, m01), k);
        z = fx::div32(add(m21, m12), k);
    } else {
        // Reached also when diagonal entries tie, as the tests above are strict; k is 4z.
        int32_t k = ar::mul(2, FM::sqrt(sub(sub(add(FM::ONE, m22), m11), m00)));
        z = k / 4;
        w = fx::div32(sub(m10, m01), k);
        x = fx::div32(add(m20, m02), k);
        y = fx::div32(add(m21, m12), k);
    }
    int32_t l = length();
    // A length already close to ONE is left alone, which saves a division and its rounding.
    if (!FM::isAlmost(l, FM::ONE, 10)) div(l);
}

void Quaternion::Quaternion_globalStaticCreate() { locals = pool::create<Quaternion>(); }
// Leaves localStackPtr as it is, so no temporary should still be out.
void Quaternion::Quaternion_globalStaticDestroy() { locals.reset(); }

}  // namespace core
