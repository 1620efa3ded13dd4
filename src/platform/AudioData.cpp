#include "platform/AudioData.h"

#include <ogg/ogg.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Guards against headers that claim absurd sizes before we allocate for them.
constexpr int64_t kMaxSeconds = 15 * 60;
constexpr int64_t kMaxSamplesPerByte = 100;

struct MemoryFile {
    const uint8_t* data;
    int64_t size;
    int64_t pos;

    // Moves to `offset` from `whence`; false (and no move) if that lies outside the bytes.
    bool seek(int64_t offset, int whence) {
        int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos : size;
        if (offset < -base || offset > size - base) return false;
        pos = base + offset;
        return true;
    }

    int64_t read(void* ptr, int64_t count) {
        int64_t n = std::min(count, size - pos);
        if (n <= 0) return 0;
        std::memcpy(ptr, data + pos, static_cast<std::size_t>(n));
        pos += n;
        return n;
    }
};

// What a decoder's header says, checked before anything is allocated for it.
struct Format {
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
};

bool checkFormat(const Format& f, std::size_t size, std::string& error) {
    if (f.channels < 1 || f.channels > 2) {
        error = "unsupported channel count " + std::to_string(f.channels);
        return false;
    }
    if (f.rate < 4000 || f.rate > 192000) {
        error = "unsupported sample rate " + std::to_string(f.rate);
        return false;
    }
    // No format we read packs more than a few dozen samples into a byte; a header claiming more
    // is lying, and we will not allocate for it.
    const int64_t samplesClaimed = f.frames * f.channels;
    if (f.frames <= 0 || f.frames > kMaxSeconds * f.rate ||
        samplesClaimed > std::max<int64_t>(static_cast<int64_t>(size) * kMaxSamplesPerByte, 1 << 16)) {
        error = "bad frame count " + std::to_string(static_cast<long long>(f.frames));
        return false;
    }
    return true;
}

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

std::shared_ptr<const AudioData> toAudioData(std::vector<float> samples, const Format& f, int targetRate) {
    auto data = std::make_shared<AudioData>();
    data->channels = f.channels;
    if (f.rate == targetRate || targetRate <= 0) {
        data->rate = f.rate;
        data->frames = f.frames;
        data->samples = std::move(samples);
    } else {
        data->rate = targetRate;
        data->samples = resample(samples, f.channels, f.frames, f.rate, targetRate, data->frames);
    }
    return data;
}

std::string truncatedFrames(int64_t got, int64_t of) {
    return "truncated sound data: " + std::to_string(static_cast<long long>(got)) + " of " +
           std::to_string(static_cast<long long>(of)) + " frames";
}

// The Ogg framing must be whole: pages back to back with intact checksums, the last one marked
// as the end of its stream. vorbisfile would skip a damaged page and play a cut-off file.
bool checkOggPages(const uint8_t* bytes, std::size_t size, std::string& error) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    struct Clear {
        ogg_sync_state* s;
        ~Clear() { ogg_sync_clear(s); }
    } clear{&sync};
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t fed = 0, at = 0;
    bool ended = false;
    ogg_page page;
    for (;;) {
        long n = ogg_sync_pageseek(&sync, &page);
        if (n < 0) {
            error = "corrupt sound data: damaged Ogg page at byte " + std::to_string(at);
            return false;
        }
        if (n > 0) {
            at += static_cast<std::size_t>(n);
            ended = ogg_page_eos(&page) != 0;
            continue;
        }
        if (fed == size) break;
        std::size_t chunk = std::min(kChunk, size - fed);
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(chunk));
        if (buffer == nullptr) {
            error = "corrupt sound data: Ogg page buffer";
            return false;
        }
        std::memcpy(buffer, bytes + fed, chunk);
        ogg_sync_wrote(&sync, static_cast<long>(chunk));
        fed += chunk;
    }
    if (at != size || !ended) {
        error = "truncated sound data: Ogg stream ends at byte " + std::to_string(size) +
                (at != size ? " inside a page" : " before its last page");
        return false;
    }
    return true;
}

std::string vorbisError(int code) {
    switch (code) {
        case OV_EREAD:
            return "read error";
        case OV_ENOTVORBIS:
            return "no complete Vorbis stream";
        case OV_EVERSION:
            return "unsupported Vorbis version";
        case OV_EBADHEADER:
            return "bad Vorbis header";
        case OV_EBADLINK:
            return "bad Vorbis stream link";
        case OV_HOLE:
            return "gap in Vorbis data";
        default:
            return "Vorbis error " + std::to_string(code);
    }
}

size_t oggRead(void* ptr, size_t size, size_t count, void* user) {
    if (size == 0 || count == 0) return 0;
    auto* f = static_cast<MemoryFile*>(user);
    int64_t items = std::min<int64_t>(static_cast<int64_t>(std::min<size_t>(count, INT64_MAX / size)),
                                      (f->size - f->pos) / static_cast<int64_t>(size));
    return static_cast<size_t>(f->read(ptr, items * static_cast<int64_t>(size)) / static_cast<int64_t>(size));
}

int oggSeek(void* user, ogg_int64_t offset, int whence) {
    return static_cast<MemoryFile*>(user)->seek(offset, whence) ? 0 : -1;
}

long oggTell(void* user) { return static_cast<long>(static_cast<MemoryFile*>(user)->pos); }

