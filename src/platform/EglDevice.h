#pragma once
// The device's EGL display, configuration and OpenGL ES 1.1 context. The display is Mesa's
// surfaceless platform (no window system needed), or the device platform, or the default one.
#include <EGL/egl.h>

#include <memory>
#include <string>

namespace platform {

class EglDevice {
  public:
    // Null with error set to a one-line reason naming the failed step.
    static std::shared_ptr<EglDevice> create(std::string& error);
    ~EglDevice();

    EGLDisplay display() const { return mDisplay; }
    EGLConfig config() const { return mConfig; }
    EGLContext context() const { return mContext; }
    // Which display platform answered ("surfaceless", "device" or "default").
    const std::string& platformName() const { return mPlatformName; }

    // Makes the context current on the calling thread with surface (EGL_NO_SURFACE releases).
    bool makeCurrent(EGLSurface surface);
    void releaseCurrent();

  private:
    EglDevice() = default;
    EGLDisplay mDisplay = EGL_NO_DISPLAY;
    EGLConfig mConfig = nullptr;
    EGLContext mContext = EGL_NO_CONTEXT;
    std::string mPlatformName;
};

// Text for an EGL error code, e.g. "EGL_BAD_ALLOC".
std::string eglErrorName(EGLint code);

}  // namespace platform
