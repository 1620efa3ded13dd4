#pragma once
// Fixed-point rotation quaternion (w, x, y, z). Products of components wrap at 32 bits and
// each result component is shifted once.
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Types.h"

namespace core {

class Point3D;
class Matrix33;
class Matrix34;

class Quaternion {
  public:
    static constexpr const char* CLASS_NAME = "core.Quaternion";

    // Its operations give their temporaries back themselves; there is no freeLocal.
    static ArrayRef<std::shared_ptr<Quaternion>> locals;
    static int32_t localStackPtr;

    int32_t w;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    Quaternion();
    Quaternion(const Quaternion& q) = default;
    Quaternion& operator=(const Quaternion& q) = default;

    static std::shared_ptr<Quaternion> getLocal();

    void setIdentity();
    void set(int32_t w, int32_t x, int32_t y, int32_t z);
    void set(const Quaternion& q);
    void setFromResource(int32_t id, int32_t row, int32_t col);
    void add(const Quaternion& q);
    void sub(const Quaternion& q);
    void mul(int32_t s);
    // A zero divisor throws ArithmeticException (a caller's error).
    void div(int32_t d);
    void append(const Quaternion& q);
    void prepend(const Quaternion& q);
    bool isEqual(const Quaternion& q) const;
    void neg();
    void conjugate();
    void setConjugate(const Quaternion& q);
    void transform(Point3D& p) const;
    void normalize();
    int32_t length() const;
    void makeRotation(int32_t a, int32_t b, int32_t c);
    void makeRotation(const Point3D& axis, int32_t angle);
    void makeRotation(const Point3D& a, const Point3D& b);
    bool isAlmost(const Quaternion& q, int32_t eps) const;
    int32_t dot(const Quaternion& q) const;
    void nLerp(const Quaternion& a, const Quaternion& b, int32_t t);
    void nLerp(int32_t w1, int32_t x1, int32_t y1, int32_t z1, int32_t w2, int32_t x2, int32_t y2, int32_t z2,
               int32_t t);
    void nLerp(const Quaternion& q, int32_t t);
    void convertTo(Matrix33& m) const;
    void convertTo(Matrix34& m) const;
    void convertTo(Point3D& X, Point3D& Y, Point3D& Z) const;
    // Failures on the way (a matrix that is no rotation) are logged, not passed on.
    void convertFrom(const Matrix33& m);

    // No text of its own.
    std::optional<String> toString() const { return std::nullopt; }

    static void Quaternion_globalStaticCreate();
    static void Quaternion_globalStaticDestroy();

  private:
    void convertFromSteps(const Matrix33& m, int32_t s);
};

}  // namespace core
