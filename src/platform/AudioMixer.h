#pragma once
// Our own mixer: voices over decoded sounds, mixed into float stereo blocks for the audio device,
// and the audible-position clock that the music's play time (the rhythm clock) is read from.
//
// The audible device frame is the frames handed to the device minus its buffered latency,
// interpolated between callbacks. A device that plays from a buffer on its own clock has its
// callback times smoothed with a delay-locked loop, so the position advances at the device's real
// consumption rate without the callbacks' scheduling jitter; a callback later than its buffer
// lasts means the device ran dry and restarted, and the loop takes the new phase at once. A
// device that starts each block as it is handed over (no buffer of its own) is read from the
// last callback at the nominal rate. One lock guards everything; the device thread holds it only
// while it mixes one block.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/AudioData.h"

namespace platform {

class AudioMixer {
  public:
    static constexpr int kChannels = 2;

    enum class Playout {
        Buffered,      // plays from a buffer of `latencyFrames` on the device's own clock
        FromHandOver,  // plays each block from the moment it is handed over (latency one block)
    };

    // `latencyFrames`: frames between being handed to the device and being heard (at least one
    // block; the device and the block just written, two blocks, is the usual buffered case).
    AudioMixer(int rate, int blockFrames, int latencyFrames, Playout playout = Playout::Buffered);

    int rate() const { return mRate; }
    int blockFrames() const { return mBlockFrames; }
    int latencyFrames() const { return mLatencyFrames; }
    Playout playout() const { return mPlayout; }

    // Voices; an unknown id is ignored (answers false / 0).
    int addVoice(std::shared_ptr<const AudioData> data);
    void removeVoice(int id);
    bool play(int id);
    void stop(int id);
    bool isPlaying(int id) const;
    double currentTime(int id) const;
    void setCurrentTime(int id, double seconds);
    void setVolume(int id, float volume);
    void setLoops(int id, int loops);
    double duration(int id) const;

    // The device side: fills `frames` interleaved stereo frames. `nowMicros` is the monotonic
    // time at which the device asked for them.
    void render(float* out, int frames, int64_t nowMicros);

    // Observations, for tests and benchmarks.
    int64_t framesHanded() const;
    int64_t callbackCount() const;
    // The device's progress at its last callback, read at once.
    struct Progress {
        int64_t callbacks;
        int64_t micros;  // unsmoothed time of the last callback
        int64_t framesHanded;
        int64_t voiceFramesHanded;  // of `voice`, since its last start or seek
    };
    Progress progress(int voice) const;
    // The device frame heard at `nowMicros` (may be negative before the first callbacks).
    double audibleFrame(int64_t nowMicros) const;
    // Frames of this voice handed to the device since its last start or seek.
    int64_t voiceFramesHanded(int id) const;
    // Waits (on the device thread's progress, not on a clock) until `count` callbacks have run
    // in total; false when `timeoutMs` passed first.
    bool waitForCallbacks(int64_t count, int timeoutMs) const;

  private:
    struct Segment {
        int64_t serial;
        int64_t devStart;     // device frame of the segment's first frame
        double startSeconds;  // the voice position there, in seconds (a seek may fall between
                              // frames; reading it back gives exactly what was set)
    };
    struct Voice {
        std::shared_ptr<const AudioData> data;
        bool playing = false;
        int64_t pos = 0;    // next frame to mix
        double anchor = 0;  // seconds: the position set or kept, reported while stopped and
                            // until the first mixed frame of a start or seek is heard
        int loops = 0;
        float target = 1.0f;
        float gain = 1.0f;
        bool gainLatched = false;
        bool needSegment = false;
        bool drained = false;  // a once-played file has been mixed to its end
        int64_t endDev = 0;
        static constexpr int kSegments = 16;
        std::array<Segment, kSegments> segments{};
        int segmentCount = 0;
        int64_t handedSinceStart = 0;
        mutable int64_t lastSerial = -1;
        mutable double lastReported = 0.0;
    };

    Voice* find(int id);
    const Voice* find(int id) const;
    void updateClock(int frames, int64_t nowMicros);
    double audibleFrameLocked(int64_t nowMicros) const;
    // Seconds.
    double voicePosition(const Voice& v, int64_t nowMicros) const;
    void pushSegment(Voice& v, int64_t devStart, double startSeconds);
    void restart(Voice& v);
    void mixVoice(Voice& v, float* out, int frames, int64_t blockStart);

    const int mRate;
    const int mBlockFrames;
    const int mLatencyFrames;
    const Playout mPlayout;
    const int mRampFrames;

    mutable std::mutex mLock;
    mutable std::condition_variable mCallbackDone;
    std::unordered_map<int, Voice> mVoices;
    int mNextVoice = 1;
    int64_t mSerial = 0;

    int64_t mHanded = 0;  // frames handed to the device so far
    int mLastBlock = 0;
    int64_t mCallbacks = 0;
    int64_t mLastCallbackMicros = 0;
    // Delay-locked loop over callback times (microseconds).
    bool mClockValid = false;
    double mT0 = 0.0;  // smoothed time of the last callback
    double mT1 = 0.0;  // predicted time of the next
    double mPeriod = 0.0;
    // After a reset the period is first measured plainly, so the loop starts close to the
    // device's real rate rather than ringing its way there from the nominal one.
    double mWarmStart = 0.0;
    int mWarmCallbacks = 0;
};

}  // namespace platform
