#pragma once
// The single-precision rotation: stored w, x, y, z, multiplied by the Hamilton product, rotating
// a vector v as q·v·q*. Nothing keeps it at unit length; callers normalise where they need it.
#include <memory>

#include "base/Types.h"

namespace platform {
class DataInputStream;
}

namespace mathf {

class Vector3D;
class Matrix34;
class Matrix44;

class Quaternion {
  public:
    static constexpr const char* CLASS_NAME = "mathf.Quaternion";
    // The pool of 16 temporaries (core/Pool.h).
    static core::ArrayRef<std::shared_ptr<Quaternion>> locals;
    static int32_t localStackPtr;

    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Quaternion() = default;
    // Stream form: w, x, y, z as big-endian floats, 16 bytes; a short stream throws
    // core::IOException.
    explicit Quaternion(platform::DataInputStream& in);

    const char* getClassTypeName() const { return CLASS_NAME; }
    // "(x,y,z|w)": the vector part first, the scalar last.
    core::String toString() const;

    void setIdentity() { set(1.0f, 0.0f, 0.0f, 0.0f); }
    void set(float aw, float ax, float ay, float az) {
        w = aw;
        x = ax;
        y = ay;
        z = az;
    }
    void set(const Quaternion& q) { set(q.w, q.x, q.y, q.z); }
    void add(const Quaternion& q);
    void sub(const Quaternion& q);
    void mul(float s);
    void div(float s);
    // this = this · q; q may be this quaternion.
    void mul(const Quaternion& q);
    // this = q · this; q may be this quaternion.
    void prepend(const Quaternion& q);
    bool isEqual(const Quaternion& q) const;
    void neg();
    void conjugate() {
        x = -x;
        y = -y;
        z = -z;
    }
    void setConjugate(const Quaternion& q) {
        set(q);
        conjugate();
    }
    // v = q·v·q* on a[offset..offset+2].
    void transform(core::Array<float>& a, int offset) const;
    void transform(Vector3D& v) const;
    // v = q*·v·q: the inverse rotation for a unit quaternion.
    void invTransform(Vector3D& v) const;
    // Returns 0 (left as is) below a squared length of 0.0005, 1 (left as is) within 0.9995 to
    // 1.0005, otherwise the length before scaling to unit length.
    float normalize();
    float length() const;
    // Rz(c) · Ry(a) · Rx(b): a about Y, b about X, c about Z; X acts first on a vector.
    void makeRotation(float a, float b, float c);
    // angle about the axis as given (not normalised).
    void setRotation(float ax, float ay, float az, float angle);
    // |w - q.w| < eps and eps² > dot of the two vector parts.
    bool isAlmost(const Quaternion& q, float eps) const;
    float dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    // Normalised linear blend from p to q, through the nearer hemisphere; returns normalize's result.
    float nLerp(const Quaternion& p, const Quaternion& q, float t);
    float nLerp(float w1, float x1, float y1, float z1, float w2, float x2, float y2, float z2, float t);
    float nLerp(const Quaternion& q, float t);
    // The rotation of the linear part (its three axis columns).
    void set(const Matrix34& m);
    void set(const Matrix44& m);
    // The rotation of a 3x3 matrix given column by column.
    void set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8);
    // The rotation that turns direction a into direction b.
    void shortestArc(const Vector3D& a, const Vector3D& b);

    // Pool (core/Pool.h): a take hands out the next temporary as its last user left it.
    static std::shared_ptr<Quaternion> getLocal();
    // Gives back whatever was taken last; the argument is not looked at.
    static void freeLocal(const Quaternion&);
    static void freeLocal(const std::shared_ptr<Quaternion>&);
    static void Quaternion_globalStaticCreate();
    static void Quaternion_globalStaticDestroy();
};

}  // namespace mathf