std::shared_ptr<const AudioData> decodeVorbis(const uint8_t* bytes, std::size_t size, int targetRate,
                                              std::string& error) {
    if (!checkOggPages(bytes, size, error)) return nullptr;
    MemoryFile file{bytes, static_cast<int64_t>(size), 0};
    // No close callback: the bytes are the caller's.
    ov_callbacks io{oggRead, oggSeek, nullptr, oggTell};
    OggVorbis_File vf;
    // A failed open has already released what it took (the handle is left cleared), so only an
    // open handle is ours to clear.
    int opened = ov_open_callbacks(&file, &vf, nullptr, 0, io);
    if (opened != 0) {
        error = "undecodable sound data: " + vorbisError(opened);
        return nullptr;
    }
    struct Clear {
        OggVorbis_File* vf;
        ~Clear() { ov_clear(vf); }
    } clear{&vf};

    const vorbis_info* info = ov_info(&vf, 0);
    if (info == nullptr) {
        error = "undecodable sound data: no Vorbis header";
        return nullptr;
    }
    Format format{info->channels, static_cast<int>(std::clamp<long>(info->rate, 0, INT32_MAX)),
                  static_cast<int64_t>(ov_pcm_total(&vf, -1))};
    for (long link = 1; link < ov_streams(&vf); ++link) {
        const vorbis_info* other = ov_info(&vf, static_cast<int>(link));
        if (other == nullptr || other->channels != info->channels || other->rate != info->rate) {
            error = "unsupported sound data: chained Vorbis streams change format";
            return nullptr;
        }
    }
    if (!checkFormat(format, size, error)) return nullptr;

    std::vector<float> samples(static_cast<std::size_t>(format.frames * format.channels));
    int64_t got = 0;
    while (got < format.frames) {
        float** pcm = nullptr;
        int link = 0;
        int want = static_cast<int>(std::min<int64_t>(format.frames - got, 4096));
        long n = ov_read_float(&vf, &pcm, want, &link);
        if (n == 0) break;
        if (n < 0) {
            error = "corrupt sound data: " + vorbisError(static_cast<int>(n));
            return nullptr;
        }
        n = std::min<long>(n, want);
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < format.channels; ++c)
                samples[static_cast<std::size_t>((got + i) * format.channels + c)] = pcm[c][i];
        got += n;
    }
    if (got != format.frames) {
        error = truncatedFrames(got, format.frames);
        return nullptr;
    }
    return toAudioData(std::move(samples), format, targetRate);
}

constexpr std::size_t kId3HeaderSize = 10;
// How far behind the tags libsndfile may look for the format's marker.
constexpr std::size_t kId3LookAhead = 12;

// Where the data behind a run of ID3v2 tags starts (0 without one), as libsndfile skips them: a
// 10-byte header whose last four bytes carry 7 bits each of the size that follows.
std::size_t afterId3Tags(const uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    while (size - at >= 10 && std::memcmp(bytes + at, "ID3", 3) == 0) {
        const uint8_t* h = bytes + at;
        std::size_t tag = static_cast<std::size_t>(h[6] & 0x7f) << 21 |
                          static_cast<std::size_t>(h[7] & 0x7f) << 14 |
                          static_cast<std::size_t>(h[8] & 0x7f) << 7 | static_cast<std::size_t>(h[9] & 0x7f);
        if (tag > size - at - 10) return size;
        at += 10 + tag;
    }
    return at;
}

sf_count_t sfLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t sfSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    return f->seek(offset, whence) ? f->pos : -1;
}

sf_count_t sfRead(void* ptr, sf_count_t count, void* user) {
    return static_cast<MemoryFile*>(user)->read(ptr, count);
}

sf_count_t sfWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t sfTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

std::shared_ptr<const AudioData> decodeSndfile(const uint8_t* bytes, std::size_t size, int targetRate,
                                               std::string& error) {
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
    MemoryFile file{bytes, static_cast<int64_t>(size), 0};
    SF_VIRTUAL_IO io{sfLength, sfSeek, sfRead, sfWrite, sfTell};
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

    Format format{info.channels, info.samplerate, static_cast<int64_t>(info.frames)};
    if (!checkFormat(format, size, error)) return nullptr;

    std::vector<float> samples(static_cast<std::size_t>(format.frames * format.channels));
    sf_count_t got = sf_readf_float(sf, samples.data(), info.frames);
    if (got != info.frames) {
        error = truncatedFrames(got, info.frames);
        return nullptr;
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR) {
        error = std::string("corrupt sound data: ") + sf_strerror(sf);
        return nullptr;
    }
    return toAudioData(std::move(samples), format, targetRate);
}

}  // namespace

std::shared_ptr<const AudioData> decodeAudio(const uint8_t* bytes, std::size_t size, int targetRate,
                                             std::string& error) {
    if (bytes == nullptr || size == 0) {
        error = "empty sound data";
        return nullptr;
    }
    // Ogg goes to vorbisfile, not libsndfile: libsndfile leaks on a damaged Vorbis header.
    if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0) return decodeVorbis(bytes, size, targetRate, error);
    // libsndfile looks past ID3 tags for the format, so it would still meet an Ogg stream behind
    // them (and has never played one there: it refuses embedded Ogg once open). It reads 12 bytes
    // at a time while it skips them, so it also finds one a few bytes behind a short tag.
    const std::size_t tagged = afterId3Tags(bytes, size);
    if (tagged > 0) {
        const std::size_t end = std::min(size, tagged + kId3LookAhead);
        for (std::size_t at = kId3HeaderSize; at + 4 <= end; ++at)
            if (std::memcmp(bytes + at, "OggS", 4) == 0) {
                error = "unsupported sound data: Ogg stream behind an ID3 tag";
                return nullptr;
            }
    }
    return decodeSndfile(bytes, size, targetRate, error);
}

}  // namespace platform
