/*
 * Turns key, touch and size reports into state the game reads frame by frame, and runs each
 * frame's sound, input, drawing, logic and flush in that order. Keys gather in bit masks that
 * become the frame's key state once per frame. Touches wait in a fixed cache under the input lock
 * until the frame hands them to the touch hook, after a pending size has been applied. Drawing
 * goes through one target graphics bound to the canvas's offscreen graphics. Cheats are rows of
 * action words, with one bit each for being on. init has to run before the first frame.
 */
#include "core/app/GCanvas.h"

#include <algorithm>
#include <mutex>

#include "base/Arith.h"
#include "core/app/Corelet.h"
#include "core/app/IGXCanvas.h"
#include "core/graphics/IGXGraphics.h"
#include "core/nativewrappers/NativeCallHandler.h"
#include "core/proxies/midp20/MIDP20Proxy.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/Display.h"
#include "platform/GameCanvas.h"
#include "platform/Graphics.h"
#include "platform/Image.h"
#include "sound/IGXSound.h"

namespace core {

using nativewrappers::NativeCallHandler;

namespace {

using InputGuard = std::lock_guard<platform::RecursiveLock>;

int32_t actionId(int32_t word) { return ActionHandler::getAction(word); }
int32_t actionParam(int32_t word) { return ActionHandler::getActionParam(word); }

// Checked before each shift by a cheat number, because a shift by a negative amount, or by 32 or
// more, is undefined.
bool validCheat(int32_t n) { return n >= 0 && n < GCanvas::MAX_CHEATS; }

}  // namespace

// Starts at 1 because getMultitapID answers 0 for a finger without an id. The counter is shared by
// all canvases, and each constructor sets it back.
int32_t GCanvas::mNextMultitapID = 1;

// The pointer cache holds three ints per event: type, x and y. Sound is made here and not in init,
// so it does not depend on the canvas or graphics being there.
GCanvas::GCanvas()
    : mTouchIds(std::make_shared<util::HashtableFast<std::shared_ptr<int32_t>>>(16)),
      mPointerCache(newArray<int32_t>(POINTER_CACHE_EVENTS * 3)) {
    mNextMultitapID = 1;
    createSoundImpl();
}

GCanvas::~GCanvas() = default;

std::shared_ptr<GCanvas> GCanvas::getGCanvasInstance() {
    return std::dynamic_pointer_cast<GCanvas>(MainThread::getInstance());
}

std::shared_ptr<IGXCanvas> GCanvas::getCanvas() {
    std::shared_ptr<GCanvas> canvas = getGCanvasInstance();
    return canvas ? canvas->mPlatformCanvas : nullptr;
}

// ------------------------------------------------------------------------------------ lifecycle

void GCanvas::init() {
    std::shared_ptr<IGXCanvas> platformCanvas =
        createClassAs<IGXCanvas>("core.canvas.midp20.CanvasMIDP20GameTouchscreen");
    if (!platformCanvas) throw Exception("the platform canvas cannot be created");
    mPlatformCanvas = platformCanvas;
    // shared_from_this works only once a shared_ptr owns the object, so this step cannot move into
    // the constructor.
    platformCanvas->setListener(std::static_pointer_cast<GCanvas>(shared_from_this()));
    std::shared_ptr<Corelet> corelet = getCorelet();
    platform::Display::getDisplay(corelet.get())
        ->setCurrent(std::dynamic_pointer_cast<platform::GameCanvas>(platformCanvas));
    std::shared_ptr<graphics::IGXGraphics> target =
        createClassAs<graphics::IGXGraphics>("core.graphics.MIDP20Graphics");
    if (!target) throw Exception("the device graphics cannot be created");
    mTargetGraphics = target;
    mPhysicalOrientation.store(2);
    mLogicalOrientation.store(2);
    // Applies a size reported during set-up, so initialize finds the screen size already set when
    // one has arrived.
    processCachedEvents();
    initialize();
}

void GCanvas::internalTick() {
    tickSound();
    updateInput();
    processCachedEvents();
    // A canvas that is not running has still ticked its sound and emptied its input caches by now,
    // so old touches do not pile up; it only skips drawing, logic and flush.
    if (!isRunning()) return;
    // Drawing comes before tick, so the frame shows the state left by the previous tick and this
    // frame's touches, not what tick is about to work out.
    drawScene(mDeviceGraphics);
    try {
        tick();
    } catch (const std::exception& e) {
        // A failing logic step loses only itself; the frame is still flushed.
        debug::Debug::log(e);
    }
    onFlush();
    proxies::midp20::MIDP20Proxy::flushCanvas(mPlatformCanvas);
}

void GCanvas::externalPause() {
    forceStopSound();
    ActionHandler::externalPause();
}

void GCanvas::onExitGame() {
    // After these two steps sound calls do nothing and getCanvas answers null, and that already
    // holds while the base class does its own exit work.
    soundShutdown();
    mPlatformCanvas.reset();
    ActionHandler::onExitGame();
}

void GCanvas::hideNotify() {
    // The runtime may report visibility on its own thread; pausing saves records, never beside a
    // running frame.
    std::lock_guard<platform::RecursiveLock> lock(NativeCallHandler::gameThreadLock());
    // A second report while suspended is ignored, so the pause work runs once per suspension.
    // showNotify checks the same state the other way round.
    if (isSuspended()) return;
    suspend();
    externalPause();
}

void GCanvas::showNotify() {
    std::lock_guard<platform::RecursiveLock> lock(NativeCallHandler::gameThreadLock());
    if (isSuspended()) externalPauseResume();
}

// -------------------------------------------------------------------------- paint and screen size

void GCanvas::drawScene(std::shared_ptr<platform::Graphics>& graphics) {
    try {
        // Callers in this class pass mDeviceGraphics itself by reference, so a graphics acquired
        // here on the first frame is the one doDrawScene then sees through its parameter.
        acquireOffscreenGraphics();
        doDrawScene(graphics);
    } catch (const std::exception& e) {
        debug::Debug::log(e);
    }
}

void GCanvas::acquireOffscreenGraphics() {
    // Called for each drawn scene but binds only once. If the canvas has no graphics to give yet,
    // the pointer stays null and the next frame tries again.
    if (mDeviceGraphics || !mPlatformCanvas) return;
    mDeviceGraphics = mPlatformCanvas->getOffscreenGraphics();
    if (mDeviceGraphics && mTargetGraphics) mTargetGraphics->setGraphics(mDeviceGraphics);
}

void GCanvas::doDrawScene(std::shared_ptr<platform::Graphics>& graphics) {
    if (!isRunning() || !graphics) return;
    // Assigns the pointer to itself when the canvas draws its own frame; a different graphics
    // passed by a caller becomes the device graphics from here on.
    mDeviceGraphics = graphics;
    if (!mTargetGraphics) return;
    mTargetGraphics->setGraphics(mDeviceGraphics);
    try {
        // Clip and translation are reset for each scene, so nothing the last draw left behind
        // carries over. If that fails it is logged and the scene is drawn all the same.
        mTargetGraphics->setClip(0, 0, mScreenWidth.load(), mScreenHeight.load());
        mTargetGraphics->setTranslation(0, 0);
    } catch (const std::exception& e) {
        debug::Debug::log(e);
    }
    draw(mTargetGraphics);
}

void GCanvas::redraw() {
    drawScene(mDeviceGraphics);
    proxies::midp20::MIDP20Proxy::flushCanvas(mPlatformCanvas);
}

std::shared_ptr<graphics::IGXGraphics> GCanvas::setTargetGraphics(std::shared_ptr<graphics::IGXGraphics> g) {
    // The old target goes back to the caller, who can pass it in again to restore it.
    std::shared_ptr<graphics::IGXGraphics> previous = std::move(mTargetGraphics);
    mTargetGraphics = g;
    initGraphics(g);
    return previous;
}

void GCanvas::createBackbuffer(int32_t width, int32_t height) {
    // A buffer of the same size is kept with its contents; another size replaces both the image
    // and its graphics.
    if (mBackBuffer && mBackBuffer->getWidth() == width && mBackBuffer->getHeight() == height) return;
    mBackBuffer = platform::Image::createImage(width, height);
    mBackBufferGraphics = mBackBuffer->getGraphics();
}

void GCanvas::sizeChanged(int32_t width, int32_t height) {
    // Only notes the size; processCachedEvents applies it, so the screen hooks do not run on the
    // reporting thread. A second report before that replaces the first, and width and height
    // change together under the lock.
    InputGuard lock(NativeCallHandler::inputLock());
    mPendingWidth = width;
    mPendingHeight = height;
}

void GCanvas::setScreenSize(int32_t width, int32_t height) {
    if (width == mScreenWidth.load() && height == mScreenHeight.load()) return;
    {
        // Touches are rotated with the logical size: one pair, never half of one.
        InputGuard lock(NativeCallHandler::inputLock());
        mScreenWidth.store(width);
        mScreenHeight.store(height);
    }
    // Comes after this function has given up its hold on the input lock, so a slow hook does not
    // keep touches waiting.
    RM::screenSizeChanged(width, height);
    screenSizeChanged(width, height);
}

// Orientations 2 and 4 swap the sides: 320 by 480 becomes a screen of 480 by 320, while 0 and 3
// keep it as it is.
void GCanvas::setScreenSize(int32_t orientation, int32_t width, int32_t height) {
    switch (orientation) {
        case 0:
        case 3:
            setScreenSize(width, height);
            break;
        case 2:
        case 4:
            setScreenSize(height, width);
            break;
        default:
            break;  // 1 and values out of range keep the size
    }
}

void GCanvas::setScreenOrientation(int32_t orientation) {
    // The value comes from a saved file; one out of range would shift key bits by any amount.
    if (orientation < 0 || orientation > 4) return;
    {
        InputGuard lock(NativeCallHandler::inputLock());
        mPhysicalOrientation.store(orientation);
        mLogicalOrientation.store(orientation);
    }
    // Starts from the physical size and not from the current logical one, so setting the same
    // orientation twice does not swap the sides back.
    setScreenSize(orientation, mPhysicalWidth, mPhysicalHeight);
}

// ------------------------------------------------------------------------------------------- keys

void GCanvas::keyPressed(int32_t code) {
    checkCheats(code);
    // A softkey ends here even when its press came too soon to count, so it never reaches the key
    // table.
    if (decodeSoftkeys(code)) return;
    int32_t bits = getVKey(code);
    // The unsigned comparison drops 0 (no mapping) and 1, yet lets through a mask with the top bit
    // set, which would be negative as a signed number.
    if (static_cast<uint32_t>(bits) > 1u) mKeysDown |= bits;
}

void GCanvas::keyReleased(int32_t code) {
    int32_t bits = getVKey(code);
    if (bits != 1) mKeysReleased |= bits;
}

int32_t GCanvas::getVKey(int32_t code) {
    int32_t orientation = mLogicalOrientation.load();
    // Orientation 2 gives the mask 1 << 2 = 4, and a table row matches when its third column holds
    // that bit. An orientation outside 0 to 31 gives 0, which matches a row of any orientation.
    uint32_t bit = orientation >= 0 && orientation < 32 ? 1u << orientation : 0u;
    return mapVKey(KEY_MAP_TABLE, code, static_cast<int32_t>(bit));
}

namespace {

// The key bits of the first row for code whose orientation mask holds the orientation bit; 0 when
// there is none.
int32_t scanKeyMap(int32_t table, int32_t code, int32_t orientationBit) {
    IntArray ints = RM::getInts(table);
    if (!ints) return 0;
    int32_t rows = RM::getHeight(table);
    if (rows > ints->length() / 3) rows = ints->length() / 3;  // a short table ends early
    for (int32_t r = 0; r < rows; ++r) {
        // A row is key code, key bits and orientation mask, so row 2 begins at int 6.
        const int32_t* row = ints->data() + 3 * r;
        if (row[0] == code && (row[2] & orientationBit) == orientationBit) return row[1];
    }
    return 0;
}

}  // namespace

// Tries the raw code first, then its meaning: a code without bits of its own that the platform
// calls UP is looked up again as VKEY_UP. The answer is 0 when the table is not loaded, the canvas
// is no GameCanvas or the action is none of the five cases.
int32_t GCanvas::mapVKey(int32_t table, int32_t code, int32_t orientationBit) {
    if (!RM::isLoaded(table)) return 0;
    int32_t bits = scanKeyMap(table, code, orientationBit);
    if (bits != 0) return bits;
    auto* gameCanvas = dynamic_cast<platform::GameCanvas*>(mPlatformCanvas.get());
    if (!gameCanvas) return 0;
    int action = 0;
    // A code the platform refuses by throwing counts as a key without a mapping.
    try {
        action = gameCanvas->getGameAction(code);
    } catch (const std::exception&) {
        return 0;
    }
    int32_t pseudo = 0;
    switch (action) {
        case platform::GameCanvas::UP:
            pseudo = VKEY_UP;
            break;
        case platform::GameCanvas::LEFT:
            pseudo = VKEY_LEFT;
            break;
        case platform::GameCanvas::RIGHT:
            pseudo = VKEY_RIGHT;
            break;
        case platform::GameCanvas::DOWN:
            pseudo = VKEY_DOWN;
            break;
        case platform::GameCanvas::FIRE:
            pseudo = VKEY_FIRE;
            break;
        default:
            return 0;
    }
    // No pseudo code has a game action, so the lookup of the pseudo code is the table's alone.
    return scanKeyMap(table, pseudo, orientationBit);
}

bool GCanvas::decodeSoftkeys(int32_t code) {
    bool left = decodeSoftkey(code, SOFTKEY_LEFT_CODE, KEY_SOFT_LEFT);
    bool right = decodeSoftkey(code, SOFTKEY_RIGHT_CODE, KEY_SOFT_RIGHT);
    return left || right;
}

bool GCanvas::decodeSoftkey(int32_t code, int32_t softkeyCode, int32_t bits) {
    if (code != softkeyCode) return false;
    int32_t t = getTicks();
    // A press within 3 ticks of the last counted one is swallowed: after one at tick 10, tick 13
    // is ignored and tick 14 counts. Both softkeys share this tick, so a quick press of the other
    // one is held off too.
    if (arith::sub(t, mLastSoftkeyTick) > 3) {
        mLastSoftkeyTick = t;
        mSoftkeys |= bits;
    }
    return true;
}

void GCanvas::softkeyPressed(int32_t bits) { mSoftkeys |= bits; }

int32_t GCanvas::consumeSoftkeys() {
    int32_t keys = mSoftkeys;
    mSoftkeys = 0;
    return keys;
}

bool GCanvas::consumeSoftkey(int32_t bits) {
    if ((mSoftkeys & bits) == 0) return false;
    // With several bits asked for, one that is set is enough for true, and all of the asked bits
    // are cleared.
    mSoftkeys &= ~bits;
    return true;
}

int32_t GCanvas::getVolumekeys() {
    int32_t keys = mVolumeKeys;
    mVolumeKeys = 0;
    return keys;
}

void GCanvas::updateInput() {
    // The state is taken before the releases are applied, so a key pressed and released between
    // two frames still shows for one. With bit 4 in both mKeysDown and mKeysReleased, this frame's
    // state holds 4, mKeysDown loses it, and the next frame's state is without it.
    mKeyStates = mKeysDown & ~mKeysConsumed;
    mKeysDown &= ~mKeysReleased;
    mKeysReleased = 0;
    mKeysConsumed = 0;
}

void GCanvas::resetKeys() {
    mKeysConsumed = 0;
    mSoftkeys = 0;
    mKeysReleased = 0;
    mKeysDown = 0;
    mKeyStates = 0;
}

bool GCanvas::consumeAnyKey() {
    // A pressed key clears the whole input state, waiting softkeys included; softkeys count by
    // themselves only when no key is down.
    if (anyKey()) {
        resetKeys();
        return true;
    }
    return consumeSoftkeys() != 0;
}

bool GCanvas::consumeKey(int32_t bits) {
    if (!isKeyPressed(bits)) return false;
    // Clearing the state hides the key for the rest of this frame. The consumed mark hides it at
    // the next updateInput and the release mark ends it there, so a key still held down shows
    // again only after a new press.
    mKeyStates &= ~bits;
    mKeysReleased |= bits;
    mKeysConsumed |= bits;
    return true;
}

bool GCanvas::consumeGroup(int32_t group) {
    if (!isKeyPressed(group)) return false;
    // Takes only the bits of the group that are down now: with group 12 and key 4 down, 4 is
    // consumed and 8 stays free for a later press.
    int32_t bits = mKeyStates & group;
    mKeyStates &= ~bits;
    mKeysReleased |= bits;
    mKeysConsumed |= bits;
    return true;
}

void GCanvas::simulateKeyPress(int32_t code) {
    keyPressed(code);
    keyReleased(code);
}

// Setting both masks at once makes a tap: the next updateInput shows the key and clears it. The
// touch pair below sets one mask per call, so a key stays held until its release arrives.
void GCanvas::simulateVKeyPress(int32_t bits) {
    mKeysDown |= bits;
    mKeysReleased |= bits;
}

void GCanvas::simulateVKeyPressTouch(int32_t bits) { mKeysDown |= bits; }
void GCanvas::simulateVKeyReleaseTouch(int32_t bits) { mKeysReleased |= bits; }

// ---------------------------------------------------------------------------------------- touch

void GCanvas::multiTapEvent(int32_t key, int32_t type, int32_t x, int32_t y, int64_t time) {
    queueMultitapEvent(key, type, x, y, time, true);
}

// Gives a finger one id from its down to its end, whatever key the platform uses for it. An up or
// cancel removes the entry, so the same key coming down again gets a new id; a key that is not in
// the table gets 0.
int32_t GCanvas::getMultitapID(int32_t key, int32_t type) {
    InputGuard lock(NativeCallHandler::inputLock());
    if (type == MULTITAP_DOWN) {
        // The table's marker keys cannot be stored; such a finger gets no id.
        if (key >= util::HashtableFast<>::HT_FREE_AGAIN) return 0;
        int32_t id = mNextMultitapID;
        // Going back to 1 after INT32_MAX avoids overflow and keeps 0 free to mean no id.
        mNextMultitapID = mNextMultitapID == INT32_MAX ? 1 : mNextMultitapID + 1;
        mTouchIds->put(key, std::make_shared<int32_t>(id));
        return id;
    }
    if (type == MULTITAP_UP || type == MULTITAP_CANCELLED) {
        std::shared_ptr<int32_t> id = mTouchIds->remove(key);
        return id ? *id : 0;
    }
    std::shared_ptr<int32_t> id = mTouchIds->get(key);
    return id ? *id : 0;
}

// The point comes in along the physical sides while the stored size is the logical one. On a 480
// by 320 logical screen, (100, 50) becomes (50, 220) in orientation 2, (380, 270) in 3 and (430,
// 100) in 4; other orientations leave it alone.
void GCanvas::rotatePoint(int32_t& x, int32_t& y) const {
    const int32_t w = mScreenWidth.load(), h = mScreenHeight.load();
    // Copies, because x is overwritten before its old value is used for y.
    const int32_t vx = x, vy = y;
    switch (mPhysicalOrientation.load()) {
        case 2:
            x = vy;
            y = arith::sub(h, vx);
            break;
        case 3:
            x = arith::sub(w, vx);
            y = arith::sub(h, vy);
            break;
        case 4:
            x = arith::sub(w, vy);
            y = vx;
            break;
        default:
            break;
    }
}

void GCanvas::queueMultitapEvent(int32_t key, int32_t type, int32_t x, int32_t y, int64_t time, bool rotate) {
    InputGuard lock(NativeCallHandler::inputLock());
    // Every finger with an id keeps a slot for its up or cancel: those events are never lost, so
    // nothing that follows a finger waits for an end that never comes. The rest of the cache
    // takes downs and moves; when it is full a move replaces the finger's last queued move.
    const bool ending = type == MULTITAP_UP || type == MULTITAP_CANCELLED;
    const int32_t live = mTouchIds->size();
    if (!ending) {
        // A down needs its own slot and one for its later end, since live does not count the new
        // finger yet. If the cache held 10 events, with 5 queued and 3 fingers live, a move would
        // need 9 and a down 10, so both would fit; with 6 queued only the move would.
        const int32_t need = type == MULTITAP_DOWN ? 2 : 1;
        if (mMultitapCount + live + need > MULTITAP_CACHE_EVENTS) {
            if (type != MULTITAP_MOVED) return;  // a dropped down leaves the finger without an id
            int32_t id = getMultitapID(key, type);
            if (id == 0) return;
            // Searching from the newest event back finds the finger's last one first. A move is
            // overwritten where it stands, so the order of the queue is kept.
            for (int32_t i = mMultitapCount - 1; i >= 0; --i) {
                MultitapEvent& e = mMultitapCache[i];
                if (e.id != id) continue;
                if (e.type != MULTITAP_MOVED) return;  // no move to replace after its down
                if (rotate) rotatePoint(x, y);
                e.time = time;
                e.x = x;
                e.y = y;
                return;
            }
            return;
        }
    }
    int32_t id = getMultitapID(key, type);
    if (id == 0) return;  // no finger of ours: nothing could tell it from another
    // Guards the end of the array. The check above keeps queued events plus live fingers within
    // the cache, and an ending turns one live finger into one queued event, so it finds its slot.
    if (mMultitapCount >= MULTITAP_CACHE_EVENTS) return;
    if (rotate) rotatePoint(x, y);
    mMultitapCache[mMultitapCount++] = MultitapEvent{id, type, time, x, y};
}

void GCanvas::processCachedEvents() {
    int32_t pendingWidth = 0, pendingHeight = 0;
    {
        InputGuard lock(NativeCallHandler::inputLock());
        pendingWidth = mPendingWidth;
        pendingHeight = mPendingHeight;
        mPendingWidth = 0;
        mPendingHeight = 0;
    }
    // A width of 0 stands for no report. The size is applied before the touches are handed out, so
    // their handlers already see the new screen.
    if (pendingWidth != 0) {
        mPhysicalWidth = pendingWidth;
        mPhysicalHeight = pendingHeight;
        setScreenSize(getPreferredLogicalScreenOrientation(pendingWidth, pendingHeight), mPhysicalWidth,
                      mPhysicalHeight);
    }

    // Held through the dispatch as well. The lock is recursive, so a handler may queue events or
    // call isTouchLive on this thread; what it queues lands in mMultitapCache and waits for the
    // next call.
    InputGuard lock(NativeCallHandler::inputLock());
    // Taken out before dispatch: a hook that throws must not see its event again next frame.
    const int32_t count = mMultitapCount;
    std::copy_n(mMultitapCache.begin(), count, mDispatchCache.begin());
    mMultitapCount = 0;
    mDispatchCount = count;
    for (int32_t i = 0; i < count; ++i) {
        // Tells isTouchLive, when a handler calls it, which events of this batch are still to
        // come.
        mDispatchIndex = i;
        const MultitapEvent e = mDispatchCache[i];
        try {
            handleMultitapEvent(e.id, e.type, e.x, e.y, e.time);
        } catch (const std::exception& ex) {
            debug::Debug::log(ex);
        }
    }
    mDispatchCount = 0;
}

// A finger is live while something about it is still to come: a later event of this batch, one
// queued since, or its entry in the id table. A finger already lifted therefore stays live until
// its up event is being handled.
bool GCanvas::isTouchLive(int32_t id) {
    InputGuard lock(NativeCallHandler::inputLock());
    for (int32_t i = mDispatchIndex + 1; i < mDispatchCount; ++i)
        if (mDispatchCache[i].id == id) return true;
    for (int32_t i = 0; i < mMultitapCount; ++i)
        if (mMultitapCache[i].id == id) return true;
    mTouchIds->resetKeyEnumeration();
    while (mTouchIds->advanceKeyEnumeration()) {
        std::shared_ptr<int32_t> live = mTouchIds->get(mTouchIds->getKeyEnumeration());
        if (live && *live == id) return true;
    }
    return false;
}

void GCanvas::queueTouchscreenEvent(int32_t type, int32_t x, int32_t y) {
    // This lock is taken before the input lock. Code that needs both has to keep that order, or
    // two threads could block each other.
    std::lock_guard<std::mutex> lock(mPointerLock);
    if (mPointerCount >= POINTER_CACHE_EVENTS) return;
    {
        InputGuard input(NativeCallHandler::inputLock());
        rotatePoint(x, y);
    }
    int32_t* e = mPointerCache->data() + mPointerCount * 3;
    e[0] = type;
    e[1] = x;
    e[2] = y;
    ++mPointerCount;
}

// Lets one pointer play several fingers. While KEY_SIM_TAPS is down, a press on a free spot puts a
// new finger down and a press on an existing one picks it up for dragging; with the key up, a
// press on a finger lifts it. The points are queued without being rotated.
void GCanvas::convertTouchEventToMultiTap(int32_t type, int32_t x, int32_t y) {
    const int64_t now = currentTimeMillis();
    if (!isKeyPressed(KEY_SIM_TAPS)) {
        if (type != TOUCH_PRESS) return;
        std::shared_ptr<SimTap> tap = pickSimTap(x, y);
        if (!tap) return;
        // The tap was picked from this list, so find cannot miss it and erase gets a valid
        // position.
        mSimTaps.erase(std::find(mSimTaps.begin(), mSimTaps.end(), tap));
        queueMultitapEvent(tap->key, MULTITAP_UP, x, y, now, false);
        mSimTapCounter = arith::sub(mSimTapCounter, 1);
        return;
    }
    switch (type) {
        case TOUCH_PRESS: {
            std::shared_ptr<SimTap> tap = pickSimTap(x, y);
            if (!tap) {
                tap = std::make_shared<SimTap>(SimTap{mSimTapCounter, x, y});
                mSimTapCounter = arith::add(mSimTapCounter, 1);
                mSimTaps.push_back(tap);
                queueMultitapEvent(tap->key, MULTITAP_DOWN, x, y, now, false);
            } else {
                // Keeping the offset stops the finger from jumping to the pointer: a finger at
                // (100, 100) grabbed at (104, 97) has offset (4, -3), and dragging to (110, 97)
                // puts it at (106, 100).
                mSimTapOffset.set(arith::sub(x, tap->x), arith::sub(y, tap->y));
                mDraggedSimTap = tap;
            }
            return;
        }
        case TOUCH_DRAG:
            if (!mDraggedSimTap) return;
            mDraggedSimTap->x = arith::sub(x, mSimTapOffset.x);
            mDraggedSimTap->y = arith::sub(y, mSimTapOffset.y);
            queueMultitapEvent(mDraggedSimTap->key, MULTITAP_MOVED, mDraggedSimTap->x, mDraggedSimTap->y, now,
                               false);
            return;
        case TOUCH_RELEASE:
            // Ends only the drag; the simulated finger itself stays down.
            mDraggedSimTap.reset();
            return;
        default:
            return;
    }
}

std::shared_ptr<GCanvas::SimTap> GCanvas::pickSimTap(int32_t x, int32_t y) {
    for (const std::shared_ptr<SimTap>& tap : mSimTaps) {
        // The differences are 64-bit, so points far apart cannot overflow. The larger of the two
        // is compared, which makes the area a square around the tap; where areas overlap, the
        // oldest tap in the list wins.
        int64_t dx = static_cast<int64_t>(x) - tap->x;
        int64_t dy = static_cast<int64_t>(y) - tap->y;
        if (std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) < SIM_TAP_RADIUS) return tap;
    }
    return nullptr;
}

