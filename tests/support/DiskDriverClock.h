#pragma once
// The music clock against what SDL's disk driver really plays, for the clock's test and its
// benchmark. The driver writes each block to its file and then waits while that block plays out,
// so at any moment it is playing the frames written before the last block plus the time since
// that write, learnt by watching the file grow. The file is written through a stdio buffer, so it
// grows by whole buffers: a growth to F happens in the write that took the data past F, so the
// frames written then are F rounded up to whole blocks. Writes that did not fill the buffer go
// unseen, so only readings within the block after a seen write count (no other write can come
// before that block has played out); a growth to a whole number of blocks is left out, as the
// buffer may have been filled exactly by the write before.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/SdlAudioBackend.h"

namespace testsupport::diskclock {

// A backend on SDL's disk driver writing to `file`; its device names another driver, and says
// why, when the disk driver could not be opened.
inline std::unique_ptr<platform::SdlAudioBackend> openDiskBackend(const std::string& file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    auto backend = std::make_unique<platform::SdlAudioBackend>(false);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    return backend;
}

// Where the voice's frames start in what the mixer has handed.
inline double voiceStart(const platform::AudioMixer& mixer, int voice) {
    const auto start = mixer.progress(voice);
    return static_cast<double>(start.framesHanded - start.voiceFramesHanded);
}

struct Reading {
    double at;            // monotonic microseconds, the middle of the reading
    double heard;         // the voice's current time in frames
    double written;       // frames in the file
    double sinceWriteUs;  // since the last block reached the file
    double handedMinusWritten;
};

struct Readings {
    std::vector<Reading> readings;
    int lateWrites = 0;  // left out after a block written over 1 ms after its callback
};

// Polls the file and the player's clock for `micros`. A reading counts only when the poll before
// it saw the last write within 100 us and nothing came between the reading's parts; the rest were
// interrupted and say nothing of the clock. `yieldEach` yields the thread after each reading.
inline Readings poll(const platform::AudioMixer& mixer, const platform::AudioPlayer& player, int voice,
                     const std::string& file, int64_t micros, bool yieldEach) {
    const double rate = mixer.rate(), block = mixer.blockFrames();
    const double frameBytes = sizeof(float) * platform::AudioMixer::kChannels;
    const double blockUs = block * 1e6 / rate;
    auto fileSize = [&] {
        std::error_code ec;
        auto n = std::filesystem::file_size(file, ec);
        return ec ? 0.0 : static_cast<double>(n);
    };
    Readings out;
    double lastSize = fileSize(), lastWrite = 0;
    bool writeSeen = false, buffered = false;
    int64_t prevPoll = platform::Clock::monotonicMicros();
    const int64_t end = prevPoll + micros;
    while (prevPoll < end) {
        const int64_t t0 = platform::Clock::monotonicMicros();
        const double size = fileSize();
        if (size != lastSize) {
            const bool wholeBlocks = std::fmod(size, block * frameBytes) == 0;
            buffered = buffered || !wholeBlocks;
            writeSeen = t0 - prevPoll < 100 && !(buffered && wholeBlocks);
            lastWrite = (static_cast<double>(prevPoll) + static_cast<double>(t0)) / 2;
            lastSize = size;
        }
        prevPoll = t0;
        const auto before = mixer.progress(voice);
        const double heard = player.getCurrentTime() * rate;
        const int64_t t1 = platform::Clock::monotonicMicros();
        const double at = static_cast<double>(t0 + t1) / 2;
        if (!writeSeen || t1 - t0 > 100 || at - lastWrite > blockUs - 100 || fileSize() != size ||
            mixer.progress(voice).callbacks != before.callbacks)
            continue;
        // The driver thread was held up between taking the block and writing it: the clock
        // cannot know that, and such a reading says nothing of it.
        if (lastWrite - static_cast<double>(before.micros) > 1000) {
            ++out.lateWrites;
            continue;
        }
        const double written = std::ceil(size / (block * frameBytes)) * block;
        out.readings.push_back(
            Reading{at, heard, written, at - lastWrite, static_cast<double>(before.framesHanded) - written});
        if (yieldEach) std::this_thread::yield();
    }
    return out;
}

struct Errors {
    std::vector<double> ms;         // the clock minus the playing position, in milliseconds
    std::vector<std::size_t> used;  // the reading each comes from
    double worstAhead = -1e300;     // most ahead of what was written, in milliseconds
};

// The clock's error against the playing position, for the readings taken once the voice was heard.
// `rate` and `block` are the mixer's, in frames.
inline Errors errorsAgainstPlaying(const std::vector<Reading>& readings, double rate, double block,
                                   double voiceStart) {
    // The file also holds the silence written before the device was unpaused, which the mixer
    // never handed; between a callback and its write the mixer is a block ahead of the file.
    double offset = -1e300;
    for (const Reading& r : readings) offset = std::max(offset, -r.handedMinusWritten);
    Errors out;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Reading& r = readings[i];
        const double playing = r.written - block + std::min(block, r.sinceWriteUs * rate / 1e6);
        const double heard = r.heard + voiceStart + offset;
        if (r.heard <= 0 || playing - offset <= voiceStart) continue;  // not heard yet
        out.ms.push_back((heard - playing) * 1000 / rate);
        out.used.push_back(i);
        out.worstAhead = std::max(out.worstAhead, (heard - r.written) * 1000 / rate);
    }
    return out;
}

}  // namespace testsupport::diskclock
