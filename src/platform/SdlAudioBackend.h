#pragma once
// The real audio backend: players over our mixer on the one SDL audio device, reading sounds from
// resource files (raw audio, no resource header) of the resource folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioBackend.h"
#include "platform/AudioDevice.h"

namespace platform {

class SdlAudioBackend : public AudioBackend {
  public:
    explicit SdlAudioBackend(bool headless);

    std::unique_ptr<AudioPlayer> createPlayer(const std::string& fileName, std::string& error) override;
    std::unique_ptr<AudioPlayer> createPlayerFromBytes(const std::vector<uint8_t>& bytes, std::string& error);

    const std::shared_ptr<AudioMixer>& mixer() const { return mDevice.mixer(); }
    const AudioDevice& device() const { return mDevice; }

    // Players made by this backend answer their voice id in the mixer.
    static int voiceOf(const AudioPlayer& player);

  private:
    AudioDevice mDevice;
};

}  // namespace platform
