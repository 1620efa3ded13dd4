// The renderer's GL and EGL binding on the real Mesa library: the set-up the renderer makes,
// clears read back exactly, the recorder's log of the same calls, the present into the shell's
// frame, the hand-over of the context between threads and the one message of a failed call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/FrameStore.h"
#include "support/Pbuffer.h"

using platform::gl::COLOR_BUFFER_BIT;
using testsupport::Pbuffer;

namespace {

struct Size {
    int w, h;
};
// The first two are one size turned, so a swap of width and height shows.
const Size kSizes[] = {{64, 48}, {48, 64}, {480, 320}};

// Probes 2 px inside each corner and the centre.
std::vector<std::pair<int, int>> probes(int w, int h) {
    // The last column is w - 1, so w - 3 lies two pixels inside it. For 64x48 the points are (2,
    // 2), (61, 2), (2, 45), (61, 45) and (32, 24).
    return {{2, 2}, {w - 3, 2}, {2, h - 3}, {w - 3, h - 3}, {w / 2, h / 2}};
}

}  // namespace

TEST(EglBinding, RendererSetUpFindsTheSurfacelessDisplayAndTheDeviceScreenWithoutAnyVariable) {
    ASSERT_EQ(std::getenv("EGL_PLATFORM"), nullptr) << "the display must be found without EGL_PLATFORM";
    Pbuffer screen(64, 48);
    // The message is built from the first failure if there is one; the empty check keeps it from
    // indexing an empty vector.
    ASSERT_TRUE(screen.open()) << (screen.failures.empty() ? "" : screen.failures[0]);
    EXPECT_EQ(screen.device->platformName(), "surfaceless");
    EXPECT_EQ(screen.setUp.display, screen.device->display());
    EXPECT_EQ(screen.setUp.version[0], 1);
    EXPECT_GE(screen.setUp.count, 1);  // the window bit was asked as a pbuffer bit
    EXPECT_NE(screen.setUp.config, nullptr);
    EXPECT_EQ(screen.setUp.context, screen.device->context());
    EXPECT_EQ(screen.setUp.surface, screen.view->surfaceHandle());
    EXPECT_TRUE(screen.failures.empty());
}

TEST(EglBinding, AClearThroughTheRealGLReadsBackExactlyAndTheRecorderLogsTheSameCalls) {
    for (const Size& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        Pbuffer screen(size.w, size.h);
        ASSERT_TRUE(screen.open());
        // Channels k/255 convert exactly.
        screen.gl->glClearColor(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f);
        screen.gl->glClear(COLOR_BUFFER_BIT);
        // 51, 102 and 153 are 0x33, 0x66 and 0x99, which gives 0x336699 with red in the high byte.
        for (auto [x, y] : probes(size.w, size.h)) EXPECT_EQ(screen.pixel(x, y), 0x336699u) << x << "," << y;
        // The log is compared whole, so neither the set-up nor the pixel reads above may leave an
        // entry in it. Floats are logged with nine significant digits, which is why 51/255 appears
        // as 0.200000003.
        EXPECT_EQ(screen.gl->calls(),
                  (std::vector<std::string>{"glClearColor(0.200000003, 0.400000006, 0.600000024, 1)",
                                            "glClear(0x4000)"}));
        EXPECT_TRUE(screen.gl->errors().empty());
        EXPECT_EQ(screen.gl->glGetError(), 0);
    }
}

TEST(EglBinding, TheRecorderReportsTheCallThatRaisedAGLErrorAndKeepsTheErrorPending) {
    Pbuffer screen(64, 48);
    ASSERT_TRUE(screen.open());
    screen.gl->glEnable(0x7FFF);  // no such capability
    screen.gl->glClear(COLOR_BUFFER_BIT);
    // One entry is expected although a second call followed: the glClear after the bad glEnable
    // must not be blamed for the older error.
    ASSERT_EQ(screen.gl->errors(), (std::vector<std::string>{"glEnable(0x7FFF): GL error 0x0500"}));
    // Reading a GL error clears it in GL, so a recorder that checks after a call has to keep the
    // code for the caller. The first query returns it, the second finds nothing pending.
    EXPECT_EQ(screen.gl->glGetError(), platform::gl::INVALID_ENUM);
    EXPECT_EQ(screen.gl->glGetError(), 0);
}

