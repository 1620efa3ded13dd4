/*
 * Sums the playing voices into clamped stereo blocks and works out which frame is being heard at a
 * given moment. Control calls change a voice's state under one lock, and the device thread's next
 * render picks it up. A render first feeds its callback time to the clock, then mixes, then
 * advances the count of frames handed over. While mixing, segments record which device frame
 * carries which sound position. A position query goes the other way: time to audible device frame,
 * then through the segments to seconds.
 */
#include "platform/AudioMixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/Clock.h"

namespace platform {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Loop bandwidth in Hz: low enough to swallow scheduling jitter of the callbacks, high enough to
// follow a device whose clock differs from ours within a few seconds.
constexpr double kClockBandwidth = 1.0;
// Callbacks over which the period is plainly averaged before the loop takes over; with 10 ms
// blocks, half a second.
constexpr int kWarmCallbacks = 50;
}  // namespace

// The later initializers read mRate and mBlockFrames, so those must stay declared first in the
// class. At 44100 Hz the ramp is 220 frames.
AudioMixer::AudioMixer(int rate, int blockFrames, int latencyFrames, Playout playout)
    : mRate(std::max(1, rate)),
      mBlockFrames(std::max(1, blockFrames)),
      mLatencyFrames(playout == Playout::FromHandOver ? mBlockFrames : std::max(latencyFrames, mBlockFrames)),
      mPlayout(playout),
      mRampFrames(std::max(1, mRate / 200)) {}  // 5 ms

// The caller must hold mLock for as long as it uses the pointer, since removeVoice may erase the
// entry.
AudioMixer::Voice* AudioMixer::find(int id) {
    auto it = mVoices.find(id);
    return it == mVoices.end() ? nullptr : &it->second;
}

const AudioMixer::Voice* AudioMixer::find(int id) const {
    auto it = mVoices.find(id);
    return it == mVoices.end() ? nullptr : &it->second;
}

int AudioMixer::addVoice(std::shared_ptr<const AudioData> data) {
    // Ids start at 1, so 0 can mean refused. Turning away empty sounds also keeps the wrap loop in
    // mixVoice from spinning without progress.
    if (!data || data->frames <= 0 || data->channels < 1 || data->channels > 2) return 0;
    std::lock_guard<std::mutex> g(mLock);
    int id = mNextVoice++;
    mVoices[id].data = std::move(data);
    return id;
}

void AudioMixer::removeVoice(int id) {
    // Must stay declared above the guard: locals are destroyed in reverse order, so the lock is
    // released first.
    std::shared_ptr<const AudioData> keep;  // freed outside the lock
    std::lock_guard<std::mutex> g(mLock);
    auto it = mVoices.find(id);
    if (it == mVoices.end()) return;
    keep = std::move(it->second.data);
    mVoices.erase(it);
}

// Forgets how device frames map to sound positions. Callers set playing, pos and anchor
// themselves, and playing must be set first because needSegment copies it. The gain is left alone,
// so a seek during play causes no volume jump.
void AudioMixer::restart(Voice& v) {
    v.segmentCount = 0;
    v.needSegment = v.playing;
    v.drained = false;
    v.handedSinceStart = 0;
    v.lastSerial = -1;
    v.lastReported = 0.0;
}

bool AudioMixer::play(int id) {
    std::lock_guard<std::mutex> g(mLock);
    Voice* v = find(id);
    if (!v) return false;
    if (v->playing) return true;
    v->playing = true;
    v->gainLatched = false;
    restart(*v);
    return true;
}

void AudioMixer::stop(int id) {
    int64_t now = Clock::monotonicMicros();
    std::lock_guard<std::mutex> g(mLock);
    Voice* v = find(id);
    if (!v || !v->playing) return;
    // Keeps the position heard, not the one mixed, which is ahead by the latency. It must be read
    // before restart drops the segments it depends on.
    v->anchor = voicePosition(*v, now);
    v->pos = std::clamp<int64_t>(std::llround(v->anchor * mRate), 0, v->data->frames);
    v->playing = false;
    restart(*v);
}

