#pragma once
// Fixed-point 3x3 orientation held as three axis columns: p maps to p.x X + p.y Y + p.z Z.
// Products wrap at 32 bits before one shift per component; frame building (lookAt and the
// orthonormalisations) runs in 16.16 with 64-bit products.
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Types.h"
#include "core/math/Point3D.h"

namespace core {

class Point;

class Matrix33 {
  public:
    static constexpr const char* CLASS_NAME = "core.Matrix33";

    static std::shared_ptr<const Matrix33> IDENTITY;
    static ArrayRef<std::shared_ptr<Matrix33>> locals;
    static int32_t localStackPtr;

    // The three axis columns, owned by the matrix.
    Point3D X;
    Point3D Y;
    Point3D Z;

    Matrix33();
    Matrix33(const Matrix33& m) = default;
    Matrix33& operator=(const Matrix33& m) = default;

    static std::shared_ptr<Matrix33> getLocal();
    static std::shared_ptr<Matrix33> getLocal(const Matrix33& m);
    // Gives back whatever was taken last; the argument is not looked at.
    static void freeLocal(const Matrix33& m);
    static void freeLocal(const std::shared_ptr<Matrix33>& m);

    void setIdentity();
    bool isIdentity() const;
    void setFromResource(int32_t id, int32_t pos);
    // Nine consecutive values of one row, axis after axis.
    void setFromResource(int32_t id, int32_t row, int32_t col);
    void set(const Point3D& x, const Point3D& y, const Point3D& z);
    void set(const Point3D& o, const Point3D& a, const Point3D& b, const Point3D& c);
    void set(const Matrix33& m);
    void set(const Array<int32_t>& v, int32_t offset);
    void store(Array<IntArray>& m) const;
    void blend(const Matrix33& m, int32_t f);
    void lookAt(const Point3D& a, const Point3D& up, const Point3D& b);
    void lookAtX(const Point3D& a, const Point3D& up, const Point3D& b);
    void orientAtY(const Point3D& a, const Point3D& b);
    void setRotationX(int32_t c, int32_t s);
    void setRotationX(int32_t angle);
    void addRotationX(int32_t angle);
    void setRotationY(int32_t c, int32_t s);
    void setRotationY(int32_t angle);
    void addRotationY(int32_t angle);
    void addRotationY(int32_t c, int32_t s);
    void setRotationZ(int32_t c, int32_t s);
    void setRotationZ(int32_t angle);
    void addRotationZ(int32_t angle);
    void addAxisRotation(const Point3D& axis, int32_t s);
    void setScale(int32_t sx, int32_t sy, int32_t sz);
    void setScale(int32_t s);
    void orthoNormalizeXZ();
    void orthoNormalizeYZ();
    void orthoNormalizeXY();
    void deriveOrientationZ(const Point& p);

    void transform(const Array<int32_t>& src, Array<int32_t>& dst, int32_t srcOff, int32_t dstOff,
                   int32_t count, const Point3D& t) const;
    void transform(const Array<int32_t>& v, int32_t offset, Point3D& out, const Point3D& t) const;
    void transform(const Array<int32_t>& src, Array<int32_t>& dst, int32_t srcOff, int32_t dstOff,
                   int32_t count, int32_t stride) const;
    void transform(const Array<int32_t>& src, Array<int32_t>& dst, int32_t srcOff, int32_t dstOff,
                   int32_t count, int32_t stride, const Point3D& t) const;
    void transform(const Array<int32_t>& src, int32_t srcOff, int32_t srcStride, Array<int32_t>& dst,
                   int32_t dstOff, int32_t dstStride, int32_t count) const;
    void transform(int32_t x, int32_t y, int32_t z, Array<int32_t>& out, int32_t offset) const;
    void transform(Array<int32_t>& v, int32_t offset) const;
    void transform(Array<int32_t>& v, int32_t offset, int32_t tx, int32_t ty, int32_t tz) const;
    void transform(Point3D& p) const;
    void invTransform(int32_t x, int32_t y, int32_t z, Array<int32_t>& out, int32_t offset) const;
    void invTransform(Point3D& p) const;
    void transform(Point3D& p, const Point3D& t) const;

    void append(const Matrix33& m);
    void prepend(const Matrix33& m);
    void appendInverse(const Matrix33& m);
    // The live axis 0, 1 or 2; null for any other index.
    Point3D* getAxis(int32_t i);
    const Point3D* getAxis(int32_t i) const;
    // Component j of axis i; 0 for any other j. An axis index outside 0..2 throws
    // NullPointerException, as reading a missing axis does.
    int32_t getAxisComponent(int32_t i, int32_t j) const;
    void rotateXYZ(int32_t a, int32_t b, int32_t c);
    void rotateZYX(int32_t a, int32_t b, int32_t c);
    // this = a b; this must be neither a nor b.
    void multiply(const Matrix33& a, const Matrix33& b);
    void multiply(const Matrix33& m);
    void transpose3X3();
    void rotateZYXFast(int32_t a, int32_t b, int32_t c);
    bool isEqual(const Matrix33* m) const;
    bool isEqual(const Matrix33& m) const { return isEqual(&m); }

    // No text of its own.
    std::optional<String> toString() const { return std::nullopt; }

    static void Matrix33_globalStaticCreate();
    static void Matrix33_globalStaticDestroy();

  private:
    void mulVec(int32_t u, int32_t v, int32_t w, int32_t& ox, int32_t& oy, int32_t& oz) const;
};

}  // namespace core
