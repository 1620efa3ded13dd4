/*
 * Follows the application's life from start to end, and the static state made before it and
 * destroyed after it. A Corelet creates the one game object on its first startApp and resumes it
 * on later ones; destroyApp ends it, either directly or through the game thread if that is
 * running. StaticProxy has to build the statics before a Corelet starts and takes them down last.
 * The tests share that process-wide state, so each must leave it empty for the next.
 */
#include <gtest/gtest.h>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "core/app/AsyncLoader.h"
#include "core/app/Corelet.h"
#include "core/app/GCanvas.h"
#include "core/app/MainThread.h"
#include "core/app/Temporaries.h"
#include "debug/Profiler.h"
#include "platform/DataFolder.h"
#include "platform/Screen.h"
#include "support/ManualClockFixture.h"
#include "support/TempFolder.h"

using core::Corelet;
using core::MainThread;

namespace {
// Builds the statics after the clock is in place and destroys them before the clock goes, so that
// they live entirely under the manual clock.
class CoreletTest : public testsupport::ManualClockTest {
  protected:
    void SetUp() override {
        ManualClockTest::SetUp();
        StaticProxy::initialiseAllStatics();
    }
    void TearDown() override {
        StaticProxy::destroyAllStatics();
        ManualClockTest::TearDown();
    }
};
}  // namespace

// The game object is reached through statics, and a second startApp must find it there instead of
// making another. The pause in between shows that the second start resumes: the same instance
// comes back, no longer suspended.
TEST_F(CoreletTest, FirstStartMakesTheGameObjectLaterStartsResumeIt) {
    auto corelet = std::make_shared<Corelet>();
    corelet->startApp();
    std::shared_ptr<MainThread> game = MainThread::getInstance();
    ASSERT_TRUE(game);
    EXPECT_STREQ(game->getClassTypeName(), "game3d.Game3d");
    EXPECT_EQ(game->getCorelet(), corelet);
    EXPECT_EQ(Corelet::getMainThread(), game);
    game->externalPause();
    corelet->startApp();
    EXPECT_EQ(MainThread::getInstance(), game);
    EXPECT_FALSE(game->isSuspended());
}

// With a running game thread the end is reported from that thread's exit. Here doStart was never
// called, so destroyApp has to report it itself, before it returns; otherwise whoever waits for
// the end would wait forever.
TEST_F(CoreletTest, QuitBeforeTheGameThreadStartedStillReportsTheEnd) {
    auto corelet = std::make_shared<Corelet>();
    corelet->startApp();
    corelet->destroyApp(true);
    EXPECT_TRUE(corelet->isDestroyed());
    EXPECT_FALSE(Corelet::getMainThread());

    auto early = std::make_shared<Corelet>();  // quit before any game object exists
    // The same must hold with no game object at all, where there is nothing to end.
    early->destroyApp(true);
    EXPECT_TRUE(early->isDestroyed());
}

TEST_F(CoreletTest, TheGameThreadRunsFramesUntilDestroyAppAndReportsFromItsExit) {
    // The game's stores and its game service's database go to a folder of the test's own.
    const std::string dataDir = testsupport::makeTempFolder("corelet"),
                      oldDataDir = platform::DataFolder::dataDir();
    // Set before startApp so that nothing of the game is stored in the old folder, which is put
    // back at the end for the tests that follow.
    platform::DataFolder::setDataDir(dataDir);
    platform::Screen::setSize(320, 480);
    auto corelet = std::make_shared<Corelet>();
    corelet->startApp();
    auto game = MainThread::getInstance();
    // Starts the game thread. From here on the frames run there, and the test just watches the
    // tick count.
    game->doStart();  // as the main thread would
    auto canvas = core::GCanvas::getGCanvasInstance();
    ASSERT_TRUE(canvas);
    // The screen was set as 320 by 480, upright, and the canvas reports it turned: 480 wide and
    // 320 high, with orientation 2.
    EXPECT_EQ(canvas->getScreenWidth(), 480);
    EXPECT_EQ(canvas->getScreenHeight(), 320);
    EXPECT_EQ(canvas->getPhysicalScreenOrientation(), 2);
    while (game->getTicks() < 3) platform::Thread::yield();
    // Ending takes two steps when the thread runs: destroyApp asks for it, and waitDestroyed waits
    // up to ten seconds for the report from the thread's exit.
    corelet->destroyApp(true);
    EXPECT_TRUE(corelet->waitDestroyed(10000));
    app::closeLocalGameService();  // as the shell does once the game has ended
    // The local game service is closed before this join and released after it. Once the join has
    // succeeded, no other thread is left that could still use the service when it is released.
    EXPECT_TRUE(platform::Thread::joinAllOthers(10000));
    EXPECT_TRUE(game->hasExited());
    // The static instance is gone while the test's own pointer keeps the object alive, which is
    // why hasExited can still be asked.
    EXPECT_EQ(MainThread::getInstance(), nullptr);
    app::releaseLocalGameService();
    platform::DataFolder::setDataDir(oldDataDir);
    testsupport::removeFolder(dataDir);
}

