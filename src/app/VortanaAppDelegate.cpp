#include "app/VortanaAppDelegate.h"

#include <mutex>

#include "app/MultiTouchGLView.h"
#include "core/GCanvas.h"
#include "core/MainThread.h"
#include "core/nativewrappers/NativeCallHandler.h"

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
