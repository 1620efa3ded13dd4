// The application's registrations: the classes core makes by name and the game object's factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ClassRegistrations.h"
#include "connected/Connected.h"
#include "connected/HighscoreService.h"
#include "core/app/Backlight.h"
#include "core/app/ClassRegistry.h"
#include "core/app/Corelet.h"
#include "core/app/IGXCanvas.h"
#include "core/app/MainThread.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/MathFixture.h"
#include "game/Game.h"
#include "game3d/Game3d.h"
#include "platform/Bundle.h"
#include "platform/DataFolder.h"
#include "render3d/IRenderer.h"
#include "sound/IGXSound.h"
#include "support/TempFolder.h"

using core::ClassRegistry;
using core::MainThread;

namespace {
// The cast is made at run time from the common base, so an empty pointer or an object of another
// class gives false. As a template it yields one plain function pointer per interface, all of the
// same signature, which is what the table in the first test stores.
template <class I>
bool is(const std::shared_ptr<core::Object>& o) {
    return std::dynamic_pointer_cast<I>(o) != nullptr;
}
}  // namespace

TEST(ClassRegistrations, CoreKnowsNoClassUntilTheApplicationRegistersItsSet) {
    struct Row {
        const char* name;
        bool (*isItsInterface)(const std::shared_ptr<core::Object>&);
    };
    // The order of the rows counts: the names are later compared as a list with what the registry
    // returns, so a class added to the set needs its row at the matching place.
    const Row set[] = {
        {"core.canvas.midp20.CanvasMIDP20GameTouchscreen", &is<core::IGXCanvas>},
        {"core.proxies.midp20.MIDP20Backlight", &is<core::Backlight>},
        {"core.graphics.MIDP20Graphics", &is<core::graphics::IGXGraphics>},
        {"sound.avaudio.Sound", &is<sound::IGXSound>},
        {"connected.gamecenter.GameCenter", &is<connected::HighscoreService>},
        {"render3d.opengles.RendererGLES11", &is<render3d::IRenderer>},
    };
    // The online service opens the local game service's database in the data folder.
    const std::string data = testsupport::makeTempFolder("registrations");
    ASSERT_FALSE(data.empty());
    platform::DataFolder::setDataDir(data);
    // The registry is shared by the whole process, so registrations left by an earlier test would
    // make the "no class yet" loop fail.
    ClassRegistry::clear();
    mathtest::createMathStatics();  // the renderer's camera takes pooled temporaries
    for (const Row& r : set) EXPECT_FALSE(MainThread::createClass(r.name)) << r.name;

    app::registerClasses();
    app::registerClasses();  // again: the same set
    std::vector<std::string> names;
    for (const Row& r : set) names.push_back(r.name);
    // Comparing the whole list also catches doubles: after two registrations it must still hold
    // six names, not twelve.
    EXPECT_EQ(ClassRegistry::names(), names);
    for (const Row& r : set) {
        std::shared_ptr<core::Object> o = MainThread::createClass(r.name);
        ASSERT_TRUE(o) << r.name;
        EXPECT_STREQ(o->getClassTypeName(), r.name);
        EXPECT_TRUE(r.isItsInterface(o)) << r.name;
        // Each object is tried against the other five interfaces, 30 checks in all, so two classes
        // registered under each other's names are noticed. A row skips itself by address, which
        // works only while both loops take their rows by reference.
        for (const Row& other : set) {
            if (&other == &r) continue;
            EXPECT_FALSE(other.isItsInterface(o)) << r.name << " is no " << other.name;
        }
    }
    // Classes not built, and the game object, are no registered classes.
    for (const char* name : {"game3d.Game3d", "game.Game", "core.Corelet", "java.lang.Object"})
        EXPECT_FALSE(MainThread::createClass(name)) << name;
    // The service lets go of its database before the folder that holds it is deleted.
    app::releaseLocalGameService();
    platform::DataFolder::setDataDir("");
    testsupport::removeFolder(data);
}

TEST(ClassRegistrations, TheGameObjectIsTheThreeDeeStageOnlyThroughTheInstalledFactory) {
    auto corelet = std::make_shared<core::Corelet>();
    struct Way {
        const char* what;
        std::function<std::shared_ptr<MainThread>()> make;
    };
    // The corelet's way has to stay last, because the check after the loop expects the final main
    // thread to belong to this corelet.
    const Way ways[] = {
        {"Game::create", [] { return game::Game::create(); }},
        {"Corelet::startApp",
         [&] {
             corelet->startApp();
             return core::Corelet::getMainThread();
         }},
    };
    for (const Way& w : ways) {
        // The first pass leaves a main thread and installed factories behind. Without this reset
        // the second way would find them and not throw.
        core::Corelet::Corelet_globalStaticDestroy();
        MainThread::setInstance(nullptr);
        game::Game::setFactory(nullptr);
        core::Corelet::setGameFactory(nullptr);
        // With no factory the call must throw, and the next check makes sure that the failed
        // attempt left no main thread installed.
        EXPECT_THROW(w.make(), core::Exception) << w.what;
        EXPECT_FALSE(MainThread::getInstance()) << w.what;

        app::registerClasses();
        std::shared_ptr<MainThread> made = w.make();
        ASSERT_TRUE(made) << w.what;
        EXPECT_TRUE(std::dynamic_pointer_cast<game3d::Game3d>(made)) << w.what;
        EXPECT_STREQ(made->getClassTypeName(), "game3d.Game3d");
        EXPECT_EQ(MainThread::getInstance(), made) << w.what;
    }
    EXPECT_EQ(MainThread::getInstance()->getCorelet(), corelet);
    core::Corelet::Corelet_globalStaticDestroy();
    MainThread::setInstance(nullptr);
}

TEST(ClassRegistrations, TheOnlineServiceTalksToTheLocalGameServiceOfTheSettings) {
    struct Row {
        const char* settings;
        bool supported;
    } rows[] = {
        {"", true}, {"GameServicePresent = no\n", false}, {"GameServiceSystemVersion = 4.0.2\n", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.settings);
        const std::string data = testsupport::makeTempFolder("online");
        ASSERT_FALSE(data.empty());
        platform::DataFolder::setDataDir(data);
        // Settings are dropped before each row, so that "GameServicePresent = no" from the second
        // row cannot be the reason why the third is unsupported.
        platform::Bundle::reset();
        std::string error;
        ASSERT_TRUE(platform::Bundle::parseSettings(r.settings, "test", error)) << error;
        ClassRegistry::clear();
        app::registerClasses();
        auto service = connected::Connected::createHighscoreService();
        ASSERT_TRUE(service);
        EXPECT_EQ(service->isSupported(), r.supported);
        // The database is expected in all three rows, also where the service reports itself
        // unsupported.
        EXPECT_TRUE(std::filesystem::exists(data + "/gameservice.db"));
        EXPECT_EQ(app::localGameService(), app::localGameService()) << "one service for the run";
        // Taken down from the user to the used: the online service, the local game service, then
        // the folder with its database.
        service.reset();
        app::releaseLocalGameService();
        platform::Bundle::reset();
        platform::DataFolder::setDataDir("");
        testsupport::removeFolder(data);
    }
    ClassRegistry::clear();
}
