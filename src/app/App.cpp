#include "app/App.h"

#include <cstdio>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "app/VortanaAppDelegate.h"
#include "core/app/Corelet.h"
#include "debug/Debug.h"
#include "platform/AudioBackend.h"
#include "platform/Bundle.h"
#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "platform/Links.h"
#include "platform/System.h"

namespace app {

int runApp(const Options& options) {
    // The resources default to build/data: the folder "data" beside the executable.
    platform::Files::setResourceRoot(
        options.resourcesDir.empty() ? platform::System::executableFolder() + "/data" : options.resourcesDir);
    platform::DataFolder::setDataDir(options.dataDir);
    platform::Bundle::reset();
    if (!options.settingsFile.empty()) {
        std::string error;
        if (!platform::Bundle::loadSettings(options.settingsFile, error)) {
            std::fprintf(stderr, "vortana: %s\n", error.c_str());
            return 1;
        }
    }
    // Without a window there is no desktop to open links on: they are only logged.
    platform::Links::setRecordOnly(options.headless);
    for (const std::string& topic : options.traces) debug::Debug::setTraced(topic, true);

    // Sound: stepped runs play on the fake backend, which follows their clock; otherwise the one
    // audio device (the dummy driver when headless or when no device opens).
    platform::AudioBackend::install(
        platform::AudioBackend::create(options.steppedClock ? "fake" : "device", options.headless));

    platform::HostConfig config;
    config.headless = options.headless;
    config.steppedClock = options.steppedClock;
    config.clockStart = options.clockStart;
    config.frames = options.frames;
    config.screenshot = options.screenshot;
    config.inputScript = options.inputScript;
    config.screenWidth = options.screenWidth;
    config.screenHeight = options.screenHeight;
    config.windowScale = options.scale;
    config.gameEnded = &closeLocalGameService;

    VortanaAppDelegate delegate(
        config, &StaticProxy::initialiseAllStatics, &StaticProxy::destroyAllStatics,
        []() -> std::shared_ptr<platform::Lifecycle> { return std::make_shared<core::Corelet>(); });
    int result = delegate.run();
    releaseLocalGameService();
    platform::AudioBackend::install(nullptr);
    platform::Links::reap();
    for (const std::string& topic : options.traces) debug::Debug::setTraced(topic, false);
    return result;
}

}  // namespace app
