/*
 * Converts 3x4 and 4x4 transforms into the real and dual parts, and runs the class's pool of
 * temporaries. Both matrix forms end in the twelve-float set().
 */
#include "mathf/DualQuat.h"

#include "core/math/Pool.h"
#include "mathf/Matrix34.h"
#include "mathf/Matrix44.h"

namespace mathf {

core::ArrayRef<std::shared_ptr<DualQuat>> DualQuat::locals;
int32_t DualQuat::localStackPtr = 0;

std::shared_ptr<DualQuat> DualQuat::getLocal() { return core::pool::take(locals, localStackPtr, CLASS_NAME); }
void DualQuat::freeLocal(const DualQuat&) { core::pool::give(localStackPtr, CLASS_NAME); }
void DualQuat::freeLocal(const std::shared_ptr<DualQuat>&) { core::pool::give(localStackPtr, CLASS_NAME); }
void DualQuat::DualQuat_globalStaticCreate() { locals = core::pool::create<DualQuat>(); }
void DualQuat::DualQuat_globalStaticDestroy() { locals.reset(); }

core::String DualQuat::toString() const { return real.toString() + u" - " + dual.toString(); }

void DualQuat::set(const Matrix34& m) {
    const float* a = m.m.data();
    set(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
}

void DualQuat::set(const Matrix44& m) {
    // Columns are four floats apart here, so elements 3, 7, 11 and 15, the bottom row, are left
    // out.
    const float* a = m.m.data();
    set(a[0], a[1], a[2], a[4], a[5], a[6], a[8], a[9], a[10], a[12], a[13], a[14]);
}

void DualQuat::set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                   float m9, float m10, float m11) {
    // real must be set first, as the product below uses it. With no rotation and translation (2,
    // 4, 6), dual becomes (1, 1, 2, 3).
    real.set(m0, m1, m2, m3, m4, m5, m6, m7, m8);
    dual.set(1.0f, m9 * 0.5f, m10 * 0.5f, m11 * 0.5f);
    dual.mul(real);
}

}  // namespace mathf
