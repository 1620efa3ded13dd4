/*
 * Decodes sound bytes at the mixer's rate, adds the result to the mixer as a voice and wraps the
 * voice id in a player. That player holds no sound state of its own: its calls are forwarded to
 * the mixer under the id, and destroying it removes the voice. Loading by file name reads the
 * resource first and then takes the same path as loading from bytes. A failure on the way returns
 * null with the reason in error.
 */
#include "platform/SdlAudioBackend.h"

#include "platform/Files.h"

namespace platform {

namespace {

class MixerPlayer : public AudioPlayer {
  public:
    MixerPlayer(std::shared_ptr<AudioMixer> mixer, int voice) : mMixer(std::move(mixer)), mVoice(voice) {}
    ~MixerPlayer() override { mMixer->removeVoice(mVoice); }

    bool play() override { return mMixer->play(mVoice); }
    void stop() override { mMixer->stop(mVoice); }
    bool isPlaying() const override { return mMixer->isPlaying(mVoice); }
    double getCurrentTime() const override { return mMixer->currentTime(mVoice); }
    void setCurrentTime(double seconds) override { mMixer->setCurrentTime(mVoice, seconds); }
    void setVolume(float volume) override { mMixer->setVolume(mVoice, volume); }
    void setNumberOfLoops(int loops) override { mMixer->setLoops(mVoice, loops); }
    double getDuration() const override { return mMixer->duration(mVoice); }

    int voice() const { return mVoice; }

  private:
    std::shared_ptr<AudioMixer> mMixer;  // outlives the device if players outlive the backend
    int mVoice;
};

}  // namespace

SdlAudioBackend::SdlAudioBackend(bool headless) : mDevice(headless) {}

std::unique_ptr<AudioPlayer> SdlAudioBackend::createPlayerFromBytes(const std::vector<uint8_t>& bytes,
                                                                    std::string& error) {
    auto data = decodeAudio(bytes.data(), bytes.size(), mixer()->rate(), error);
    if (!data) return nullptr;
    int voice = mixer()->addVoice(std::move(data));
    // Voice id 0 means that the mixer added nothing, so a player is not built around it.
    if (voice == 0) {
        error = "sound has no frames";
        return nullptr;
    }
    return std::make_unique<MixerPlayer>(mixer(), voice);
}

std::unique_ptr<AudioPlayer> SdlAudioBackend::createPlayer(const std::string& fileName, std::string& error) {
    auto bytes = Files::readResource(fileName);
    if (!bytes) {
        error = "missing sound file " + fileName;
        return nullptr;
    }
    auto player = createPlayerFromBytes(*bytes, error);
    // The inner message knows nothing of the file, so its name is put in front here.
    if (!player) error = fileName + ": " + error;
    return player;
}

int SdlAudioBackend::voiceOf(const AudioPlayer& player) {
    // A player of another class fails the cast and answers 0, the same value addVoice uses for no
    // voice.
    auto* p = dynamic_cast<const MixerPlayer*>(&player);
    return p ? p->voice() : 0;
}

}  // namespace platform
