/*
 * Keeps the current canvas and the last flash request behind one mutex, in a single object made on
 * first use and shared by all callers, whatever owner they pass.
 */
#include "platform/Display.h"

namespace platform {

std::shared_ptr<Display> Display::getDisplay(const Lifecycle*) {
    static std::shared_ptr<Display> display = std::make_shared<Display>();
    return display;
}

void Display::setCurrent(std::shared_ptr<GameCanvas> canvas) {
    std::lock_guard<std::mutex> lock(mLock);
    mCurrent = std::move(canvas);
}

std::shared_ptr<GameCanvas> Display::getCurrent() const {
    std::lock_guard<std::mutex> lock(mLock);
    // The returned reference keeps the canvas alive even if another replaces it meanwhile.
    return mCurrent;
}

bool Display::flashBacklight(int32_t duration) {
    std::lock_guard<std::mutex> lock(mLock);
    mLastFlash = duration;
    return false;
}

int32_t Display::getLastFlashDuration() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mLastFlash;
}

}  // namespace platform
