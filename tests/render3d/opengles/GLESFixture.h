#pragma once
// What the GL renderer's tests share: a display binding that writes its calls down over a
// recording GL without a target, and the demo GL state table and pass rows.
#include <memory>
#include <string>
#include <vector>

#include "core/resources/RM.h"
#include "platform/EGL10.h"
#include "platform/RecordingGL11.h"
#include "render3d/opengles/RendererGLES.h"

namespace glestest {

using Calls = std::vector<std::string>;

// Display calls written down; the context's GL is a recorder without a target.
class FakeDisplay : public platform::EGL10 {
  public:
    Calls calls;
    std::shared_ptr<platform::RecordingGL11> gl = std::make_shared<platform::RecordingGL11>();
    int presents = 0;

    platform::egl::Display eglGetDisplay(intptr_t) override { return note("eglGetDisplay"), this; }
    bool eglInitialize(platform::egl::Display, int32_t* v) override {
        v[0] = 1, v[1] = 0;
        return note("eglInitialize");
    }
    bool eglChooseConfig(platform::egl::Display, const int32_t* attribs, platform::egl::Config* configs,
                         int32_t, int32_t* n) override {
        std::string a;
        for (const int32_t* p = attribs; *p != platform::egl::NONE; p += 2)
            a += std::to_string(p[0]) + "=" + std::to_string(p[1]) + " ";
        configs[0] = this;
        *n = 1;
        return note("eglChooseConfig " + a);
    }
    platform::egl::Context eglCreateContext(platform::egl::Display, platform::egl::Config,
                                            platform::egl::Context, const int32_t*) override {
        return note("eglCreateContext"), this;
    }
    platform::egl::Surface eglCreateWindowSurface(platform::egl::Display, platform::egl::Config,
                                                  const std::shared_ptr<platform::Graphics>&,
                                                  const int32_t*) override {
        return note("eglCreateWindowSurface"), this;
    }
    bool eglMakeCurrent(platform::egl::Display, platform::egl::Surface, platform::egl::Surface,
                        platform::egl::Context) override {
        return note("eglMakeCurrent");
    }
    bool eglWaitNative(int32_t, const std::shared_ptr<platform::Graphics>&) override {
        return note("eglWaitNative");
    }
    bool eglWaitGL() override {
        ++presents;
        return note("eglWaitGL");
    }
    bool eglDestroyContext(platform::egl::Display, platform::egl::Context) override {
        return note("eglDestroyContext");
    }
    bool eglDestroySurface(platform::egl::Display, platform::egl::Surface) override {
        return note("eglDestroySurface");
    }
    bool eglTerminate(platform::egl::Display) override { return note("eglTerminate"); }
    int32_t eglGetError() override { return platform::egl::SUCCESS; }
    std::shared_ptr<platform::GL11> getGL(platform::egl::Context) override { return gl; }

  private:
    bool note(std::string c) {
        calls.push_back(std::move(c));
        return true;
    }
};

// A pass row: unlit, untextured, no blending, smooth, depth test and write.
inline std::vector<int32_t> basePass() {
    return {0x1D01, 1,      0,      1,      1,      0x203,  0,      0x302,  0x303,  0,
            0,      0,      0,      -1,     -1,     0,      0,      0x2600, 0x2600, 0x2600,
            0x2600, 0x812F, 0x812F, 0x812F, 0x812F, 0x2100, 0x2100, 0,      0};
}

// The demo table's rows: lighting, depth test, fog, blend, cull, polygon offset, then the vertex,
// normal and colour arrays, all off.
inline void setStateTable() {
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{
                              0x0B50, 0, 0, 0x0B71, 0, 0, 0x0B60, 0, 0, 0x0BE2, 0, 0, 0x0B44, 0, 0,
                              0x8037, 0, 0, 0x8074, 1, 0, 0x8075, 1, 0, 0x8076, 1, 0}),
                          render3d::opengles::RendererGLES::STATE_TABLE, 4, 3, 9);
}

}  // namespace glestest