// --------------------------------------------------------------------------- actions and cheats

void GCanvas::executeAction(int32_t word) {
    const int32_t p = actionParam(word);
    switch (actionId(word)) {
        case ACTION_CHEAT_ON:
            if (validCheat(p)) mActiveCheats |= static_cast<int32_t>(1u << p);
            return;
        case ACTION_CHEAT_OFF:
            if (validCheat(p)) mActiveCheats &= ~static_cast<int32_t>(1u << p);
            return;
        case ACTION_CHEAT_ENTER:
            handleCheatEntered(p);
            return;
        case ACTION_QUICK_TAP: {
            int64_t now = currentTimeMillis();
            // The first tap after a pause starts the run at 1 and each quick one adds to it. If
            // QUICK_TAP_RUN were 5, the sixth tap in a row would enter cheat 0 and set the run
            // back to 0.
            if (now - mLastQuickTapTime < QUICK_TAP_GAP) {
                if (++mQuickTapRun > QUICK_TAP_RUN) {
                    handleCheatEntered(0);
                    mQuickTapRun = 0;
                }
            } else {
                mQuickTapRun = 1;
            }
            mLastQuickTapTime = now;
            return;
        }
        case ACTION_KEYS_DOWN:
            mKeysDown |= p;
            return;
        case ACTION_KEYS_RELEASED:
            mKeysReleased |= p;
            return;
        default:
            ActionHandler::executeAction(word);
            return;
    }
}

