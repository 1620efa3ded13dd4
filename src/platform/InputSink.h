#pragma once
// Where the platform's input goes: touch sets for the multi-touch view and device key codes for
// the current canvas, and focus changes. Called on the main thread. Every touch arrives stamped with its
// time.
#include <cstdint>

#include "platform/Touch.h"

namespace platform {

class InputSink {
  public:
    virtual ~InputSink() = default;
    virtual void touchesEvent(const TouchSet& touches) = 0;
    virtual void keyPressed(int32_t code) = 0;
    virtual void keyReleased(int32_t code) = 0;
    // The window loses (false) or gets back (true) its focus.
    virtual void focusChanged(bool gained) {}
    // A scripted action word for the game, as a click on a screen would run it.
    virtual void postAction(int32_t word) {}
};

}  // namespace platform
