#include "app/VortanaAppDelegate.h"

#include <mutex>

#include "app/MultiTouchGLView.h"
#include "core/app/GCanvas.h"
#include "core/app/IGXCanvas.h"
#include "core/app/MainThread.h"
#include "core/nativewrappers/NativeCallHandler.h"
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
    // The frames' clock starts here: script time 0 is the first frame.
    startInputScript();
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

void VortanaAppDelegate::processTouches(const platform::TouchSet& touches) {
    MultiTouchGLView::processTouches(touches);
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

void VortanaAppDelegate::postAction(int32_t word) {
    std::shared_ptr<core::GCanvas> canvas = core::GCanvas::getGCanvasInstance();
    if (!canvas) return;
    std::lock_guard<platform::RecursiveLock> lock(NativeCallHandler::gameThreadLock());
    canvas->executeAction(word);
}
