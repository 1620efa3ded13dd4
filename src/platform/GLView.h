#pragma once
// The runtime's GL view: the device screen as an EGL pbuffer (colour RGBA8888 plus a 16-bit
// depth buffer) drawn with the device's OpenGL ES 1.1 context. presentRenderbuffer shows the
// finished frame: it is read back and turned upright for the window and for screenshots.
//
// Upright mapping (device pixel (vx, vy), top-left origin, device size Wd x Hd):
//   orientation 2 (90 degrees):  window (x, y) shows device (Wd - 1 - y, x); window Hd x Wd
//   orientation 3 (180 degrees): window (x, y) shows device (Wd - 1 - x, Hd - 1 - y)
//   orientation 4 (270 degrees): window (x, y) shows device (y, Hd - 1 - x); window Hd x Wd
//   any other:                   window (x, y) shows device (x, y)
// so a game that rotates its picture into the portrait device screen is seen upright.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class EglDevice;

// An upright frame: RGBA bytes, top row first.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class GLView {
  public:
    GLView(std::shared_ptr<EglDevice> device, int width, int height);
    virtual ~GLView();

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    const std::shared_ptr<EglDevice>& device() const { return mDevice; }

    // Buffer set-up: makes the framebuffer (createFramebuffer). False when it is not complete.
    bool setupBuffers();
    // A pbuffer of the view's size, cleared to opaque black so the first frame starts out black;
    // false (and a log line) when EGL refuses it.
    virtual bool createFramebuffer();
    virtual void destroyFramebuffer();
    bool hasFramebuffer() const { return mSurface != nullptr; }
    // The framebuffer's EGLSurface (null: none): the device screen the renderer's EGL draws on.
    void* surfaceHandle() const { return mSurface; }

    // Makes the device context current on the calling thread with this view's framebuffer.
    bool makeCurrent();
    void releaseCurrent();

    // Shows the finished frame (making the context current when it is not). Counts frames.
    bool presentRenderbuffer();
    int64_t framesPresented() const;

    // Reads the framebuffer back upright under the current orientation (context made current).
    Frame readUpright();

    void setUserInteractionEnabled(bool on) { mUserInteraction = on; }
    void setMultipleTouchEnabled(bool on) { mMultipleTouch = on; }
    bool isUserInteractionEnabled() const { return mUserInteraction; }
    bool isMultipleTouchEnabled() const { return mMultipleTouch; }

    // Where presented frames go: the shell's window and screenshot. Called on the presenting
    // thread with the upright frame, only when wantFrames is true.
    using FrameSink = std::function<void(Frame&&)>;
    void setFrameSink(FrameSink sink, bool wantFrames);
    // Called after each present with the new count (the shell's frame limit).
    void setPresentListener(std::function<void(int64_t)> listener);
    // The physical orientation to present by; 2 when unset.
    void setOrientationSource(std::function<int()> source);

    // The view the runtime draws with; the launch replaces the first view with the game's own.
    static std::shared_ptr<GLView> main();
    static void setMain(std::shared_ptr<GLView> view);

    // Turns bottom-up GL rows of a device-sized frame into the upright picture.
    static Frame upright(const uint8_t* glRows, int width, int height, int orientation);

  private:
    std::shared_ptr<EglDevice> mDevice;
    int mWidth;
    int mHeight;
    void* mSurface = nullptr;  // the pbuffer's EGLSurface; null: none
    bool mUserInteraction = false;
    bool mMultipleTouch = false;
    std::atomic<int64_t> mPresented{0};
    FrameSink mSink;
    bool mWantFrames = false;
    std::function<void(int64_t)> mPresentListener;
    std::function<int()> mOrientation;
};

}  // namespace platform
