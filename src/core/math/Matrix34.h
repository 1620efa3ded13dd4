#pragma once
// Fixed-point rigid transform: three axis columns plus a translation in world units. Every
// product wraps at 32 bits and the sum of three is shifted once before the translation is added.
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Types.h"
#include "core/math/Point3D.h"

namespace core {

class Matrix33;

class Matrix34 {
  public:
    static constexpr const char* CLASS_NAME = "core.Matrix34";

    static std::shared_ptr<const Matrix34> IDENTITY;
    // Its operations give their temporaries back themselves; there is no freeLocal.
    static ArrayRef<std::shared_ptr<Matrix34>> locals;
    static int32_t localStackPtr;

    Point3D X;
    Point3D Y;
    Point3D Z;
    Point3D T;

    Matrix34();
    Matrix34(const Matrix34& m) = default;
    Matrix34& operator=(const Matrix34& m) = default;

    static std::shared_ptr<Matrix34> getLocal();

    const char* getClassTypeName() const { return CLASS_NAME; }

    void setIdentity();
    void set(const Point3D& x, const Point3D& y, const Point3D& z, const Point3D& t);
    void set(const Matrix33& r);
    void set(const Matrix33& r, const Point3D& t);
    void set(const Matrix34& m);
    int32_t setRotTrans(const Array<int32_t>& a, int32_t offset);
    int32_t setTransRot(const Array<int32_t>& a, int32_t offset);
    void setTrans(const Point3D& p);
    void setTrans(int32_t x, int32_t y, int32_t z);
    // Eye and target must lie apart: a zero distance throws ArithmeticException.
    void lookAt(const Point3D& eye, const Point3D& up, const Point3D& target);
    void orientAtY(const Point3D& from, const Point3D& to);
    void setRotationX(int32_t c, int32_t s);
    void setRotationX(int32_t angle);
    void setRotationY(int32_t c, int32_t s);
    void setRotationY(int32_t angle);
    void setRotationZ(int32_t c, int32_t s);
    void setRotationZ(int32_t angle);
    void setScale(int32_t s);
    void setScale(int32_t sx, int32_t sy, int32_t sz);
    // Y and Z of zero length throw ArithmeticException.
    void orthoNormalize();
    void transform(const Array<int32_t>& src, int32_t srcOffset, Array<int32_t>& dst, int32_t dstOffset,
                   int32_t count) const;
    void transform(const Array<int32_t>& src, int32_t offset, Point3D& out) const;
    void transform(const Array<int32_t>& src, int32_t srcOffset, Array<int32_t>& dst, int32_t dstOffset,
                   int32_t count, int32_t stride) const;
    void transform(const Array<int32_t>& src, int32_t srcOffset, int32_t srcStride, Array<int32_t>& dst,
                   int32_t dstOffset, int32_t dstStride, int32_t count) const;
    void transform(Point3D& p) const;
    void rotate(Point3D& p) const;
    void invTransform(Point3D& p) const;
    void append(const Matrix34& m);
    void prepend(const Matrix34& m);
    void appendInverse(const Matrix33& r);
    // this = a b; this must be neither a nor b.
    void multiply(const Matrix34& a, const Matrix34& b);
    void multiply(const Matrix34& m);
    void transpose3X3();
    void rotateXYZ(int32_t ax, int32_t ay, int32_t az);
    void rotateZYX(int32_t ax, int32_t ay, int32_t az);
    void rotateZYXFast(int32_t ax, int32_t ay, int32_t az);
    void blend(const Matrix34& m, int32_t f);

    // No text of its own.
    std::optional<String> toString() const { return std::nullopt; }

    static void Matrix34_globalStaticCreate();
    static void Matrix34_globalStaticDestroy();
};

}  // namespace core
