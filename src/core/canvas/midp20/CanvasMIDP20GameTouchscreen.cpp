/*
 * Passes the platform's size, visibility, key and pointer callbacks on to the game canvas. The
 * link is weak, so each callback locks it first and is dropped when no listener is set or the game
 * canvas is gone.
 */
#include "core/canvas/midp20/CanvasMIDP20GameTouchscreen.h"

#include "core/app/GCanvas.h"

namespace core::canvas::midp20 {

CanvasMIDP20GameTouchscreen::CanvasMIDP20GameTouchscreen() : platform::GameCanvas(false) {
    setFullScreenMode(true);
}

// The current size is handed over at once, because size changes that came before the listener was
// set reached nobody. A null canvas detaches the listener, and later callbacks are dropped.
void CanvasMIDP20GameTouchscreen::setListener(const std::shared_ptr<GCanvas>& canvas) {
    mListener = canvas;
    if (canvas) canvas->sizeChanged(getWidth(), getHeight());
}

void CanvasMIDP20GameTouchscreen::sizeChanged(int width, int height) {
    if (auto l = mListener.lock()) l->sizeChanged(width, height);
}
void CanvasMIDP20GameTouchscreen::showNotify() {
    if (auto l = mListener.lock()) l->showNotify();
}
void CanvasMIDP20GameTouchscreen::hideNotify() {
    if (auto l = mListener.lock()) l->hideNotify();
}
void CanvasMIDP20GameTouchscreen::keyPressed(int keyCode) {
    if (auto l = mListener.lock()) l->keyPressed(keyCode);
}
void CanvasMIDP20GameTouchscreen::keyReleased(int keyCode) {
    if (auto l = mListener.lock()) l->keyReleased(keyCode);
}
void CanvasMIDP20GameTouchscreen::pointerPressed(int x, int y) {
    if (auto l = mListener.lock()) l->pointerPressed(x, y);
}
void CanvasMIDP20GameTouchscreen::pointerReleased(int x, int y) {
    if (auto l = mListener.lock()) l->pointerReleased(x, y);
}
void CanvasMIDP20GameTouchscreen::pointerDragged(int x, int y) {
    if (auto l = mListener.lock()) l->pointerDragged(x, y);
}

}  // namespace core::canvas::midp20
