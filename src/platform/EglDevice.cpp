/*
 * Opens a display, picks a pbuffer configuration and creates one OpenGL ES 1.1 context, held
 * together in one object. A failed step in create() returns null with a reason, and the half-built
 * object cleans up after itself. No surface is made here: the caller passes one to makeCurrent().
 * A context can be current on only one thread at a time, so the thread holding it must call
 * releaseCurrent() before another can take it.
 */
#include "platform/EglDevice.h"

#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

namespace platform {

// A code outside the list still gives usable text: it is printed in hex, padded to four digits, so
// 0x3100 becomes "EGL error 0x3100".
std::string eglErrorName(EGLint code) {
    switch (code) {
        case EGL_SUCCESS:
            return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED:
            return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS:
            return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC:
            return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE:
            return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG:
            return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT:
            return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE:
            return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY:
            return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH:
            return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP:
            return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW:
            return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER:
            return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE:
            return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST:
            return "EGL_CONTEXT_LOST";
        default: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "EGL error 0x%04x", code);
            return buf;
        }
    }
}

namespace {
// Matches whole names in the space-separated list, since strstr alone would also accept a name
// that is only the start of a longer one. A hit counts when it begins the list or follows a space,
// and ends at a space or the terminator. A null list, which EGL returns when it has no client
// extensions, holds nothing.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// Tries the display platforms that need no window system first.
EGLDisplay openDisplay(std::string& which) {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The extension string is checked as well as the pointer because eglGetProcAddress may return
    // a non-null address for a function the implementation does not support.
    if (getPlatformDisplay && hasExtension(client, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
            which = "surfaceless";
            return d;
        }
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (getPlatformDisplay && queryDevices && hasExtension(client, "EGL_EXT_platform_device")) {
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        if (queryDevices(8, devices, &count)) {
            // The first device that initialises wins; one that fails is passed over, and at most
            // eight are looked at.
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
                    which = "device";
                    return d;
                }
            }
        }
    }
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
        which = "default";
        return d;
    }
    return EGL_NO_DISPLAY;
}
}  // namespace

std::shared_ptr<EglDevice> EglDevice::create(std::string& error) {
    std::shared_ptr<EglDevice> dev(new EglDevice());
    dev->mDisplay = openDisplay(dev->mPlatformName);
    // eglGetError describes the latest EGL call on this thread, so the name given here belongs to
    // the last display tried, not to the earlier attempts.
    if (dev->mDisplay == EGL_NO_DISPLAY) {
        error = "EGL: no display could be initialised (" + eglErrorName(eglGetError()) + ")";
        return nullptr;
    }
    // The sizes are minimums, not exact values: a configuration with a 24-bit depth buffer also
    // satisfies the 16 asked for here.
    const EGLint attrs[] = {EGL_SURFACE_TYPE,
                            EGL_PBUFFER_BIT,
                            EGL_RENDERABLE_TYPE,
                            EGL_OPENGL_ES_BIT,
                            EGL_RED_SIZE,
                            8,
                            EGL_GREEN_SIZE,
                            8,
                            EGL_BLUE_SIZE,
                            8,
                            EGL_ALPHA_SIZE,
                            8,
                            EGL_DEPTH_SIZE,
                            16,
                            EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count has to be tested too;
    // otherwise mConfig could stay null and fail later in context creation.
    if (!eglChooseConfig(dev->mDisplay, attrs, &dev->mConfig, 1, &count) || count < 1) {
        error = "EGL: no RGBA8888 pbuffer configuration with a 16-bit depth buffer for OpenGL ES 1.1";
        return nullptr;
    }
    // The bound API decides which kind of context eglCreateContext makes, so this must come first.
    // The binding belongs to the calling thread.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = "EGL: the OpenGL ES API is not available (" + eglErrorName(eglGetError()) + ")";
        return nullptr;
    }
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    dev->mContext = eglCreateContext(dev->mDisplay, dev->mConfig, EGL_NO_CONTEXT, contextAttrs);
    if (dev->mContext == EGL_NO_CONTEXT) {
        error = "GL: cannot create an OpenGL ES 1.1 context (" + eglErrorName(eglGetError()) + ")";
        return nullptr;
    }
    return dev;
}

EglDevice::~EglDevice() {
    if (mDisplay == EGL_NO_DISPLAY) return;
    // EGL puts off destroying a context while it is current, so it is detached from this thread
    // first. A context still current on another thread lives on until that thread lets go of it.
    eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (mContext != EGL_NO_CONTEXT) eglDestroyContext(mDisplay, mContext);
    // The display stays initialised: it is the process's one display and later devices (tests,
    // a second run) get it back. Terminating it would unload the driver with allocations of its
    // own still outstanding.
}

bool EglDevice::makeCurrent(EGLSurface surface) {
    if (surface == EGL_NO_SURFACE) {
        releaseCurrent();
        return true;
    }
    // Skips the call when nothing would change, because eglMakeCurrent flushes the outgoing
    // context. Comparing the draw surface is enough here, as the call below binds the same surface
    // for drawing and reading.
    if (eglGetCurrentContext() == mContext && eglGetCurrentSurface(EGL_DRAW) == surface) return true;
    return eglMakeCurrent(mDisplay, surface, surface, mContext) == EGL_TRUE;
}

void EglDevice::releaseCurrent() { eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

}  // namespace platform
