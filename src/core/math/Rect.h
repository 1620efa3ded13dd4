/*
 * Declares a rectangle value whose public edges can be read and written directly, together with
 * its geometry operations and a pool of temporaries. Edges are the only stored geometry; sizes and
 * centres are computed from them. Callers may therefore alter one edge alone, but must keep right
 * at or above left and bottom at or above top, or isEmpty reports the rectangle as empty.
 */
#pragma once
// Integer rectangle kept as its four edges; right and bottom are exclusive. All four edges at the
// smallest int mark an empty rectangle.
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Types.h"
#include "core/math/IRect.h"

namespace core {

class Point;

class Rect : public IRect {
  public:
    static constexpr const char* CLASS_NAME = "core.Rect";
    // Equal edges give width and height 0, which is what isEmpty detects; unionRect with a Rect
    // then replaces them instead of merging.
    static constexpr int32_t EMPTY_EDGE = INT32_MIN;

    // Anchor bits of the 2D drawing interface.
    static constexpr int32_t HCENTER = 0x01;
    // One horizontal and one vertical bit are combined with |, for example LEFT | VCENTER = 0x06.
    static constexpr int32_t VCENTER = 0x02;
    static constexpr int32_t LEFT = 0x04;
    static constexpr int32_t RIGHT = 0x08;
    static constexpr int32_t TOP = 0x10;
    static constexpr int32_t BOTTOM = 0x20;

    // Shared by all callers and indexed through localStackPtr, so every getLocal needs a matching
    // freeLocal.
    static ArrayRef<std::shared_ptr<Rect>> locals;
    static int32_t localStackPtr;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    Rect() = default;
    Rect(int32_t x, int32_t y, int32_t w, int32_t h);
    Rect(const Rect& r) = default;
    Rect& operator=(const Rect& r) = default;

    static std::shared_ptr<Rect> getLocal();
    static std::shared_ptr<Rect> getLocal(const Rect& r);
    // Gives back whatever was taken last; the argument is not looked at.
    static void freeLocal(const Rect& r);
    static void freeLocal(const std::shared_ptr<Rect>& r);

    void set(const Rect& r);
    void set(const Array<int32_t>& a, int32_t offset, int32_t i);
    // Uses the numbering 0 left, 1 top, 2 right, 3 bottom; any other index answers 0.
    int32_t get(int32_t i) const;
    void setFromResource(int32_t id, int32_t pos);
    void setFromResource(int32_t id, int32_t row, int32_t col);
    // This rectangle is the frame and stays unchanged; r is the one that moves.
    void placeRect(Rect& r, int32_t anchor) const;
    void placePoint(Point& p, int32_t anchor) const;
    void move(int32_t dx, int32_t dy);
    void move(const Point& p);
    void setCenter(int32_t x, int32_t y);
    void setPosition(int32_t x, int32_t y);
    void setPosition(const Point& p);
    // Takes a position and a size, storing x + w and y + h as the exclusive edges: (10, 0, 5, 5)
    // gives right = 15.
    void set(int32_t x, int32_t y, int32_t w, int32_t h);
    void set(const Array<int32_t>& a, int32_t offset);
    void setEmpty();
    void inflate(int32_t d);
    void inflate(int32_t l, int32_t t, int32_t r, int32_t b);
    void intersect(int32_t x, int32_t y, int32_t w, int32_t h);
    bool contains(int32_t x, int32_t y) const;
    bool contains(const Rect& r) const;
    void intersect(const Rect& r);
    bool intersects(const Rect& r) const;
    bool intersects(int32_t x, int32_t y, int32_t w, int32_t h) const;
    void unionRect(const Rect& r);
    void unionRect(int32_t x, int32_t y, int32_t w, int32_t h);
    void unionRect(int32_t x, int32_t y);
    int32_t distanceTo(int32_t x, int32_t y) const;
    int32_t distanceToBorder(int32_t x, int32_t y) const;
    void scaleCentered(int32_t sx, int32_t sy);
    void scale(int32_t sx, int32_t sy);
    // Clips this rectangle to r; one already inside r, or equal to it, is left as it is.
    void restrictRect(const Rect& r);
    int32_t getWidth() const;
    int32_t getHeight() const;
    int32_t getCenterX() const;
    int32_t getCenterY() const;
    void shiftL(int32_t n);
    void shiftR(int32_t n);
    bool isEmpty() const;

    // The runtime's default object text: class name and identity hash.
    std::optional<String> toString() const;

    static void Rect_globalStaticCreate();
    static void Rect_globalStaticDestroy();

  private:
    // Stores the edges as given, without ordering them, so crossed edges survive as an empty
    // result.
    void setEdges(int32_t l, int32_t t, int32_t r, int32_t b);
};

}  // namespace core
