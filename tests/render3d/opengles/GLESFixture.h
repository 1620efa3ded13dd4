#pragma once
// What the GL renderer's tests share: a display binding that writes its calls down over a
// recording GL without a target, and the demo GL state table and pass rows.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/app/MainThread.h"
#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "platform/EGL10.h"
#include "platform/RealGL11.h"
#include "platform/RecordingGL11.h"
#include "render3d/opengles/RendererGLES.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/Pbuffer.h"
#include "support/PixelGraphics.h"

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

// The 2D passes of the pass table 1828: pass 0 for images (unit 0 on with the batcher's texture,
// NEAREST, modulated), pass 1 for rectangles and lines; both blend, cull back faces and keep
// vertex colours.
inline void twoDPasses() {
    std::vector<int32_t> image = basePass(), primitive = basePass();
    for (std::vector<int32_t>* row : {&image, &primitive}) {
        (*row)[1] = 1;
        (*row)[3] = 0;
        (*row)[4] = 0;
        (*row)[6] = 1;
        (*row)[27] = 1;
    }
    image[13] = -2;
    std::vector<int32_t> cells = image;
    cells.insert(cells.end(), primitive.begin(), primitive.end());
    core::RM::setResource(core::newArray<int32_t>(cells), 1828, 4, 29, 2);
}

// An own-header texture block: the 16-byte header, then the data.
inline std::vector<int8_t> ownHeaderBlock(int16_t imageW, int16_t imageH, int16_t texW, int16_t texH,
                                          int16_t levels, uint16_t format, uint16_t type, uint8_t bpp,
                                          uint8_t minBytes, const std::vector<uint8_t>& data) {
    std::vector<int8_t> b;
    for (uint16_t v : {uint16_t(imageW), uint16_t(imageH), uint16_t(texW), uint16_t(texH), uint16_t(levels),
                       format, type}) {
        b.push_back(static_cast<int8_t>(v >> 8));
        b.push_back(static_cast<int8_t>(v & 0xFF));
    }
    b.push_back(static_cast<int8_t>(bpp));
    b.push_back(static_cast<int8_t>(minBytes));
    for (uint8_t d : data) b.push_back(static_cast<int8_t>(d));
    return b;
}

// A GL renderer on a real pbuffer, in a frame cleared to `background`, with every GL call checked
// against the real GL. `prepare` puts the tables the test draws with (the pass table among them);
// `configure` sets the renderer's other properties before the frame starts.
class ReadBack {
  public:
    ReadBack(int width, int height, int32_t passTable, const std::function<void()>& prepare,
             uint32_t background = 0,
             const std::function<void(render3d::opengles::RendererGLES11&)>& configure = {})
        : screen(width, height) {
        mathtest::createMathStatics();
        setStateTable();
        if (prepare) prepare();
        if (!screen.egl) return;
        platform::EGL10::setEGL(screen.egl);
        recorder = std::make_shared<platform::RecordingGL11>(std::make_shared<platform::RealGL11>());
        recorder->setCheckErrors(true);
        screen.egl->setGL(recorder);
        renderer = std::make_unique<render3d::opengles::RendererGLES11>();
        if (configure) configure(*renderer);
        renderer->setRendererProperty(1, passTable);
        graphics->color = static_cast<int32_t>(0xFF000000 | background);
        renderer->begin(graphics, 3);
        screen.gl = std::make_shared<platform::RecordingGL11>(renderer->getGL());
    }
    ReadBack(const ReadBack&) = delete;
    ReadBack& operator=(const ReadBack&) = delete;
    virtual ~ReadBack() {
        if (renderer) {
            renderer->end(1);
            EXPECT_EQ(recorder->errors(), Calls{});
            EXPECT_EQ(recorder->glGetError(), 0);
            renderer->shutDown();
        }
        EXPECT_TRUE(screen.failures.empty());
        core::MainThread::setInstance(nullptr);
        platform::EGL10::setEGL(nullptr);
    }
    bool ready() const { return renderer && renderer->isGLReady(); }
    // A new picture: colour and depth cleared.
    void clear() { renderer->begin(graphics, 3); }
    void begin2D(int w, int h) {
        renderer->setViewport(0, 0, w, h);
        renderer->begin2D(nullptr);
    }
    uint32_t at(int x, int y) const { return screen.pixel(x, y); }

    testsupport::Pbuffer screen;
    std::shared_ptr<PixelGraphics> graphics = std::make_shared<PixelGraphics>(1, 1);
    std::shared_ptr<platform::RecordingGL11> recorder;
    std::unique_ptr<render3d::opengles::RendererGLES11> renderer;
};

// A screen pixel that must hold exactly one colour, and what it shows.
struct Probe {
    int x, y;
    uint32_t rgb;
    const char* what;
};

inline void expectProbes(const ReadBack& r, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(r.at(p.x, p.y), p.rgb) << p.what << std::hex << " " << r.at(p.x, p.y);
}

// Each of the three channels within the tolerance.
inline bool nearColour(uint32_t got, uint32_t want, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int d = int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

}  // namespace glestest
