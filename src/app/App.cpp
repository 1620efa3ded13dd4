#include "app/App.h"

#include "app/StaticProxy.h"
#include "app/VortanaAppDelegate.h"
#include "core/Corelet.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "platform/Files.h"
#include "platform/SdlAudioBackend.h"
#include "platform/System.h"

namespace app {

int runApp(const Options& options) {
    // The resources default to build/data: the folder "data" beside the executable.
    platform::Files::setResourceRoot(options.resourcesDir.empty() ? platform::System::executableFolder() + "/data"
                                                                   : options.resourcesDir);
    platform::DataFolder::setDataDir(options.dataDir);

    // Sound: stepped runs play on the fake backend, which follows their clock; otherwise the one
    // audio device (the dummy driver when headless or when no device opens).
    if (options.steppedClock)
        platform::AudioBackend::install(std::make_shared<platform::FakeAudioBackend>(true));
    else
        platform::AudioBackend::install(std::make_shared<platform::SdlAudioBackend>(options.headless));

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
    int result = delegate.run();
    platform::AudioBackend::install(nullptr);
    return result;
}

}  // namespace app
