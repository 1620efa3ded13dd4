/*
 * Implements the Backlight interface by forwarding to whichever display the caller passes in, so
 * the class adds no fields of its own.
 */
#pragma once
// The backlight over the runtime's display.
#include "core/app/Backlight.h"

namespace core::proxies::midp20 {

class MIDP20Backlight : public Backlight {
  public:
    static constexpr const char* CLASS_NAME = "core.proxies.midp20.MIDP20Backlight";
    const char* getClassTypeName() const override { return CLASS_NAME; }
    void flashBacklight(const std::shared_ptr<platform::Display>& display, int32_t duration) override;
};

}  // namespace core::proxies::midp20
