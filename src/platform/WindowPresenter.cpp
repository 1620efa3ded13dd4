/*
 * Shows the game's frames in an SDL window and collects that window's events. After open has
 * succeeded, pump drains the SDL queue into the event pump and show draws a new frame, scaled to
 * fit and centred. The two are linked by a flag: pump sets it when the window needs repainting,
 * and show then asks for the last frame again. Both do nothing while there is no window or
 * renderer, and close undoes whatever part of open was reached.
 */
#include "platform/WindowPresenter.h"

#include <SDL.h>

#include <cstdlib>

#include "base/Format.h"
#include "platform/MainQueue.h"
#include "platform/PictureFit.h"
#include "platform/SdlEventPump.h"

namespace platform {

namespace {
// A variable set to the empty string is treated like one that is not set.
const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// SDL falls back to its offscreen driver when the display it was given cannot be reached, and the
// game would run with no window: only the window systems the environment names are tried. An
// SDL_VIDEODRIVER of the user's own is left to SDL.
void chooseVideoDrivers() {
    if (env("SDL_VIDEODRIVER")) return;
    std::string drivers;
    if (env("DISPLAY")) drivers = "x11";
    // With both displays named the list is "x11,wayland", which SDL tries from left to right. The
    // caller has checked that at least one variable is set, so the list is not empty here.
    if (env("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// The display the environment names, for messages.
std::string displayName() {
    if (const char* d = env("SDL_VIDEODRIVER")) return core::msg("SDL_VIDEODRIVER=", d);
    std::string names;
    if (const char* d = env("DISPLAY")) names = core::msg("DISPLAY=", d);
    if (const char* w = env("WAYLAND_DISPLAY"))
        names += core::msg(names.empty() ? "" : ", ", "WAYLAND_DISPLAY=", w);
    return names;
}
}  // namespace

WindowPresenter::WindowPresenter(int deviceWidth, int deviceHeight, int scale)
    : mDeviceWidth(deviceWidth),
      mDeviceHeight(deviceHeight),
      mScale(scale),
      mEvents(std::make_unique<SdlEventPump>(deviceWidth, deviceHeight)) {}

WindowPresenter::~WindowPresenter() { close(); }

bool WindowPresenter::open(std::string& error) {
    if (!env("DISPLAY") && !env("WAYLAND_DISPLAY") && !env("SDL_VIDEODRIVER")) {
        error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless";
        return false;
    }
    // The video driver and input hints have to be in place before SDL_Init.
    chooseVideoDrivers();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SdlInput::configureHints();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = core::msg("SDL: cannot open a window on ", displayName(), " (", SDL_GetError(),
                          "); without a display run with --headless");
        return false;
    }
    // Set as soon as SDL runs, so that close also shuts it down when one of the later steps fails.
    mSdlStarted = true;
    // The device screen is shown upright: landscape for the default orientation.
    int w = mDeviceHeight, h = mDeviceWidth;
    // A scale of 0 or less means one is chosen from the desktop's usable area. The result is kept
    // in the member because show needs it again to resize the window.
    if (mScale <= 0) {
        SDL_Rect desk{0, 0, w, h};
        // Without usable bounds the unscaled picture size stands in for the desktop.
        if (SDL_GetDisplayUsableBounds(0, &desk) != 0) desk = SDL_Rect{0, 0, w, h};
        mScale = largestScaleThatFits(w, h, desk.w, desk.h, 4);
    }
    mWindow = SDL_CreateWindow("Vortana", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * mScale,
                               h * mScale, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!mWindow) {
        error = core::msg("SDL: cannot create the window: ", SDL_GetError());
        return false;
    }
    mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!mRenderer) {
        error = core::msg("SDL: cannot create the window's renderer: ", SDL_GetError());
        return false;
    }
    // Paints the window black at once, so it has defined content before the first frame arrives.
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    SDL_RenderClear(mRenderer);
    SDL_RenderPresent(mRenderer);
    // Work queued for the main thread ends its wait for window events.
    uint32_t wake = SDL_RegisterEvents(1);
    // The event carries nothing and the event pump does nothing with it; its arrival alone makes
    // SDL_WaitEventTimeout return. SDL allows pushing events from other threads.
    MainQueue::setWakeup([wake] {
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);
    });
    return true;
}

void WindowPresenter::close() {
    // Removed before SDL shuts down, so that work queued later does not push an event into it.
    MainQueue::setWakeup(nullptr);
    // Texture, renderer and window go in this order because destroying a renderer also frees its
    // textures. Clearing the pointers and the flag makes a second call, such as the destructor's,
    // harmless.
    if (mTexture) SDL_DestroyTexture(mTexture);
    if (mRenderer) SDL_DestroyRenderer(mRenderer);
    if (mWindow) SDL_DestroyWindow(mWindow);
    mTexture = nullptr;
    mRenderer = nullptr;
    mWindow = nullptr;
    if (mSdlStarted) SDL_Quit();
    mSdlStarted = false;
}

void WindowPresenter::startInput(InputSink* sink) { mEvents->startInput(sink); }

void WindowPresenter::pump(int timeoutMs, HostEvents* events) {
    if (!mWindow) return;
    SDL_Event e;
    // Waiting applies to the first event; those queued behind it are taken without waiting. A
    // timeout of 0 or less does not block.
    bool any = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) != 0 : SDL_PollEvent(&e) != 0;
    while (any) {
        // A window shown again or resized draws the last frame anew.
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
            mExposed = true;
        // With no host the events are still drained and repaints still noted, but nothing is
        // passed on.
        if (events) mEvents->handle(e, mWindow, *events);
        any = SDL_PollEvent(&e) != 0;
    }
}

void WindowPresenter::show(FrameStore& frames) {
    if (!mRenderer) return;
    // Without this a repaint would have to wait until the game produced another frame.
    if (mExposed) frames.markStale();
    mExposed = false;
    frames.takeNew([this](const Frame& f) {
        // The texture is reused while the frame size stays the same and rebuilt when it changes.
        if (!mTexture || mTextureW != f.width || mTextureH != f.height) {
            // A turned picture (another orientation) gets a window of its shape at the scale.
            if (mTexture && (mTextureW > mTextureH) != (f.width > f.height))
                SDL_SetWindowSize(mWindow, f.width * mScale, f.height * mScale);
            if (mTexture) SDL_DestroyTexture(mTexture);
            mTexture = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                         f.width, f.height);
            mTextureW = f.width;
            mTextureH = f.height;
        }
        // If the texture could not be created this frame is skipped, and the next one tries again.
        if (!mTexture) return;
        // The row length is in bytes, four per pixel: a frame 480 wide has rows of 1920.
        SDL_UpdateTexture(mTexture, nullptr, f.rgba.data(), f.width * 4);
        int ow = 0, oh = 0;
        // The fit uses the renderer's output size in pixels and falls back to the window size if
        // that is not available.
        if (SDL_GetRendererOutputSize(mRenderer, &ow, &oh) != 0) SDL_GetWindowSize(mWindow, &ow, &oh);
        const PictureRect fit = fitPicture(f.width, f.height, ow, oh);
        const SDL_Rect dst{fit.x, fit.y, fit.width, fit.height};
        SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
        // Clears the whole output first, so the border around the picture is black and holds no
        // remains of an earlier frame.
        SDL_RenderClear(mRenderer);
        SDL_RenderCopy(mRenderer, mTexture, nullptr, &dst);
        SDL_RenderPresent(mRenderer);
    });
}

}  // namespace platform