TEST(EglBinding, ARecorderWithoutTargetLogsArgumentsAndHandsOutNames) {
    platform::RecordingGL11 gl;
    uint32_t names[2] = {0, 0};
    const float light[4] = {1, 0.5f, 0, 1};
    // With no GL behind the recorder the names come from its own count, starting at 1, as 0 is
    // GL's default texture.
    gl.glGenTextures(2, names);
    gl.glLightfv(platform::gl::LIGHT0, platform::gl::DIFFUSE, light);
    // The pointer is just the number 24, like an offset into a buffer, so it must be logged as a
    // value and not read through.
    gl.glVertexPointer(3, platform::gl::SHORT, 12, reinterpret_cast<const void*>(24));
    gl.glDepthMask(false);
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[1], 2u);
    EXPECT_EQ(gl.calls(), (std::vector<std::string>{
                              "glGenTextures(2) -> [1, 2]", "glLightfv(0x4000, 0x1201, [1, 0.5, 0, 1])",
                              "glVertexPointer(3, 0x1402, 12, 24)", "glDepthMask(false)"}));
    EXPECT_EQ(gl.glGetError(), 0);
}

TEST(EglBinding, WaitGLPresentsTheFrameUprightIntoTheShellsFrameAndCountsIt) {
    // In orientation 2 the screen is turned a quarter counter-clockwise: the red 32x24 corner
    // becomes 24x32 at the bottom left of the 48x64 frame, x 0 to 23 and y 32 to 63, which holds
    // (8, 56).
    struct Case {
        int orientation;
        int frameW, frameH;
        int redX, redY;  // where the screen's top-left quarter lands in the upright frame
    };
    // A 64x48 screen whose top-left 32x24 quarter is red on blue.
    const Case cases[] = {{1, 64, 48, 8, 8}, {2, 48, 64, 8, 56}, {3, 64, 48, 56, 40}, {4, 48, 64, 40, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        Pbuffer screen(64, 48);
        platform::FrameStore frames;
        screen.view->setFrameSink([&](platform::Frame&& f) { frames.put(std::move(f)); }, true);
        screen.view->setOrientationSource([&] { return c.orientation; });
        ASSERT_TRUE(screen.open());
        auto& gl = *screen.gl;
        gl.glClearColor(0, 0, 1, 1);
        gl.glClear(COLOR_BUFFER_BIT);
        gl.glMatrixMode(platform::gl::PROJECTION);
        gl.glLoadIdentity();
        gl.glOrthof(0, 64, 48, 0, -1, 1);  // screen pixels, top-left origin
        gl.glMatrixMode(platform::gl::MODELVIEW);
        gl.glLoadIdentity();
        // Corners in strip order: top left, top right, bottom left, bottom right. GL reads this
        // array at the draw call, so it must live until then.
        const float quad[] = {0, 0, 32, 0, 0, 24, 32, 24};
        gl.glEnableClientState(platform::gl::VERTEX_ARRAY);
        gl.glVertexPointer(2, platform::gl::FLOAT, 0, quad);
        gl.glColor4f(1, 0, 0, 1);
        gl.glDrawArrays(platform::gl::TRIANGLE_STRIP, 0, 4);
        gl.glDisableClientState(platform::gl::VERTEX_ARRAY);
        // Checked on the unturned screen first, so that a wrong colour in the frame below points
        // at the present and not at the drawing.
        EXPECT_EQ(screen.pixel(8, 8), 0xFF0000u);
        EXPECT_EQ(screen.pixel(40, 30), 0x0000FFu);

        // Drawing alone presents nothing; the count moves with eglWaitGL.
        EXPECT_EQ(screen.egl->presentCount(), 0);
        ASSERT_TRUE(screen.egl->eglWaitGL());
        EXPECT_EQ(screen.egl->presentCount(), 1);
        EXPECT_EQ(screen.view->framesPresented(), 1);
        std::optional<platform::Frame> f = frames.latest();
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->width, c.frameW);
        EXPECT_EQ(f->height, c.frameH);
        EXPECT_EQ(testsupport::framePixel(*f, c.redX, c.redY), 0xFF0000u);
        // The red point mirrored through the frame's centre must be blue. For orientation 2 that
        // is (39, 7), well outside the red corner.
        EXPECT_EQ(testsupport::framePixel(*f, c.frameW - 1 - c.redX, c.frameH - 1 - c.redY), 0x0000FFu);
        EXPECT_TRUE(gl.errors().empty());
        EXPECT_EQ(gl.glGetError(), 0);
    }
}

