#pragma once
// One row of the sound table brought to life: the row's audio player, its loop flag and priority,
// the channel volume, the fade level and step (in 1/1024 of full level per tick), the channel's
// own mute flag and its paused state. A channel without a player does nothing.
#include <cstdint>
#include <memory>

#include "platform/AudioPlayer.h"

namespace sound::avaudio {

class Sound;

class SoundChannel {
  public:
    static constexpr const char* CLASS_NAME = "sound.avaudio.SoundChannel";
    const char* getClassTypeName() const { return CLASS_NAME; }

    SoundChannel() = default;
    virtual ~SoundChannel();

    virtual void init(Sound& sound, int32_t table, int32_t row);
    virtual int32_t getPriority();
    virtual void setVolume(int32_t volume);
    virtual void play(int32_t startMs);
    virtual void doPlay(int32_t startMs);
    virtual void pause();
    virtual void fadeOut(int32_t ticks);
    virtual int32_t getActiveTune();
    virtual void stop();
    virtual void unPause();
    virtual void tick();
    virtual bool isPlaying();
    virtual void mute(bool muted);
    virtual void freeJ();
    virtual int32_t getPlayTime();
    virtual int64_t getStartTime();
    virtual void updateVolume();
    virtual void fadeIn();
    virtual int32_t getVolume();
    virtual void pausePlayer();

    // For tests and the service.
    bool hasPlayer() const { return mPlayer != nullptr; }
    platform::AudioPlayer* player() const { return mPlayer.get(); }
    int32_t fadeLevel() const { return mFadeLevel; }
    int32_t fadeStep() const { return mFadeStep; }
    bool paused() const { return mPaused; }
    bool muted() const { return mMuted; }
    int32_t volume() const { return mVolume; }

  private:
    int32_t column(int32_t c) const;
    void applyLoopCount();

    std::unique_ptr<platform::AudioPlayer> mPlayer;
    int32_t mSoundId = -1;
    int32_t mSoundTable = 0;
    int32_t mResourceId = -1;
    bool mMuted = false;
    int32_t mVolume = 0;
    int32_t mPushedVolume = -1;
    int32_t mFadeStep = 0;
    int32_t mFadeLevel = 0;
    int32_t mPriority = 0;
    int32_t mFlags = 0;
    bool mLoop = false;
    bool mPaused = false;
};

}  // namespace sound::avaudio