// Without this override, the one-argument version above would hide the payload version from calls
// made through GCanvas.
void GCanvas::executeAction(int32_t word, ByteArray payload) {
    ActionHandler::executeAction(word, std::move(payload));
}

bool GCanvas::evaluateCondition(int32_t word) {
    if (getCondition(word) == CONDITION_CHEAT_ACTIVE) return isCheatActive(getConditionParam(word));
    return ActionHandler::evaluateCondition(word);
}

bool GCanvas::isCheatActive(int32_t n) { return validCheat(n) && ((mActiveCheats >> n) & 1) != 0; }

void GCanvas::handleCheatEntered(int32_t n) {
    // The table is read once, at the first cheat entered after it is loaded, and kept; until then
    // entering a cheat has no effect.
    if (mCheatTableId >= 0 && !mCheatData && RM::isLoaded(mCheatTableId)) {
        mCheatCount = RM::getHeight(mCheatTableId);
        mCheatData = RM::getInts(mCheatTableId);
    }
    // Entries outside the table (or before it exists) are ignored.
    if (!validCheat(n) || !mCheatData || n >= mCheatCount ||
        static_cast<int64_t>(n + 1) * CHEAT_COLUMNS > mCheatData->length())
        return;
    // A cheat's actions run through executeAction and may enter further cheats, even this one
    // again, so the limit stops a loop in the table from using up the stack.
    if (mCheatNesting >= MAX_CHEAT_NESTING) {
        debug::Debug::log("Cheat entered from cheats nested too deep", n);
        return;
    }
    // Counting down in the destructor puts the depth right even when an action throws.
    struct Nesting {
        int32_t& depth;
        explicit Nesting(int32_t& d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(mCheatNesting);

    const int32_t* row = mCheatData->data() + n * CHEAT_COLUMNS;
    // Column 5 runs at each entry, column 6 when the cheat was off and column 7 when it was on, so
    // entering the same cheat again normally switches it back.
    const int32_t entered = row[5], on = row[6], off = row[7];
    if (actionId(entered) != 0) {
        debug::Debug::log("Cheat " + std::to_string(n) + " action " + std::to_string(entered));
        executeAction(entered);
    }
    // Asked only after the entered action has run, since that action may have switched the cheat
    // itself.
    if (!isCheatActive(n)) {
        // The cheat's bit is set here for a row whose on word does something else. A word that is
        // ACTION_CHEAT_ON already sets the bit it names, and a word with id 0 leaves the bit
        // alone. The off branch mirrors this.
        int32_t id = actionId(on);
        if (id != 0 && id != ACTION_CHEAT_ON) executeAction(createAction(ACTION_CHEAT_ON, n));
        executeAction(on);
    } else {
        int32_t id = actionId(off);
        if (id != 0 && id != ACTION_CHEAT_OFF) executeAction(createAction(ACTION_CHEAT_OFF, n));
        executeAction(off);
    }
}

// ---------------------------------------------------------------------------------------- sound

void GCanvas::createSoundImpl() { mSound = createClassAs<sound::IGXSound>("sound.avaudio.Sound"); }

// mSound is null when the sound class could not be made and again after soundShutdown, so each
// sound call from here on checks it and otherwise does nothing.
void GCanvas::tickSound() {
    if (mSound) mSound->tick();
}
void GCanvas::soundShutdown() {
    if (!mSound) return;
    mSound->shutDown();
    mSound.reset();
}
void GCanvas::setSoundData(int32_t table) {
    if (mSound) mSound->initialize(table);
}
void GCanvas::reinitSound(int32_t a, int32_t b) {
    if (mSound) mSound->reinitialize(a, b);
}
void GCanvas::playSound(int32_t id) {
    if (mSound) mSound->play(id);
}
void GCanvas::forceSound(int32_t id) {
    if (mSound) mSound->forcePlay(id);
}
void GCanvas::playSoundSolo(int32_t id) {
    if (mSound) mSound->playSolo(id);
}
void GCanvas::stopSound() {
    if (mSound) mSound->stop();
}
void GCanvas::stopSound(int32_t id) {
    if (mSound) mSound->stop(id);
}
void GCanvas::muteSound(int32_t id, bool mute) {
    if (mSound) mSound->mute(id, mute);
}
void GCanvas::pauseSound() {
    if (mSound) mSound->pause();
}
void GCanvas::pauseSound(int32_t id) {
    if (mSound) mSound->pause(id);
}
void GCanvas::setSoundEnabled(bool enabled) {
    // The sound object takes the opposite flag: enabled false means mute true.
    if (mSound) mSound->setMute(!enabled);
}
void GCanvas::forceStopSound() {
    if (mSound) mSound->externalPause();
}

}  // namespace core
