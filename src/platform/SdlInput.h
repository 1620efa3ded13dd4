#pragma once
// SDL input as the device would report it: every touch finger is a touch of the multi-touch view,
// the mouse (left button) is one more finger, and the keyboard sends device key codes. Points are
// taken from the window, which shows the device screen upright, scaled with its aspect kept and
// centred, back to view coordinates; a press on the black border around the picture is no touch.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <utility>

#include "platform/InputSink.h"
#include "platform/Touch.h"

namespace platform {

class SdlInput {
  public:
    // The window and the device screen it shows, under the physical orientation.
    struct Geometry {
        int windowWidth = 0;
        int windowHeight = 0;
        int deviceWidth = 0;
        int deviceHeight = 0;
        int orientation = 0;
    };

    // Device key codes: the arrows -1 up, -2 down, -3 left, -4 right, Return, keypad Enter and
    // Space -5 (fire), F1 -6 and F2 -7 (the softkeys), digits as their characters, '*' as 42.
    static constexpr int32_t KEY_UP = -1;
    static constexpr int32_t KEY_DOWN = -2;
    static constexpr int32_t KEY_LEFT = -3;
    static constexpr int32_t KEY_RIGHT = -4;
    static constexpr int32_t KEY_FIRE = -5;
    static constexpr int32_t KEY_SOFT_LEFT = -6;
    static constexpr int32_t KEY_SOFT_RIGHT = -7;
    static constexpr int32_t KEY_STAR = 42;

    explicit SdlInput(InputSink* sink) : mSink(sink) {}

    // Before SDL_Init: SDL must not turn touches into mouse events or the other way round, or
    // one press would arrive twice.
    static void configureHints();
    // The device key code of an SDL key; 0 for a key the device does not have.
    static int32_t deviceKeyCode(SDL_Keycode key);

    // Delivers what e means to the sink, touches stamped with the clock as e is handled. True when
    // e is an input event (delivered or ignored).
    bool handleEvent(const SDL_Event& e, const Geometry& g);
    // Ends every finger still down (and the mouse) as cancelled, as when the window loses focus.
    void cancelAll();

  private:
    struct Held {
        int32_t key = 0;
        float x = 0.0f;
        float y = 0.0f;
    };
    void deliver(const Held& held, TouchPhase phase, int64_t time);
    static void toView(float ux, float uy, const Geometry& g, float& vx, float& vy);
    // A point in window pixels to the upright picture the window shows letterboxed; false on its
    // black border (the point then clamped to the picture's edge).
    static bool windowToUpright(float wx, float wy, const Geometry& g, float& ux, float& uy);

    InputSink* mSink;
    TouchKeys mKeys;
    std::map<std::pair<int64_t, int64_t>, Held> mFingers;
    bool mMouseDown = false;
    Held mMouse;
};

}  // namespace platform