bool AudioMixer::isPlaying(int id) const {
    std::lock_guard<std::mutex> g(mLock);
    const Voice* v = find(id);
    return v && v->playing;
}

double AudioMixer::currentTime(int id) const {
    int64_t now = Clock::monotonicMicros();
    std::lock_guard<std::mutex> g(mLock);
    const Voice* v = find(id);
    if (!v) return 0.0;
    if (!v->playing) return v->anchor;
    return voicePosition(*v, now);
}

void AudioMixer::setCurrentTime(int id, double seconds) {
    std::lock_guard<std::mutex> g(mLock);
    Voice* v = find(id);
    if (!v) return;
    double end = static_cast<double>(v->data->frames) / mRate;
    // A NaN or infinite time becomes 0. Seeking exactly to the end is allowed: the next mix then
    // wraps or drains at once.
    v->anchor = std::isfinite(seconds) ? std::clamp(seconds, 0.0, end) : 0.0;
    v->pos = std::clamp<int64_t>(std::llround(v->anchor * mRate), 0, v->data->frames);
    restart(*v);
}

void AudioMixer::setVolume(int id, float volume) {
    std::lock_guard<std::mutex> g(mLock);
    Voice* v = find(id);
    if (!v) return;
    // Only the target moves here; mixVoice walks the gain towards it.
    v->target = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

void AudioMixer::setLoops(int id, int loops) {
    std::lock_guard<std::mutex> g(mLock);
    Voice* v = find(id);
    if (!v) return;
    // Counts extra passes: 2 plays the sound three times, -1 repeats without end. mixVoice counts
    // a positive value down, so a later start sees what is left.
    v->loops = loops < 0 ? -1 : loops;
}

double AudioMixer::duration(int id) const {
    std::lock_guard<std::mutex> g(mLock);
    const Voice* v = find(id);
    return v ? static_cast<double>(v->data->frames) / mRate : 0.0;
}

int64_t AudioMixer::framesHanded() const {
    std::lock_guard<std::mutex> g(mLock);
    return mHanded;
}

int64_t AudioMixer::callbackCount() const {
    std::lock_guard<std::mutex> g(mLock);
    return mCallbacks;
}

AudioMixer::Progress AudioMixer::progress(int voice) const {
    std::lock_guard<std::mutex> g(mLock);
    const Voice* v = find(voice);
    return Progress{mCallbacks, mLastCallbackMicros, mHanded, v ? v->handedSinceStart : 0};
}

int64_t AudioMixer::voiceFramesHanded(int id) const {
    std::lock_guard<std::mutex> g(mLock);
    const Voice* v = find(id);
    return v ? v->handedSinceStart : 0;
}

double AudioMixer::audibleFrame(int64_t nowMicros) const {
    std::lock_guard<std::mutex> g(mLock);
    return audibleFrameLocked(nowMicros);
}

bool AudioMixer::waitForCallbacks(int64_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> g(mLock);
    return mCallbackDone.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                  [&] { return mCallbacks >= count; });
}

