#pragma once
// The EGL 1.0 calls of the game's renderer, under their own names, and the runtime's static EGL
// accessor. Handles are opaque pointers and the enum values live in platform::egl, so no code
// outside the platform includes the system EGL header. The native window and the argument of
// eglWaitNative are the platform graphics object that stands for the screen.
#include <cstdint>
#include <memory>

namespace platform {

class GL11;
class Graphics;

namespace egl {
using Display = void*;
using Config = void*;
using Context = void*;
using Surface = void*;

constexpr intptr_t DEFAULT_DISPLAY = 0;
constexpr Display NO_DISPLAY = nullptr;
constexpr Context NO_CONTEXT = nullptr;
constexpr Surface NO_SURFACE = nullptr;

constexpr int32_t SUCCESS = 0x3000;
constexpr int32_t NOT_INITIALIZED = 0x3001;
constexpr int32_t BAD_ACCESS = 0x3002;
constexpr int32_t BAD_ALLOC = 0x3003;
constexpr int32_t BAD_ATTRIBUTE = 0x3004;
constexpr int32_t BAD_CONFIG = 0x3005;
constexpr int32_t BAD_CONTEXT = 0x3006;
constexpr int32_t BAD_CURRENT_SURFACE = 0x3007;
constexpr int32_t BAD_DISPLAY = 0x3008;
constexpr int32_t BAD_MATCH = 0x3009;
constexpr int32_t BAD_NATIVE_PIXMAP = 0x300A;
constexpr int32_t BAD_NATIVE_WINDOW = 0x300B;
constexpr int32_t BAD_PARAMETER = 0x300C;
constexpr int32_t BAD_SURFACE = 0x300D;

constexpr int32_t ALPHA_SIZE = 0x3021;
constexpr int32_t BLUE_SIZE = 0x3022;
constexpr int32_t GREEN_SIZE = 0x3023;
constexpr int32_t RED_SIZE = 0x3024;
constexpr int32_t DEPTH_SIZE = 0x3025;
constexpr int32_t SURFACE_TYPE = 0x3033;
constexpr int32_t NONE = 0x3038;
constexpr int32_t PBUFFER_BIT = 0x0001;
constexpr int32_t WINDOW_BIT = 0x0004;
constexpr int32_t CORE_NATIVE_ENGINE = 0x305B;
}  // namespace egl

class EGL10 {
  public:
    virtual ~EGL10() = default;

    virtual egl::Display eglGetDisplay(intptr_t nativeDisplay) = 0;
    // version: two ints (major, minor) or null.
    virtual bool eglInitialize(egl::Display display, int32_t* version) = 0;
    // attribs: (name, value) pairs ended by egl::NONE.
    virtual bool eglChooseConfig(egl::Display display, const int32_t* attribs, egl::Config* configs,
                                 int32_t configSize, int32_t* numConfig) = 0;
    virtual egl::Context eglCreateContext(egl::Display display, egl::Config config, egl::Context shareContext,
                                          const int32_t* attribs) = 0;
    virtual egl::Surface eglCreateWindowSurface(egl::Display display, egl::Config config,
                                                const std::shared_ptr<Graphics>& nativeWindow,
                                                const int32_t* attribs) = 0;
    virtual bool eglMakeCurrent(egl::Display display, egl::Surface draw, egl::Surface read,
                                egl::Context context) = 0;
    virtual bool eglWaitNative(int32_t engine, const std::shared_ptr<Graphics>& nativeWindow) = 0;
    // Finishes the frame's GL work; on this platform it presents the frame.
    virtual bool eglWaitGL() = 0;
    virtual bool eglDestroyContext(egl::Display display, egl::Context context) = 0;
    virtual bool eglDestroySurface(egl::Display display, egl::Surface surface) = 0;
    virtual bool eglTerminate(egl::Display display) = 0;
    virtual int32_t eglGetError() = 0;

    // The GL interface of a context made by eglCreateContext.
    virtual std::shared_ptr<GL11> getGL(egl::Context context) = 0;

    // The runtime's EGL: the one the shell installed, or null before launch and after shutdown.
    static std::shared_ptr<EGL10> getEGL();
    static void setEGL(std::shared_ptr<EGL10> egl);
};

}  // namespace platform
