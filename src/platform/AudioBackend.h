#pragma once
// The maker of audio players, chosen by name from the backends there are: the real device or the
// fake one for tests and stepped runs.
#include <memory>
#include <span>
#include <string>

#include "platform/AudioPlayer.h"

namespace platform {

// Makes players. The game reaches the installed backend through current().
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;

    // The player of the sound in the resource file `fileName` (e.g. "/r12.bin", raw audio); null
    // (with `error` filled) when the file is missing or cannot be decoded.
    virtual std::unique_ptr<AudioPlayer> createPlayer(const std::string& fileName, std::string& error) = 0;

    // The phone's audio session categories have no meaning here; kept as the one place to put
    // such set-up.
    virtual void setUpSession() {}

    struct Kind {
        const char* name;
        // `headless`: no window, so no real audio device is wanted.
        std::shared_ptr<AudioBackend> (*create)(bool headless);
    };
    // "device": players over the one audio device (SDL's dummy driver when headless or when no
    // device opens). "fake": silent players on the game clock (the manual clock in stepped runs),
    // reading the resource files for their lengths.
    static std::span<const Kind> kinds();
    // The backend of that name, or null for a name not in kinds().
    static std::shared_ptr<AudioBackend> create(const std::string& name, bool headless);

    // Installs the backend the game uses (null uninstalls). The shell installs the real device or,
    // for stepped runs, the fake one; without one, current() opens the real device on first use.
    static void install(std::shared_ptr<AudioBackend> backend);
    static std::shared_ptr<AudioBackend> current();
};

}  // namespace platform
