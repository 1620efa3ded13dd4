// The shell's start with the renderer's EGL set-up on a game thread: the frame it presents
// reaches the screenshot; a binding that finds no configuration ends the run with one message
// and exit code 1.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AppDelegate.h"
#include "platform/EGL10.h"
#include "platform/GL11.h"
#include "platform/Lifecycle.h"
#include "platform/Log.h"
#include "platform/Thread.h"
#include "support/Pbuffer.h"

namespace {

// The app side draws nothing, so the one frame comes from the delegate's game thread.
class IdleLifecycle : public platform::Lifecycle {
  public:
    void startApp() override {}
    void pauseApp() override {}
    void destroyApp(bool) override { notifyDestroyed(); }
};

// A game thread that sets EGL up as the renderer does, clears to green and presents once.
class ClearOnceDelegate : public platform::AppDelegate {
  public:
    using platform::AppDelegate::AppDelegate;
    void didFinishLaunching() override {
        // Set before the thread starts, so the orientation is in place when the first frame is
        // presented.
        setOrientationSource([] { return 1; });
        platform::Thread::start("game", [] {
            std::shared_ptr<platform::EGL10> egl = platform::EGL10::getEGL();
            testsupport::EglSetUp s = testsupport::rendererSetUp(*egl);
            // A failed set-up may leave no GL to draw with. The wait and the destroy below still
            // run, so this thread also makes late calls on a binding that found no configuration.
            if (std::shared_ptr<platform::GL11> gl = egl->getGL(s.context)) {
                gl->glClearColor(0, 1, 0, 1);
                gl->glClear(platform::gl::COLOR_BUFFER_BIT);
            }
            egl->eglWaitGL();
            egl->eglDestroyContext(s.display, s.context);
        });
    }
};

struct HostRun {
    // Starts at -1, so it cannot be mistaken for the 0 or 1 the tests expect.
    int exitCode = -1;
    std::vector<std::string> log;
};

HostRun runHost(bool windowConfigs, const std::string& screenshot) {
    HostRun r;
    std::mutex lock;
    platform::log::Sink old = platform::log::setSink([&](std::string_view line) {
        // Lines can arrive from the game thread as well as from this one, so the list is guarded.
        std::lock_guard<std::mutex> g(lock);
        r.log.emplace_back(line);
    });
    platform::HostConfig config;
    config.headless = true;
    config.frames = 1;
    config.screenWidth = 64;
    config.screenHeight = 48;
    config.screenshot = screenshot;
    config.eglWindowConfigs = windowConfigs;
    ClearOnceDelegate delegate(config, nullptr, nullptr, [] { return std::make_shared<IdleLifecycle>(); });
    r.exitCode = delegate.run();
    // The sink refers to r and lock on this stack, so the old one must be back before they go
    // away.
    platform::log::setSink(old);
    return r;
}

std::string tempPng() {
    // The process id keeps test processes running side by side apart. Both tests of one process
    // share the name, so the first removes its file before the second expects none.
    return (std::filesystem::temp_directory_path() / ("vortana-egl-" + std::to_string(getpid()) + ".png"))
        .string();
}

}  // namespace

TEST(EglStartUp, TheGameThreadsPresentedFrameIsTheScreenshot) {
    std::string path = tempPng();
    HostRun r = runHost(false, path);
    EXPECT_EQ(r.exitCode, 0);
    png_image img{};
    // libpng's simplified reader wants a zeroed structure with the version set before the first
    // call.
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    // Chosen after the header is read, which fills in the file's own format, and before the size
    // is computed from it: 64 x 48 x 3 = 9216 bytes.
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    EXPECT_EQ(img.width, 64u);
    EXPECT_EQ(img.height, 48u);
    // First, middle and last pixel. Dividing by 3 and multiplying again rounds down to the start
    // of a pixel: 9216 / 2 = 4608, pixel 1536, and the last starts at 9213.
    for (std::size_t at : {std::size_t{0}, px.size() / 2 / 3 * 3, px.size() - 3}) {
        EXPECT_EQ(px[at], 0);
        EXPECT_EQ(px[at + 1], 255);
        EXPECT_EQ(px[at + 2], 0);
    }
    std::filesystem::remove(path);
}

TEST(EglStartUp, ABindingThatFindsNoConfigEndsTheStartWithOneMessageAndExitCode1) {
    std::string path = tempPng();
    HostRun r = runHost(true, path);
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> egl;
    for (const std::string& line : r.log)
        if (line.find("EGL") != std::string::npos) egl.push_back(line);
    // Other log lines are ignored, but a second one naming EGL would fail the test, even though
    // the game thread goes on calling the binding.
    EXPECT_EQ(egl, (std::vector<std::string>{
                       "EGL: eglChooseConfig failed: no window configuration matches (EGL_SUCCESS)"}));
    // No frame was presented, so no screenshot may be written.
    EXPECT_FALSE(std::filesystem::exists(path));
}
