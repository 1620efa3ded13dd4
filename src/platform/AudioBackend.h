#pragma once
// The maker of audio players: the real device (SdlAudioBackend) or the fake one for tests.
#include <memory>
#include <string>

#include "platform/AudioPlayer.h"

namespace platform {

// Makes players. The game reaches the installed backend through current().
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;

    // The player of the sound stored as resource file "/r<id>.bin"; null (with `error` filled)
    // when the file is missing or cannot be decoded.
    virtual std::unique_ptr<AudioPlayer> createPlayer(int resourceId, std::string& error) = 0;

    // The phone's audio session categories have no meaning here; kept as the one place to put
    // such set-up.
    virtual void setUpSession() {}

    // Installs the backend the game uses (null uninstalls). The shell installs the real device or,
    // for stepped runs, the fake one; without one, current() opens the real device on first use
    // (falling back to the dummy driver when no device opens).
    static void install(std::shared_ptr<AudioBackend> backend);
    static std::shared_ptr<AudioBackend> current();
};

}  // namespace platform
