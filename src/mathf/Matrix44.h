#pragma once
// The single-precision 4x4 matrix in the layout the GL matrix calls take directly:
// column-major, element m[4·column + row], translation in m[12..14].
#include <array>
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace mathf {

class Vector3D;
class Quaternion;
class Matrix34;
class DualQuat;

class Matrix44 {
  public:
    static constexpr const char* CLASS_NAME = "mathf.Matrix44";
    // The pool of 16 temporaries (core/Pool.h).
    static core::ArrayRef<std::shared_ptr<Matrix44>> locals;
    static int32_t localStackPtr;

    std::array<float, 16> m{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    Matrix44() = default;

    const char* getClassTypeName() const { return CLASS_NAME; }
    // One line per column (four elements in array order), numbers separated by commas, each line
    // ended by a line feed.
    core::String toString() const;

    void setIdentity();
    void set(const Matrix44& other) { m = other.m; }
    // The 3x4 matrix with the bottom row (0, 0, 0, 1).
    void set(const Matrix34& a);
    // The rotation of q, no translation.
    void set(const Quaternion& q);
    void set(const DualQuat& d);
    // this = this · B with B the 3x4 matrix extended by (0, 0, 0, 1); the fourth row of this
    // takes part, so a projective matrix stays projective.
    void postMultiply(const Matrix34& b);
    // this = this · b; b may be this matrix.
    void postMultiply(const Matrix44& b);
    // this = b · this.
    void preMultiply(const Matrix44& b);
    // v = R·v + T; the fourth row is not used.
    void transform(Vector3D& v) const;
    // R·v + T divided by the fourth row's w.
    void transformHomogene(Vector3D& v) const;
    void invTransform(Vector3D& v) const;
    void rotate(Vector3D& v) const;
    void invRotate(Vector3D& v) const;
    // diag(s, s, s, 1).
    void setUniformScale(float s);
    // this = this · diag(s, s, s, 1).
    void scaleUniform(float s);
    // Transposes the linear part and negates the translation without rotating it: the inverse
    // only of a pure translation (a rigid inverse is Matrix34::invert).
    void invertLinearPart();
    // A translation applied after the current transform.
    void translate(float x, float y, float z);

    // Pool (core/Pool.h): a take hands out the next temporary as its last user left it.
    static std::shared_ptr<Matrix44> getLocal();
    static std::shared_ptr<Matrix44> getLocal(const Matrix44& other);
    // Gives back whatever was taken last; the argument is not looked at.
    static void freeLocal(const Matrix44&);
    static void freeLocal(const std::shared_ptr<Matrix44>&);
    static void Matrix44_globalStaticCreate();
    static void Matrix44_globalStaticDestroy();
};

}  // namespace mathf
