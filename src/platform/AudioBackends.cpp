// The table of audio backends: the one place that knows each backend's header.
#include "platform/AudioBackend.h"
#include "platform/FakeAudioBackend.h"
#include "platform/SdlAudioBackend.h"

namespace platform {

namespace {
const AudioBackend::Kind kKinds[] = {
    {"device",
     [](bool headless) -> std::shared_ptr<AudioBackend> {
         return std::make_shared<SdlAudioBackend>(headless);
     }},
    {"fake",
     [](bool) -> std::shared_ptr<AudioBackend> { return std::make_shared<FakeAudioBackend>(true, false); }},
};
}  // namespace

std::span<const AudioBackend::Kind> AudioBackend::kinds() { return kKinds; }

}  // namespace platform
