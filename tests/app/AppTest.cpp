/*
 * Tests start-up, running and shutdown in three ways: inside this process through runApp, through
 * a delegate built with test hooks, and as a separate vortana process judged by its exit status
 * and output. The game object is a process-wide instance, so the tests that install their own put
 * null back at the end. Log lines serve as evidence of what ran and, in the first test, in which
 * order. Helper threads are joined before the locals they refer to go out of scope.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/App.h"
#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "app/VortanaAppDelegate.h"
#include "core/app/ActionHandler.h"
#include "core/app/Corelet.h"
#include "core/app/GCanvas.h"
#include "core/app/MainThread.h"
#include "core/nativewrappers/NativeCallHandler.h"
#include "debug/Debug.h"
#include "platform/GLView.h"
#include "support/RunVortana.h"

namespace {

// Collects log lines for as long as it lives, then puts the former sink back. The sink refers to
// this object, so the destructor must restore the old one before the lines go. The lock is there
// because lines may come from several threads, as they may in the runs with a poster thread.
struct LogCapture {
    std::mutex lock;
    std::vector<std::string> lines;
    debug::Debug::Sink old;
    LogCapture() {
        old = debug::Debug::setSink([this](const std::string& l) {
            std::lock_guard<std::mutex> g(lock);
            lines.push_back(l);
        });
    }
    ~LogCapture() { debug::Debug::setSink(old); }
    // Index of the first line starting with prefix, -1 when none.
    int find(const std::string& prefix) {
        std::lock_guard<std::mutex> g(lock);
        // rfind with position 0 can match only at the start of the line, so a prefix that appears
        // further in does not count.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
};

// The defaults describe a failed read: size 0 and both checks false, so a missing or broken
// picture fails the expectations without a separate error path.
struct Png {
    int width = 0, height = 0;
    bool opaque = false;
    bool blackCorner = false;
};
Png readPng(const std::string& path) {
    Png out;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
    // Chosen after the header is read and before the pixels are: libpng then converts whatever the
    // file holds to four bytes per pixel, which the buffer size and the loop below depend on.
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return out;
    out.width = img.width;
    out.height = img.height;
    // Assumed only once all pixels are decoded; a single alpha below 255 takes it back.
    out.opaque = true;
    for (std::size_t i = 0; i < px.size(); i += 4)
        if (px[i + 3] != 255) out.opaque = false;
    // The first three bytes are red, green and blue of the top left pixel.
    out.blackCorner = !px.empty() && !px[0] && !px[1] && !px[2];
    return out;
}

// The process id keeps test processes running side by side apart. Within one process the same name
// gives the same path, so a test can ask again for the path it wants to delete.
std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("vortana-test-" + std::to_string(getpid()) + "-" + name))
        .string();
}

}  // namespace

TEST(App, HeadlessSteppedRunBootsPacesAndShutsDownInOrder) {
    LogCapture log;
    app::Options o;
    o.headless = true;
    o.steppedClock = true;
    o.frames = 10;
    o.screenshot = tempPath("boot.png");
    EXPECT_EQ(app::runApp(o), 0);
    int destroyApp = log.find("destroyApp");
    // The first paint also presents the black frame of the GL graphics' set-up.
    int exitGame = log.find("onExitGame after frames: 9");
    int statics = log.find("destroyAllStatics");
    // A missing line has index -1. With this one known to be 0 or more, each of the two
    // comparisons that follow proves both that its line exists and that it came later.
    EXPECT_GE(destroyApp, 0);
    EXPECT_GT(exitGame, destroyApp);
    EXPECT_GT(statics, exitGame);
    Png png = readPng(o.screenshot);
    EXPECT_EQ(png.width, 480);
    EXPECT_EQ(png.height, 320);
    // The boot screen: black around the boot picture.
    EXPECT_TRUE(png.opaque);
    EXPECT_TRUE(png.blackCorner);
    std::filesystem::remove(o.screenshot);
    // runApp must leave no game object behind, or the next test in this process would find it.
    EXPECT_EQ(core::MainThread::getInstance(), nullptr);
}

namespace {
// Drives the real delegate with hooks that ask to quit at one chosen moment.
enum class QuitAt { StaticSetUp, StartApp, ThirdFrame };

// Runs the hook before the real startApp, so that a quit request arrives while start-up is still
// under way.
class QuitCorelet : public core::Corelet {
  public:
    std::function<void()> beforeStart;
    void startApp() override {
        if (beforeStart) beforeStart();
        core::Corelet::startApp();
    }
};

// Starts with values that fail the test; a hook that is not reached leaves its flag false.
struct QuitRun {
    int exitCode = -1;
    bool staticsDestroyed = false;
    bool lifecycleDestroyed = false;
    int64_t frames = 0;
};

// Builds a delegate around the real static set-up and tear-down, asks it to quit at the given
// moment and reports what was taken down. A windowed run gets its request as an SDL event, a
// headless one by a direct call.
QuitRun runAndQuit(QuitAt at, bool windowed) {
    QuitRun r;
    platform::HostConfig config;
    config.headless = !windowed;
    config.steppedClock = !windowed;
    // Neither hook calls quit for this moment; the frame limit ends the run.
    if (at == QuitAt::ThirdFrame) config.frames = 3;
    // The hooks need the delegate, yet they are arguments of its constructor. The pointer breaks
    // the circle: quit holds it by reference, and it is filled in before run is called.
    VortanaAppDelegate* self = nullptr;
    std::shared_ptr<QuitCorelet> corelet;
    auto quit = [&] {
        if (windowed) {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);  // as closing the window does
        } else {
            self->requestQuit();
        }
    };
    VortanaAppDelegate delegate(
        config,
        [&] {
            StaticProxy::initialiseAllStatics();
            if (at == QuitAt::StaticSetUp) quit();
        },
        [&] {
            StaticProxy::destroyAllStatics();
            r.staticsDestroyed = true;
        },
        [&]() -> std::shared_ptr<platform::Lifecycle> {
            // Kept in the outer pointer too, so that the object can still be asked after the run
            // whether it was destroyed.
            corelet = std::make_shared<QuitCorelet>();
            if (at == QuitAt::StartApp) corelet->beforeStart = quit;
            return corelet;
        });
    self = &delegate;
    r.exitCode = delegate.run();
    r.lifecycleDestroyed = corelet && corelet->isDestroyed();
    return r;
}
}  // namespace

TEST(App, QuitAtAnyMomentOfStartUpOrRunEndsCleanly) {
    bool windowed = std::getenv("DISPLAY") != nullptr;  // under Xvfb a real window; else offscreen SDL
    if (!windowed) {
        // Without a display SDL draws offscreen, and windowed becomes true all the same, so the
        // loop below makes six runs on either kind of machine: three headless and three through
        // SDL.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        windowed = true;
    }
    for (bool w : {false, windowed}) {
        for (QuitAt at : {QuitAt::StaticSetUp, QuitAt::StartApp, QuitAt::ThirdFrame}) {
            QuitRun r = runAndQuit(at, w);
            SCOPED_TRACE("windowed " + std::to_string(w) + " moment " + std::to_string(static_cast<int>(at)));
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.staticsDestroyed);
            // Holds for a quit during static set-up as well: the corelet is still created and then
            // destroyed, since without one this flag would stay false.
            EXPECT_TRUE(r.lifecycleDestroyed);
            // A thread left over from one run would carry on into the next one in this process.
            EXPECT_EQ(platform::Thread::liveCount(), 0);
            EXPECT_EQ(core::MainThread::getInstance(), nullptr);
        }
    }
}

namespace {
// A canvas whose frame holds the game-thread lock until the test lets it go.
class BlockingCanvas : public core::GCanvas {
  public:
    // Guards inFrame, release and order, which the frame thread, the focus thread and the test
    // share. It is separate from the game-thread lock that the test is about.
    std::mutex m;
    std::condition_variable cv;
    bool inFrame = false, release = false;
    std::vector<std::string> order;
    void markRunning() { mRunning.store(true); }  // internalTick paints only while running
    void tick() override {
        std::unique_lock<std::mutex> l(m);
        inFrame = true;
        order.push_back("frame begins");
        cv.notify_all();
        // Waiting gives up m but not the game-thread lock held by the caller, so the test can read
        // the order while the frame is still open.
        cv.wait(l, [&] { return release; });
        order.push_back("frame ends");
    }
    void externalPause() override {
        {
            // The inner block lets m go before the base class runs its own externalPause.
            std::lock_guard<std::mutex> l(m);
            order.push_back("externalPause");
        }
        core::GCanvas::externalPause();
    }
};
}  // namespace

TEST(App, FocusLossDuringAFrameWaitsForTheFrameToReleaseTheLock) {
    app::registerClasses();
    auto canvas = std::make_shared<BlockingCanvas>();
    core::MainThread::setInstance(canvas);
    canvas->init();
    platform::HostConfig config;
    config.headless = true;
    // No hooks are needed, because run is not called here; the delegate only passes on the focus
    // changes.
    VortanaAppDelegate delegate(config, nullptr, nullptr, nullptr);

    // Between frames the focus loss waits for nothing.
    delegate.applicationWillResignActive();
    EXPECT_TRUE(canvas->isSuspended());
    delegate.applicationDidBecomeActive();
    EXPECT_FALSE(canvas->isSuspended());
    // Drops the entry made by the check between frames, so that the order below starts with the
    // frame.
    canvas->order.clear();

    canvas->markRunning();
    std::thread frame([&] {
        core::nativewrappers::NativeCallHandler::Bracket b;  // as runOnce holds it
        canvas->internalTick();
    });
    {
        // Waits until the frame is inside tick and so holds the game-thread lock; started earlier,
        // the focus thread could win the lock and the order would prove nothing.
        std::unique_lock<std::mutex> l(canvas->m);
        canvas->cv.wait(l, [&] { return canvas->inFrame; });
    }
    std::thread focus([&] { delegate.applicationWillResignActive(); });
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();  // give the focus call time to block
    {
        std::lock_guard<std::mutex> l(canvas->m);
        // A focus thread that has not run yet leaves the same single entry, so too few yields
        // cannot make this fail.
        EXPECT_EQ(canvas->order, std::vector<std::string>{"frame begins"});
        // Changed under m, so that the waiting frame cannot miss it between testing the condition
        // and going to sleep.
        canvas->release = true;
        canvas->cv.notify_all();
    }
    frame.join();
    focus.join();
    // Read without m, which is fine once both threads are joined.
    EXPECT_EQ(canvas->order, (std::vector<std::string>{"frame begins", "frame ends", "externalPause"}));
    EXPECT_TRUE(canvas->isSuspended());
    core::MainThread::setInstance(nullptr);
}

using testsupport::Proc;
using testsupport::runVortana;

// Status 2 stands for a command line that is refused, status 1 for one that is accepted but cannot
// be carried out, such as no display, no EGL or an unreadable settings file. Each message is
// searched for in the output of the child process.
TEST(App, CommandLineAndStartFailuresGiveOneMessageAndAnExitCode) {
    if (!std::filesystem::exists(std::string(VORTANA_BINARY_DIR) + "/vortana"))
        GTEST_SKIP() << "vortana not built";
    // The first argument changes the child's environment, as the display and EGL cases further
    // down do; the second is its command line.
    Proc help = runVortana("", "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* opt :
         {"--headless", "--stepped-clock", "--clock-start", "--frames", "--screenshot", "--input",
          "--data-dir", "--resources", "--settings", "--screen", "--scale", "--trace", "--version"})
        EXPECT_NE(help.output.find(opt), std::string::npos) << opt;

    // Sizes the demo content is not laid out for, and scales out of range, stop before any window.
    struct Refused {
        const char* args;
        const char* message;
    };
    // The second row has width and height swapped, and the third ends in the letter O instead of a
    // zero, so it fails as a malformed size and not as an unsupported one. Scales 0 and 9 lie just
    // outside the range of 1 to 8.
    for (const Refused& r :
         {Refused{"--headless --screen 640x960 --frames 1", "made for a 320x480 screen only"},
          Refused{"--headless --screen 480x320 --frames 1", "made for a 320x480 screen only"},
          Refused{"--headless --screen 320x48O", "--screen needs WIDTHxHEIGHT"},
          Refused{"--scale 0", "--scale needs a whole number from 1 to 8, not '0'"},
          Refused{"--scale 9", "not '9'"}, Refused{"--scale 2x", "not '2x'"},
          // A start the clock cannot run from: the largest 64-bit value, one past the end of 9999.
          Refused{"--headless --stepped-clock --clock-start 9223372036854775807 --frames 1",
                  "--clock-start needs"},
          Refused{"--headless --stepped-clock --clock-start 253402300800000 --frames 1",
                  "--clock-start needs"},
          Refused{"--headless --stepped-clock --clock-start -1 --frames 1", "--clock-start needs"},
          // Names that would run on quietly: a folder as the settings file, an empty data folder,
          // resources folder or input script.
          Refused{"--headless --stepped-clock --settings /tmp --frames 1",
                  "--settings needs a file, not '/tmp'"},
          Refused{"--headless --stepped-clock --settings '' --frames 1", "--settings needs a file, not ''"},
          Refused{"--headless --stepped-clock --data-dir '' --frames 1", "--data-dir needs a folder, not ''"},
          Refused{"--headless --stepped-clock --resources '' --frames 1",
                  "--resources needs a folder, not ''"},
          Refused{"--headless --stepped-clock --input '' --frames 1",
                  "--input needs a script file, not ''"}}) {
        Proc p = runVortana("", r.args);
        EXPECT_EQ(p.status, 2) << r.args;
        EXPECT_NE(p.output.find(r.message), std::string::npos) << r.args << ": " << p.output;
    }
    // The counterpart of the refused sizes: the supported size with a scale inside the range runs
    // to the end.
    Proc content =
        runVortana("", "--headless --stepped-clock --screen 320x480 --scale 3 --frames 1 --data-dir " +
                           tempPath("screen"));
    EXPECT_EQ(content.status, 0) << content.output;
    std::filesystem::remove_all(tempPath("screen"));

    Proc unknown = runVortana("", "--frobnicate");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("unknown option '--frobnicate'"), std::string::npos);
    Proc unknownTrace = runVortana("", "--headless --trace lights");
    EXPECT_EQ(unknownTrace.status, 2);
    EXPECT_NE(unknownTrace.output.find("--trace needs a topic (camera), not 'lights'"), std::string::npos);

    // The stepped clock may start at a chosen moment; the real clock cannot.
    for (const char* args :
         {"--headless --clock-start 5 --frames 1", "--headless --stepped-clock --clock-start x"}) {
        Proc p = runVortana("", args);
        EXPECT_EQ(p.status, 2) << args;
        EXPECT_NE(p.output.find("--clock-start needs"), std::string::npos) << p.output;
    }
    const std::string data = tempPath("clock-start");
    Proc started =
        runVortana("", "--headless --stepped-clock --clock-start 86400000 --frames 2 --data-dir " + data);
    // Removed between the runs because the next one uses the same folder and must not find data of
    // this one.
    std::filesystem::remove_all(data);
    EXPECT_EQ(started.status, 0) << started.output;
    // 86400000 ms is exactly one day. The line break in the search text makes sure the number ends
    // there, so the first state change carries the chosen start itself, not a later time.
    EXPECT_NE(started.output.find("state 0 -> 1 t=86400000\n"), std::string::npos) << started.output;
    // The last millisecond of the year 9999, one less than the value refused above, so the two
    // together fix the limit exactly.
    Proc latest = runVortana(
        "", "--headless --stepped-clock --clock-start 253402300799999 --frames 2 --data-dir " + data);
    std::filesystem::remove_all(data);
    EXPECT_EQ(latest.status, 0) << latest.output;
    EXPECT_NE(latest.output.find("state 0 -> 1 t=253402300799999\n"), std::string::npos) << latest.output;

    // Without any display variable a windowed start must fail, and the message has to mention the
    // option that works without a window.
    Proc noDisplay = runVortana("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--frames 1");
    EXPECT_EQ(noDisplay.status, 1);
    EXPECT_NE(noDisplay.output.find("--headless"), std::string::npos) << noDisplay.output;

    // Points the EGL loader at a vendor file that does not exist, so that no driver is found even
    // on a machine that has one.
    Proc noEgl = runVortana("__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json", "--headless --frames 1");
    EXPECT_EQ(noEgl.status, 1);
    EXPECT_NE(noEgl.output.find("EGL"), std::string::npos) << noEgl.output;

    // The path could name a file, so the command line is accepted, and the failure comes only when
    // the file is read: status 1, where the folder above gave 2.
    Proc badSettings = runVortana("", "--headless --settings /nonexistent/vortana.ini --frames 1");
    EXPECT_EQ(badSettings.status, 1);
    EXPECT_NE(badSettings.output.find("settings: cannot read /nonexistent/vortana.ini"), std::string::npos);

    // Zero is a valid frame count and ends normally.
    Proc quick = runVortana("", "--headless --stepped-clock --frames 0");
    EXPECT_EQ(quick.status, 0) << quick.output;
}

namespace {
// Runs the headless game with a settings file; once the game object exists, posts the actions as
// any thread may; answers the log.
std::vector<std::string> runWithLinks(const std::string& settingsText, std::vector<int32_t> actions) {
    LogCapture log;
    std::string settings = tempPath("links.ini");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // app reads it.
    std::ofstream(settings) << settingsText;
    app::Options o;
    o.headless = true;
    o.steppedClock = true;
    o.frames = 200;
    o.settingsFile = settings;
    // Ends the poster's wait if the run finishes before it has seen a game object; without it join
    // could hang.
    std::atomic<bool> done{false};
    std::thread poster([&] {
        std::shared_ptr<core::MainThread> game;
        while (!done && !(game = core::MainThread::getInstance())) std::this_thread::yield();
        // The game object is posted to through its ActionHandler side; if it had none, nothing
        // would be posted and the expected lines would be missing.
        if (auto handler = std::dynamic_pointer_cast<core::ActionHandler>(game))
            for (int32_t a : actions) handler->postAction(core::ActionHandler::createAction(a, 0));
    });
    EXPECT_EQ(app::runApp(o), 0);
    done = true;
    poster.join();
    std::filesystem::remove(settings);
    std::lock_guard<std::mutex> g(log.lock);
    return log.lines;
}
bool anyLine(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}
}  // namespace

TEST(App, HeadlessRunRecordsTheStoreLinkOfTheSettingsWhenItsActionRuns) {
    // Action 79 goes with BUYLink and 80 with GMGLink, as the expected lines show.
    auto lines = runWithLinks("BUYLink = https://example.org/buy\n", {79});
    EXPECT_TRUE(anyLine(lines, "link BUYLink: recorded (no desktop to open it on): https://example.org/buy"));

    lines = runWithLinks("BUYLink = file:///etc/passwd\nGMGLink = javascript:alert(1)\n", {79, 80});
    EXPECT_TRUE(anyLine(lines, "link BUYLink: refused, not an http or https URL: file:///etc/passwd"));
    EXPECT_TRUE(anyLine(lines, "link GMGLink: refused, not an http or https URL: javascript:alert(1)"));
    // Searches the whole log, so neither of the two refused links may have been recorded as well.
    EXPECT_FALSE(anyLine(lines, "recorded"));
}

namespace {
// Notes every touch it receives, together with whether the input lock was held at that moment.
class TouchProbe : public core::GCanvas {
  public:
    struct Event {
        int32_t key, type, x, y;
        int64_t time;
        bool inputLocked;
    };
    std::vector<Event> events;
    platform::ManualClock* clock = nullptr;
    void multiTapEvent(int32_t key, int32_t type, int32_t x, int32_t y, int64_t time) override {
        bool locked = false;
        // Tried from a second thread, because the calling thread may itself hold the lock, and its
        // own try_lock would then say nothing reliable. A lock obtained here is given back at
        // once, and join makes the answer ready before it is stored.
        std::thread probe([&] {
            locked = !core::nativewrappers::NativeCallHandler::inputLock().try_lock();
            if (!locked) core::nativewrappers::NativeCallHandler::inputLock().unlock();
        });
        probe.join();
        events.push_back({key, type, x, y, time, locked});
        // Moves the clock during delivery, so that an event stamped with the current time instead
        // of the touch's own would show a different value.
        clock->advance(1);
    }
};
}  // namespace

TEST(App, TouchesReachTheCanvasAsMultitapEventsUnderTheInputLock) {
    platform::ManualClock clock(1'700'000'000'000);
    platform::Clock::setManual(&clock);
    platform::HostConfig config;
    config.headless = true;
    VortanaAppDelegate delegate(config, nullptr, nullptr, nullptr);
    using platform::TouchPhase;
    delegate.processTouches({{1, TouchPhase::Began, 1.0f, 2.0f}});  // no game object yet: dropped

    auto canvas = std::make_shared<TouchProbe>();
    canvas->clock = &clock;
    core::MainThread::setInstance(canvas);
    // Each touch keeps the platform's stamp (past 32 bits); the clock moving on changes nothing.
    const int64_t t = 1'700'000'000'000;
    delegate.processTouches({{7, TouchPhase::Began, 10.7f, 0.4f, t - 10},
                             {8, TouchPhase::Stationary, 5.0f, 6.0f, t - 10},
                             {9, static_cast<TouchPhase>(42), 1.0f, 1.0f, t},  // no such phase: skipped
                             {7, TouchPhase::Moved, 11.9f, 1.2f, t - 5},
                             {8, TouchPhase::Ended, 0.0f, 0.0f, t - 5},
                             {7, TouchPhase::Cancelled, -0.5f, 3.0f, t + 3}});
    // The expected types number the phases: Began 1, Stationary 2, Moved 3, Ended 4, Cancelled 5.
    // Coordinates are cut toward zero, not rounded: 10.7 becomes 10, 11.9 becomes 11 and -0.5
    // becomes 0. Events of the two touches stay interleaved in the order they were given.
    struct Want {
        int32_t key, type, x, y;
        int64_t time;
    } want[] = {{7, 1, 10, 0, t - 10},
                {8, 2, 5, 6, t - 10},
                {7, 3, 11, 1, t - 5},
                {8, 4, 0, 0, t - 5},
                {7, 5, 0, 3, t + 3}};
    // Six touches went in and the one with phase 42 is dropped. An ASSERT, because the loop below
    // would read past the end of a shorter list.
    ASSERT_EQ(canvas->events.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& e = canvas->events[i];
        EXPECT_EQ(e.key, want[i].key);
        EXPECT_EQ(e.type, want[i].type);
        EXPECT_EQ(e.x, want[i].x);
        EXPECT_EQ(e.y, want[i].y);
        EXPECT_EQ(e.time, want[i].time);
        EXPECT_TRUE(e.inputLocked);
    }
    core::MainThread::setInstance(nullptr);
    // The clock is a local of this test, so the global pointer to it must be cleared before it
    // goes out of scope.
    platform::Clock::setManual(nullptr);
}
