/*
 * Holds the installed EGL object behind a mutex and hands out shared ownership, so replacing it
 * leaves current holders unharmed.
 */
#include "platform/EGL10.h"

#include <mutex>

namespace platform {

namespace {
std::mutex gLock;
std::shared_ptr<EGL10> gEGL;
}  // namespace

std::shared_ptr<EGL10> EGL10::getEGL() {
    std::lock_guard<std::mutex> lock(gLock);
    return gEGL;
}

void EGL10::setEGL(std::shared_ptr<EGL10> egl) {
    std::lock_guard<std::mutex> lock(gLock);
    gEGL = std::move(egl);
}

}  // namespace platform
