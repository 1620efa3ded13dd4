#pragma once
// The single-precision 4x4 matrix in the layout the GL matrix calls take directly:
// column-major, element m[4·column + row], translation in m[12..14].
#include <array>

#include "core/Types.h"
#include "mathf/LocalPool.h"

namespace mathf {

class Vector3D;
class Quaternion;
class Matrix34;
class DualQuat;

class Matrix44 {
public:
    std::array<float, 16> m{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    Matrix44() = default;

    const char* getClassTypeName() const { return "mathf.Matrix44"; }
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

    static Matrix44& getLocal() { return sPool.take(); }
    static Matrix44& getLocal(const Matrix44& other) {
        Matrix44& l = sPool.take();
        l.set(other);
        return l;
    }
    static void freeLocal(const Matrix44&) { sPool.give(); }
    static int getLocalStackPtr() { return sPool.stackPtr(); }
    static void Matrix44_globalStaticCreate() { sPool.create(); }
    static void Matrix44_globalStaticDestroy() { sPool.destroy(); }

private:
    static inline LocalPool<Matrix44> sPool;
};

}  // namespace mathf
