#pragma once
// The game canvas, third class of the game object's chain: it owns the platform canvas, the
// graphics the game draws on, the screen size and orientation, and runs one frame's input, paint,
// logic and flush. Key masks, the multitap cache, cheats and the sound facade live here too.
//
// Threads: frames, actions and key events run on the game thread or under the game-thread lock;
// the shell's touch delivery and size reports come from the main thread and meet the game
// thread only under the input lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Types.h"
#include "core/app/ActionHandler.h"
#include "core/math/Point.h"
#include "core/util/HashtableFast.h"

namespace platform {
class Graphics;
class Image;
}  // namespace platform
namespace sound {
class IGXSound;
}
namespace core::graphics {
class IGXGraphics;
}

namespace core {

class IGXCanvas;

class GCanvas : public ActionHandler {
  public:
    // Built-in action ids and the condition id of the canvas.
    static constexpr int32_t ACTION_CHEAT_ON = 3;
    static constexpr int32_t ACTION_CHEAT_OFF = 4;
    static constexpr int32_t ACTION_CHEAT_ENTER = 5;
    static constexpr int32_t ACTION_QUICK_TAP = 6;
    static constexpr int32_t ACTION_KEYS_DOWN = 7;
    static constexpr int32_t ACTION_KEYS_RELEASED = 8;
    static constexpr int32_t CONDITION_CHEAT_ACTIVE = 4;

    // Key bits of the named groups, and the softkeys.
    static constexpr int32_t KEY_UP = 0x102;
    static constexpr int32_t KEY_RIGHT = 0x1004;
    static constexpr int32_t KEY_DOWN = 0x4008;
    static constexpr int32_t KEY_LEFT = 0x410;
    static constexpr int32_t KEY_FIRE = 0x820;
    static constexpr int32_t KEY_SIM_TAPS = 0x80;
    static constexpr int32_t KEY_SOFT_LEFT = 0x40000;
    static constexpr int32_t KEY_SOFT_RIGHT = 0x80000;
    static constexpr int32_t SOFTKEY_LEFT_CODE = -6;
    static constexpr int32_t SOFTKEY_RIGHT_CODE = -7;
    // Game-action pseudo codes, looked up in the key map when a code has no row of its own.
    static constexpr int32_t VKEY_UP = 0xDDDDDDD;
    static constexpr int32_t VKEY_LEFT = 0xAAAAAAA;
    static constexpr int32_t VKEY_RIGHT = 0xCCCCCCC;
    static constexpr int32_t VKEY_DOWN = 0xBBBBBBB;
    static constexpr int32_t VKEY_FIRE = 0xEEEEEEE;
    static constexpr int32_t KEY_MAP_TABLE = 2796;

    // Multitap event types and the cache layout.
    static constexpr int32_t MULTITAP_DOWN = 1;
    static constexpr int32_t MULTITAP_STATIONARY = 2;
    static constexpr int32_t MULTITAP_MOVED = 3;
    static constexpr int32_t MULTITAP_UP = 4;
    static constexpr int32_t MULTITAP_CANCELLED = 5;
    static constexpr int32_t MULTITAP_CACHE_EVENTS = 32;
    static constexpr int32_t POINTER_CACHE_EVENTS = 16;
    // Touchscreen (single-pointer) event types.
    static constexpr int32_t TOUCH_PRESS = 1;
    static constexpr int32_t TOUCH_DRAG = 2;
    static constexpr int32_t TOUCH_RELEASE = 3;
    // A simulated touch is picked within this many pixels on both axes (exclusive).
    static constexpr int32_t SIM_TAP_RADIUS = 10;

    // Quick-tap sequence of action 6: taps closer than the gap, more than the run count of them.
    static constexpr int64_t QUICK_TAP_GAP = 300;
    static constexpr int32_t QUICK_TAP_RUN = 7;
    static constexpr int32_t MAX_CHEATS = 32;
    static constexpr int32_t CHEAT_COLUMNS = 8;
    // Cheat words may enter cheats; deeper nesting than this is a loop in the data.
    static constexpr int32_t MAX_CHEAT_NESTING = 4;

    GCanvas();
    ~GCanvas() override;
    const char* getClassTypeName() const override { return "core.GCanvas"; }

    // The game-loop singleton as a canvas; null before the game object exists and after exit.
    static std::shared_ptr<GCanvas> getGCanvasInstance();
    // The platform canvas of the singleton; null when there is none.
    static std::shared_ptr<IGXCanvas> getCanvas();

    // ---- overrides of the loop and the action handler
    void flashBacklight() override {}
    void internalTick() override;
    void init() override;
    void onExitGame() override;
    void externalPause() override;
    void executeAction(int32_t word) override;
    void executeAction(int32_t word, ByteArray payload) override;
    bool evaluateCondition(int32_t word) override;

