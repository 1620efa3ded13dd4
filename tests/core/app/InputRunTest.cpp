// Input through the real shell: an input script played on the stepped clock reaches the game's
// multitap hook with the expected types, ids, logical points and times, the same in every run;
// window events (offscreen SDL) reach it too; the binary refuses a bad script.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/ClassRegistrations.h"
#include "app/VortanaAppDelegate.h"
#include "core/app/Corelet.h"
#include "core/app/GCanvas.h"
#include "core/resources/RM.h"

namespace {

// The game object: records the multitap events and the frames in which fire is held.
class RecordingGame : public core::GCanvas {
  public:
    std::mutex lock;
    std::vector<std::string> events;
    int64_t startTime = 0;
    int frame = 0;
    std::function<void(RecordingGame&)> onTick;

    void initialize() override { startTime = currentTimeMillis(); }
    bool handleMultitapEvent(int32_t id, int32_t type, int32_t x, int32_t y, int64_t time) override {
        std::lock_guard<std::mutex> g(lock);
        events.push_back("frame " + std::to_string(frame + 1) + ": " + std::to_string(id) + " " +
                         std::to_string(type) + " " + std::to_string(x) + "," + std::to_string(y) + " +" +
                         std::to_string(time - startTime));
        return false;
    }
    void tick() override {
        ++frame;
        if (isFIRE()) {
            std::lock_guard<std::mutex> g(lock);
            events.push_back("frame " + std::to_string(frame) + ": fire");
        }
        if (onTick) onTick(*this);
    }
};

class RecordingCorelet : public core::Corelet {
  public:
    std::shared_ptr<RecordingGame> game = std::make_shared<RecordingGame>();
    void startApp() override {
        core::MainThread::setInstance(game);
        game->start(std::static_pointer_cast<core::Corelet>(shared_from_this()));
    }
};

std::string writeFile(const std::string& name, const std::string& text) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("vortana-input-" + std::to_string(getpid()) + "-" + name))
            .string();
    std::ofstream(path) << text;
    return path;
}

struct RunResult {
    int exitCode = -1;
    std::vector<std::string> events;
};

RunResult run(platform::HostConfig config, std::function<void(RecordingGame&)> onTick = nullptr) {
    app::registerClasses();  // no static set-up here: the canvas needs the application's classes
    // Fire for key '5' and the arrows' game action; the table the demo content ships has more.
    core::RM::setResource(core::newArray<int32_t>({-5, 0x20, 0x1D, 0xEEEEEEE, 0x20, 0x1D}),
                          core::GCanvas::KEY_MAP_TABLE, 4, 3, 2);
    std::shared_ptr<RecordingCorelet> corelet;
    VortanaAppDelegate delegate(config, nullptr, nullptr, [&]() -> std::shared_ptr<platform::Lifecycle> {
        corelet = std::make_shared<RecordingCorelet>();
        corelet->game->onTick = onTick;
        return corelet;
    });
    RunResult r;
    r.exitCode = delegate.run();
    if (corelet) {
        std::lock_guard<std::mutex> g(corelet->game->lock);
        r.events = corelet->game->events;
    }
    core::RM::reset();
    return r;
}

}  // namespace

TEST(InputRun, ScriptedTouchesAndKeysReachTheGameOnTheSteppedClock) {
    // Points are in the upright picture, which with the default orientation is the logical screen.
    std::string script = writeFile("script.txt",
                                   "# two fingers, then a tap and a key\n"
                                   "0 down 0 100 50\n"
                                   "0 down 1 300 200\n"
                                   "40 move 0 110.9 60\n"
                                   "100 up 0 110 60\n"
                                   "100 cancel 1 300 200\n"
                                   "130 down 2 479 0\n"
                                   "200 up 2 0 319\n"
                                   "300 key fire\n");
    platform::HostConfig config;
    config.headless = true;
    config.steppedClock = true;
    config.frames = 12;
    config.inputScript = script;
    RunResult first = run(config);
    EXPECT_EQ(first.exitCode, 0);
    // Events arrive between frames: those due by a frame's end are dispatched in the next frame,
    // stamped with the clock of their delivery (33 ms per frame).
    EXPECT_EQ(first.events, (std::vector<std::string>{"frame 2: 1 1 100,50 +33", "frame 2: 2 1 300,200 +33",
                                                      "frame 3: 1 3 110,60 +66", "frame 5: 1 4 110,60 +132",
                                                      "frame 5: 2 5 300,200 +132", "frame 5: 3 1 479,0 +132",
                                                      "frame 8: 3 4 0,319 +231", "frame 11: fire"}));
    RunResult second = run(config);
    EXPECT_EQ(second.events, first.events);
    std::filesystem::remove(script);
}

