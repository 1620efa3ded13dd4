#include "platform/AudioData.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Guards against headers that claim absurd sizes before we allocate for them.
constexpr int64_t kMaxSeconds = 15 * 60;
constexpr int64_t kMaxSamplesPerByte = 100;

struct MemoryFile {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t memLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
    sf_count_t to = base + offset;
    if (to < 0 || to > f->size) return -1;
    f->pos = to;
    return f->pos;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    if (count <= 0) return 0;
    sf_count_t n = std::min(count, f->size - f->pos);
    if (n <= 0) return 0;
    std::memcpy(ptr, f->data + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}

sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// Linear interpolation is enough here: our content is made at the mixer's rate; this only
// keeps files of other rates usable.
std::vector<float> resample(const std::vector<float>& in, int channels, int64_t frames, int fromRate,
                            int toRate, int64_t& outFrames) {
    outFrames = std::max<int64_t>(1, frames * toRate / fromRate);
    std::vector<float> out(static_cast<std::size_t>(outFrames * channels));
    const double step = static_cast<double>(fromRate) / toRate;
    for (int64_t i = 0; i < outFrames; ++i) {
        double src = i * step;
        int64_t a = std::min<int64_t>(static_cast<int64_t>(src), frames - 1);
        int64_t b = std::min<int64_t>(a + 1, frames - 1);
        float t = static_cast<float>(src - static_cast<double>(a));
        for (int c = 0; c < channels; ++c) {
            float va = in[static_cast<std::size_t>(a * channels + c)];
            float vb = in[static_cast<std::size_t>(b * channels + c)];
            out[static_cast<std::size_t>(i * channels + c)] = va + (vb - va) * t;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<const AudioData> decodeAudio(const uint8_t* bytes, std::size_t size, int targetRate,
                                             std::string& error) {
    if (bytes == nullptr || size == 0) {
        error = "empty sound data";
        return nullptr;
    }
    // libsndfile plays what is left of a cut-off WAV; we want to know. The RIFF size says how
    // long the file was written (streamed files write a placeholder of all ones).
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0) {
        uint64_t riff = static_cast<uint64_t>(bytes[4]) | static_cast<uint64_t>(bytes[5]) << 8 |
                        static_cast<uint64_t>(bytes[6]) << 16 | static_cast<uint64_t>(bytes[7]) << 24;
        if (riff < 0xfffffff0u && riff + 8 > size) {
            error = "truncated sound data: " + std::to_string(size) + " of " + std::to_string(riff + 8) +
                    " bytes";
            return nullptr;
        }
    }
    MemoryFile file{bytes, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (sf == nullptr) {
        error = std::string("undecodable sound data: ") + sf_strerror(nullptr);
        return nullptr;
    }
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{sf};

    if (info.channels < 1 || info.channels > 2) {
        error = "unsupported channel count " + std::to_string(info.channels);
        return nullptr;
    }
    if (info.samplerate < 4000 || info.samplerate > 192000) {
        error = "unsupported sample rate " + std::to_string(info.samplerate);
        return nullptr;
    }
    // No format we read packs more than a few dozen samples into a byte; a header claiming more
    // is lying, and we will not allocate for it.
    const int64_t samplesClaimed = static_cast<int64_t>(info.frames) * info.channels;
    if (info.frames <= 0 || info.frames > kMaxSeconds * info.samplerate ||
        samplesClaimed > std::max<int64_t>(static_cast<int64_t>(size) * kMaxSamplesPerByte, 1 << 16)) {
        error = "bad frame count " + std::to_string(static_cast<long long>(info.frames));
        return nullptr;
    }

    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_count_t got = sf_readf_float(sf, samples.data(), info.frames);
    if (got != info.frames) {
        error = "truncated sound data: " + std::to_string(static_cast<long long>(got)) + " of " +
                std::to_string(static_cast<long long>(info.frames)) + " frames";
        return nullptr;
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR) {
        error = std::string("corrupt sound data: ") + sf_strerror(sf);
        return nullptr;
    }

    auto data = std::make_shared<AudioData>();
    data->channels = info.channels;
    if (info.samplerate == targetRate || targetRate <= 0) {
        data->rate = info.samplerate;
        data->frames = info.frames;
        data->samples = std::move(samples);
    } else {
        data->rate = targetRate;
        data->samples =
            resample(samples, info.channels, info.frames, info.samplerate, targetRate, data->frames);
    }
    return data;
}

}  // namespace platform
