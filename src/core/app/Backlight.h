#pragma once
// The backlight: flashing it does nothing here; the platform version asks the display.
#include <cstdint>
#include <memory>

namespace platform {
class Display;
}

namespace core {

class Backlight {
  public:
    virtual ~Backlight() = default;
    virtual const char* getClassTypeName() const { return "core.Backlight"; }
    virtual void flashBacklight(const std::shared_ptr<platform::Display>& display, int32_t duration) {}
};

}  // namespace core
