#pragma once
// A device screen for GL tests: the shell's EGL device with a pbuffer of the given size (cleared
// black by the first clear, which releases the context), the renderer's EGL binding over it,
// and the real GL behind a recording one that checks glGetError after every call. open() makes
// the set-up calls the renderer makes, in its order, on the calling thread. Screen pixel (x, y),
// top-left origin, is GL row height - 1 - y; probes read one pixel as 0xRRGGBB (the framebuffer
// has no alpha).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/EGL10.h"
#include "platform/EglBinding.h"
#include "platform/EglDevice.h"
#include "platform/GLView.h"
#include "platform/RecordingGL11.h"

namespace testsupport {

// The renderer's CONFIG: 8-bit red, green and blue, no alpha, 16-bit depth, a window surface.
inline const int32_t kRendererConfig[] = {
    platform::egl::RED_SIZE,   8,  platform::egl::GREEN_SIZE,   8,
    platform::egl::BLUE_SIZE,  8,  platform::egl::ALPHA_SIZE,   0,
    platform::egl::DEPTH_SIZE, 16, platform::egl::SURFACE_TYPE, platform::egl::WINDOW_BIT,
    platform::egl::NONE};

struct EglSetUp {
    platform::egl::Display display = platform::egl::NO_DISPLAY;
    platform::egl::Config config = nullptr;
    platform::egl::Context context = platform::egl::NO_CONTEXT;
    platform::egl::Surface surface = platform::egl::NO_SURFACE;
    int32_t version[2] = {0, 0};
    int32_t count = 0;
    bool current = false;
};

// The renderer's EGL set-up, its results unexamined as the renderer leaves them.
inline EglSetUp rendererSetUp(platform::EGL10& egl) {
    EglSetUp s;
    s.display = egl.eglGetDisplay(platform::egl::DEFAULT_DISPLAY);
    egl.eglInitialize(s.display, s.version);
    platform::egl::Config configs[1] = {nullptr};
    egl.eglChooseConfig(s.display, kRendererConfig, configs, 1, &s.count);
    s.config = configs[0];
    s.context = egl.eglCreateContext(s.display, s.config, platform::egl::NO_CONTEXT, nullptr);
    s.surface = egl.eglCreateWindowSurface(s.display, s.config, nullptr, nullptr);
    s.current = egl.eglMakeCurrent(s.display, s.surface, s.surface, s.context);
    return s;
}

class Pbuffer {
  public:
    Pbuffer(int width, int height, platform::EglBinding::Settings settings = {})
        : width(width), height(height) {
        std::string error;
        device = platform::EglDevice::create(error);
        if (!device) {
            ADD_FAILURE() << error;
            return;
        }
        view = std::make_shared<platform::GLView>(device, width, height);
        if (!view->setupBuffers()) {
            ADD_FAILURE() << "no " << width << "x" << height << " pbuffer";
            return;
        }
        egl = std::make_shared<platform::EglBinding>(
            device, [v = view] { return v; }, [this](const std::string& m) { failures.push_back(m); },
            settings);
    }
    ~Pbuffer() {
        if (device) device->releaseCurrent();
    }

    // The renderer's set-up on this thread; then gl records the context's GL.
    bool open() {
        if (!egl) return false;
        setUp = rendererSetUp(*egl);
        if (!setUp.current) return false;
        gl = std::make_shared<platform::RecordingGL11>(egl->getGL(setUp.context));
        gl->setCheckErrors(true);
        return true;
    }

    // Screen pixel (x, y) as 0xRRGGBB, read straight from GL (not recorded).
    uint32_t pixel(int x, int y) const {
        uint8_t p[4] = {0, 0, 0, 0};
        gl->target()->glReadPixels(x, height - 1 - y, 1, 1, platform::gl::RGBA, platform::gl::UNSIGNED_BYTE,
                                   p);
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }

    int width, height;
    std::shared_ptr<platform::EglDevice> device;
    std::shared_ptr<platform::GLView> view;
    std::shared_ptr<platform::EglBinding> egl;
    std::shared_ptr<platform::RecordingGL11> gl;
    EglSetUp setUp;
    std::vector<std::string> failures;
};

// A pixel of an upright frame (top row first) as 0xRRGGBB.
inline uint32_t framePixel(const platform::Frame& f, int x, int y) {
    const uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

}  // namespace testsupport
