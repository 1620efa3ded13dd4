/*
 * Implements the canvas's off-screen buffer, its flush and the key mapping. A flush counts itself,
 * then compares the main view's present count with the one remembered from the previous flush to
 * decide whether to present.
 */
#include "platform/GameCanvas.h"

#include "base/Types.h"
#include "platform/GLView.h"
#include "platform/Graphics.h"
#include "platform/Image.h"
#include "platform/Screen.h"

namespace platform {

GameCanvas::GameCanvas(bool suppressKeyEvents)
    : mWidth(Screen::width()), mHeight(Screen::height()), mSuppressKeys(suppressKeyEvents) {
    mBuffer = Image::createImage(mWidth, mHeight);
}

GameCanvas::~GameCanvas() = default;

std::shared_ptr<Graphics> GameCanvas::getGraphics() { return mBuffer->getGraphics(); }

void GameCanvas::flushGraphics() {
    mFlushes.fetch_add(1);
    std::shared_ptr<GLView> view = GLView::main();
    if (!view) return;
    // GL drawing that presented since the last flush has shown this frame already.
    int64_t before = view == mLastView.lock() ? mPresentedAtLastFlush : 0;
    bool presented = view->framesPresented() != before;
    if (!presented) view->presentRenderbuffer();
    mLastView = view;
    // Read after presenting, so this flush's own present is not mistaken for GL drawing next time.
    mPresentedAtLastFlush = view->framesPresented();
}

int GameCanvas::getGameAction(int keyCode) const {
    switch (keyCode) {
        case 0:
            throw core::Exception("getGameAction: 0 is not a key code");
        case -1:
        case '2':
            return UP;
        case -2:
        case '8':
            return DOWN;
        case -3:
        case '4':
            return LEFT;
        case -4:
        case '6':
            return RIGHT;
        case -5:
        case '5':
            return FIRE;
        default:
            return 0;
    }
}

}  // namespace platform