    // ---- hooks of the later classes of the chain
    virtual void initialize() {}
    virtual void tick() {}
    virtual void draw(const std::shared_ptr<graphics::IGXGraphics>& g) {}
    virtual void screenSizeChanged(int32_t width, int32_t height) {}
    virtual void onFlush() {}
    virtual bool handleTouchscreenEvent(int32_t type, int32_t x, int32_t y) { return false; }
    virtual void drawSimTaps(const std::shared_ptr<graphics::IGXGraphics>& g) {}
    virtual bool handleMultitapEvent(int32_t id, int32_t type, int32_t x, int32_t y, int64_t time) {
        return false;
    }
    virtual bool handleAcceleration(const IntArray& values) { return false; }
    virtual void initializeCachedResources() {}
    virtual void initGraphics(const std::shared_ptr<graphics::IGXGraphics>& g) {}

    // ---- sound facade; every call does nothing without a sound implementation
    virtual void soundShutdown();
    virtual void setSoundData(int32_t table);
    virtual void reinitSound(int32_t a, int32_t b);
    virtual void playSound(int32_t id);
    virtual void forceSound(int32_t id);
    virtual void playSoundSolo(int32_t id);
    virtual void stopSound();
    virtual void stopSound(int32_t id);
    virtual void muteSound(int32_t id, bool mute);
    virtual void pauseSound();
    virtual void pauseSound(int32_t id);
    virtual void setSoundEnabled(bool enabled);
    virtual void forceStopSound();
    virtual std::shared_ptr<sound::IGXSound> getSound() { return mSound; }

    // ---- screen size, orientation and paint
    // Platform canvas (main thread): records the size; the next frame applies it.
    virtual void sizeChanged(int32_t width, int32_t height);
    // Orientations 0 to 4; any other value (a damaged options record) changes nothing.
    virtual void setScreenOrientation(int32_t orientation);
    virtual std::shared_ptr<graphics::IGXGraphics> setTargetGraphics(
        std::shared_ptr<graphics::IGXGraphics> g);
    virtual std::shared_ptr<graphics::IGXGraphics> getTargetGraphics() { return mTargetGraphics; }
    virtual int32_t getScreenWidth() { return mScreenWidth.load(); }
    virtual int32_t getScreenHeight() { return mScreenHeight.load(); }
    virtual void drawScene(std::shared_ptr<platform::Graphics>& graphics);
    virtual void redraw();
    virtual bool isLandscape() { return mLogicalOrientation.load() != 0; }
    virtual void hideNotify();
    virtual void showNotify();
    virtual int32_t getPhysicalScreenOrientation() { return mPhysicalOrientation.load(); }
    virtual int32_t getLogicalScreenOrientation() { return mLogicalOrientation.load(); }
    virtual int32_t getPreferredLogicalScreenOrientation(int32_t width, int32_t height) {
        return getLogicalScreenOrientation();
    }
    virtual std::shared_ptr<platform::Image> getBackBuffer() { return nullptr; }
    virtual void createBackbuffer(int32_t width, int32_t height);
    virtual void acquireOffscreenGraphics();
    virtual void setScreenSize(int32_t width, int32_t height);
    virtual void setScreenSize(int32_t orientation, int32_t width, int32_t height);
    virtual void doDrawScene(std::shared_ptr<platform::Graphics>& graphics);

    // ---- keys
    virtual void resetKeys();
    virtual int32_t getKeyStates() { return mKeyStates; }
    virtual int32_t consumeSoftkeys();
    virtual int32_t getVolumekeys();
    virtual bool consumeSoftkey(int32_t bits);
    virtual void simulateKeyPress(int32_t code);
    virtual void simulateVKeyPress(int32_t bits);
    virtual void simulateVKeyPressTouch(int32_t bits);
    virtual void simulateVKeyReleaseTouch(int32_t bits);
    virtual void keyPressed(int32_t code);
    virtual void softkeyPressed(int32_t bits);
    virtual void keyReleased(int32_t code);
    virtual bool anyKey() { return mKeyStates != 0; }
    virtual bool consumeAnyKey();
    virtual bool isKeyPressed(int32_t bits) { return (mKeyStates & bits) != 0; }
    virtual bool isSingleKeyPressed(int32_t bits) { return mKeyStates == bits; }
    virtual bool isUP() { return isKeyPressed(KEY_UP); }
    virtual bool isRIGHT() { return isKeyPressed(KEY_RIGHT); }
    virtual bool isDOWN() { return isKeyPressed(KEY_DOWN); }
    virtual bool isLEFT() { return isKeyPressed(KEY_LEFT); }
    virtual bool isFIRE() { return isKeyPressed(KEY_FIRE); }
    virtual bool consumeKey(int32_t bits);
    virtual bool consumeUP() { return consumeGroup(KEY_UP); }
    virtual bool consumeDOWN() { return consumeGroup(KEY_DOWN); }
    virtual bool consumeLEFT() { return consumeGroup(KEY_LEFT); }
    virtual bool consumeRIGHT() { return consumeGroup(KEY_RIGHT); }
    virtual bool consumeFIRE() { return consumeGroup(KEY_FIRE); }
    virtual void updateInput();
    virtual bool decodeSoftkeys(int32_t code);
    virtual bool decodeSoftkey(int32_t code, int32_t softkeyCode, int32_t bits);
    virtual int32_t mapVKey(int32_t table, int32_t code, int32_t orientationBit);
    virtual int32_t getVKey(int32_t code);

