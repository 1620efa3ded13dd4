#pragma once
// The single-precision rigid transform: a 3x3 linear part and a translation, column-major, one
// column per axis: m[0..2] X, m[3..5] Y, m[6..8] Z, m[9..11] the translation; p maps to R·p + T.
// It is also the bridge between the fixed-point transforms of the game logic and the renderer.
#include <array>
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace mathf {

class Vector3D;
class Quaternion;
class DualQuat;

}  // namespace mathf

namespace core {
class Matrix33;
class Point3D;
}  // namespace core

namespace platform {
class DataInputStream;
}

namespace mathf {

class Matrix34 {
  public:
    static constexpr const char* CLASS_NAME = "mathf.Matrix34";
    // The pool of 16 temporaries (core/Pool.h).
    static core::ArrayRef<std::shared_ptr<Matrix34>> locals;
    static int32_t localStackPtr;

    std::array<float, 12> m{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};

    Matrix34() = default;
    // Stream form: m[0] to m[11] as big-endian floats, 48 bytes; a short stream throws
    // core::IOException.
    explicit Matrix34(platform::DataInputStream& in);

    const char* getClassTypeName() const { return CLASS_NAME; }
    // One line per column (X, Y, Z, translation), numbers separated by commas, each line ended
    // by a line feed.
    core::String toString() const;

    void setIdentity();
    void set(const Matrix34& other) { m = other.m; }
    // The same copy for callers that hold a plain pointer.
    void set_cpp(const Matrix34* other) { m = other->m; }
    // From the fixed-point frame: the axis columns of r scaled by 1/FM::ONE, t unscaled.
    void set(const core::Matrix33& r, const core::Point3D& t);
    // Rotation of q, translation t.
    void set(const Quaternion& q, const Vector3D& t);
    // Linear part = the rotation matrix of q (assumed of unit length); the translation becomes 0
    // when clearTranslation, else stays.
    void set(const Quaternion& q, bool clearTranslation);
    // From a dual quaternion; the homogeneous diagonal scales by the squared length of the real
    // part instead of distorting the rotation.
    void set(const DualQuat& d);
    // Rigid inverse: exact only when the linear part is a rotation.
    void invert();
    // this = this · Rot(q).
    void postMultiply(const Quaternion& q);
    // this = this · Trans(v).
    void postMultiply(const Vector3D& v);
    // this = this · b (b acts first on points); b may be this matrix.
    void postMultiply(const Matrix34& b);
    // this = b · this; b may be this matrix.
    void preMultiply(const Matrix34& b);
    void translate(const Vector3D& v);
    void setTranslation(const Vector3D& v);
    void getTranslation(Vector3D& out) const;
    // Back to fixed point, truncated toward zero: the translation unscaled, the axis columns
    // times FM::ONE.
    void getTranslation(core::Point3D& out) const;
    void getRotation(core::Matrix33& out) const;
    void transform(Vector3D& v) const;
    // v = Rᵀ·(v - T).
    void invTransform(Vector3D& v) const;
    void rotate(Vector3D& v) const;
    void invRotate(Vector3D& v) const;
    // this = this · diag(sx, sy, sz).
    void scale(float sx, float sy, float sz);

    // Pool (core/Pool.h): a take hands out the next temporary as its last user left it.
    static std::shared_ptr<Matrix34> getLocal();
    static std::shared_ptr<Matrix34> getLocal(const Matrix34& other);
    // Gives back whatever was taken last; the argument is not looked at.
    static void freeLocal(const Matrix34&);
    static void freeLocal(const std::shared_ptr<Matrix34>&);

    // 1 / the fixed-point one, kept apart from Mathf::UNFIX.
    static float UNFIX;
    static void Matrix34_globalStaticCreate();
    static void Matrix34_globalStaticDestroy();
};

}  // namespace mathf
