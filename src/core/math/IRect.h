#pragma once

namespace core {

// Marker interface of rectangles; it declares no operations of its own.
class IRect {
  public:
    virtual ~IRect() = default;
};

}  // namespace core
