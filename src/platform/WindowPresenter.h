#pragma once
// The SDL window: shows each finished frame upright through SDL's software renderer (our GL is
// EGL on the device screen, so SDL makes no GL context of its own), and pumps the window's events.
// The window is landscape for the default orientation. It shows the picture scaled, aspect kept and
// centred (black borders where the window's shape differs); the player may resize it.
#include <memory>

#include "platform/Presenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlEventPump;

class WindowPresenter : public Presenter {
  public:
    // scale: the window's first size as a multiple of the picture; 0 picks the largest whole
    // multiple (up to 4) that fits the desktop.
    WindowPresenter(int deviceWidth, int deviceHeight, int scale = 0);
    ~WindowPresenter() override;

    bool open(std::string& error) override;
    bool showsFrames() const override { return true; }
    void startInput(InputSink* sink) override;
    void pump(int timeoutMs, HostEvents* events) override;
    void show(FrameStore& frames) override;

  private:
    void close();

    int mDeviceWidth;
    int mDeviceHeight;
    int mScale;
    std::unique_ptr<SdlEventPump> mEvents;
    bool mSdlStarted = false;
    SDL_Window* mWindow = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    SDL_Texture* mTexture = nullptr;
    int mTextureW = 0;
    int mTextureH = 0;
    bool mExposed = false;
};

}  // namespace platform
