#pragma once
// The sound interface of the game: one channel per row of the sound table, addressed by sound id.
// Sound id 0 is the level's music; its play time is the rhythm clock.
#include <cstdint>

namespace sound {

class IGXSound {
  public:
    virtual ~IGXSound() = default;

    virtual void initialize(int32_t table) = 0;
    virtual void reinitialize(int32_t a, int32_t b) = 0;
    virtual void shutDown() = 0;
    virtual void play(int32_t id) = 0;
    virtual void play(int32_t id, int32_t startMs) = 0;
    virtual int32_t getPlayTime(int32_t id) = 0;
    virtual int64_t getStartTime(int32_t id) = 0;
    virtual void updateData(int32_t id) = 0;
    virtual void forcePlay(int32_t id) = 0;
    virtual void mute(int32_t id, bool muted) = 0;
    virtual void stop() = 0;
    virtual void stop(int32_t id) = 0;
    virtual void pause() = 0;
    virtual void pause(int32_t id) = 0;
    virtual void setMute(bool muted) = 0;
    virtual void playSolo(int32_t id) = 0;
    virtual void externalPause() = 0;
    virtual void tick() = 0;
    virtual void setVolume(int32_t id, int32_t volume) = 0;
    virtual bool isPlaying(int32_t id) = 0;
};

}  // namespace sound
