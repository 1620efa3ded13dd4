/*
 * Implements the vector's arithmetic, its stream form and its pool of temporaries. getLocal takes
 * a temporary at localStackPtr and freeLocal gives the last one back, so takes and gives must be
 * paired in stack order. The arithmetic writes its result into x, y and z of the vector it is
 * called on, which is why some methods copy their operands first.
 */
#include "mathf/Vector3D.h"

#include <cmath>

#include "core/math/Pool.h"
#include "mathf/Mathf.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace mathf {

core::ArrayRef<std::shared_ptr<Vector3D>> Vector3D::locals;
int32_t Vector3D::localStackPtr = 0;

std::shared_ptr<Vector3D> Vector3D::getLocal() { return core::pool::take(locals, localStackPtr, CLASS_NAME); }
// The temporary still holds its last user's values, so this overload overwrites all three
// components before handing it out.
std::shared_ptr<Vector3D> Vector3D::getLocal(const Vector3D& v) {
    auto l = getLocal();
    l->set(v);
    return l;
}
std::shared_ptr<Vector3D> Vector3D::getLocal(float ax, float ay, float az) {
    auto l = getLocal();
    l->set(ax, ay, az);
    return l;
}
void Vector3D::freeLocal(const Vector3D&) { core::pool::give(localStackPtr, CLASS_NAME); }
void Vector3D::freeLocal(const std::shared_ptr<Vector3D>&) { core::pool::give(localStackPtr, CLASS_NAME); }
void Vector3D::Vector3D_globalStaticCreate() { locals = core::pool::create<Vector3D>(); }
void Vector3D::Vector3D_globalStaticDestroy() { locals.reset(); }

// The read order must match the write order in serialize.
Vector3D::Vector3D(platform::DataInputStream& in) {
    x = in.readFloat();
    y = in.readFloat();
    z = in.readFloat();
}

std::shared_ptr<Vector3D> Vector3D::deserialize(platform::DataInputStream& in) {
    return std::make_shared<Vector3D>(in);
}

void Vector3D::serialize(platform::DataOutputStream& out) const {
    out.writeFloat(x);
    out.writeFloat(y);
    out.writeFloat(z);
}

core::String Vector3D::toString() const {
    return u"(" + Mathf::toText(x) + u", " + Mathf::toText(y) + u", " + Mathf::toText(z) + u")";
}

void Vector3D::set(const core::Array<int32_t>& a, int offset) {
    // All three elements are read before x changes, so a bad offset leaves the vector as it was.
    // The index is widened to 64 bits so that offset + 2 cannot overflow.
    int32_t ax = a[offset], ay = a[int64_t{offset} + 1], az = a[int64_t{offset} + 2];
    x = static_cast<float>(ax) * Mathf::UNFIX;
    y = static_cast<float>(ay) * Mathf::UNFIX;
    z = static_cast<float>(az) * Mathf::UNFIX;
}

float Vector3D::get(int index) const {
    switch (index) {
        case 0:
            return x;
        case 1:
            return y;
        case 2:
            return z;
        default:
            return 0.0f;
    }
}

void Vector3D::cross(const Vector3D& a, const Vector3D& b) {
    // Copied first because a or b may be this vector: writing x would change an operand of the y
    // and z lines.
    float ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    x = ay * bz - az * by;
    y = az * bx - ax * bz;
    z = ax * by - ay * bx;
}

void Vector3D::unit() { scale(1.0f / length()); }

// The root is taken in double, but the sum of squares is a float and can already have overflowed
// to infinity.
float Vector3D::length() const { return static_cast<float>(std::sqrt(static_cast<double>(sqLength()))); }

float Vector3D::distanceTo(const Vector3D& v) const {
    return static_cast<float>(std::sqrt(static_cast<double>(squaredDistanceTo(v))));
}

float Vector3D::squaredDistanceTo(const Vector3D& v) const {
    float dx = v.x - x, dy = v.y - y, dz = v.z - z;
    return dx * dx + dy * dy + dz * dz;
}

// t = 0 gives a, and t is not clamped. Each line reads just its own component of b, so b may be
// this vector.
void Vector3D::setBlend(const Vector3D& a, const Vector3D& b, float t) {
    float ax = a.x, ay = a.y, az = a.z;
    x = ax + (b.x - ax) * t;
    y = ay + (b.y - ay) * t;
    z = az + (b.z - az) * t;
}

// Moves this vector towards v: from 2 to 10 with t = 0.25 gives 0.25 * 10 + 0.75 * 2 = 4.
void Vector3D::blend(const Vector3D& v, float t) {
    float u = 1.0f - t;
    x = t * v.x + u * x;
    y = t * v.y + u * y;
    z = t * v.z + u * z;
}

void Vector3D::get(core::Array<float>& a, int offset) const {
    // Bounds are checked for all three before anything is written.
    (void)a[int64_t{offset} + 2];
    a[offset] = x;
    a[int64_t{offset} + 1] = y;
    a[int64_t{offset} + 2] = z;
}

void Vector3D::setMin(float ax, float ay, float az) {
    if (ax < x) x = ax;
    if (ay < y) y = ay;
    if (az < z) z = az;
}

void Vector3D::setMax(float ax, float ay, float az) {
    if (ax > x) x = ax;
    if (ay > y) y = ay;
    if (az > z) z = az;
}

}  // namespace mathf
