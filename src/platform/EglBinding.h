#pragma once
// The renderer's EGL calls answered from the shell's EGL device instead of a second display:
//   eglGetDisplay(DEFAULT)     the device's display (Mesa's surfaceless platform when there is
//                              one: the default display of this machine needs an environment
//                              variable to initialise)
//   eglChooseConfig            the caller's attributes with EGL_WINDOW_BIT asked as
//                              EGL_PBUFFER_BIT (no window configuration exists here); at least
//                              one configuration must match
//   eglCreateContext           the device's context
//   eglCreateWindowSurface     the device screen's pbuffer (the current GL view's framebuffer)
//   eglMakeCurrent             made on the calling thread: the game thread takes the context the
//                              shell's first clear released
//   eglWaitGL                  presents: the finished frame is read back into the shell's frame
//                              on the calling thread, and counted
//   eglDestroyContext/Surface, eglTerminate   release the context from the calling thread; the
//                              shell keeps owning the device and the view
// Every result is checked. The first failure is reported once, naming the call and the EGL
// error, through the failure handler (the shell stops with a non-zero exit); from then on every
// call fails quietly.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/EGL10.h"

namespace platform {

class EglDevice;
class GLView;

class EglBinding : public EGL10 {
  public:
    using ViewSource = std::function<std::shared_ptr<GLView>()>;
    using FailureHandler = std::function<void(const std::string& message)>;
    struct Settings {
        // Asks for the window configurations the caller names, as a device would: the
        // surfaceless display has none, so eglChooseConfig fails (tests of that path).
        bool keepWindowBit = false;
    };

    // A null failure handler writes the message to the platform log.
    EglBinding(std::shared_ptr<EglDevice> device, ViewSource views, FailureHandler onFailure);
    EglBinding(std::shared_ptr<EglDevice> device, ViewSource views, FailureHandler onFailure,
               Settings settings);

    // What getGL answers; the real library unless replaced (a recording GL in tests).
    void setGL(std::shared_ptr<GL11> gl);
    int64_t presentCount() const { return mPresents.load(); }
    bool hasFailed() const { return mFailed.load(); }

    egl::Display eglGetDisplay(intptr_t nativeDisplay) override;
    bool eglInitialize(egl::Display display, int32_t* version) override;
    bool eglChooseConfig(egl::Display display, const int32_t* attribs, egl::Config* configs,
                         int32_t configSize, int32_t* numConfig) override;
    egl::Context eglCreateContext(egl::Display display, egl::Config config, egl::Context shareContext,
                                  const int32_t* attribs) override;
    egl::Surface eglCreateWindowSurface(egl::Display display, egl::Config config,
                                        const std::shared_ptr<Graphics>& nativeWindow,
                                        const int32_t* attribs) override;
    bool eglMakeCurrent(egl::Display display, egl::Surface draw, egl::Surface read,
                        egl::Context context) override;
    bool eglWaitNative(int32_t engine, const std::shared_ptr<Graphics>& nativeWindow) override;
    bool eglWaitGL() override;
    bool eglDestroyContext(egl::Display display, egl::Context context) override;
    bool eglDestroySurface(egl::Display display, egl::Surface surface) override;
    bool eglTerminate(egl::Display display) override;
    int32_t eglGetError() override;
    std::shared_ptr<GL11> getGL(egl::Context context) override;

  private:
    // False when an earlier call failed.
    bool usable() const { return !mFailed.load(); }
    // Reports the first failure: "EGL: CALL failed: WHY (ERROR)"; always answers false.
    bool fail(const char* call, const std::string& why, int32_t error);
    bool isDisplay(egl::Display display) const;
    void releaseHere();

    std::shared_ptr<EglDevice> mDevice;
    ViewSource mViews;
    FailureHandler mOnFailure;
    Settings mSettings;
    std::shared_ptr<GL11> mGL;
    std::mutex mGLLock;
    std::atomic<bool> mFailed{false};
    std::atomic<int32_t> mError{egl::SUCCESS};
    std::atomic<int64_t> mPresents{0};
};

}  // namespace platform
