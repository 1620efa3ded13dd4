// The 3D game object on the built demo data and the manual clock, with a renderer that writes its
// calls down: the renderer made by name and configured at start-up, the deferred requests carried
// out by the next paint, the frame bracket, the viewport hooks and exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "core/app/ClassRegistry.h"
#include "core/graphics/IntGraphics.h"
#include "game3d/Game3d.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/GameOnData.h"

namespace {

using Calls = std::vector<std::string>;

// Records the frame and texture calls without carrying them out, except for setViewport, which
// also runs the base version. A paint can therefore be checked as a list of strings.
class RecordingRenderer : public render3d::opengles::RendererGLES11 {
  public:
    static inline RecordingRenderer* sLast = nullptr;
    static inline int sMade = 0;
    RecordingRenderer() {
        sLast = this;
        ++sMade;
    }
    ~RecordingRenderer() override {
        if (sLast == this) sLast = nullptr;
    }

    Calls calls;
    // One object for the renderer's whole life: getGraphics hands it out, and begin compares
    // against it by identity to tell whether the game draws through it.
    std::shared_ptr<core::graphics::IGXGraphics> graphics2D =
        std::make_shared<core::graphics::IntGraphics>(480, 320);

    void init(int32_t table) override { note("init " + std::to_string(table)); }
    void setViewport(int32_t l, int32_t t, int32_t w, int32_t h) override {
        RendererGLES11::setViewport(l, t, w, h);
        note("viewport " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(w) + " " +
             std::to_string(h));
    }
    void lockTexture(int32_t id) override { note("lock " + std::to_string(id)); }
    void discardTexture(int32_t id) override { note("discard " + std::to_string(id)); }
    void flushTextureLRU(int32_t frames) override { note("lru " + std::to_string(frames)); }
    void setRendererProperty(int32_t p, int32_t v) override {
        note("property " + std::to_string(p) + " " + std::to_string(v));
    }
    Graphics getGraphics(const Graphics& device) override {
        note("getGraphics");
        return graphics2D;
    }
    void begin(const Graphics& g, int32_t flags) override {
        // The suffix shows which graphics the frame was opened with: "gl" for the one handed out
        // above, "device" for anything else.
        note(std::string("begin ") + std::to_string(flags) + (g == graphics2D ? " gl" : " device"));
    }
    void begin2D(const Graphics&) override { note("begin2D"); }
    void end2D() override { note("end2D"); }
    void end(int32_t flags) override { note("end " + std::to_string(flags)); }
    void shutDown() override { note("shutDown"); }

  private:
    void note(std::string c) { calls.push_back(std::move(c)); }
};

// Matches whole strings, arguments included; counting by kind of call needs a prefix test instead.
int count(const Calls& calls, const std::string& c) { return int(std::count(calls.begin(), calls.end(), c)); }

class Game3dTest : public testsupport::GameOnDataTest<game3d::Game3d> {
  protected:
    Game3dTest() : GameOnDataTest("game3d") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createGame({}, [] { core::ClassRegistry::add<RecordingRenderer>(game3d::Game3d::RENDERER_CLASS); });
        // Taken straight after creation, with no frame run by this fixture, so the log still
        // begins with the start-up calls. It stays null when no renderer was made, hence the
        // checks at the head of the tests.
        renderer = RecordingRenderer::sLast;
    }
    void frame() { runFrame(game->getTargetGraphics()); }
    void runToMenus() {
        // A failed assertion here ends this helper but not the test that called it.
        ASSERT_TRUE(bootToMenus([this] { frame(); }, 2000));
    }

    RecordingRenderer* renderer = nullptr;
};

}  // namespace

TEST_F(Game3dTest, StartUpMakesTheRendererByNameAndSetsItsTablesInOrder) {
    ASSERT_NE(renderer, nullptr);
    // The last value is cast to a signed 32-bit number because the recorder prints it as one:
    // 0xE0000000 reads -536870912.
    EXPECT_EQ(renderer->calls, (Calls{"property 2 2126", "property 0 1885", "property 1 1828",
                                      "property 4 " + std::to_string(int32_t(0xE0000000u))}));
}

TEST_F(Game3dTest, TheFirstPaintInstallsTheGLGraphicsAndEveryPaintIsOneFrameBracket) {
    ASSERT_NE(renderer, nullptr);
    // Held from before the first paint, which swaps the canvas's target, so that the two can be
    // compared afterwards.
    auto device = game->getTargetGraphics();
    game->screenSizeChanged(480, 320);  // as the canvas reports the screen
    renderer->calls.clear();
    frame();
    EXPECT_EQ(game->getTargetGraphics(), renderer->graphics2D) << "the GL graphics is the canvas's target";
    EXPECT_NE(device, renderer->graphics2D);
    // The very first begin is already marked "gl", so the swap happens before the frame is opened,
    // within the same paint.
    EXPECT_EQ(renderer->calls, (Calls{"getGraphics", "begin 0 gl", "begin2D", "end2D", "end 0"}))
        << "nothing is loaded yet: no init";
    renderer->calls.clear();
    frame();
    EXPECT_EQ(count(renderer->calls, "getGraphics"), 0) << "asked once";
    runToMenus();
    // The log has not been cleared since the second frame, so this count covers the entire run to
    // the menus.
    EXPECT_EQ(count(renderer->calls, "init 1886"), 1) << "set up once, after loading";
    auto init = std::find(renderer->calls.begin(), renderer->calls.end(), "init 1886");
    ASSERT_NE(init, renderer->calls.end());
    // The viewport follows init directly and carries the size reported before the first frame: a
    // size that arrives before loading ends is kept until the renderer is set up.
    EXPECT_EQ(*(init + 1), "viewport 0 0 480 320");
    // Checks over the whole boot that no frame was left open.
    EXPECT_EQ(count(renderer->calls, "begin 0 gl"), count(renderer->calls, "end 0"));
}

