/*
 * Builds, multiplies and applies 4x4 float matrices. Quaternions and dual quaternions are first
 * turned into a Matrix34 and then widened, so those formulas live in one place. The multiplies
 * carry the fourth row along, but of the point operations only transformHomogene reads it. The
 * pool of temporaries and its index are shared by all users of the class and need the static
 * set-up first.
 */
#include "mathf/Matrix44.h"

#include "core/math/Pool.h"
#include "mathf/DualQuat.h"
#include "mathf/Mathf.h"
#include "mathf/Matrix34.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"

namespace mathf {

core::ArrayRef<std::shared_ptr<Matrix44>> Matrix44::locals;
int32_t Matrix44::localStackPtr = 0;

std::shared_ptr<Matrix44> Matrix44::getLocal() { return core::pool::take(locals, localStackPtr, CLASS_NAME); }
std::shared_ptr<Matrix44> Matrix44::getLocal(const Matrix44& other) {
    auto l = getLocal();
    l->set(other);
    return l;
}
void Matrix44::freeLocal(const Matrix44&) { core::pool::give(localStackPtr, CLASS_NAME); }
void Matrix44::freeLocal(const std::shared_ptr<Matrix44>&) { core::pool::give(localStackPtr, CLASS_NAME); }
void Matrix44::Matrix44_globalStaticCreate() { locals = core::pool::create<Matrix44>(); }
void Matrix44::Matrix44_globalStaticDestroy() { locals.reset(); }

core::String Matrix44::toString() const {
    core::String s;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (r > 0) s += u',';
            s += Mathf::toText(m[4 * c + r]);
        }
        s += u'\n';
    }
    return s;
}

void Matrix44::setIdentity() {
    m = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}

void Matrix44::set(const Matrix34& a) {
    for (int c = 0; c < 4; ++c) {
        m[4 * c] = a.m[3 * c];
        m[4 * c + 1] = a.m[3 * c + 1];
        m[4 * c + 2] = a.m[3 * c + 2];
        m[4 * c + 3] = 0.0f;
    }
    // The loop has put 0 in the whole fourth row; the corner must be 1 for the translation to take
    // effect in later products.
    m[15] = 1.0f;
}

void Matrix44::set(const Quaternion& q) {
    Matrix34 r;
    r.set(q, true);
    set(r);
}

// The corner element stays 1, so the squared length of the real part remains as a scale in the
// result unless that part has unit length.
void Matrix44::set(const DualQuat& d) {
    Matrix34 r;
    r.set(d);
    set(r);
}

void Matrix44::postMultiply(const Matrix34& b) {
    const std::array<float, 16> a = m;
    const std::array<float, 12>& c = b.m;
    for (int r = 0; r < 4; ++r) {
        float a0 = a[r], a1 = a[4 + r], a2 = a[8 + r], a3 = a[12 + r];
        for (int k = 0; k < 3; ++k) m[4 * k + r] = a0 * c[3 * k] + a1 * c[3 * k + 1] + a2 * c[3 * k + 2];
        // The columns of b end in 0, 0, 0 and 1, so a3 enters only here.
        m[12 + r] = a0 * c[9] + a1 * c[10] + a2 * c[11] + a3;
    }
}

void Matrix44::postMultiply(const Matrix44& b) {
    const std::array<float, 16> a = m;
    // This copy is what lets b be this matrix: row 0 of the result is written before row 1 reads
    // c.
    const std::array<float, 16> c = b.m;
    for (int r = 0; r < 4; ++r) {
        float a0 = a[r], a1 = a[4 + r], a2 = a[8 + r], a3 = a[12 + r];
        for (int k = 0; k < 4; ++k)
            m[4 * k + r] = a0 * c[4 * k] + a1 * c[4 * k + 1] + a2 * c[4 * k + 2] + a3 * c[4 * k + 3];
    }
}

void Matrix44::preMultiply(const Matrix44& b) {
    Matrix44 t(b);
    t.postMultiply(*this);
    m = t.m;
}

void Matrix44::transform(Vector3D& v) const {
    float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    v.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    v.z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

void Matrix44::transformHomogene(Vector3D& v) const {
    float x = v.x, y = v.y, z = v.z;
    // w has to be computed before transform overwrites v, and must not be 0. With m[11] = -1 and
    // the rest of the fourth row 0, a point at z = -4 gets w = 4 and is scaled by 0.25.
    float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    transform(v);
    v.scale(1.0f / w);
}

// Rᵀ·(v - T), which reverses transform when the linear part is a pure rotation.
void Matrix44::invTransform(Vector3D& v) const {
    float x = v.x - m[12], y = v.y - m[13], z = v.z - m[14];
    v.x = m[0] * x + m[1] * y + m[2] * z;
    v.y = m[4] * x + m[5] * y + m[6] * z;
    v.z = m[8] * x + m[9] * y + m[10] * z;
}

void Matrix44::rotate(Vector3D& v) const {
    float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[4] * y + m[8] * z;
    v.y = m[1] * x + m[5] * y + m[9] * z;
    v.z = m[2] * x + m[6] * y + m[10] * z;
}

void Matrix44::invRotate(Vector3D& v) const {
    float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[1] * y + m[2] * z;
    v.y = m[4] * x + m[5] * y + m[6] * z;
    v.z = m[8] * x + m[9] * y + m[10] * z;
}

// Replaces the whole matrix, dropping any earlier content; scaleUniform is the one that keeps it.
void Matrix44::setUniformScale(float s) {
    setIdentity();
    m[0] *= s;
    m[5] *= s;
    m[10] *= s;
}

void Matrix44::scaleUniform(float s) {
    Matrix44 t;
    t.setUniformScale(s);
    postMultiply(t);
}

// Calling it twice restores the matrix. A translation of (5, 0, 0) becomes (-5, 0, 0) whatever the
// rotation, and the fourth row is untouched.
void Matrix44::invertLinearPart() {
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
    m[12] = -m[12];
    m[13] = -m[13];
    m[14] = -m[14];
}

// Matches multiplying by a translation from the left as long as the fourth row is (0, 0, 0, 1);
// otherwise that product would also change the other columns.
void Matrix44::translate(float x, float y, float z) {
    m[12] += x;
    m[13] += y;
    m[14] += z;
}

}  // namespace mathf