// Both orders are written out in full because neither follows from the other. Destroying is not
// creating in reverse: core::graphics::AbstractGraphics is thirteenth to be made and the first to
// go. Some classes, such as core::MainThread and core::Corelet, appear just in the destroy list,
// as they have no static set-up of their own there. A class added to either table has to be added
// here at the same place.
TEST(StaticProxy, CreateAndDestroyRunInTheirFixedOrders) {
    // The full fixed lists; entries without functions are skipped.
    const std::vector<std::string> create = {"core::math::FM",
                                             "core::RM",
                                             "core::Point",
                                             "core::Rect",
                                             "core::Point3D",
                                             "core::Matrix33",
                                             "core::Matrix34",
                                             "core::Quaternion",
                                             "core::AsyncLoader",
                                             "core::graphics::BitmapFont",
                                             "core::util::HashtableFast",
                                             "core::Temporaries",
                                             "core::graphics::AbstractGraphics",
                                             "debug::Debug",
                                             "debug::Profiler",
                                             "render3d::animation::AnimationChannel",
                                             "render3d::opengles::ImageRenderer11",
                                             "render3d::opengles::Mesh11",
                                             "render3d::opengles::Object3D",
                                             "render3d::ParticleSystem3D",
                                             "render3d::opengles::PointspriteRenderer11",
                                             "render3d::opengles::RendererGLES",
                                             "localization::Text",
                                             "sensor::Accelerometer",
                                             "mathf::DualQuat",
                                             "game::Game",
                                             "game3d::Game3d",
                                             "game::GameFeatures",
                                             "mathf::Mathf",
                                             "mathf::Matrix34",
                                             "mathf::Matrix44",
                                             "game::PlayState",
                                             "mathf::Quaternion",
                                             "layout::Region",
                                             "mathf::Vector3D"};
    const std::vector<std::string> destroy = {"core::graphics::AbstractGraphics",
                                              "sensor::Accelerometer",
                                              "render3d::animation::AnimationChannel",
                                              "core::AsyncLoader",
                                              "core::graphics::BitmapFont",
                                              "debug::Debug",
                                              "mathf::DualQuat",
                                              "core::math::FM",
                                              "game::Game",
                                              "game3d::Game3d",
                                              "core::MainThread",
                                              "core::Matrix33",
                                              "mathf::Matrix34",
                                              "core::Matrix34",
                                              "mathf::Matrix44",
                                              "game::PlayState",
                                              "core::Point",
                                              "core::Point3D",
                                              "debug::Profiler",
                                              "core::nativewrappers::psp::PSPSaveData",
                                              "mathf::Quaternion",
                                              "core::Quaternion",
                                              "core::Rect",
                                              "layout::Region",
                                              "render3d::opengles::RendererGLES",
                                              "core::RM",
                                              "core::Temporaries",
                                              "localization::Text",
                                              "core::Corelet",
                                              "mathf::Vector3D",
                                              "gui::Widget"};
    // With onlyBuilt set, entries that have no function are left out. The full names are compared
    // with the lists above, the reduced ones with what the trace saw run.
    auto names = [](std::span<const StaticProxy::Entry> entries, bool onlyBuilt) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (!onlyBuilt || e.function) out.push_back(e.className);
        return out;
    };
    EXPECT_EQ(names(StaticProxy::createOrder(), false), create);
    EXPECT_EQ(names(StaticProxy::destroyOrder(), false), destroy);

    std::vector<std::string> ran;
    // The trace is called with a class name for each entry that runs. It captures the local vector
    // ran by reference, so it is removed before the test returns.
    StaticProxy::setTrace([&](const char* n) { ran.push_back(n); });
    StaticProxy::initialiseAllStatics();
    EXPECT_EQ(ran, names(StaticProxy::createOrder(), true));
    // Two samples that the functions did their work and were not merely named in the trace.
    EXPECT_TRUE(core::AsyncLoader::sync && debug::Profiler::mTree);
    ran.clear();
    // No Corelet was started in this test, so the entries for the game object and the Corelet must
    // cope with finding nothing to destroy.
    StaticProxy::destroyAllStatics();  // also without any game object ever made
    StaticProxy::setTrace(nullptr);
    EXPECT_EQ(ran, names(StaticProxy::destroyOrder(), true));
    EXPECT_EQ(MainThread::getInstance(), nullptr);
    // Each of these statics must be null again. One left over would carry state from this test
    // into the next one to build the statics.
    EXPECT_FALSE(core::AsyncLoader::sync || core::AsyncLoader::staticLock_core_AsyncLoader ||
                 core::AsyncLoader::currentData || core::Temporaries::debugInfo || debug::Profiler::mTree);
}
