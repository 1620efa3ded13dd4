/*
 * Keeps width and height as separate process-wide atomics, so threads can read either one without
 * a lock.
 */
#include "platform/Screen.h"

namespace platform {

namespace {
std::atomic<int> gWidth{320};
std::atomic<int> gHeight{480};
}  // namespace

void Screen::setSize(int width, int height) {
    gWidth.store(width);
    gHeight.store(height);
}
int Screen::width() { return gWidth.load(); }
int Screen::height() { return gHeight.load(); }

}  // namespace platform