TEST(EglBinding, TheGameThreadTakesTheContextTheFirstClearReleased) {
    // The view's first clear ran on this thread and released the context.
    Pbuffer screen(64, 48);
    testsupport::EglSetUp setUp;
    std::thread game([&] {
        setUp = testsupport::rendererSetUp(*screen.egl);
        screen.egl->eglDestroyContext(setUp.display, setUp.context);  // let go before the thread ends
    });
    // The join orders the game thread's writes to setUp before the reads below, so no lock is
    // needed.
    game.join();
    EXPECT_TRUE(setUp.current);
    EXPECT_TRUE(screen.failures.empty());
}

TEST(EglBinding, AContextLeftCurrentElsewhereFailsTheGameThreadsMakeCurrentWithOneMessage) {
    Pbuffer screen(64, 48);
    // A context can be current on one thread at a time, so holding it here makes the game thread's
    // request fail.
    ASSERT_TRUE(screen.view->makeCurrent());  // as a first clear that keeps the context would
    testsupport::EglSetUp setUp;
    std::thread game([&] {
        setUp = testsupport::rendererSetUp(*screen.egl);
        // Called after the failed set-up on purpose: it must add no second message and count no
        // present.
        screen.egl->eglWaitGL();
    });
    game.join();
    EXPECT_FALSE(setUp.current);
    EXPECT_EQ(screen.failures, (std::vector<std::string>{
                                   "EGL: eglMakeCurrent failed: the context cannot be made current on this "
                                   "thread (EGL_BAD_ACCESS)"}));
    EXPECT_EQ(screen.egl->presentCount(), 0);
}

TEST(EglBinding, NoMatchingConfigIsReportedOnceAndEveryLaterCallFailsQuietly) {
    platform::EglBinding::Settings windowConfigs;
    // Keeps the window bit in the request instead of asking for a pbuffer, and no configuration
    // here offers window surfaces.
    windowConfigs.keepWindowBit = true;
    Pbuffer screen(64, 48, windowConfigs);
    EXPECT_FALSE(screen.open());
    EXPECT_EQ(screen.setUp.count, 0);
    // With no configuration the later steps have nothing to work on, so each handle stays null.
    EXPECT_EQ(screen.setUp.config, nullptr);
    EXPECT_EQ(screen.setUp.context, nullptr);
    EXPECT_EQ(screen.setUp.surface, nullptr);
    EXPECT_FALSE(screen.egl->eglWaitGL());
    // The code reads EGL_SUCCESS because eglChooseConfig itself succeeds when it matches nothing;
    // the count of zero is the failure.
    EXPECT_EQ(screen.failures,
              (std::vector<std::string>{
                  "EGL: eglChooseConfig failed: no window configuration matches (EGL_SUCCESS)"}));
    EXPECT_EQ(screen.egl->presentCount(), 0);
}

TEST(EglBinding, CallsOnAnotherDisplayAreRefused) {
    Pbuffer screen(64, 48);
    // Its address serves only as a non-null handle that differs from the device's display.
    int dummy = 0;
    EXPECT_FALSE(screen.egl->eglInitialize(&dummy, nullptr));
    EXPECT_EQ(screen.egl->eglGetError(), platform::egl::BAD_DISPLAY);
    EXPECT_EQ(
        screen.failures,
        (std::vector<std::string>{"EGL: eglInitialize failed: not the device's display (EGL_BAD_DISPLAY)"}));
}