// Runs before render updates mLastBlock, so the size comparison is against the previous block.
void AudioMixer::updateClock(int frames, int64_t nowMicros) {
    const double now = static_cast<double>(nowMicros);
    const double nominal = frames * 1e6 / mRate;
    // A changed block size or a burst of callbacks restarts the loop from this callback.
    bool reset = !mClockValid || frames != mLastBlock || now < mT1 - 2 * mPeriod;
    if (reset) {
        mT0 = now;
        mPeriod = nominal;
        mT1 = now + nominal;
        mClockValid = true;
        mWarmStart = now;
        mWarmCallbacks = 0;
        return;
    }
    // Later than the frames buffered beyond this block last: the device ran dry at the end of
    // them and starts again with this block, so its phase moved by the lateness past that point.
    const double slack = static_cast<double>(mLatencyFrames - frames) * 1e6 / mRate;
    // With 882 frames of latency and 441-frame blocks the slack is 10000 µs. A callback predicted
    // for 1000000 but arriving at 1015000 sets mT0 to 1005000, which makes this block's first
    // frame audible at 1015000.
    if (now > mT1 + slack) {
        mT0 = now - slack;
        mT1 = mT0 + mPeriod;
        // The gap would inflate the average, so an unfinished measurement starts over.
        if (mWarmCallbacks < kWarmCallbacks) {
            mWarmStart = now;
            mWarmCallbacks = 0;
        }
        return;
    }
    if (mWarmCallbacks < kWarmCallbacks) {
        ++mWarmCallbacks;
        // The start callback counts as zero, so this divides by whole intervals: 30300 µs after
        // three callbacks gives 10100.
        mPeriod = (now - mWarmStart) / mWarmCallbacks;
        mT0 = now;
        mT1 = now + mPeriod;
        return;
    }
    // For 10 ms blocks omega is about 0.063, b 0.089 and c 0.004. A callback 1000 µs late thus
    // shifts the next prediction by about 89 µs and the period by about 4 µs. mT1 has to be
    // advanced before mPeriod changes.
    const double omega = 2 * kPi * kClockBandwidth * nominal / 1e6;
    const double b = std::sqrt(2.0) * omega;
    const double c = omega * omega;
    const double e = now - mT1;
    mT0 = mT1;
    mT1 += b * e + mPeriod;
    mPeriod += c * e;
}

// Needs mLock held. Before the first callback the result is minus the latency.
double AudioMixer::audibleFrameLocked(int64_t nowMicros) const {
    if (!mClockValid) return static_cast<double>(mHanded - mLatencyFrames);
    if (mPlayout == Playout::FromHandOver) {
        const double played = static_cast<double>(nowMicros - mLastCallbackMicros) * mRate / 1e6;
        return static_cast<double>(mHanded - mLastBlock) +
               std::clamp(played, 0.0, static_cast<double>(mLastBlock));
    }
    double span = mT1 - mT0;
    double frac = span > 0 ? (static_cast<double>(nowMicros) - mT0) / span : 0.0;
    // A late callback is ridden through for as long as the frames handed last it: never past them.
    const double ahead = static_cast<double>(mLatencyFrames) / std::max(1, mLastBlock);
    // A query may carry a time slightly before mT0, so up to one block backwards is allowed. With
    // 882 frames of latency, 441-frame blocks and 4410 handed, half a period gives 3528 + 220.5 =
    // 3748.5.
    frac = std::clamp(frac, -1.0, ahead);
    return static_cast<double>(mHanded - mLatencyFrames) + frac * mLastBlock;
}

double AudioMixer::voicePosition(const Voice& v, int64_t nowMicros) const {
    const double rate = mRate;
    const double end = static_cast<double>(v.data->frames) / rate;
    double d = audibleFrameLocked(nowMicros);
    double p = v.anchor;
    int64_t serial = -1;
    // Searches newest first for the segment already being heard. One starting at device frame 4410
    // and 1.5 s gives 1.6 s at frame 8820, at 44100 Hz. If none has been reached, the anchor
    // stands.
    for (int i = v.segmentCount - 1; i >= 0; --i) {
        const Segment& s = v.segments[static_cast<std::size_t>(i)];
        if (static_cast<double>(s.devStart) <= d) {
            p = s.startSeconds + (d - static_cast<double>(s.devStart)) / rate;
            if (i + 1 < v.segmentCount) {
                const Segment& n = v.segments[static_cast<std::size_t>(i + 1)];
                p = std::min(p, s.startSeconds + static_cast<double>(n.devStart - s.devStart) / rate);
            }
            serial = s.serial;
            break;
        }
    }
    if (v.drained && d >= static_cast<double>(v.endDev)) p = end;
    p = std::min(p, end);
    // Never backwards within one stretch of continuous output.
    if (serial >= 0 && serial == v.lastSerial) p = std::max(p, v.lastReported);
    // Remembered even in const queries, hence the mutable fields and the need for the lock. A wrap
    // or seek brings a new serial, which lets the position drop.
    if (serial >= 0) {
        v.lastSerial = serial;
        v.lastReported = p;
    }
    return p;
}

