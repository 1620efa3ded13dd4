#include "platform/AudioBackend.h"

#include <mutex>

#include "platform/SdlAudioBackend.h"

namespace platform {

namespace {
std::mutex gLock;
std::shared_ptr<AudioBackend> gBackend;
}  // namespace

void AudioBackend::install(std::shared_ptr<AudioBackend> backend) {
    std::shared_ptr<AudioBackend> old;
    std::lock_guard<std::mutex> g(gLock);
    old = std::move(gBackend);
    gBackend = std::move(backend);
}

std::shared_ptr<AudioBackend> AudioBackend::current() {
    std::lock_guard<std::mutex> g(gLock);
    if (!gBackend) gBackend = std::make_shared<SdlAudioBackend>(false);
    return gBackend;
}

}  // namespace platform
