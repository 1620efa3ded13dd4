// Sound files are outside bytes: any of them either decodes into sane audio or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/AudioData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string error;
    auto audio = platform::decodeAudio(data, size, 44100, error);
    if (audio) {
        if (audio->frames <= 0 || audio->channels < 1 || audio->channels > 2 ||
            audio->samples.size() != static_cast<std::size_t>(audio->frames * audio->channels))
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