TEST_F(Game3dTest, TextureRequestsRunAtTheNextPaintAndTheLaterOneWins) {
    ASSERT_NE(renderer, nullptr);
    // Gets the one-time getGraphics call out of the way; it would otherwise be the first entry in
    // the first case, where a lock is expected.
    frame();
    struct Case {
        const char* what;
        std::vector<int> requests;  // 1 lock, 2 purge
        int locks, discards;
    };
    const Case cases[] = {
        {"lock", {1}, 15, 0},
        {"lock twice runs once", {1, 1}, 15, 0},
        {"lock then purge only purges", {1, 2}, 0, 15},
        {"purge then lock only locks", {2, 1}, 15, 0},
    };
    // The cases share one game, so each also depends on the paint before it having used up its
    // request. A leftover would show in the next case's counts.
    for (const Case& c : cases) {
        renderer->calls.clear();
        for (int r : c.requests) r == 1 ? game->lockMenuTextures() : game->purgeMenuTextures();
        EXPECT_TRUE(renderer->calls.empty()) << c.what << ": only recorded";
        frame();
        int locks = 0, discards = 0;
        for (const std::string& call : renderer->calls) {
            // Searching backwards from position 0 can match only at the start of the string, so
            // this is a "starts with" test whose true adds 1.
            locks += call.rfind("lock ", 0) == 0;
            discards += call.rfind("discard ", 0) == 0;
        }
        EXPECT_EQ(locks, c.locks) << c.what;
        EXPECT_EQ(discards, c.discards) << c.what;
        if (c.locks) {
            // Being the first entry also shows that the requests are carried out before the frame
            // is opened with begin.
            EXPECT_EQ(renderer->calls[0], "lock 2700") << "in table order";
        }
    }
}

TEST_F(Game3dTest, TheMainMenuDiscardsItsPicturesEachPaintAndAScreenChangeSetsBothViewports) {
    ASSERT_NE(renderer, nullptr);
    runToMenus();
    // Paints until the menu change has finished, for 30 frames at most; the assertion after it
    // catches a menu that never settled.
    for (int i = 0; i < 30 && game->isMenuTransitionActive(); ++i) frame();
    ASSERT_EQ(game->getCurrentMenu(), game::Game::MENU_MAIN);
    renderer->calls.clear();
    frame();
    frame();
    // Two paints and two discards: the picture is dropped once per paint, not once per visit to
    // the menu.
    EXPECT_EQ(count(renderer->calls, "discard 2165"), 2);
    EXPECT_EQ(count(renderer->calls, "discard 2202"), 2);
    renderer->calls.clear();
    game->screenSizeChanged(400, 300);
    // Guards the index below. No frame is run after the size change, so the discard and the
    // viewport come from the call itself.
    ASSERT_GE(renderer->calls.size(), 2u);
    EXPECT_EQ(renderer->calls[0], "discard 2202");
    EXPECT_EQ(count(renderer->calls, "viewport 0 0 400 300"), 1);
}

TEST_F(Game3dTest, ExitShutsTheRendererDownOnce) {
    ASSERT_NE(renderer, nullptr);
    frame();
    RecordingRenderer* r = renderer;
    // Taken before the exit, because the game gives up its renderer there while the log is still
    // read through `r` afterwards.
    auto keep = game->getRenderer();
    game->onExitGame();
    // The second call finds no renderer any more and must not log another shutDown.
    game->onExitGame();
    EXPECT_EQ(count(r->calls, "shutDown"), 1);
    EXPECT_EQ(game->getRenderer(), nullptr);
    game->screenSizeChanged(100, 100);  // no renderer: skipped
    EXPECT_EQ(count(r->calls, "viewport 0 0 100 100"), 0);
}

TEST_F(Game3dTest, WithoutTheRendererClassTheStartFailsInsteadOfCrashingAtThePaint) {
    // The fixture's own game is ended first, since the steps below empty the registry and put
    // another game in its place.
    game->onExitGame();
    core::ClassRegistry::clear();
    auto bare = std::make_shared<game3d::Game3d>();
    // The new game is made the current instance before its constructor and initialize run, in the
    // place the fixture's game held.
    core::MainThread::setInstance(bare);
    bare->ZELTinvokeconstructor();
    bare->initialize();
    EXPECT_EQ(bare->getRenderer(), nullptr);
    // The paint has to cope with a null renderer, and the exit after it likewise.
    bare->draw(bare->getTargetGraphics());
    bare->onExitGame();
    bare->soundShutdown();
    // Puts the fixture's game back as the instance, so that `bare` is not left installed when the
    // test ends.
    core::MainThread::setInstance(game);
}
