#pragma once
// The runtime's full-screen game canvas: the device screen's size, an off-screen ARGB buffer with
// its 2D context, a flush to the screen, the game action of a key code, and the callbacks the
// runtime makes (size, visibility, keys, single pointers), empty here for subclasses.
//
// The picture the window shows is the GL view's: flushGraphics presents it unless GL drawing
// presented it already since the last flush, so each frame is presented once either way.
#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class GLView;
class Graphics;
class Image;

class GameCanvas {
  public:
    // Game actions.
    static constexpr int UP = 1;
    static constexpr int LEFT = 2;
    static constexpr int RIGHT = 5;
    static constexpr int DOWN = 6;
    static constexpr int FIRE = 8;

    // The device screen's size (Screen); key events are delivered unless suppressed.
    explicit GameCanvas(bool suppressKeyEvents);
    virtual ~GameCanvas();
    GameCanvas(const GameCanvas&) = delete;
    GameCanvas& operator=(const GameCanvas&) = delete;

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    void setFullScreenMode(bool on) { mFullScreen = on; }
    bool isFullScreenMode() const { return mFullScreen; }
    bool isSuppressingKeyEvents() const { return mSuppressKeys; }

    // A new 2D context over the off-screen buffer.
    std::shared_ptr<Graphics> getGraphics();
    const std::shared_ptr<Image>& getOffscreenBuffer() const { return mBuffer; }
    void flushGraphics();
    int64_t getFlushCount() const { return mFlushes.load(); }

    // The game action of a device key code (arrows, fire and the digits 2, 4, 5, 6, 8), 0 for a
    // key without one; throws core::Exception for code 0, which names no key.
    int getGameAction(int keyCode) const;

    virtual void sizeChanged(int width, int height) {}
    virtual void showNotify() {}
    virtual void hideNotify() {}
    virtual void keyPressed(int keyCode) {}
    virtual void keyReleased(int keyCode) {}
    virtual void pointerPressed(int x, int y) {}
    virtual void pointerReleased(int x, int y) {}
    virtual void pointerDragged(int x, int y) {}
    virtual void paint(const std::shared_ptr<Graphics>& g) {}

  private:
    int mWidth;
    int mHeight;
    bool mSuppressKeys;
    bool mFullScreen = false;
    std::shared_ptr<Image> mBuffer;
    std::atomic<int64_t> mFlushes{0};
    std::weak_ptr<GLView> mLastView;
    int64_t mPresentedAtLastFlush = 0;
};

}  // namespace platform
