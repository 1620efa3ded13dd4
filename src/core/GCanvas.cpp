/*
 * Runs one frame of canvas work and keeps the logical screen size. The size starts from the
 * platform screen and is turned for orientation 2; each running frame then does the logic hook,
 * the flush hook and the presentation. A size change reaches RM before the hook of the later
 * classes.
 */
#include "core/GCanvas.h"

#include "core/RM.h"
#include "platform/GLView.h"
#include "platform/Screen.h"

namespace core {

std::shared_ptr<GCanvas> GCanvas::getGCanvasInstance() {
    return std::dynamic_pointer_cast<GCanvas>(MainThread::getInstance());
}

void GCanvas::init() {
    mPhysicalOrientation.store(2);
    mLogicalOrientation.store(2);
    mPhysicalWidth = platform::Screen::width();
    mPhysicalHeight = platform::Screen::height();
    // With orientation 2 a 320 by 480 screen becomes 480 wide and 320 high. This comes before
    // initialize, so that hook can already read the size.
    setScreenSize(getLogicalScreenOrientation(), mPhysicalWidth, mPhysicalHeight);
    initialize();
}

void GCanvas::internalTick() {
    if (!isRunning()) return;
    try {
        tick();
    } catch (const Exception&) {
        // A failing logic step loses only itself; the frame is still flushed.
    }
    onFlush();
    if (std::shared_ptr<platform::GLView> view = platform::GLView::main()) view->presentRenderbuffer();
}

void GCanvas::externalPause() { ActionHandler::externalPause(); }

void GCanvas::onExitGame() { ActionHandler::onExitGame(); }

void GCanvas::setScreenSize(int32_t width, int32_t height) {
    if (width == mScreenWidth && height == mScreenHeight) return;
    mScreenWidth = width;
    mScreenHeight = height;
    RM::screenSizeChanged(width, height);
    screenSizeChanged(width, height);
}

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
            break;  // 1 and out-of-range values keep the size
    }
}

}  // namespace core
