/*
 * Serves the game's EGL calls on top of a device and a view that already exist. Context and
 * surface requests return handles those objects own, and the destroy calls only unbind the context
 * from the calling thread. Most calls first ask usable() and then compare the display handle;
 * failures go through fail(), which records the error code and reports the first one. A frame ends
 * in eglWaitGL(), which waits for GL and then has the view present.
 */
#include "platform/EglBinding.h"

#include <EGL/egl.h>

#include <vector>

#include "base/Format.h"
#include "platform/EglDevice.h"
#include "platform/GLView.h"
#include "platform/Log.h"
#include "platform/RealGL11.h"

namespace platform {

// These constants go to the system EGL unconverted, so a mismatch must stop the build.
static_assert(egl::SUCCESS == EGL_SUCCESS && egl::BAD_ACCESS == EGL_BAD_ACCESS &&
              egl::BAD_SURFACE == EGL_BAD_SURFACE && egl::BAD_NATIVE_WINDOW == EGL_BAD_NATIVE_WINDOW);
static_assert(egl::RED_SIZE == EGL_RED_SIZE && egl::GREEN_SIZE == EGL_GREEN_SIZE &&
              egl::BLUE_SIZE == EGL_BLUE_SIZE && egl::ALPHA_SIZE == EGL_ALPHA_SIZE &&
              egl::DEPTH_SIZE == EGL_DEPTH_SIZE && egl::SURFACE_TYPE == EGL_SURFACE_TYPE &&
              egl::NONE == EGL_NONE && egl::PBUFFER_BIT == EGL_PBUFFER_BIT &&
              egl::WINDOW_BIT == EGL_WINDOW_BIT && egl::CORE_NATIVE_ENGINE == EGL_CORE_NATIVE_ENGINE);

EglBinding::EglBinding(std::shared_ptr<EglDevice> device, ViewSource views, FailureHandler onFailure)
    : EglBinding(std::move(device), std::move(views), std::move(onFailure), Settings{}) {}

EglBinding::EglBinding(std::shared_ptr<EglDevice> device, ViewSource views, FailureHandler onFailure,
                       Settings settings)
    : mDevice(std::move(device)),
      mViews(std::move(views)),
      mOnFailure(std::move(onFailure)),
      mSettings(settings),
      mGL(std::make_shared<RealGL11>()) {}

void EglBinding::setGL(std::shared_ptr<GL11> gl) {
    std::lock_guard<std::mutex> lock(mGLLock);
    mGL = std::move(gl);
}

// Stores the code on each failure, but the exchange lets only the call that first sets mFailed
// send a message, so a failure repeated every frame does not flood the handler. The result is
// false so that bool methods can return it directly; methods returning handles ignore it and
// return their own null value.
bool EglBinding::fail(const char* call, const std::string& why, int32_t error) {
    mError.store(error);
    if (mFailed.exchange(true)) return false;
    std::string message = core::msg("EGL: ", call, " failed: ", why, " (", eglErrorName(error), ")");
    if (mOnFailure)
        mOnFailure(message);
    else
        log::write(message);
    return false;
}

// Also false without a device, so code after this check may dereference mDevice.
bool EglBinding::isDisplay(egl::Display display) const { return mDevice && display == mDevice->display(); }

// The current context is a per-thread notion in EGL: this releases the device's context only when
// the calling thread holds it, and leaves a different context alone.
void EglBinding::releaseHere() {
    if (mDevice && eglGetCurrentContext() == mDevice->context()) mDevice->releaseCurrent();
}

egl::Display EglBinding::eglGetDisplay(intptr_t nativeDisplay) {
    if (!usable()) return egl::NO_DISPLAY;
    if (!mDevice) {
        fail("eglGetDisplay", "the shell has no EGL device", egl::NOT_INITIALIZED);
        return egl::NO_DISPLAY;
    }
    if (nativeDisplay != egl::DEFAULT_DISPLAY) {
        fail("eglGetDisplay", "only the default display exists", egl::BAD_PARAMETER);
        return egl::NO_DISPLAY;
    }
    return mDevice->display();
}

bool EglBinding::eglInitialize(egl::Display display, int32_t* version) {
    if (!usable()) return false;
    if (!isDisplay(display)) return fail("eglInitialize", "not the device's display", egl::BAD_DISPLAY);
    EGLint major = 0, minor = 0;
    // The leading :: is essential here and in the calls below: the member of the same name hides
    // the system function.
    if (!::eglInitialize(display, &major, &minor))
        return fail("eglInitialize", "the display does not initialise", ::eglGetError());
    if (version) {
        version[0] = major;
        version[1] = minor;
    }
    return true;
}

bool EglBinding::eglChooseConfig(egl::Display display, const int32_t* attribs, egl::Config* configs,
                                 int32_t configSize, int32_t* numConfig) {
    // Cleared before any check, so a caller that ignores the result finds no configurations.
    if (numConfig) *numConfig = 0;
    if (!usable()) return false;
    if (!isDisplay(display)) return fail("eglChooseConfig", "not the device's display", egl::BAD_DISPLAY);
    std::vector<EGLint> asked;
    // The attributes are copied, leaving the caller's list untouched. A null list is allowed and
    // ends up as just the terminator.
    for (const int32_t* a = attribs; a && a[0] != egl::NONE; a += 2) {
        EGLint value = a[1];
        // Unless the settings keep it, a request for window support becomes one for pbuffer
        // support: 0x0004 turns into 0x0001, and 0x0005 also into 0x0001.
        if (a[0] == egl::SURFACE_TYPE && !mSettings.keepWindowBit && (value & egl::WINDOW_BIT))
            value = (value & ~egl::WINDOW_BIT) | egl::PBUFFER_BIT;
        asked.push_back(a[0]);
        asked.push_back(value);
    }
    asked.push_back(EGL_NONE);
    EGLint count = 0;
    if (!::eglChooseConfig(display, asked.data(), configs, configSize, &count))
        return fail("eglChooseConfig", "the attributes are refused", ::eglGetError());
    // EGL reports success even when nothing matches, so the count needs its own test.
    if (count < 1)
        return fail(
            "eglChooseConfig",
            mSettings.keepWindowBit ? "no window configuration matches" : "no pbuffer configuration matches",
            ::eglGetError());
    if (numConfig) *numConfig = count;
    return true;
}

// Hands out the device's own context instead of creating one. The share context and attributes are
// ignored, and the configuration is only checked for null.
egl::Context EglBinding::eglCreateContext(egl::Display display, egl::Config config, egl::Context,
                                          const int32_t*) {
    if (!usable()) return egl::NO_CONTEXT;
    if (!isDisplay(display)) {
        fail("eglCreateContext", "not the device's display", egl::BAD_DISPLAY);
        return egl::NO_CONTEXT;
    }
    if (!config) {
        fail("eglCreateContext", "no configuration given", egl::BAD_CONFIG);
        return egl::NO_CONTEXT;
    }
    return mDevice->context();
}

egl::Surface EglBinding::eglCreateWindowSurface(egl::Display display, egl::Config config,
                                                const std::shared_ptr<Graphics>&, const int32_t*) {
    if (!usable()) return egl::NO_SURFACE;
    if (!isDisplay(display)) {
        fail("eglCreateWindowSurface", "not the device's display", egl::BAD_DISPLAY);
        return egl::NO_SURFACE;
    }
    if (!config) {
        fail("eglCreateWindowSurface", "no configuration given", egl::BAD_CONFIG);
        return egl::NO_SURFACE;
    }
    // The view is asked for at each call instead of being kept, so the surface belongs to
    // whichever view the source returns now. The window argument plays no part.
    std::shared_ptr<GLView> view = mViews ? mViews() : nullptr;
    if (!view || !view->surfaceHandle()) {
        fail("eglCreateWindowSurface", "the device screen has no framebuffer", egl::BAD_NATIVE_WINDOW);
        return egl::NO_SURFACE;
    }
    return view->surfaceHandle();
}

bool EglBinding::eglMakeCurrent(egl::Display display, egl::Surface draw, egl::Surface read,
                                egl::Context context) {
    if (!usable()) return false;
    if (!isDisplay(display)) return fail("eglMakeCurrent", "not the device's display", egl::BAD_DISPLAY);
    // Handles pass through unchecked; no surfaces with no context is EGL's way to release the
    // thread's current context.
    if (!::eglMakeCurrent(display, draw, read, context))
        return fail("eglMakeCurrent", "the context cannot be made current on this thread", ::eglGetError());
    return true;
}

bool EglBinding::eglWaitNative(int32_t engine, const std::shared_ptr<Graphics>&) {
    if (!usable()) return false;
    if (!::eglWaitNative(engine))
        return fail("eglWaitNative", "native drawing did not finish", ::eglGetError());
    return true;
}

bool EglBinding::eglWaitGL() {
    if (!usable()) return false;
    if (!::eglWaitGL()) return fail("eglWaitGL", "GL drawing did not finish", ::eglGetError());
    // Presenting comes after the wait, so the frame's drawing is complete when the view shows it.
    // A missing view is a failure here, not a skipped frame.
    std::shared_ptr<GLView> view = mViews ? mViews() : nullptr;
    if (!view || !view->presentRenderbuffer())
        return fail("eglWaitGL", "the frame cannot be presented", ::eglGetError());
    // Reached only after a successful present, so failed frames are not counted.
    mPresents.fetch_add(1);
    return true;
}

bool EglBinding::eglDestroyContext(egl::Display display, egl::Context context) {
    if (!usable()) return false;
    if (!isDisplay(display)) return fail("eglDestroyContext", "not the device's display", egl::BAD_DISPLAY);
    // The handle must be the one eglCreateContext() gave out. The context itself survives, since
    // the device owns it.
    if (context != mDevice->context())
        return fail("eglDestroyContext", "not the device's context", egl::BAD_CONTEXT);
    releaseHere();
    return true;
}

// The surface handle is not examined, and the view keeps its surface; only the thread's binding is
// dropped.
bool EglBinding::eglDestroySurface(egl::Display display, egl::Surface) {
    if (!usable()) return false;
    if (!isDisplay(display)) return fail("eglDestroySurface", "not the device's display", egl::BAD_DISPLAY);
    releaseHere();
    return true;
}

// The system display is not terminated, so the device's handles are not invalidated through this
// call.
bool EglBinding::eglTerminate(egl::Display display) {
    if (!usable()) return false;
    if (!isDisplay(display)) return fail("eglTerminate", "not the device's display", egl::BAD_DISPLAY);
    releaseHere();
    return true;
}

// Reads and clears in one atomic step, as EGL does. The code comes from fail(), so it also covers
// checks made here that the system EGL never saw.
int32_t EglBinding::eglGetError() { return mError.exchange(egl::SUCCESS); }

std::shared_ptr<GL11> EglBinding::getGL(egl::Context context) {
    // An unknown context gives null without recording an error.
    if (!mDevice || context != mDevice->context()) return nullptr;
    std::lock_guard<std::mutex> lock(mGLLock);
    return mGL;
}

}  // namespace platform
