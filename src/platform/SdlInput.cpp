/*
 * Translates SDL finger, mouse and keyboard events into touches and device key codes for the sink.
 * A point travels from window pixels to the upright picture and from there to view coordinates.
 * What is held down is remembered between events, fingers in a map and the mouse in a slot of its
 * own, so that moves and the end carry the key given at the start. A press that began on the
 * border is not remembered, and its later events are therefore ignored.
 */
#include "platform/SdlInput.h"

#include "platform/Clock.h"
#include "platform/PictureFit.h"

namespace platform {

void SdlInput::configureHints() {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

int32_t SdlInput::deviceKeyCode(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP:
            return KEY_UP;
        case SDLK_DOWN:
            return KEY_DOWN;
        case SDLK_LEFT:
            return KEY_LEFT;
        case SDLK_RIGHT:
            return KEY_RIGHT;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            return KEY_FIRE;
        case SDLK_F1:
            return KEY_SOFT_LEFT;
        case SDLK_F2:
            return KEY_SOFT_RIGHT;
        case SDLK_ASTERISK:
        case SDLK_KP_MULTIPLY:
            return KEY_STAR;
        // Keypad 0 needs its own case because SDL numbers it after keypad 9, outside the run from
        // 1 to 9 handled below.
        case SDLK_KP_0:
            return '0';
        default:
            break;
    }
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<int32_t>('0' + (key - SDLK_0));
    // Keypad 7 lies 6 above keypad 1, so it gives '1' + 6 = '7', the same code as the 7 of the
    // main row.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<int32_t>('1' + (key - SDLK_KP_1));
    return 0;
}

bool SdlInput::windowToUpright(float wx, float wy, const Geometry& g, float& ux, float& uy) {
    int uw = 0, uh = 0;
    // The fit depends on the upright size, not the device size: a 320 x 480 device under
    // orientation 2 is fitted as a 480 x 320 picture.
    uprightSize(g.orientation, g.deviceWidth, g.deviceHeight, uw, uh);
    return windowToPicture(fitPicture(uw, uh, g.windowWidth, g.windowHeight), uw, uh, wx, wy, ux, uy);
}

void SdlInput::toView(float ux, float uy, const Geometry& g, float& vx, float& vy) {
    viewPointFromUpright(ux, uy, g.orientation, g.deviceWidth, g.deviceHeight, vx, vy);
}

void SdlInput::deliver(const Held& held, TouchPhase phase, int64_t time) {
    if (!mSink) return;
    TouchSet set{Touch{held.key, phase, held.x, held.y, time}};
    mSink->touchesEvent(set);
}

bool SdlInput::handleEvent(const SDL_Event& e, const Geometry& g) {
    const int64_t now = Clock::currentTimeMillis();
    switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger points are fractions of the window, which shows the picture letterboxed.
            float ux = 0, uy = 0;
            // A finger at fraction 0.5 of an 800 pixel wide window is at pixel 400, the unit the
            // mouse already reports.
            const bool inside = windowToUpright(e.tfinger.x * static_cast<float>(g.windowWidth),
                                                e.tfinger.y * static_cast<float>(g.windowHeight), g, ux, uy);
            // A finger id is paired with its touch device, so equal finger ids on two devices stay
            // separate touches.
            std::pair<int64_t, int64_t> id{e.tfinger.touchId, e.tfinger.fingerId};
            auto it = mFingers.find(id);
            if (e.type == SDL_FINGERDOWN) {
                // The old touch is ended before the border test, so it is closed even when the new
                // press lands on the border and starts nothing.
                if (it != mFingers.end()) deliver(it->second, TouchPhase::Cancelled, now);  // a lost up
                if (it != mFingers.end()) mFingers.erase(it);
                if (!inside) return true;  // on the black border: no touch of the game
                Held held;
                held.key = mKeys.next();
                toView(ux, uy, g, held.x, held.y);
                mFingers[id] = held;
                deliver(held, TouchPhase::Began, now);
                return true;
            }
            if (it == mFingers.end()) return true;  // began before we listened
            // Whether the point is inside no longer matters once the touch has begun: dragged over
            // the border, it goes on at the picture's edge.
            toView(ux, uy, g, it->second.x, it->second.y);
            if (e.type == SDL_FINGERMOTION) {
                deliver(it->second, TouchPhase::Moved, now);
            } else {
                // Copied because erasing destroys the entry the iterator points to; the finger is
                // already forgotten when the sink hears of its end.
                Held held = it->second;
                mFingers.erase(it);
                deliver(held, TouchPhase::Ended, now);
            }
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
            float ux = 0, uy = 0;
            const bool inside =
                windowToUpright(static_cast<float>(e.button.x), static_cast<float>(e.button.y), g, ux, uy);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                // A second press without a release in between cancels the first touch at its last
                // known point, before the slot is reused for the new key.
                if (mMouseDown) deliver(mMouse, TouchPhase::Cancelled, now);
                // A press on the border leaves this false, which makes the motion and release that
                // follow it do nothing.
                mMouseDown = inside;
                if (!inside) return true;  // on the black border: no touch of the game
                mMouse.key = mKeys.next();
                toView(ux, uy, g, mMouse.x, mMouse.y);
                deliver(mMouse, TouchPhase::Began, now);
            } else if (mMouseDown) {
                mMouseDown = false;
                toView(ux, uy, g, mMouse.x, mMouse.y);
                deliver(mMouse, TouchPhase::Ended, now);
            }
            return true;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mMouseDown) return true;
            float ux = 0, uy = 0;
            windowToUpright(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), g, ux, uy);
            toView(ux, uy, g, mMouse.x, mMouse.y);
            deliver(mMouse, TouchPhase::Moved, now);
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return true;  // a held key is one press
            int32_t code = deviceKeyCode(e.key.keysym.sym);
            // Keys the device lacks are swallowed here and still count as input events.
            if (code == 0 || !mSink) return true;
            if (e.type == SDL_KEYDOWN)
                mSink->keyPressed(code);
            else
                mSink->keyReleased(code);
            return true;
        }
        default:
            return false;
    }
}

void SdlInput::cancelAll() {
    const int64_t now = Clock::currentTimeMillis();
    // The map is emptied before the sink is called, so a call back into this object finds no
    // finger held. A later motion or release of these fingers then matches no entry and is
    // ignored.
    auto fingers = std::move(mFingers);
    // A moved-from map is valid but not guaranteed empty, hence the explicit clear.
    mFingers.clear();
    for (auto& [id, held] : fingers) deliver(held, TouchPhase::Cancelled, now);
    if (mMouseDown) {
        mMouseDown = false;
        deliver(mMouse, TouchPhase::Cancelled, now);
    }
}

}  // namespace platform
