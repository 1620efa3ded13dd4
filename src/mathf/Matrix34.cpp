/*
 * Builds, combines, inverts and applies float transforms made of a 3x3 linear part and a
 * translation, and converts them from and to fixed point. The setters fill the twelve floats from
 * a quaternion, a dual quaternion or a fixed-point frame; the multiply overloads all end in the
 * one that takes a matrix. The inverse operations use the transpose in place of a true inverse, so
 * they rely on the linear part being a pure rotation. Shared state is the pool of temporaries with
 * its stack index, and UNFIX; the pool has to be created before getLocal is used.
 */
#include "mathf/Matrix34.h"

#include "base/Arith.h"
#include "core/math/FM.h"
#include "core/math/Matrix33.h"
#include "core/math/Point3D.h"
#include "core/math/Pool.h"
#include "mathf/DualQuat.h"
#include "mathf/Mathf.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"
#include "platform/DataInputStream.h"

namespace mathf {

core::ArrayRef<std::shared_ptr<Matrix34>> Matrix34::locals;
int32_t Matrix34::localStackPtr = 0;

std::shared_ptr<Matrix34> Matrix34::getLocal() { return core::pool::take(locals, localStackPtr, CLASS_NAME); }
// Overwrites what the last user left in the temporary, so the caller starts from a copy of other.
std::shared_ptr<Matrix34> Matrix34::getLocal(const Matrix34& other) {
    auto l = getLocal();
    l->set(other);
    return l;
}
void Matrix34::freeLocal(const Matrix34&) { core::pool::give(localStackPtr, CLASS_NAME); }
void Matrix34::freeLocal(const std::shared_ptr<Matrix34>&) { core::pool::give(localStackPtr, CLASS_NAME); }
void Matrix34::Matrix34_globalStaticDestroy() { locals.reset(); }

// The working value from load on, so nothing running before the static set-up sees 0.
float Matrix34::UNFIX = 1.0f / static_cast<float>(core::math::FM::ONE);

void Matrix34::Matrix34_globalStaticCreate() {
    locals = core::pool::create<Matrix34>();
    UNFIX = 1.0f / static_cast<float>(core::math::FM::ONE);
}

// Only the axes are fixed-point fractions, so only they are multiplied by UNFIX: an entry of
// FM::ONE becomes 1, while a translation of 250 stays 250.
void Matrix34::set(const core::Matrix33& r, const core::Point3D& t) {
    const core::Point3D* axes[] = {&r.X, &r.Y, &r.Z};
    for (int c = 0; c < 3; ++c) {
        m[3 * c] = static_cast<float>(axes[c]->x) * UNFIX;
        m[3 * c + 1] = static_cast<float>(axes[c]->y) * UNFIX;
        m[3 * c + 2] = static_cast<float>(axes[c]->z) * UNFIX;
    }
    m[9] = static_cast<float>(t.x);
    m[10] = static_cast<float>(t.y);
    m[11] = static_cast<float>(t.z);
}

void Matrix34::getTranslation(core::Point3D& out) const {
    out.set(core::arith::f2i(m[9]), core::arith::f2i(m[10]), core::arith::f2i(m[11]));
}

// Truncation means an entry that rounding left just under a whole fixed-point step drops to the
// step nearer zero, so a trip to float and back can lose one unit.
void Matrix34::getRotation(core::Matrix33& out) const {
    const float one = static_cast<float>(core::math::FM::ONE);
    core::Point3D* axes[] = {&out.X, &out.Y, &out.Z};
    for (int c = 0; c < 3; ++c)
        axes[c]->set(core::arith::f2i(m[3 * c] * one), core::arith::f2i(m[3 * c + 1] * one),
                     core::arith::f2i(m[3 * c + 2] * one));
}

Matrix34::Matrix34(platform::DataInputStream& in) {
    for (float& e : m) e = in.readFloat();
}

core::String Matrix34::toString() const {
    core::String s;
    for (int c = 0; c < 4; ++c) {
        s +=
            Mathf::toText(m[3 * c]) + u"," + Mathf::toText(m[3 * c + 1]) + u"," + Mathf::toText(m[3 * c + 2]);
        s += u'\n';
    }
    return s;
}

void Matrix34::setIdentity() { m = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}; }

void Matrix34::set(const Quaternion& q, const Vector3D& t) {
    set(q, true);
    // Adding acts as assignment here, because the call above has zeroed m[9..11].
    translate(t);
}

// A quarter turn about Z has w = z = 0.7071: m[0] and m[4] become 1 - 2 * 0.5 = 0, m[1] becomes 1
// and m[3] becomes -1, so X turns into Y.
void Matrix34::set(const Quaternion& q, bool clearTranslation) {
    float w = q.w, x = q.x, y = q.y, z = q.z;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + z * w);
    m[2] = 2.0f * (x * z - y * w);
    m[3] = 2.0f * (x * y - z * w);
    m[4] = 1.0f - 2.0f * (x * x + z * z);
    m[5] = 2.0f * (y * z + x * w);
    m[6] = 2.0f * (x * z + y * w);
    m[7] = 2.0f * (y * z - x * w);
    m[8] = 1.0f - 2.0f * (x * x + y * y);
    if (clearTranslation) m[9] = m[10] = m[11] = 0.0f;
}

