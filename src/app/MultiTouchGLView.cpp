/*
 * Translates a set of platform touches into multitap events on the current canvas, one call for
 * each touch with a known phase. With no canvas the whole set is dropped before the input lock is
 * taken. Otherwise the lock is held across the loop, so other holders of it see the set as one
 * unit.
 */
#include "app/MultiTouchGLView.h"

#include <mutex>

#include "base/Arith.h"
#include "core/app/GCanvas.h"
#include "core/nativewrappers/NativeCallHandler.h"

void MultiTouchGLView::processTouches(const platform::TouchSet& touches) {
    std::shared_ptr<core::GCanvas> canvas = core::GCanvas::getGCanvasInstance();
    if (!canvas) return;
    std::lock_guard<platform::RecursiveLock> lock(core::nativewrappers::NativeCallHandler::inputLock());
    for (const platform::Touch& touch : touches) {
        // Stays 0 for a phase value outside the five cases, and such a touch is skipped below.
        int32_t type = 0;
        switch (touch.phase) {
            case platform::TouchPhase::Began:
                type = core::GCanvas::MULTITAP_DOWN;
                break;
            case platform::TouchPhase::Moved:
                type = core::GCanvas::MULTITAP_MOVED;
                break;
            case platform::TouchPhase::Stationary:
                type = core::GCanvas::MULTITAP_STATIONARY;
                break;
            case platform::TouchPhase::Ended:
                type = core::GCanvas::MULTITAP_UP;
                break;
            case platform::TouchPhase::Cancelled:
                type = core::GCanvas::MULTITAP_CANCELLED;
                break;
        }
        if (type == 0) continue;
        canvas->multiTapEvent(touch.key, type, core::arith::f2i(touch.x), core::arith::f2i(touch.y),
                              touch.time);
    }
}