TEST(InputRun, AnEventDueAtAFrameEndReachesTheVeryNextFrame) {
    // Frames end at 33, 66, 99 and 132 ms; events at exactly those times are not held back a frame,
    // one just after waits for the next end.
    std::string script = writeFile("edge.txt",
                                   "33 down 0 10 10\n"
                                   "34 move 0 20 20\n"
                                   "66 move 0 30 30\n"
                                   "99 key fire\n"
                                   "132 up 0 30 30\n");
    platform::HostConfig config;
    config.headless = true;
    config.steppedClock = true;
    config.frames = 6;
    config.inputScript = script;
    RunResult r = run(config);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.events, (std::vector<std::string>{"frame 2: 1 1 10,10 +33", "frame 3: 1 3 20,20 +66",
                                                  "frame 3: 1 3 30,30 +66", "frame 4: fire",
                                                  "frame 5: 1 4 30,30 +132"}));
    std::filesystem::remove(script);
}

TEST(InputRun, WindowMouseAndKeysReachTheGame) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform::HostConfig config;
    config.frames = 40;
    // The window at the picture's own size, whatever the desktop's: the mapping of other sizes is
    // the platform input tests' part.
    config.windowScale = 1;
    // The game pushes window events as a user would make them, then watches them arrive.
    auto onTick = [](RecordingGame& game) {
        auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
        SDL_Event e{};
        if (game.frame == 2) {
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = 40;  // the window shows the 480x320 picture at its own size
            e.button.y = 30;
            push(e);
            e = {};
            e.type = SDL_MOUSEMOTION;
            e.motion.x = 41;
            e.motion.y = 31;
            push(e);
            e = {};
            e.type = SDL_MOUSEBUTTONUP;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = 42;
            e.button.y = 32;
            push(e);
            e = {};
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = SDLK_RETURN;
            push(e);
        }
    };
    RunResult r = run(config, onTick);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> kinds;
    for (const std::string& ev : r.events) kinds.push_back(ev.substr(ev.find(": ") + 2));
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_EQ(kinds[0].substr(0, kinds[0].find(" +")), "1 1 40,30");
    EXPECT_EQ(kinds[1].substr(0, kinds[1].find(" +")), "1 3 41,31");
    EXPECT_EQ(kinds[2].substr(0, kinds[2].find(" +")), "1 4 42,32");
    EXPECT_EQ(kinds.back(), "fire");  // held from its press on: no release came
}

TEST(InputRun, TheBinaryRefusesABadScriptWithItsLine) {
    std::string exe = std::string(VORTANA_BINARY_DIR) + "/vortana";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "vortana not built";
    std::string bad = writeFile("bad.txt", "0 down 0 10 10\n5 move 1 3 3\n");
    std::string good = writeFile("good.txt", "0 down 0 10 10\n5 up 0 3 3\n");
    auto vortana = [&](const std::string& args, std::string& out) {
        FILE* f = popen((exe + " --headless --stepped-clock --frames 3 " + args + " 2>&1").c_str(), "r");
        char buf[512];
        while (f && std::fgets(buf, sizeof buf, f)) out += buf;
        int st = f ? pclose(f) : -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    std::string out;
    EXPECT_EQ(vortana("--input " + bad, out), 1);
    EXPECT_NE(out.find(bad + ":2: finger 1 is not down"), std::string::npos) << out;
    out.clear();
    EXPECT_EQ(vortana("--input " + good, out), 0) << out;
    std::filesystem::remove(bad);
    std::filesystem::remove(good);
}
