#pragma once
// One audio player per sound, in place of the phone's audio players: the operations the sound
// service uses and no more. Releasing a player (destroying it) is safe while the mixer runs.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class AudioPlayer {
  public:
    virtual ~AudioPlayer() = default;

    // Starts output from the current position; returns at once, isPlaying() is true at once.
    virtual bool play() = 0;
    // Halts output and keeps the position.
    virtual void stop() = 0;
    // False once a file played without loops has ended.
    virtual bool isPlaying() const = 0;
    // The audible position in seconds: smooth, and never going backwards while playing except
    // after a seek or a loop wrap.
    virtual double getCurrentTime() const = 0;
    // Sample-exact seek, also while stopped; the next play() reads this position at once.
    virtual void setCurrentTime(double seconds) = 0;
    // 0.0 to 1.0; changes are ramped over a few milliseconds.
    virtual void setVolume(float volume) = 0;
    // -1 endless, 0 once, n: n more times after the first; may change while playing.
    virtual void setNumberOfLoops(int loops) = 0;
    virtual double getDuration() const = 0;
};

}  // namespace platform
