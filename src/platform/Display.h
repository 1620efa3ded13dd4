#pragma once
// The runtime's display of the application: which canvas is the current screen (the one that
// receives key events) and the backlight, which this machine does not have.
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class GameCanvas;
class Lifecycle;

class Display {
  public:
    // The display of the application the lifecycle object belongs to (there is one).
    static std::shared_ptr<Display> getDisplay(const Lifecycle* owner);

    void setCurrent(std::shared_ptr<GameCanvas> canvas);
    std::shared_ptr<GameCanvas> getCurrent() const;
    // Asks for the backlight to flash for duration ms; answers false: there is none to flash.
    bool flashBacklight(int32_t duration);
    // The duration of the last flash asked for, -1 before any.
    int32_t getLastFlashDuration() const;

  private:
    mutable std::mutex mLock;
    std::shared_ptr<GameCanvas> mCurrent;
    int32_t mLastFlash = -1;
};

}  // namespace platform
