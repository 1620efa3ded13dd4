/*
 * Passes a flash request on to the given display; a null display is ignored.
 */
#include "core/proxies/midp20/MIDP20Backlight.h"

#include "platform/Display.h"

namespace core::proxies::midp20 {

void MIDP20Backlight::flashBacklight(const std::shared_ptr<platform::Display>& display, int32_t duration) {
    if (display) display->flashBacklight(duration);
}

}  // namespace core::proxies::midp20
