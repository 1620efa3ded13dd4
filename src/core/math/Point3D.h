/*
 * Declares a value type of three public integers that copies field by field and owns nothing. The
 * same fields serve for whole units and for fixed-point fractions, so the caller must know which
 * scale a point carries. The shared constants and the pool counter are plain statics without
 * locking, and they must be set up by Point3D_globalStaticCreate before use.
 */
#pragma once
// 3D integer vector: world positions, fixed-point directions and normals, matrix columns.
// Operations change this point (or the point named as the target).
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Types.h"

namespace core {

class Point3D {
  public:
    static constexpr const char* CLASS_NAME = "core.Point3D";

    // Null outside the span between the static create and destroy calls, so check the start-up
    // order before dereferencing one.
    static std::shared_ptr<const Point3D> ZERO;
    static std::shared_ptr<const Point3D> X;
    static std::shared_ptr<const Point3D> Y;
    static std::shared_ptr<const Point3D> Z;
    static std::shared_ptr<const Point3D> NEGX;
    static std::shared_ptr<const Point3D> NEGY;
    static std::shared_ptr<const Point3D> NEGZ;
    static ArrayRef<std::shared_ptr<Point3D>> locals;
    // Number of pooled instances now lent out; pool::Scratch changes it directly as well.
    static int32_t localStackPtr;

    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    Point3D() = default;
    Point3D(int32_t x, int32_t y, int32_t z) : x(x), y(y), z(z) {}
    Point3D(const Point3D& p) = default;
    Point3D& operator=(const Point3D& p) = default;

    // Pair each call with a freeLocal in reverse order, or use pool::Scratch, which gives back at
    // the end of its scope.
    static std::shared_ptr<Point3D> getLocal();
    static std::shared_ptr<Point3D> getLocal(const Point3D& p);
    // Gives back whatever was taken last; the argument is not looked at.
    static void freeLocal(const Point3D& p);
    static void freeLocal(const std::shared_ptr<Point3D>& p);

    void set(int32_t x, int32_t y, int32_t z);
    void set(const Array<int32_t>& a, int32_t offset);
    // Reads three consecutive entries as x, y and z.
    void setFromResource(int32_t id, int32_t pos);
    void setFromResource(int32_t id, int32_t row, int32_t col);
    // Changes only the resident copy of the table.
    void storeToResource(int32_t id, int32_t row, int32_t col) const;
    void set(const Point3D& p);
    void setScaled(const Point3D& p, int32_t s);
    // Returns offset + 3, ready for the next store.
    int32_t store(Array<int32_t>& a, int32_t offset) const;
    void setDiff(const Point3D& a, const Point3D& b);
    void blend(const Point3D& p, int32_t f);
    // f = 0 gives a and f = ONE gives b; factors outside that range carry on along the same line.
    void setBlend(const Point3D& a, const Point3D& b, int32_t f);
    void setBlend(const Array<int32_t>& a, int32_t offA, const Array<int32_t>& b, int32_t offB, int32_t f);
    int32_t dot(const Point3D& p) const;
    int32_t dot(int32_t x, int32_t y, int32_t z) const;
    void cross(const Point3D& a, const Point3D& b);
    void unit();
    void add(const Point3D& p);
    void addScaled(const Point3D& p, int32_t s);
    void add(int32_t x, int32_t y, int32_t z);
    void sub(const Point3D& p);
    void subScaled(const Point3D& p, int32_t s);
    void sub(int32_t x, int32_t y, int32_t z);
    void scale(int32_t s);
    void scale(int32_t sx, int32_t sy, int32_t sz);
    void negate();
    // A zero divisor throws ArithmeticException (a caller's error).
    void div(int32_t d);
    void shiftL(int32_t n);
    void shiftR(int32_t n);
    int32_t length() const;
    void setLength(int32_t l);
    void capLength(int32_t l);
    int64_t sqrLength() const;
    void min(const Point3D& p);
    void max(const Point3D& p);
    // Narrowed to 32 bits, unlike sqrLength, so it suits points whose shifted squared distance
    // fits.
    int32_t distSquared(const Point3D& p) const;
    int32_t dist(const Point3D& p) const;
    // Compares each axis with d on its own, so it describes a cube around the origin.
    bool checkDistance(int32_t d) const;
    // Expects n to have length ONE; another length removes the wrong amount.
    void projectToPlane(const Point3D& n);
    // eps bounds the squared distance, not the distance.
    bool isAlmost(const Point3D& p, int32_t eps) const;
    // Null compares as unequal.
    bool isEqual(const Point3D* p) const;
    bool isEqual(const Point3D& p) const { return isEqual(&p); }
    void getRandomNormal(Point3D& out) const;

    // No text of its own.
    std::optional<String> toString() const { return std::nullopt; }

    static void Point3D_globalStaticCreate();
    static void Point3D_globalStaticDestroy();
};

}  // namespace core
