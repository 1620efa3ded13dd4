/*
 * Sorts window events into quit, focus and input, and passes them to the host or to the input
 * translator. Focus and input events are dropped until startInput has been called, while a quit
 * gets through from the beginning.
 */
#include "platform/SdlEventPump.h"

namespace platform {

void SdlEventPump::startInput(InputSink* sink) {
    // Set even for a null sink: focus changes then still reach the host, but touches and keys go
    // nowhere.
    mStarted = true;
    if (sink) mInput = std::make_unique<SdlInput>(sink);
}

void SdlEventPump::handle(const SDL_Event& e, SDL_Window* window, HostEvents& events) {
    switch (e.type) {
        case SDL_QUIT:
            events.quitRequested();
            return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                events.quitRequested();
            } else if (mStarted && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Fingers and the mouse button held when the focus goes would never end.
                if (mInput) mInput->cancelAll();
                events.focusLost();
            } else if (mStarted && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                events.focusGained();
            }
            return;
        default:
            if (mStarted && mInput) {
                // The geometry is built afresh per event, since the window may have been resized
                // or the orientation changed since the last one.
                SdlInput::Geometry g;
                SDL_GetWindowSize(window, &g.windowWidth, &g.windowHeight);
                g.deviceWidth = mDeviceWidth;
                g.deviceHeight = mDeviceHeight;
                g.orientation = events.orientation();
                mInput->handleEvent(e, g);
            }
            return;
    }
}

}  // namespace platform