void Matrix34::set(const DualQuat& d) {
    const Quaternion& r = d.real;
    const Quaternion& e = d.dual;
    float w = r.w, x = r.x, y = r.y, z = r.z;
    float dw = e.w, dx = e.x, dy = e.y, dz = e.z;
    m[0] = w * w + x * x - y * y - z * z;
    m[1] = 2.0f * (x * y + z * w);
    m[2] = 2.0f * (x * z - y * w);
    m[3] = 2.0f * (x * y - z * w);
    m[4] = w * w - x * x + y * y - z * z;
    m[5] = 2.0f * (y * z + x * w);
    m[6] = 2.0f * (x * z + y * w);
    m[7] = 2.0f * (y * z - x * w);
    m[8] = w * w - x * x - y * y + z * z;
    // The translation is twice the vector part of dual times the conjugate of real. With real (1,
    // 0, 0, 0) and dx = 1.5, m[9] is 3. Nothing divides by the squared length of real, so that
    // factor stays in all twelve elements.
    m[9] = 2.0f * (dx * w - dw * x - dy * z + dz * y);
    m[10] = 2.0f * (dx * z - dw * y + dy * w - dz * x);
    m[11] = 2.0f * (-dx * y - dw * z + dy * x + dz * w);
}

void Matrix34::invert() {
    float m1 = m[1], m2 = m[2], m3 = m[3], m5 = m[5], m6 = m[6], m7 = m[7];
    Vector3D t;
    t.set(m[9], m[10], m[11]);
    // Must run before the swaps below, as it needs the rotation still untransposed. The new
    // translation is -Rᵀ·T: if R turns X into Y and T is (5, 0, 0), invRotate gives (0, -5, 0) and
    // the result is (0, 5, 0).
    invRotate(t);
    m[9] = -t.x;
    m[10] = -t.y;
    m[11] = -t.z;
    m[1] = m3;
    m[3] = m1;
    m[2] = m6;
    m[6] = m2;
    m[5] = m7;
    m[7] = m5;
}

void Matrix34::postMultiply(const Quaternion& q) {
    Matrix34 r;
    r.set(q, true);
    postMultiply(r);
}

// Moves along the matrix's own axes: if the linear part turns X into Y, v = (1, 0, 0) adds (0, 1,
// 0) to the translation, where translate would add (1, 0, 0).
void Matrix34::postMultiply(const Vector3D& v) {
    Matrix34 t;
    t.setTranslation(v);
    postMultiply(t);
}

void Matrix34::postMultiply(const Matrix34& b) {
    // Both operands are copied because m is overwritten while later columns still need the old
    // elements, and b may be the same object.
    const std::array<float, 12> a = m;
    const std::array<float, 12> c = b.m;
    // R[r][k] = x[3k + r]
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            m[3 * k + r] = a[r] * c[3 * k] + a[3 + r] * c[3 * k + 1] + a[6 + r] * c[3 * k + 2];
        // The unstored bottom row counts as (0, 0, 0, 1), so the old translation a[9 + r] joins in
        // this column only.
        m[9 + r] = a[r] * c[9] + a[3 + r] * c[10] + a[6 + r] * c[11] + a[9 + r];
    }
}

void Matrix34::preMultiply(const Matrix34& b) {
    Matrix34 t(b);
    t.postMultiply(*this);
    m = t.m;
}

void Matrix34::translate(const Vector3D& v) {
    m[9] += v.x;
    m[10] += v.y;
    m[11] += v.z;
}

void Matrix34::setTranslation(const Vector3D& v) {
    m[9] = v.x;
    m[10] = v.y;
    m[11] = v.z;
}

void Matrix34::getTranslation(Vector3D& out) const { out.set(m[9], m[10], m[11]); }

void Matrix34::transform(Vector3D& v) const {
    float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[3] * y + m[6] * z + m[9];
    v.y = m[1] * x + m[4] * y + m[7] * z + m[10];
    v.z = m[2] * x + m[5] * y + m[8] * z + m[11];
}

// Undoes transform in reverse order: the translation comes off first, then the transposed linear
// part is applied as dot products with the columns.
void Matrix34::invTransform(Vector3D& v) const {
    float x = v.x - m[9], y = v.y - m[10], z = v.z - m[11];
    v.x = m[0] * x + m[1] * y + m[2] * z;
    v.y = m[3] * x + m[4] * y + m[5] * z;
    v.z = m[6] * x + m[7] * y + m[8] * z;
}

// Leaves the translation out, which suits directions and offsets rather than points.
void Matrix34::rotate(Vector3D& v) const {
    float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[3] * y + m[6] * z;
    v.y = m[1] * x + m[4] * y + m[7] * z;
    v.z = m[2] * x + m[5] * y + m[8] * z;
}

void Matrix34::invRotate(Vector3D& v) const {
    float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[1] * y + m[2] * z;
    v.y = m[3] * x + m[4] * y + m[5] * z;
    v.z = m[6] * x + m[7] * y + m[8] * z;
}

// s starts as the identity, so only the diagonal is filled in. Multiplying on the right scales the
// X, Y and Z columns by sx, sy and sz and keeps the translation.
void Matrix34::scale(float sx, float sy, float sz) {
    Matrix34 s;
    s.m[0] = sx;
    s.m[4] = sy;
    s.m[8] = sz;
    postMultiply(s);
}

}  // namespace mathf
