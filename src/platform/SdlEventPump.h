#pragma once
// The window's SDL events as the host's events: closing quits, focus loss ends every finger still
// down and pauses, focus gain resumes, and touches, the mouse and keys go to the input sink once
// input has started. Before that only closing the window counts.
#include <SDL.h>

#include <memory>

#include "platform/Presenter.h"
#include "platform/SdlInput.h"

namespace platform {

class SdlEventPump {
  public:
    SdlEventPump(int deviceWidth, int deviceHeight)
        : mDeviceWidth(deviceWidth), mDeviceHeight(deviceHeight) {}

    void startInput(InputSink* sink);
    // window: the window the events belong to, whose size maps input points back.
    void handle(const SDL_Event& e, SDL_Window* window, HostEvents& events);

  private:
    int mDeviceWidth;
    int mDeviceHeight;
    bool mStarted = false;
    std::unique_ptr<SdlInput> mInput;
};

}  // namespace platform