void AudioMixer::pushSegment(Voice& v, int64_t devStart, double startSeconds) {
    // A sound shorter than a block can wrap several times in one render, so the oldest segment
    // gives way when the array is full.
    if (v.segmentCount == Voice::kSegments) {
        std::move(v.segments.begin() + 1, v.segments.end(), v.segments.begin());
        --v.segmentCount;
    }
    v.segments[static_cast<std::size_t>(v.segmentCount++)] = Segment{++mSerial, devStart, startSeconds};
}

void AudioMixer::mixVoice(Voice& v, float* out, int frames, int64_t blockStart) {
    const AudioData& d = *v.data;
    if (!v.gainLatched) {
        v.gain = v.target;  // a start takes the volume set before it, without a ramp
        v.gainLatched = true;
    }
    if (v.needSegment) {
        // The first segment keeps the exact position asked for, so reading it back is exact.
        const double posSeconds = static_cast<double>(v.pos) / mRate;
        // Rounding to a frame moves the position by a fraction: 0.50001 s is frame 22050.441,
        // mixed from 22050 but still reported as 0.50001.
        pushSegment(v, blockStart, std::abs(v.anchor - posSeconds) * mRate < 1.0 ? v.anchor : posSeconds);
        v.needSegment = false;
    }
    const float step = 1.0f / static_cast<float>(mRampFrames);
    int i = 0;
    while (i < frames) {
        // Tested before mixing, so a sound ending exactly with a block is wrapped or drained at
        // the start of the next one, which is the same device frame.
        if (v.pos >= d.frames) {
            if (v.loops != 0) {
                if (v.loops > 0) --v.loops;
                v.pos = 0;
                pushSegment(v, blockStart + i, 0.0);
            } else {
                v.drained = true;
                v.endDev = blockStart + i;
                break;
            }
        }
        // With 100 frames left in the sound and a 441-frame block, this pass mixes 100 and a
        // looping voice fills the other 341 from its start.
        int n = static_cast<int>(std::min<int64_t>(frames - i, d.frames - v.pos));
        const float* src = d.samples.data() + v.pos * d.channels;
        float* dst = out + static_cast<std::ptrdiff_t>(i) * kChannels;
        for (int k = 0; k < n; ++k) {
            if (v.gain != v.target) {
                // The min and max land exactly on the target, so the inequality test above ends
                // the ramp.
                v.gain =
                    v.gain < v.target ? std::min(v.target, v.gain + step) : std::max(v.target, v.gain - step);
            }
            float l = src[k * d.channels];
            float r = d.channels == 2 ? src[k * d.channels + 1] : l;
            dst[k * 2] += l * v.gain;
            dst[k * 2 + 1] += r * v.gain;
        }
        v.pos += n;
        v.handedSinceStart += n;
        i += n;
    }
}

void AudioMixer::render(float* out, int frames, int64_t nowMicros) {
    if (frames <= 0) return;
    std::unique_lock<std::mutex> g(mLock);
    updateClock(frames, nowMicros);
    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * kChannels, 0.0f);
    const int64_t blockStart = mHanded;
    for (auto& [id, v] : mVoices)
        if (v.playing && !v.drained) mixVoice(v, out, frames, blockStart);
    // Clamped after summing: two voices at 0.8 make 1.6, which becomes 1.0.
    for (int i = 0; i < frames * kChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    // These counters must be current before audibleFrameLocked below, which combines them with the
    // clock updated above.
    mHanded += frames;
    mLastBlock = frames;
    ++mCallbacks;
    mLastCallbackMicros = nowMicros;
    // A once-played voice stops playing when its last frame has been heard.
    const double heard = audibleFrameLocked(nowMicros);
    for (auto& [id, v] : mVoices) {
        // A drained voice still counts as playing until its tail has been heard, then rewinds so
        // the next play starts from the beginning.
        if (v.playing && v.drained && heard >= static_cast<double>(v.endDev)) {
            v.playing = false;
            v.pos = 0;
            v.anchor = 0;
            restart(v);
        }
    }
    // Unlocking first lets a woken waiter take the lock without waiting for this thread.
    g.unlock();
    mCallbackDone.notify_all();
}

}  // namespace platform
