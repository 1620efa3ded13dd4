#pragma once
// The single-precision 3D vector of the 3D half of the game. Operations change the vector they
// are called on and return only scalars; scratch vectors come from the pool of 16.
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace platform {
class DataInputStream;
class DataOutputStream;
}  // namespace platform

namespace mathf {

class Vector3D {
  public:
    static constexpr const char* CLASS_NAME = "mathf.Vector3D";
    // The pool of 16 temporaries (core/Pool.h).
    static core::ArrayRef<std::shared_ptr<Vector3D>> locals;
    static int32_t localStackPtr;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3D() = default;
    // Stream form: x, y, z as big-endian floats, 12 bytes; a short stream throws core::IOException.
    explicit Vector3D(platform::DataInputStream& in);
    static std::shared_ptr<Vector3D> deserialize(platform::DataInputStream& in);
    void serialize(platform::DataOutputStream& out) const;

    const char* getClassTypeName() const { return CLASS_NAME; }
    // "(x, y, z)" with each number in the runtime's double text.
    core::String toString() const;

    void set(float ax, float ay, float az) {
        x = ax;
        y = ay;
        z = az;
    }
    void set(const Vector3D& v) { set(v.x, v.y, v.z); }
    // A fixed-point triple a[offset..offset+2] to float.
    void set(const core::Array<int32_t>& a, int offset);
    void add(float ax, float ay, float az) {
        x += ax;
        y += ay;
        z += az;
    }
    void sub(float ax, float ay, float az) {
        x -= ax;
        y -= ay;
        z -= az;
    }
    void add(const Vector3D& v) { add(v.x, v.y, v.z); }
    void sub(const Vector3D& v) { sub(v.x, v.y, v.z); }
    void negate() {
        x = -x;
        y = -y;
        z = -z;
    }
    // x, y, z for 0, 1, 2; 0 for any other index.
    float get(int index) const;
    float dot(const Vector3D& v) const { return x * v.x + y * v.y + z * v.z; }
    // this = a x b; a or b may be this vector.
    void cross(const Vector3D& a, const Vector3D& b);
    // A zero vector becomes NaN, as IEEE division by zero gives.
    void unit();
    float sqLength() const { return x * x + y * y + z * z; }
    float length() const;
    float distanceTo(const Vector3D& v) const;
    float squaredDistanceTo(const Vector3D& v) const;
    void setBlend(const Vector3D& a, const Vector3D& b, float t);
    void blend(const Vector3D& v, float t);
    void scale(float s) {
        x *= s;
        y *= s;
        z *= s;
    }
    void div(float s) { scale(1.0f / s); }
    void mul(float s) { scale(s); }
    void get(core::Array<float>& a, int offset) const;
    // Strict comparisons: an equal or NaN argument leaves the component.
    void setMin(float ax, float ay, float az);
    void setMax(float ax, float ay, float az);
    void setMin(const Vector3D& v) { setMin(v.x, v.y, v.z); }
    void setMax(const Vector3D& v) { setMax(v.x, v.y, v.z); }

    // Pool (core/Pool.h): a take hands out the next temporary as its last user left it.
    static std::shared_ptr<Vector3D> getLocal();
    static std::shared_ptr<Vector3D> getLocal(const Vector3D& v);
    static std::shared_ptr<Vector3D> getLocal(float ax, float ay, float az);
    // Gives back whatever was taken last; the argument is not looked at.
    static void freeLocal(const Vector3D&);
    static void freeLocal(const std::shared_ptr<Vector3D>&);
    static void Vector3D_globalStaticCreate();
    static void Vector3D_globalStaticDestroy();
};

}  // namespace mathf
