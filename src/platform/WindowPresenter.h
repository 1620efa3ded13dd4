#pragma once
// The SDL window: shows each finished frame upright through SDL's software renderer (our GL is
// EGL on the device screen, so SDL makes no GL context of its own), and pumps the window's events.
// The window is landscape for the default orientation and follows the size of the frames.
#include <memory>

#include "platform/Presenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlEventPump;

class WindowPresenter : public Presenter {
  public:
    WindowPresenter(int deviceWidth, int deviceHeight);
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
