#pragma once
// A rigid transform as a dual quaternion, the form the CPU skinning blends joints in. A rotation
// r with translation t is held as real = r, dual = (1, t/2) · r: the scalar 1 of the left factor
// (not 0) only carries the real part along, since the matrix conversions read nothing but the
// vector part of 2 · dual · conjugate(real), which is t for a unit r.
#include <cstdint>
#include <memory>

#include "base/Types.h"
#include "mathf/Quaternion.h"

namespace mathf {

class Matrix34;
class Matrix44;

class DualQuat {
  public:
    static constexpr const char* CLASS_NAME = "mathf.DualQuat";
    // The pool of 16 temporaries (core/Pool.h).
    static core::ArrayRef<std::shared_ptr<DualQuat>> locals;
    static int32_t localStackPtr;

    Quaternion real;
    Quaternion dual;

    DualQuat() = default;

    const char* getClassTypeName() const { return CLASS_NAME; }
    // The text of real, " - ", the text of dual.
    core::String toString() const;

    void set(const DualQuat& d) {
        real.set(d.real);
        dual.set(d.dual);
    }
    void set(const Matrix34& m);
    void set(const Matrix44& m);
    // From a 3x4 transform given column by column: X, Y, Z axis columns, then the translation.
    void set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
             float m9, float m10, float m11);
    float dot(const DualQuat& d) const { return real.dot(d.real) + dual.dot(d.dual); }
    Quaternion& getReal() { return real; }
    Quaternion& getDual() { return dual; }
    void negate() {
        real.neg();
        dual.neg();
    }
    void conjugate() {
        real.conjugate();
        dual.conjugate();
    }
    // The squared length of the real part.
    float getScale() const { return real.dot(real); }
    // this += w · d, all eight components; no normalisation.
    void addWeighted(const DualQuat& d, float w) {
        real.w += w * d.real.w;
        real.x += w * d.real.x;
        real.y += w * d.real.y;
        real.z += w * d.real.z;
        dual.w += w * d.dual.w;
        dual.x += w * d.dual.x;
        dual.y += w * d.dual.y;
        dual.z += w * d.dual.z;
    }

    // Pool (core/Pool.h): a take hands out the next temporary as its last user left it.
    static std::shared_ptr<DualQuat> getLocal();
    // Gives back whatever was taken last; the argument is not looked at.
    static void freeLocal(const DualQuat&);
    static void freeLocal(const std::shared_ptr<DualQuat>&);
    static void DualQuat_globalStaticCreate();
    static void DualQuat_globalStaticDestroy();
};

}  // namespace mathf
