/*
 * Builds, combines and applies rotations whose X, Y and Z are the images of the three unit axes,
 * with 1024 as 1.0. Points go through mulVec, which the transform overloads, append and multiply
 * share, while invTransform goes back by dot products. append puts a matrix on the left, so it
 * acts after this one; prepend and multiply put it on the right. Rounding makes repeated products
 * drift, and the orthoNormalize methods restore unit, perpendicular axes.
 * Matrix33_globalStaticCreate must run before getLocal can draw on the shared stack.
 */
#include "core/math/Matrix33.h"

#include <string>
#include <utility>

#include "base/Arith.h"
#include "core/math/FM.h"
#include "core/math/FixedOps.h"
#include "core/math/Point.h"
#include "core/math/Pool.h"

namespace core {

using namespace core::arith;
using core::math::FM;
namespace fx = core::math::fx;

std::shared_ptr<const Matrix33> Matrix33::IDENTITY;
ArrayRef<std::shared_ptr<Matrix33>> Matrix33::locals;
int32_t Matrix33::localStackPtr = 0;

namespace {

// A vector in 16.16, wide enough for the products of frame building.
struct V16 {
    int64_t x, y, z;
};

// Six more fraction bits give 16.16: 1024 becomes 65536. The shift runs at 32 bits before
// widening, so components must stay below 2^25 in size.
V16 widen(const Point3D& p) { return {shl(p.x, 6), shl(p.y, 6), shl(p.z, 6)}; }

int64_t crossTerm(int64_t a, int64_t b, int64_t c, int64_t d) {
    return sar64(sub64(mul64(a, b), mul64(c, d)), 16);
}

V16 cross16(const V16& a, const V16& b) {
    return {crossTerm(a.y, b.z, a.z, b.y), crossTerm(a.z, b.x, a.x, b.z), crossTerm(a.x, b.y, a.y, b.x)};
}

// The squares carry 32 fraction bits, and the shift by 16 leaves a 16.16 value for the root. A
// zero vector gets length 1, so it comes back as zero instead of dividing by zero.
V16 unit16(const V16& v) {
    int64_t sq = add64(add64(mul64(v.x, v.x), mul64(v.y, v.y)), mul64(v.z, v.z));
    int64_t len = FM::sqrt64_16(sar64(sq, 16));
    if (len == 0) len = 1;
    // Dividing by exactly 1.0 would not change anything.
    if (len == 0x10000) return v;
    return {div64(shl64(v.x, 16), len), div64(shl64(v.y, 16), len), div64(shl64(v.z, 16), len)};
}

// The arithmetic shift rounds downward: -1 becomes -1, not 0.
void store16(const V16& v, Point3D& axis) {
    axis.set(toInt(sar64(v.x, 6)), toInt(sar64(v.y, 6)), toInt(sar64(v.z, 6)));
}

}  // namespace

Matrix33::Matrix33() : X(FM::ONE, 0, 0), Y(0, FM::ONE, 0), Z(0, 0, FM::ONE) {}

// Takes and gives move the one localStackPtr, so borrowed matrices go back in reverse order, one
// freeLocal for each getLocal.
std::shared_ptr<Matrix33> Matrix33::getLocal() { return pool::take(locals, localStackPtr, CLASS_NAME); }
std::shared_ptr<Matrix33> Matrix33::getLocal(const Matrix33& q) {
    auto m = getLocal();
    m->set(q);
    return m;
}
void Matrix33::freeLocal(const Matrix33&) { pool::give(localStackPtr, CLASS_NAME); }
void Matrix33::freeLocal(const std::shared_ptr<Matrix33>&) { pool::give(localStackPtr, CLASS_NAME); }

void Matrix33::setIdentity() {
    X.set(FM::ONE, 0, 0);
    Y.set(0, FM::ONE, 0);
    Z.set(0, 0, FM::ONE);
}

bool Matrix33::isIdentity() const {
    return X.x == FM::ONE && X.y == 0 && X.z == 0 && Y.x == 0 && Y.y == FM::ONE && Y.z == 0 && Z.x == 0 &&
           Z.y == 0 && Z.z == FM::ONE;
}

void Matrix33::setFromResource(int32_t id, int32_t pos) {
    X.setFromResource(id, pos);
    Y.setFromResource(id, add(pos, 3));
    Z.setFromResource(id, add(pos, 6));
}

void Matrix33::setFromResource(int32_t id, int32_t row, int32_t col) {
    X.setFromResource(id, row, col);
    Y.setFromResource(id, row, add(col, 3));
    Z.setFromResource(id, row, add(col, 6));
}

void Matrix33::set(const Point3D& x, const Point3D& y, const Point3D& z) {
    X.set(x);
    Y.set(y);
    Z.set(z);
}

// The edges from corner o to a, b and c become the axes with their lengths and angles unchanged,
// so the result need not be a rotation.
void Matrix33::set(const Point3D& o, const Point3D& a, const Point3D& b, const Point3D& c) {
    Point3D nx, ny, nz;
    nx.setDiff(a, o);
    ny.setDiff(b, o);
    nz.setDiff(c, o);
    set(nx, ny, nz);
}

void Matrix33::set(const Matrix33& m) { set(m.X, m.Y, m.Z); }

void Matrix33::set(const Array<int32_t>& v, int32_t offset) {
    // Widened so that o + 8 cannot wrap for an offset near the int limit.
    int64_t o = offset;
    X.set(v[o], v[o + 1], v[o + 2]);
    Y.set(v[o + 3], v[o + 4], v[o + 5]);
    Z.set(v[o + 6], v[o + 7], v[o + 8]);
}

void Matrix33::store(Array<IntArray>& m) const {
    const Point3D* axes[3] = {&X, &Y, &Z};
    for (int i = 0; i < 3; ++i) {
        IntArray& row = m[i];
        if (!row) throw NullPointerException("Matrix33.store: no array for axis " + std::to_string(i));
        axes[i]->store(*row, 0);
    }
}

void Matrix33::blend(const Matrix33& m, int32_t f) {
    X.blend(m.X, f);
    Y.blend(m.Y, f);
    Z.blend(m.Z, f);
}

// Z points from a to b, X is up x Z and Y is Z x X, so up only fixes the roll and need not be
// perpendicular. If up is parallel to the view direction, X and Y come out zero; if a equals b,
// all three do.
void Matrix33::lookAt(const Point3D& a, const Point3D& up, const Point3D& b) {
    Point3D diff;
    diff.setDiff(b, a);
    V16 d = widen(diff);
    V16 w = cross16(widen(up), d);
    V16 v = cross16(d, w);
    store16(unit16(d), Z);
    store16(unit16(w), X);
    store16(unit16(v), Y);
}

// X lies along the line and points from b back to a; Z is X x up, and Y is Z x X, which leans
// towards up.
void Matrix33::lookAtX(const Point3D& a, const Point3D& up, const Point3D& b) {
    Point3D diff;
    diff.setDiff(a, b);
    V16 d = widen(diff);
    V16 w = cross16(d, widen(up));
    V16 v = cross16(w, d);
    store16(unit16(d), X);
    store16(unit16(v), Y);
    store16(unit16(w), Z);
}

void Matrix33::orientAtY(const Point3D& a, const Point3D& b) {
    // Halving doubles the distance at which the 32-bit squares overflow, to about 92681, and
    // cancels out in the quotients below. Halves dx = 3072 and dz = 4096 with a root of 5120 give
    // sine 614 and cosine 819.
    int32_t dx = sar(sub(b.x, a.x), 1);
    int32_t dz = sar(sub(b.z, a.z), 1);
    int32_t q = add(mul(dx, dx), mul(dz, dz));
    // Equal points end here, and so does a sum that wrapped negative; the old orientation stays.
    if (q <= 0) return;
    int32_t l = FM::sqrt(sar(q, FM::FIX));
    // Points closer than the root can resolve give no direction: treated like equal points.
    if (l == 0) return;
    setRotationY(fx::div32(dz, l), fx::div32(dx, l));
}

// The pair is used as given: c = 0 and s = 1024 carry y onto z, and a pair off the unit circle
// would also scale.
void Matrix33::setRotationX(int32_t c, int32_t s) {
    X.set(FM::ONE, 0, 0);
    Y.set(0, c, s);
    Z.set(0, neg(s), c);
}
void Matrix33::setRotationX(int32_t angle) { setRotationX(FM::cos(angle), FM::sin(angle)); }
// append puts the new rotation on the left, so it turns about the fixed x axis, not the already
// turned one.
void Matrix33::addRotationX(int32_t angle) {
    pool::Scratch<Matrix33> t;
    t->setRotationX(angle);
    append(*t);
}

// c = 0 and s = 1024 carry z onto x, and x onto -z.
void Matrix33::setRotationY(int32_t c, int32_t s) {
    X.set(c, 0, neg(s));
    Y.set(0, FM::ONE, 0);
    Z.set(s, 0, c);
}
void Matrix33::setRotationY(int32_t angle) { setRotationY(FM::cos(angle), FM::sin(angle)); }
void Matrix33::addRotationY(int32_t angle) {
    pool::Scratch<Matrix33> t;
    t->setRotationY(angle);
    append(*t);
}
void Matrix33::addRotationY(int32_t c, int32_t s) {
    pool::Scratch<Matrix33> t;
    t->setRotationY(c, s);
    append(*t);
}

void Matrix33::setRotationZ(int32_t c, int32_t s) {
    X.set(c, s, 0);
    Y.set(neg(s), c, 0);
    Z.set(0, 0, FM::ONE);
}
void Matrix33::setRotationZ(int32_t angle) { setRotationZ(FM::cos(angle), FM::sin(angle)); }
void Matrix33::addRotationZ(int32_t angle) {
    pool::Scratch<Matrix33> t;
    t->setRotationZ(angle);
    append(*t);
}

// Turns by a small angle without sine or cosine: with v = s axis, M becomes M + kM, the
// first-order form of a rotation. As k p is p x v, a positive s about +z turns the opposite way
// from setRotationZ with a positive sine.
void Matrix33::addAxisRotation(const Point3D& axis, int32_t s) {
    pool::Scratch<Point3D> v;
    v->set(axis);
    v->scale(s);
    pool::Scratch<Matrix33> k;
    // k p = p x v
    k->X.set(0, neg(v->z), v->y);
    k->Y.set(v->z, 0, neg(v->x));
    k->Z.set(neg(v->y), v->x, 0);
    k->prepend(*this);
    X.add(k->X);
    Y.add(k->Y);
    Z.add(k->Z);
    // The first-order step stretches axes perpendicular to v, by about 0.5 percent for s = 102,
    // and tilts them through rounding, so they are rebuilt.
    orthoNormalizeXZ();
}

// Replaces the whole matrix, unlike Matrix34::setScale, which scales the axes already there.
void Matrix33::setScale(int32_t sx, int32_t sy, int32_t sz) {
    X.set(sx, 0, 0);
    Y.set(0, sy, 0);
    Z.set(0, 0, sz);
}
void Matrix33::setScale(int32_t s) { setScale(s, s, s); }

// X keeps its direction; Z only fixes the plane and is rebuilt at a right angle within it. X and Z
// must not be parallel, or there is no plane to take Y from.
void Matrix33::orthoNormalizeXZ() {
    V16 x = unit16(widen(X));
    V16 y = unit16(cross16(widen(Z), x));
    V16 z = unit16(cross16(x, y));
    store16(x, X);
    store16(y, Y);
    store16(z, Z);
}

// Here Y keeps its direction and Z fixes the plane.
void Matrix33::orthoNormalizeYZ() {
    V16 y = unit16(widen(Y));
    V16 x = unit16(cross16(y, widen(Z)));
    V16 z = unit16(cross16(x, y));
    store16(x, X);
    store16(y, Y);
    store16(z, Z);
}

void Matrix33::orthoNormalizeXY() {
    V16 x = unit16(widen(X));
    V16 y = unit16(widen(Y));
    V16 z = unit16(cross16(x, y));
    // y and z are already unit and perpendicular, so this cross needs no unit16. Y keeps its
    // direction and X gives way.
    V16 x2 = cross16(y, z);
    store16(x2, X);
    store16(y, Y);
    store16(z, Z);
}

// Equals setRotationZ(p.x, p.y), so p must be a cosine and sine pair; another length also scales x
// and y.
void Matrix33::deriveOrientationZ(const Point& p) {
    X.set(p.x, p.y, 0);
    Y.set(neg(p.y), p.x, 0);
    Z.set(0, 0, FM::ONE);
}

// The sum is formed at 32 bits and shifted once, rounding downward. Against an entry of 1024 a
// coordinate fits up to 2097151, just under 2048.0. Results are complete before the first write,
// so the outputs may be an axis of this matrix.
void Matrix33::mulVec(int32_t u, int32_t v, int32_t w, int32_t& ox, int32_t& oy, int32_t& oz) const {
    int32_t nx = sar(add(add(mul(X.x, u), mul(Y.x, v)), mul(Z.x, w)), FM::FIX);
    int32_t ny = sar(add(add(mul(X.y, u), mul(Y.y, v)), mul(Z.y, w)), FM::FIX);
    int32_t nz = sar(add(add(mul(X.z, u), mul(Y.z, v)), mul(Z.z, w)), FM::FIX);
    ox = nx;
    oy = ny;
    oz = nz;
}

// Strided triples: dst = M src (+ t), each triple read whole before it is written.
static void transformTriples(const Matrix33& m, const Array<int32_t>& src, int64_t s, int64_t srcStride,
                             Array<int32_t>& dst, int64_t d, int64_t dstStride, int32_t count,
                             const Point3D* t) {
    // Offsets step at 64 bits and cannot wrap; a count of zero or less does nothing. Working in
    // place needs equal offsets and strides, or a write may reach a triple not yet read.
    for (int32_t i = 0; i < count; ++i, s += srcStride, d += dstStride) {
        Point3D p(src[s], src[s + 1], src[s + 2]);
        m.transform(p);
        if (t) p.add(*t);
        dst[d] = p.x;
        dst[d + 1] = p.y;
        dst[d + 2] = p.z;
    }
}

void Matrix33::transform(const Array<int32_t>& src, Array<int32_t>& dst, int32_t srcOff, int32_t dstOff,
                         int32_t count, const Point3D& t) const {
    transformTriples(*this, src, srcOff, 3, dst, dstOff, 3, count, &t);
}

void Matrix33::transform(const Array<int32_t>& v, int32_t offset, Point3D& out, const Point3D& t) const {
    Point3D p;
    p.set(v, offset);
    transform(p);
    p.add(t);
    out.set(p);
}

void Matrix33::transform(const Array<int32_t>& src, Array<int32_t>& dst, int32_t srcOff, int32_t dstOff,
                         int32_t count, int32_t stride) const {
    transformTriples(*this, src, srcOff, stride, dst, dstOff, stride, count, nullptr);
}

void Matrix33::transform(const Array<int32_t>& src, Array<int32_t>& dst, int32_t srcOff, int32_t dstOff,
                         int32_t count, int32_t stride, const Point3D& t) const {
    transformTriples(*this, src, srcOff, stride, dst, dstOff, stride, count, &t);
}

void Matrix33::transform(const Array<int32_t>& src, int32_t srcOff, int32_t srcStride, Array<int32_t>& dst,
                         int32_t dstOff, int32_t dstStride, int32_t count) const {
    transformTriples(*this, src, srcOff, srcStride, dst, dstOff, dstStride, count, nullptr);
}

void Matrix33::transform(int32_t x, int32_t y, int32_t z, Array<int32_t>& out, int32_t offset) const {
    int32_t a, b, c;
    mulVec(x, y, z, a, b, c);
    int64_t o = offset;
    out[o] = a;
    out[o + 1] = b;
    out[o + 2] = c;
}

void Matrix33::transform(Array<int32_t>& v, int32_t offset) const {
    int64_t o = offset;
    transform(v[o], v[o + 1], v[o + 2], v, offset);
}

void Matrix33::transform(Array<int32_t>& v, int32_t offset, int32_t tx, int32_t ty, int32_t tz) const {
    transform(v, offset);
    int64_t o = offset;
    v[o] = add(v[o], tx);
    v[o + 1] = add(v[o + 1], ty);
    v[o + 2] = add(v[o + 2], tz);
}

void Matrix33::transform(Point3D& p) const { mulVec(p.x, p.y, p.z, p.x, p.y, p.z); }

void Matrix33::invTransform(int32_t x, int32_t y, int32_t z, Array<int32_t>& out, int32_t offset) const {
    Point3D p(x, y, z);
    invTransform(p);
    p.store(out, offset);
}

// Dots with the axes multiply by the transpose, which is the inverse only while the axes are unit
// and perpendicular. After setRotationY(0, 1024), transform takes (0, 0, 1024) to (1024, 0, 0),
// and this brings it back.
void Matrix33::invTransform(Point3D& p) const {
    auto dot32 = [&p](const Point3D& a) {
        return sar(add(add(mul(a.x, p.x), mul(a.y, p.y)), mul(a.z, p.z)), FM::FIX);
    };
    int32_t nx = dot32(X), ny = dot32(Y), nz = dot32(Z);
    p.set(nx, ny, nz);
}

void Matrix33::transform(Point3D& p, const Point3D& t) const {
    transform(p);
    p.add(t);
}

// m must be another matrix: given itself, it would turn Y with an X already changed.
void Matrix33::append(const Matrix33& m) {
    m.transform(X);
    m.transform(Y);
    m.transform(Z);
}

// The product is built in a scratch copy of m, so m may even be this matrix.
void Matrix33::prepend(const Matrix33& m) {
    pool::Scratch<Matrix33> t;
    t->set(m);
    t->append(*this);
    set(*t);
}

// Multiplies by the transpose of m on the left, which undoes append(m) up to rounding when m is a
// pure rotation.
void Matrix33::appendInverse(const Matrix33& m) {
    m.invTransform(X);
    m.invTransform(Y);
    m.invTransform(Z);
}

Point3D* Matrix33::getAxis(int32_t i) {
    switch (i) {
        case 0:
            return &X;
        case 1:
            return &Y;
        case 2:
            return &Z;
        default:
            return nullptr;
    }
}
const Point3D* Matrix33::getAxis(int32_t i) const { return const_cast<Matrix33*>(this)->getAxis(i); }

int32_t Matrix33::getAxisComponent(int32_t i, int32_t j) const {
    const Point3D* a = getAxis(i);
    if (!a) throw NullPointerException("Matrix33 has no axis " + std::to_string(i));
    switch (j) {
        case 0:
            return a->x;
        case 1:
            return a->y;
        case 2:
            return a->z;
        default:
            return 0;
    }
}

// The single rotations in order, zero angles skipped: the first sets the matrix, each later one
// multiplies in from a scratch matrix.
static void rotateSteps(Matrix33& m, const std::pair<int32_t, void (Matrix33::*)(int32_t)> (&steps)[3]) {
    // With three zero angles nothing runs, and m keeps its old value instead of becoming the
    // identity.
    bool started = false;
    for (const auto& [angle, setRot] : steps) {
        if (angle == 0) continue;
        if (started) {
            pool::Scratch<Matrix33> t;
            ((*t).*setRot)(angle);
            m.multiply(*t);
        } else {
            (m.*setRot)(angle);
            started = true;
        }
    }
}

// Gives Rx Ry Rz, so a point turns about z first and about x last.
void Matrix33::rotateXYZ(int32_t a, int32_t b, int32_t c) {
    rotateSteps(*this,
                {{a, &Matrix33::setRotationX}, {b, &Matrix33::setRotationY}, {c, &Matrix33::setRotationZ}});
}

// Gives Rz Ry Rx, so a point turns about x first.
void Matrix33::rotateZYX(int32_t a, int32_t b, int32_t c) {
    rotateSteps(*this,
                {{c, &Matrix33::setRotationZ}, {b, &Matrix33::setRotationY}, {a, &Matrix33::setRotationX}});
}

// Each column is a applied to that column of b. If this were a, the new X would feed into Y and Z.
void Matrix33::multiply(const Matrix33& a, const Matrix33& b) {
    a.mulVec(b.X.x, b.X.y, b.X.z, X.x, X.y, X.z);
    a.mulVec(b.Y.x, b.Y.y, b.Y.z, Y.x, Y.y, Y.z);
    a.mulVec(b.Z.x, b.Z.y, b.Z.z, Z.x, Z.y, Z.z);
}

void Matrix33::multiply(const Matrix33& m) {
    pool::Scratch<Matrix33> t;
    t->set(*this);
    multiply(*t, m);
}

void Matrix33::transpose3X3() {
    std::swap(X.y, Y.x);
    std::swap(X.z, Z.x);
    std::swap(Y.z, Z.y);
}

// The product of rotateZYX written out, without scratch matrices. All nine entries are set even
// for three zero angles, where rotateZYX leaves the matrix alone.
void Matrix33::rotateZYXFast(int32_t a, int32_t b, int32_t c) {
    int32_t sa = FM::sin(a), ca = FM::cos(a);
    int32_t sb = FM::sin(b), cb = FM::cos(b);
    int32_t sc = FM::sin(c), cc = FM::cos(c);
    int32_t h = fx::mul32(sa, sb);
    int32_t g = fx::mul32(sb, ca);
    X.set(fx::mul32(cb, cc), fx::mul32(sc, cb), neg(sb));
    // The y components are shifted once after the sum and the x components term by term, so last
    // digits can differ from rotateZYX.
    Y.set(sub(fx::mul32(cc, h), fx::mul32(sc, ca)), sar(add(mul(ca, cc), mul(sc, h)), FM::FIX),
          fx::mul32(sa, cb));
    Z.set(add(fx::mul32(sa, sc), fx::mul32(cc, g)), sar(add(mul(neg(sa), cc), mul(sc, g)), FM::FIX),
          fx::mul32(ca, cb));
}

bool Matrix33::isEqual(const Matrix33* m) const {
    return m != nullptr && X.isEqual(m->X) && Y.isEqual(m->Y) && Z.isEqual(m->Z);
}

void Matrix33::Matrix33_globalStaticCreate() {
    IDENTITY = std::make_shared<const Matrix33>();
    locals = pool::create<Matrix33>();
}

void Matrix33::Matrix33_globalStaticDestroy() {
    IDENTITY.reset();
    locals.reset();
}

}  // namespace core
