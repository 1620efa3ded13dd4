#include "app/VortanaAppDelegate.h"

#include <cmath>
#include <mutex>

#include "app/MultiTouchGLView.h"
#include "core/GCanvas.h"
#include "core/IGXCanvas.h"
#include "core/MainThread.h"
#include "core/nativewrappers/NativeCallHandler.h"
#include "platform/Clock.h"
#include "platform/GameCanvas.h"

using core::nativewrappers::NativeCallHandler;

void VortanaAppDelegate::didFinishLaunching() {
    // The game's own view takes the place of the runtime's first one.
    std::shared_ptr<platform::GLView> old = glView();
    auto view = std::make_shared<MultiTouchGLView>(device(), config().screenWidth, config().screenHeight);
    setGLView(view);
    if (old) old->destroyFramebuffer();
    old.reset();
    if (!view->setupBuffers()) {
        fail("GL view: cannot create the game's framebuffer");
        return;
    }
    view->setUserInteractionEnabled(true);
    view->setMultipleTouchEnabled(true);
    setOrientationSource([] {
        std::shared_ptr<core::GCanvas> canvas = core::GCanvas::getGCanvasInstance();
        return canvas ? canvas->getPhysicalScreenOrientation() : 2;
    });

    // In place of a fixed pause: the game object must exist and hold the lifecycle object.
    if (!waitForLifecycleStarted()) return;
    addViewToWindow();
    std::shared_ptr<core::MainThread> instance = core::MainThread::getInstance();
    if (!instance) {
        fail("start-up: the game object does not exist");
        return;
    }
    instance->doStart();
    mStarted.store(true);
}

void VortanaAppDelegate::applicationWillResignActive() {
    std::shared_ptr<core::GCanvas> canvas = core::GCanvas::getGCanvasInstance();
    if (!canvas) return;
    std::lock_guard<platform::RecursiveLock> lock(NativeCallHandler::gameThreadLock());
    canvas->externalPause();
}

void VortanaAppDelegate::applicationDidBecomeActive() {
    std::shared_ptr<core::GCanvas> canvas = core::GCanvas::getGCanvasInstance();
    if (!canvas) return;
    std::lock_guard<platform::RecursiveLock> lock(NativeCallHandler::gameThreadLock());
    canvas->externalPauseResume();
}

int32_t VortanaAppDelegate::multitapType(platform::TouchPhase phase) {
    switch (phase) {
        case platform::TouchPhase::Began: return 1;
        case platform::TouchPhase::Stationary: return 2;
        case platform::TouchPhase::Moved: return 3;
        case platform::TouchPhase::Ended: return 4;
        case platform::TouchPhase::Cancelled: return 5;
    }
    return 0;
}

namespace {
// Truncation toward zero; points outside the int range (never on a screen) are clamped.
int32_t truncate(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(v));
}
}  // namespace

void VortanaAppDelegate::processTouches(const platform::TouchSet& touches) {
    std::shared_ptr<core::GCanvas> canvas = core::GCanvas::getGCanvasInstance();
    if (!canvas) return;
    std::lock_guard<platform::RecursiveLock> lock(NativeCallHandler::inputLock());
    for (const platform::Touch& t : touches) {
        int32_t type = multitapType(t.phase);
        if (type == 0) continue;
        canvas->multiTapEvent(t.key, type, truncate(t.x), truncate(t.y), platform::Clock::currentTimeMillis());
    }
}

namespace {
// Keys reach the game through the platform canvas, as the runtime's canvas callbacks do. The key
// masks are also changed by the frame, so the keys wait for the game-thread lock like focus
// changes do.
template <class Deliver>
void deliverKey(Deliver deliver) {
    if (!core::GCanvas::getGCanvasInstance()) return;
    std::lock_guard<platform::RecursiveLock> lock(NativeCallHandler::gameThreadLock());
    auto canvas = std::dynamic_pointer_cast<platform::GameCanvas>(core::GCanvas::getCanvas());
    if (canvas) deliver(*canvas);
}
}  // namespace

void VortanaAppDelegate::keyPressed(int32_t code) {
    deliverKey([code](platform::GameCanvas& c) { c.keyPressed(code); });
}

void VortanaAppDelegate::keyReleased(int32_t code) {
    deliverKey([code](platform::GameCanvas& c) { c.keyReleased(code); });
}