    // ---- cheats
    virtual void setCheats(int32_t table) { mCheatTableId = table; }
    virtual bool isCheatActive(int32_t n);
    virtual void checkCheats(int32_t code) {}
    virtual void handleCheatEntered(int32_t n);

    // ---- touch
    virtual void pointerPressed(int32_t x, int32_t y) { queueTouchscreenEvent(TOUCH_PRESS, x, y); }
    virtual void pointerReleased(int32_t x, int32_t y) { queueTouchscreenEvent(TOUCH_RELEASE, x, y); }
    virtual void pointerDragged(int32_t x, int32_t y) { queueTouchscreenEvent(TOUCH_DRAG, x, y); }
    // Shell (main thread, under the input lock): one touch of a platform touch set.
    virtual void multiTapEvent(int32_t key, int32_t type, int32_t x, int32_t y, int64_t time);
    virtual void processCachedEvents();
    virtual void queueTouchscreenEvent(int32_t type, int32_t x, int32_t y);
    virtual int32_t getMultitapID(int32_t key, int32_t type);
    // Whether the finger with that id is still down, or an event of it is still queued or still
    // to be dispatched in this frame.
    virtual bool isTouchLive(int32_t id);
    virtual void queueMultitapEvent(int32_t key, int32_t type, int32_t x, int32_t y, int64_t time,
                                    bool rotate);

    // ---- simulated multi-touch, a testing aid: one pointer (touchscreen event types) places
    // fingers while the key bit KEY_SIM_TAPS is held, drags them, and lifts them with a press
    // without the bit. The fingers are queued unrotated, their keys counted from 0.
    struct SimTap {
        int32_t key = 0;
        int32_t x = 0;
        int32_t y = 0;
    };
    virtual void convertTouchEventToMultiTap(int32_t type, int32_t x, int32_t y);
    // The first simulated touch closer than SIM_TAP_RADIUS on both axes; null when there is none.
    virtual std::shared_ptr<SimTap> pickSimTap(int32_t x, int32_t y);

    // ---- sound implementation
    virtual void createSoundImpl();
    virtual void tickSound();

  protected:
    bool consumeGroup(int32_t group);
    void rotatePoint(int32_t& x, int32_t& y) const;

    // Platform canvas and graphics.
    std::shared_ptr<IGXCanvas> mPlatformCanvas;
    std::shared_ptr<platform::Graphics> mDeviceGraphics;
    std::shared_ptr<graphics::IGXGraphics> mTargetGraphics;
    std::shared_ptr<platform::Image> mBackBuffer;
    std::shared_ptr<platform::Graphics> mBackBufferGraphics;

    // Orientation and size. The shell reads the orientations on other threads; the logical size
    // is written under the input lock, so a touch is rotated with one consistent pair.
    std::atomic<int32_t> mPhysicalOrientation{0};
    std::atomic<int32_t> mLogicalOrientation{0};
    int32_t mPhysicalWidth = 0;
    int32_t mPhysicalHeight = 0;
    std::atomic<int32_t> mScreenWidth{0};
    std::atomic<int32_t> mScreenHeight{0};
    int32_t mPendingWidth = 0;  // under the input lock; 0: none pending
    int32_t mPendingHeight = 0;

    // Key masks.
    int32_t mKeysDown = 0;
    int32_t mKeysReleased = 0;
    int32_t mKeyStates = 0;
    int32_t mKeysConsumed = 0;
    int32_t mSoftkeys = 0;
    int32_t mVolumeKeys = 0;
    int32_t mLastSoftkeyTick = 0;

    // Touch input (under the input lock, except the pointer cache with its own lock).
    struct MultitapEvent {
        int32_t id = 0;
        int32_t type = 0;
        int64_t time = 0;  // ms of the platform clock
        int32_t x = 0;
        int32_t y = 0;
    };
    std::array<MultitapEvent, MULTITAP_CACHE_EVENTS> mMultitapCache{};
    int32_t mMultitapCount = 0;
    // The events being dispatched, copied out of the cache, and the one being handled.
    std::array<MultitapEvent, MULTITAP_CACHE_EVENTS> mDispatchCache{};
    int32_t mDispatchCount = 0;
    int32_t mDispatchIndex = 0;
    std::shared_ptr<util::HashtableFast<std::shared_ptr<int32_t>>> mTouchIds;
    static int32_t mNextMultitapID;
    IntArray mPointerCache;
    int32_t mPointerCount = 0;
    std::mutex mPointerLock;
    std::vector<std::shared_ptr<SimTap>> mSimTaps;
    int32_t mSimTapCounter = 0;
    Point mSimTapOffset;
    std::shared_ptr<SimTap> mDraggedSimTap;

    // Cheats.
    int32_t mActiveCheats = 0;
    int32_t mCheatTableId = -1;
    IntArray mCheatData;
    int32_t mCheatCount = 0;
    int32_t mQuickTapRun = 0;
    int64_t mLastQuickTapTime = 0;
    int32_t mCheatNesting = 0;

    // Sound.
    std::shared_ptr<sound::IGXSound> mSound;
};

}  // namespace core
