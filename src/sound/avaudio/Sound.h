#pragma once
// The sound service over the platform's audio players: one SoundChannel per row of the sound
// table, plus what concerns several channels (the mute switch, the solo channel, the master
// volume, the per-frame tick that drives fades, and a delayed start). All calls come from the game
// thread, or from the main thread while it holds the game-thread lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioPlayer.h"
#include "sound/IGXSound.h"
#include "sound/avaudio/SoundChannel.h"

namespace sound::avaudio {

class Sound : public virtual IGXSound {
  public:
    static constexpr const char* CLASS_NAME = "sound.avaudio.Sound";
    virtual const char* getClassTypeName() const { return CLASS_NAME; }

    Sound() = default;
    ~Sound() override;

    void initialize(int32_t table) override;
    void reinitialize(int32_t a, int32_t b) override;
    void shutDown() override;
    virtual bool isMidi(int32_t id);
    // The resource file of a sound: raw audio in a file of its own, "/r<resource>.bin".
    static std::string soundFileName(int32_t resource);
    // The player of row `id`'s audio file, owned by the caller; null when the row has no file or
    // the file is missing or cannot be decoded (logged).
    virtual std::unique_ptr<platform::AudioPlayer> createPlayer(int32_t id);
    void playSolo(int32_t id) override;
    void play(int32_t id) override;
    void play(int32_t id, int32_t startMs) override;
    bool isPlaying(int32_t id) override;
    void updateData(int32_t id) override;
    void forcePlay(int32_t id) override;
    void pause() override;
    void pause(int32_t id) override;
    void mute(int32_t id, bool muted) override;
    void stop() override;
    void stop(int32_t id) override;
    void setMute(bool muted) override;
    void externalPause() override;
    void tick() override;
    void setVolume(int32_t id, int32_t volume) override;
    int32_t getPlayTime(int32_t id) override;
    int64_t getStartTime(int32_t id) override;
    virtual void schedulePlay(int32_t id);
    virtual void clearScheduled();

    // For tests.
    std::shared_ptr<SoundChannel> getChannel(int32_t id) const;
    int32_t getChannelCount() const { return static_cast<int32_t>(mChannels.size()); }
    int32_t getSoundTable() const { return mSoundTable; }
    bool isMuted() const { return mMuted; }
    std::shared_ptr<SoundChannel> getSoloChannel() const { return mSoloChannel; }

  private:
    SoundChannel* channel(int32_t id) const;

    int32_t mSoundTable = -1;
    std::vector<std::shared_ptr<SoundChannel>> mChannels;
    std::shared_ptr<SoundChannel> mSoloChannel;
    bool mMuted = false;
    int32_t mMasterVolume = 100;
    int32_t mScheduledSound = -1;
    int32_t mScheduledTicks = -1;
};

}  // namespace sound::avaudio
