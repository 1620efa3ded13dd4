/*
 * Maps points by three axis columns and an offset: p is turned by X, Y and Z, then T is added.
 * rotate does the turning alone and transform adds T; append, prepend and multiply build on that
 * pair. The rotation setters and stepwise rotations leave T as it was, while rotateZYXFast clears
 * it. Matrix34_globalStaticCreate must run before getLocal can draw on the shared stack.
 */
#include "core/math/Matrix34.h"

#include <utility>

#include "base/Arith.h"
#include "core/math/FM.h"
#include "core/math/FixedOps.h"
#include "core/math/Matrix33.h"
#include "core/math/Pool.h"

namespace core {

using namespace core::arith;
using core::math::FM;
namespace fx = core::math::fx;

std::shared_ptr<const Matrix34> Matrix34::IDENTITY;
ArrayRef<std::shared_ptr<Matrix34>> Matrix34::locals;
int32_t Matrix34::localStackPtr = 0;

Matrix34::Matrix34() : X(FM::ONE, 0, 0), Y(0, FM::ONE, 0), Z(0, 0, FM::ONE), T(0, 0, 0) {}

std::shared_ptr<Matrix34> Matrix34::getLocal() { return pool::take(locals, localStackPtr, CLASS_NAME); }

void Matrix34::setIdentity() {
    X.set(FM::ONE, 0, 0);
    Y.set(0, FM::ONE, 0);
    Z.set(0, 0, FM::ONE);
    T.set(0, 0, 0);
}

void Matrix34::set(const Point3D& x, const Point3D& y, const Point3D& z, const Point3D& t) {
    X.set(x);
    Y.set(y);
    Z.set(z);
    T.set(t);
}

// T keeps its old value; the overload with t replaces it too.
void Matrix34::set(const Matrix33& r) {
    X.set(r.X);
    Y.set(r.Y);
    Z.set(r.Z);
}

void Matrix34::set(const Matrix33& r, const Point3D& t) {
    set(r);
    T.set(t);
}

void Matrix34::set(const Matrix34& m) { set(m.X, m.Y, m.Z, m.T); }

// Takes twelve values, axes first and T last, and returns the offset behind them, so records can
// be read in a chain: 0, 12, 24.
int32_t Matrix34::setRotTrans(const Array<int32_t>& a, int32_t offset) {
    int64_t o = offset;
    X.set(a[o], a[o + 1], a[o + 2]);
    Y.set(a[o + 3], a[o + 4], a[o + 5]);
    Z.set(a[o + 6], a[o + 7], a[o + 8]);
    T.set(a[o + 9], a[o + 10], a[o + 11]);
    return add(offset, 12);
}

int32_t Matrix34::setTransRot(const Array<int32_t>& a, int32_t offset) {
    int64_t o = offset;
    T.set(a[o], a[o + 1], a[o + 2]);
    X.set(a[o + 3], a[o + 4], a[o + 5]);
    Y.set(a[o + 6], a[o + 7], a[o + 8]);
    Z.set(a[o + 9], a[o + 10], a[o + 11]);
    return add(offset, 12);
}

void Matrix34::setTrans(const Point3D& p) { T.set(p); }
void Matrix34::setTrans(int32_t x, int32_t y, int32_t z) { T.set(x, y, z); }

// The local z axis faces target and the origin lands on eye. Y holds the raw up vector until X has
// been formed from it and is then rebuilt, so the two crosses cannot change places.
void Matrix34::lookAt(const Point3D& eye, const Point3D& up, const Point3D& target) {
    Y.set(up);
    Z.setDiff(target, eye);
    int32_t n = Z.length();
    // Brings Z to about 1.0 for distances up to 2048, else to about 16.0: n = 16000 gives d =
    // 1000, and a component of 16000 becomes 16384. If eye equals target, d is 0 and the division
    // throws ArithmeticException.
    int32_t d = n > FM::TWO ? sar(n, 4) : n;
    Z.set(fx::div32(Z.x, d), fx::div32(Z.y, d), fx::div32(Z.z, d));
    X.cross(Y, Z);
    Y.cross(Z, X);
    X.unit();
    Y.unit();
    Z.unit();
    T.set(eye);
}

void Matrix34::orientAtY(const Point3D& from, const Point3D& to) {
    // Halving keeps the 32-bit squares in range for twice the distance and cancels out in the
    // quotients.
    int32_t dx = sar(sub(to.x, from.x), 1);
    int32_t dz = sar(sub(to.z, from.z), 1);
    int32_t q = add(mul(dz, dz), mul(dx, dx));
    if (q <= 0) return;
    int32_t len = FM::sqrt(sar(q, FM::FIX));
    // Points closer than the root can resolve give no direction: treated like equal points.
    if (len == 0) return;
    setRotationY(fx::div32(dz, len), fx::div32(dx, len));
}

// Only the axes are written; rotateSteps relies on T surviving.
void Matrix34::setRotationX(int32_t c, int32_t s) {
    X.set(FM::ONE, 0, 0);
    Y.set(0, c, s);
    Z.set(0, neg(s), c);
}
void Matrix34::setRotationX(int32_t angle) { setRotationX(FM::cos(angle), FM::sin(angle)); }

void Matrix34::setRotationY(int32_t c, int32_t s) {
    X.set(c, 0, neg(s));
    Y.set(0, FM::ONE, 0);
    Z.set(s, 0, c);
}
void Matrix34::setRotationY(int32_t angle) { setRotationY(FM::cos(angle), FM::sin(angle)); }

void Matrix34::setRotationZ(int32_t c, int32_t s) {
    X.set(c, s, 0);
    Y.set(neg(s), c, 0);
    Z.set(0, 0, FM::ONE);
}
void Matrix34::setRotationZ(int32_t angle) { setRotationZ(FM::cos(angle), FM::sin(angle)); }

// Scales the present axes, so repeated calls accumulate; T is not scaled.
void Matrix34::setScale(int32_t s) {
    X.scale(s);
    Y.scale(s);
    Z.scale(s);
}

void Matrix34::setScale(int32_t sx, int32_t sy, int32_t sz) {
    X.scale(sx);
    Y.scale(sy);
    Z.scale(sz);
}

// v / |v| with the length and the quotients at 64 bits.
static void unit64(Point3D& v) {
    int64_t sq = add64(add64(mul64(v.x, v.x), mul64(v.y, v.y)), mul64(v.z, v.z));
    int64_t len = FM::sqrt64(sar64(sq, FM::FIX));
    v.set(toInt(div64(shl64(v.x, FM::FIX), len)), toInt(div64(shl64(v.y, FM::FIX), len)),
          toInt(div64(shl64(v.z, FM::FIX), len)));
}

// X keeps its direction and Z only fixes the plane. Both crosses use X before it is normalised, so
// y and z still carry the input lengths when they reach unit64.
void Matrix34::orthoNormalize() {
    Point3D y, z;
    y.cross(Z, X);
    z.cross(X, y);
    X.unit();
    unit64(y);
    unit64(z);
    Y.set(y);
    Z.set(z);
}

// The old components are copied first because p is overwritten one by one. Leaving out T is what
// directions such as axes need.
void Matrix34::rotate(Point3D& p) const {
    int32_t u = p.x, v = p.y, w = p.z;
    p.x = sar(add(add(mul(X.x, u), mul(Y.x, v)), mul(Z.x, w)), FM::FIX);
    p.y = sar(add(add(mul(X.y, u), mul(Y.y, v)), mul(Z.y, w)), FM::FIX);
    p.z = sar(add(add(mul(X.z, u), mul(Y.z, v)), mul(Z.z, w)), FM::FIX);
}

void Matrix34::transform(Point3D& p) const {
    rotate(p);
    p.add(T);
}

// Each triple is read whole before it is written, so working in place is fine with equal offsets
// and strides.
static void transformTriples(const Matrix34& m, const Array<int32_t>& src, int64_t s, int64_t srcStride,
                             Array<int32_t>& dst, int64_t d, int64_t dstStride, int32_t count) {
    for (int32_t i = 0; i < count; ++i, s += srcStride, d += dstStride) {
        Point3D p(src[s], src[s + 1], src[s + 2]);
        m.transform(p);
        dst[d] = p.x;
        dst[d + 1] = p.y;
        dst[d + 2] = p.z;
    }
}

void Matrix34::transform(const Array<int32_t>& src, int32_t srcOffset, Array<int32_t>& dst, int32_t dstOffset,
                         int32_t count) const {
    transformTriples(*this, src, srcOffset, 3, dst, dstOffset, 3, count);
}

void Matrix34::transform(const Array<int32_t>& src, int32_t offset, Point3D& out) const {
    Point3D p;
    p.set(src, offset);
    transform(p);
    out.set(p);
}

void Matrix34::transform(const Array<int32_t>& src, int32_t srcOffset, Array<int32_t>& dst, int32_t dstOffset,
                         int32_t count, int32_t stride) const {
    transformTriples(*this, src, srcOffset, stride, dst, dstOffset, stride, count);
}

void Matrix34::transform(const Array<int32_t>& src, int32_t srcOffset, int32_t srcStride, Array<int32_t>& dst,
                         int32_t dstOffset, int32_t dstStride, int32_t count) const {
    transformTriples(*this, src, srcOffset, srcStride, dst, dstOffset, dstStride, count);
}

void Matrix34::invTransform(Point3D& p) const {
    // T comes off first, reversing transform; the dots then undo the turn if the axes are unit and
    // perpendicular. With identity axes and T.x = 100, x = 150 goes back to 50.
    p.sub(T);
    auto dot32 = [&p](const Point3D& a) {
        return sar(add(add(mul(a.x, p.x), mul(a.y, p.y)), mul(a.z, p.z)), FM::FIX);
    };
    int32_t nx = dot32(X), ny = dot32(Y), nz = dot32(Z);
    p.set(nx, ny, nz);
}

// The axes are directions and only turn, while T is a position and gets the full transform. m must
// not be this matrix, since its axes change on the way.
void Matrix34::append(const Matrix34& m) {
    m.rotate(X);
    m.rotate(Y);
    m.rotate(Z);
    m.transform(T);
}

void Matrix34::prepend(const Matrix34& m) {
    pool::Scratch<Matrix34> t;
    t->set(m);
    t->append(*this);
    set(*t);
}

// Turns the axes by the transpose of r; T stays where it is.
void Matrix34::appendInverse(const Matrix33& r) {
    r.invTransform(X);
    r.invTransform(Y);
    r.invTransform(Z);
}

// T becomes b.T turned by a plus a.T, so pure offsets of 10 and 5 add up to 15. this must not be
// a, whose axes are needed until the last line.
void Matrix34::multiply(const Matrix34& a, const Matrix34& b) {
    X.set(b.X);
    a.rotate(X);
    Y.set(b.Y);
    a.rotate(Y);
    Z.set(b.Z);
    a.rotate(Z);
    T.set(b.T);
    a.transform(T);
}

void Matrix34::multiply(const Matrix34& m) {
    pool::Scratch<Matrix34> t;
    t->set(*this);
    multiply(*t, m);
}

void Matrix34::transpose3X3() {
    std::swap(X.y, Y.x);
    std::swap(X.z, Z.x);
    std::swap(Y.z, Z.y);
}

// Rz(az) Ry(ay) Rx(ax) built from single rotations; zero angles are skipped and T is kept.
static void rotateSteps(Matrix34& m, const std::pair<int32_t, void (Matrix34::*)(int32_t)> (&steps)[3]) {
    bool started = false;
    pool::Scratch<Matrix34> t;
    // The rotation setters leave T alone, and multiply would carry a leftover T of the scratch
    // matrix into m.T, so it is zeroed once here.
    t->setTrans(0, 0, 0);
    for (const auto& [angle, setRot] : steps) {
        if (angle == 0) continue;
        if (started) {
            ((*t).*setRot)(angle);
            m.multiply(*t);
        } else {
            (m.*setRot)(angle);
            started = true;
        }
    }
}

// Gives Rx Ry Rz, so a point turns about z first.
void Matrix34::rotateXYZ(int32_t ax, int32_t ay, int32_t az) {
    rotateSteps(
        *this, {{ax, &Matrix34::setRotationX}, {ay, &Matrix34::setRotationY}, {az, &Matrix34::setRotationZ}});
}

// Gives Rz Ry Rx, so a point turns about x first.
void Matrix34::rotateZYX(int32_t ax, int32_t ay, int32_t az) {
    rotateSteps(
        *this, {{az, &Matrix34::setRotationZ}, {ay, &Matrix34::setRotationY}, {ax, &Matrix34::setRotationX}});
}

void Matrix34::rotateZYXFast(int32_t ax, int32_t ay, int32_t az) {
    int32_t sa = FM::sin(ax), ca = FM::cos(ax);
    int32_t sb = FM::sin(ay), cb = FM::cos(ay);
    int32_t sc = FM::sin(az), cc = FM::cos(az);
    int32_t h = fx::mul32(sa, sb);
    int32_t g = fx::mul32(sb, ca);
    X.set(fx::mul32(cb, cc), fx::mul32(sc, cb), neg(sb));
    // Each product is shifted on its own, where Matrix33 shifts the sum, so the y components can
    // differ by one: two products of 512 give 0 here and 1 there.
    Y.set(sub(fx::mul32(cc, h), fx::mul32(sc, ca)), add(fx::mul32(ca, cc), fx::mul32(sc, h)),
          fx::mul32(sa, cb));
    Z.set(add(fx::mul32(sa, sc), fx::mul32(cc, g)), add(fx::mul32(neg(cc), sa), fx::mul32(sc, g)),
          fx::mul32(ca, cb));
    T.set(0, 0, 0);
}

// Nothing restores unit length or right angles after the mix; orthoNormalize does that where a
// rotation is needed.
void Matrix34::blend(const Matrix34& m, int32_t f) {
    X.blend(m.X, f);
    Y.blend(m.Y, f);
    Z.blend(m.Z, f);
    T.blend(m.T, f);
}

void Matrix34::Matrix34_globalStaticCreate() {
    IDENTITY = std::make_shared<const Matrix34>();
    locals = pool::create<Matrix34>();
}

void Matrix34::Matrix34_globalStaticDestroy() {
    IDENTITY.reset();
    locals.reset();
}

}  // namespace core
