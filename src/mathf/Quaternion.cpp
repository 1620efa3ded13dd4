/*
 * Implements rotations as quaternions: products, turning vectors, blending, and conversion from
 * angles, matrices or a pair of directions. Both product orders go through hamilton and each
 * vector rotation through rotate, while the blends and shortestArc finish in normalize, whose
 * return value tells whether a usable length was found. Arithmetic is in float, with roots and
 * trigonometry taken in double and rounded back. The pool of temporaries and its index are static
 * state that needs the set-up call before getLocal.
 */
#include "mathf/Quaternion.h"

#include <cmath>

#include "core/math/Pool.h"
#include "mathf/Mathf.h"
#include "mathf/Matrix34.h"
#include "mathf/Matrix44.h"
#include "mathf/Vector3D.h"
#include "platform/DataInputStream.h"

namespace mathf {

core::ArrayRef<std::shared_ptr<Quaternion>> Quaternion::locals;
int32_t Quaternion::localStackPtr = 0;

std::shared_ptr<Quaternion> Quaternion::getLocal() {
    return core::pool::take(locals, localStackPtr, CLASS_NAME);
}
void Quaternion::freeLocal(const Quaternion&) { core::pool::give(localStackPtr, CLASS_NAME); }
void Quaternion::freeLocal(const std::shared_ptr<Quaternion>&) {
    core::pool::give(localStackPtr, CLASS_NAME);
}
void Quaternion::Quaternion_globalStaticCreate() { locals = core::pool::create<Quaternion>(); }
void Quaternion::Quaternion_globalStaticDestroy() { locals.reset(); }

namespace {
float sqrtf64(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
float sinf64(float v) { return static_cast<float>(std::sin(static_cast<double>(v))); }
float cosf64(float v) { return static_cast<float>(std::cos(static_cast<double>(v))); }
}  // namespace

// The scalar comes first in the stream, whereas toString prints it last.
Quaternion::Quaternion(platform::DataInputStream& in) {
    w = in.readFloat();
    x = in.readFloat();
    y = in.readFloat();
    z = in.readFloat();
}

core::String Quaternion::toString() const {
    return u"(" + Mathf::toText(x) + u"," + Mathf::toText(y) + u"," + Mathf::toText(z) + u"|" +
           Mathf::toText(w) + u")";
}

void Quaternion::add(const Quaternion& q) { set(w + q.w, x + q.x, y + q.y, z + q.z); }
void Quaternion::sub(const Quaternion& q) { set(w - q.w, x - q.x, y - q.y, z - q.z); }
void Quaternion::mul(float s) { set(w * s, x * s, y * s, z * s); }
void Quaternion::div(float s) { set(w / s, x / s, y / s, z / s); }
void Quaternion::neg() { set(-w, -x, -y, -z); }

namespace {
// r = a · b (Hamilton); all inputs are read before r is written.
void hamilton(float aw, float ax, float ay, float az, float bw, float bx, float by, float bz, Quaternion& r) {
    r.set(aw * bw - ax * bx - ay * by - az * bz,  //
          aw * bx + ax * bw + ay * bz - az * by,  //
          aw * by - ax * bz + ay * bw + az * bx,  //
          aw * bz + ax * by - ay * bx + az * bw);
}
}  // namespace

void Quaternion::mul(const Quaternion& q) { hamilton(w, x, y, z, q.w, q.x, q.y, q.z, *this); }
void Quaternion::prepend(const Quaternion& q) { hamilton(q.w, q.x, q.y, q.z, w, x, y, z, *this); }

// Compares components, not rotations: q and -q turn vectors alike but are unequal here. The
// address test makes a quaternion holding NaN equal to itself, though not to a copy.
bool Quaternion::isEqual(const Quaternion& q) const {
    if (&q == this) return true;
    return w == q.w && x == q.x && y == q.y && z == q.z;
}

namespace {
// (qw, qv) · (0, v) · (qw, -qv), written out.
void rotate(float qw, float qx, float qy, float qz, float& vx, float& vy, float& vz) {
    // First product, q·(0, v), kept in temporaries because the second still needs all of it. The
    // scalar of the final result is 0 and is not computed. Without unit length the vector also
    // grows by the squared length: q = (2, 0, 0, 0) makes it four times as long.
    float tw = -qx * vx - qy * vy - qz * vz;
    float tx = qw * vx + qy * vz - qz * vy;
    float ty = qw * vy - qx * vz + qz * vx;
    float tz = qw * vz + qx * vy - qy * vx;
    vx = -tw * qx + tx * qw - ty * qz + tz * qy;
    vy = -tw * qy + tx * qz + ty * qw - tz * qx;
    vz = -tw * qz - tx * qy + ty * qx + tz * qw;
}
}  // namespace

void Quaternion::transform(core::Array<float>& a, int offset) const {
    int64_t o = offset;
    float vx = a[o], vy = a[o + 1], vz = a[o + 2];
    rotate(w, x, y, z, vx, vy, vz);
    a[o] = vx;
    a[o + 1] = vy;
    a[o + 2] = vz;
}

void Quaternion::transform(Vector3D& v) const { rotate(w, x, y, z, v.x, v.y, v.z); }
// Negating the vector part passes the conjugate without changing this quaternion.
void Quaternion::invTransform(Vector3D& v) const { rotate(w, -x, -y, -z, v.x, v.y, v.z); }

// (2, 0, 0, 0) has s = 4, becomes (1, 0, 0, 0) and returns 2. NaN fails every comparison, so it
// reaches the division and is returned as NaN.
float Quaternion::normalize() {
    float s = w * w + x * x + y * y + z * z;
    if (s < 0.0005f) return 0.0f;
    if (s >= 0.9995f && s <= 1.0005f) return 1.0f;
    float len = sqrtf64(s);
    mul(1.0f / len);
    return len;
}

float Quaternion::length() const { return sqrtf64(w * w + x * x + y * y + z * z); }

void Quaternion::makeRotation(float a, float b, float c) {
    float ha = a * 0.5f, hb = b * 0.5f, hc = c * 0.5f;
    Quaternion t1, t2;
    t1.set(cosf64(ha), 0.0f, sinf64(ha), 0.0f);
    t2.set(cosf64(hb), sinf64(hb), 0.0f, 0.0f);
    set(cosf64(hc), 0.0f, 0.0f, sinf64(hc));
    // The order fixes the result: t1 becomes Y times X, and the Z turn already in this object is
    // then multiplied by it from the left.
    t1.mul(t2);
    mul(t1);
}

// Half the angle is used because the quaternion acts on both sides of the vector: 90 degrees about
// Z gives (0.7071, 0, 0, 0.7071). The result has unit length only if the axis has.
void Quaternion::setRotation(float ax, float ay, float az, float angle) {
    float half = angle * 0.5f;
    float s = sinf64(half);
    set(cosf64(half), ax * s, ay * s, az * s);
}

bool Quaternion::isAlmost(const Quaternion& q, float eps) const {
    return std::fabs(w - q.w) < eps && eps * eps > x * q.x + y * q.y + z * q.z;
}

float Quaternion::nLerp(const Quaternion& p, const Quaternion& q, float t) {
    return nLerp(p.w, p.x, p.y, p.z, q.w, q.x, q.y, q.z, t);
}

float Quaternion::nLerp(float w1, float x1, float y1, float z1, float w2, float x2, float y2, float z2,
                        float t) {
    float d = x1 * x2 + w1 * w2 + y1 * y2 + z1 * z2;
    // q and -q are the same rotation, so the end with the negative dot product is flipped to take
    // the shorter way. Blending (1, 0, 0, 0) with (-1, 0, 0, 0) at t = 0.5 would otherwise give
    // zero. t is not clamped.
    if (d < 0.0f) {
        w2 = -w2;
        x2 = -x2;
        y2 = -y2;
        z2 = -z2;
    }
    set(w1 + (w2 - w1) * t, x1 + (x2 - x1) * t, y1 + (y2 - y1) * t, z1 + (z2 - z1) * t);
    return normalize();
}

float Quaternion::nLerp(const Quaternion& q, float t) {
    Quaternion p(*this);
    return nLerp(p, q, t);
}

void Quaternion::set(const Matrix34& m) {
    const float* a = m.m.data();
    set(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}

// Skips a[3] and a[7], the fourth-row elements between the columns.
void Quaternion::set(const Matrix44& m) {
    const float* a = m.m.data();
    set(a[0], a[1], a[2], a[4], a[5], a[6], a[8], a[9], a[10]);
}

void Quaternion::set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                     float m8) {
    // For a rotation matrix the trace is 4w² - 1, so s equals 4w; the identity has t = 3, s = 4
    // and w = 1. When the trace is not positive, the largest diagonal element picks the component
    // to solve first, which keeps the divisor s away from 0.
    float t = m0 + m4 + m8;
    if (t > 0.0f) {
        float s = 2.0f * sqrtf64(t + 1.0f);
        set(s / 4.0f, (m5 - m7) / s, (m6 - m2) / s, (m1 - m3) / s);
    } else if (m0 > m4 && m0 > m8) {
        // Here s is 4x. A half turn about X has the diagonal 1, -1, -1, so s = 4, x = 1 and w = 0.
        float s = 2.0f * sqrtf64(1.0f + m0 - m4 - m8);
        set((m5 - m7) / s, s / 4.0f, (m3 + m1) / s, (m6 + m2) / s);
    } else if (m4 > m8) {
        float s = 2.0f * sqrtf64(1.0f + m4 - m0 - m8);
        set((m6 - m2) / s, (m3 + m1) / s, s / 4.0f, (m7 + m5) / s);
    } else {
        float s = 2.0f * sqrtf64(1.0f + m8 - m0 - m4);
        set((m1 - m3) / s, (m6 + m2) / s, (m7 + m5) / s, s / 4.0f);
    }
}

// Adding the product of the lengths to the dot product gives a quaternion at half the angle once
// normalised, so a and b need not be unit vectors. For X and Y the sum is (1, 0, 0, 1), which
// becomes a quarter turn about Z.
void Quaternion::shortestArc(const Vector3D& a, const Vector3D& b) {
    Vector3D c;
    c.cross(a, b);
    float d = a.dot(b);
    set(sqrtf64(a.sqLength() * b.sqLength()) + d, c.x, c.y, c.z);
    float r = normalize();
    // NaN leaves here too, so bad input stays visible instead of turning into a fallback. A return
    // of 0 means the sum was too short to normalise: a negative dot product then selects the half
    // turn about Y, anything else, such as a zero vector, the identity.
    if (r > 0.0f || std::isnan(r)) return;
    if (d < 0.0f)
        setRotation(0.0f, 1.0f, 0.0f, Mathf::PI);
    else
        setIdentity();
}

}  // namespace mathf
