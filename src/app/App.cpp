#include "app/App.h"

#include "app/StaticProxy.h"
#include "app/VortanaAppDelegate.h"
#include "core/Corelet.h"
#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace app {

int runApp(const Options& options) {
    // The resources default to build/data: the folder "data" beside the executable.
    platform::Files::setResourceRoot(options.resourcesDir.empty() ? platform::System::executableFolder() + "/data"
                                                                   : options.resourcesDir);
    platform::DataFolder::setDataDir(options.dataDir);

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
