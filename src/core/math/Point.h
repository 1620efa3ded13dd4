#pragma once
// 2D integer vector: a pixel position or size, a fixed-point vector, or a rotation held as
// (cosine, sine). Operations change this point (or the point handed in, for the transforms).
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Types.h"

namespace core {

class Point {
  public:
    static constexpr const char* CLASS_NAME = "core.Point";
    // Below this larger component, unit pre-scales the vector to keep precision.
    static constexpr int32_t UNIT_EPS = 512;

    static std::shared_ptr<const Point> ZERO;
    static std::shared_ptr<const Point> IDENTITY;
    static ArrayRef<std::shared_ptr<Point>> locals;
    static int32_t localStackPtr;

    int32_t x = 0;
    int32_t y = 0;

    Point() = default;
    Point(int32_t x, int32_t y) : x(x), y(y) {}

    static std::shared_ptr<Point> getLocal();
    static std::shared_ptr<Point> getLocal(int32_t x, int32_t y);
    static std::shared_ptr<Point> getLocal(const Point& p);
    // Gives back whatever was taken last; the argument is not looked at.
    static void freeLocal(const Point& p);
    static void freeLocal(const std::shared_ptr<Point>& p);

    void set(int32_t x, int32_t y);
    void set(const Array<int32_t>& a, int32_t offset);
    void set(const Array<int16_t>& a, int32_t offset);
    void set(const Point& p);
    void setFromResource(int32_t id, int32_t pos);
    void setFromResource(int32_t id, int32_t row, int32_t col);
    int32_t store(Array<int32_t>& a, int32_t offset) const;
    void setDiff(const Point& a, const Point& b);
    void blend(const Point& p, int32_t f);
    void setBlend(const Point& a, const Point& b, int32_t f);
    int32_t dot(const Point& p) const;
    int32_t dot(int32_t x, int32_t y) const;
    void unit();
    void add(const Point& p);
    void addScaled(const Point& p, int32_t s);
    void add(int32_t x, int32_t y);
    void sub(const Point& p);
    void subScaled(const Point& p, int32_t s);
    void sub(int32_t x, int32_t y);
    void scale(int32_t s);
    void scale(int32_t sx, int32_t sy);
    void negate();
    // A zero divisor throws ArithmeticException (a caller's error).
    void div(int32_t d);
    void shiftL(int32_t n);
    void shiftR(int32_t n);
    int32_t length() const;
    void setLength(int32_t l);
    void capLength(int32_t l);
    int64_t sqrLength() const;
    void min(const Point& p);
    void max(const Point& p);
    void min(int32_t x, int32_t y);
    void max(int32_t x, int32_t y);
    int64_t distSquared(const Point& p) const;
    int32_t dist(const Point& p) const;
    bool checkDistance(int32_t d) const;
    bool isAlmost(const Point& p, int32_t eps) const;
    bool isEqual(const Point* p) const;
    bool isEqual(const Point& p) const { return isEqual(&p); }
    void transform(Point& p) const;
    void transform(int32_t x, int32_t y, Array<int32_t>& out, int32_t offset) const;
    void transform(Array<int32_t>& v, int32_t offset) const;
    void transform(Array<int32_t>& v, int32_t offset, int32_t tx, int32_t ty) const;
    void transform(Point& p, const Point& t) const;
    void append(const Point& p);
    void invTransform(Point& p) const;
    void invTransform(int32_t x, int32_t y, Array<int32_t>& out, int32_t offset) const;
    void setRotation(int32_t angle);
    void getAxis(int32_t i, Point& out) const;
    void perpCCW();

    // The runtime's default object text: class name and identity hash.
    std::optional<String> toString() const;

    static void Point_globalStaticCreate();
    static void Point_globalStaticDestroy();
};

}  // namespace core
