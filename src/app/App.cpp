#include "app/App.h"

#include "app/StaticProxy.h"
#include "app/VortanaAppDelegate.h"
#include "core/Corelet.h"
#include "platform/Paths.h"

namespace app {

int runApp(const Options& options) {
    platform::Paths::setResourcesFolder(options.resourcesDir);
    platform::Paths::setDataFolder(options.dataDir);

    platform::HostConfig config;
    config.headless = options.headless;
    config.steppedClock = options.steppedClock;
    config.frames = options.frames;
    config.screenshot = options.screenshot;
    config.screenWidth = options.screenWidth;
    config.screenHeight = options.screenHeight;

    VortanaAppDelegate delegate(
        config, &StaticProxy::initialiseAllStatics, &StaticProxy::destroyAllStatics,
        []() -> std::shared_ptr<platform::Lifecycle> { return std::make_shared<core::Corelet>(); });
    return delegate.run();
}

}  // namespace app
