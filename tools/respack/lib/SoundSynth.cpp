/*
 * Synthesises the demo sounds as mono float samples and encodes them to WAV or Ogg Vorbis in
 * memory. synthDemoSound picks a generator by kind, and the generators build on shared
 * oscillators, filters and note voices, mix into one buffer and normalise it at the end.
 * encodeSound then feeds the samples to libsndfile through callbacks over a byte vector and, for
 * Ogg, fixes the stream serial. Randomness comes from seeded generators alone, so the number and
 * order of the draws shape the result: an extra draw changes all noise after it.
 */
#include "SoundSynth.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace respack {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSoundRate;

struct Rng {
    uint32_t s;
    // Xorshift maps 0 to 0 for ever, so a zero seed is replaced by a fixed non-zero state.
    explicit Rng(uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // The top 24 bits fit a float exactly. 0 gives -1, 0x800000 gives 0, and 1 itself is not
    // reached.
    float noise() { return static_cast<float>(next() >> 8) / 8388608.0f - 1.0f; }  // -1..1
    double uniform(double a, double b) { return a + (b - a) * (next() >> 8) / 16777216.0; }
};

// Two-pole resonant band-pass (RBJ), enough to shape noise into crowd and hat colours.
struct BandPass {
    // The middle input coefficient of this filter is 0, so no b1 is kept. The four state values
    // carry over from sample to sample, so each voice needs its own filter, stepped once a sample
    // in order.
    double b0, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BandPass(double hz, double q) {
        // Dividing everything by a0 brings the gain at the centre frequency to 1. A larger q
        // narrows the band.
        double w = 2 * kPi * hz / kRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    float step(float x) {
        double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(y);
    }
};

struct LowPass {
    // Each step moves y by the fraction a towards the input. A higher cutoff brings a closer to 1,
    // so y follows faster.
    double a, y = 0;
    explicit LowPass(double hz) : a(1 - std::exp(-2 * kPi * hz / kRate)) {}
    float step(float x) { return static_cast<float>(y += a * (x - y)); }
};

Samples silence(double seconds) { return Samples(static_cast<std::size_t>(seconds * kRate), 0.0f); }

void normalize(Samples& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    // An all-zero buffer is left alone, as its peak would be a division by zero. Otherwise quiet
    // sounds are raised just as loud ones are lowered.
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

// Adds `voice` into `mix` at sample `at` (clipped at the end of the mix).
void addAt(Samples& mix, const Samples& voice, int64_t at, float gain) {
    for (std::size_t i = 0; i < voice.size(); ++i) {
        int64_t j = at + static_cast<int64_t>(i);
        // A negative start loses the head of the voice but keeps the rest in time.
        if (j < 0) continue;
        if (j >= static_cast<int64_t>(mix.size())) break;
        mix[static_cast<std::size_t>(j)] += voice[i] * gain;
    }
}

// Note 69 is 440 Hz and twelve notes make an octave, so 57 is 220 Hz and 45 is 110 Hz.
double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

Samples kick() {
    Samples s = silence(0.35);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate;
        // The pitch falls from 158 Hz towards 48 Hz. Because it changes, the phase is summed
        // sample by sample; sin(2 * pi * f * t) with a moving f would give the wrong pitch.
        double f = 48 + 110 * std::exp(-t / 0.035);
        phase += 2 * kPi * f / kRate;
        double click = i < 40 ? (1.0 - i / 40.0) * 0.6 : 0.0;  // a sharp onset marks the beat
        s[i] = static_cast<float>(std::sin(phase) * std::exp(-t / 0.16) + click);
    }
    return s;
}

// Band-passed noise over a 190 Hz tone that dies away sooner. The generator is passed by
// reference, so successive hits differ.
Samples snare(Rng& rng) {
    Samples s = silence(0.22);
    BandPass bp(1800, 0.7);
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate;
        double tone = std::sin(2 * kPi * 190 * t) * std::exp(-t / 0.04);
        s[i] = static_cast<float>(bp.step(rng.noise()) * 1.6 * std::exp(-t / 0.07) + 0.5 * tone);
    }
    return s;
}

Samples hat(Rng& rng, double decay) {
    // After five decay times less than 1 percent of the level is left, so the cut at the end is
    // not heard. A decay of 0.02 gives 0.1 s.
    Samples s = silence(decay * 5);
    float prev = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float n = rng.noise();
        float hp = n - prev;  // crude high-pass: hats live at the top
        prev = n;
        s[i] = static_cast<float>(hp * 0.5 * std::exp(-(i / kRate) / decay));
    }
    return s;
}

// A plucked, filtered saw for bass and stabs.
Samples pluck(double hz, double seconds, double decay, double cutoff) {
    Samples s = silence(seconds);
    LowPass lp(cutoff);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate;
        phase += hz / kRate;
        // Keeps the phase in 0 to 1, which the saw below maps to -1 to 1.
        phase -= std::floor(phase);
        double saw = 2 * phase - 1;
        // The 4 ms rise avoids a click at the start of the note.
        double env = std::min(1.0, t / 0.004) * std::exp(-t / decay);
        s[i] = static_cast<float>(lp.step(static_cast<float>(saw)) * env);
    }
    return s;
}

Samples pad(const int* notes, int count, double seconds) {
    Samples s = silence(seconds);
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate;
        // Fades in over 0.3 s and out over the last 0.4 s, reaching 0 at the end. A pad shorter
        // than 0.7 s has both fades overlapping.
        double env = std::min(1.0, t / 0.3) * std::min(1.0, (seconds - t) / 0.4);
        double v = 0;
        for (int n = 0; n < count; ++n) {
            double f = noteHz(notes[n]);
            // The second partial sits slightly off the octave, and dividing by count below keeps
            // the level the same for any number of notes.
            v += std::sin(2 * kPi * f * t) + 0.3 * std::sin(2 * kPi * f * 2.003 * t);
        }
        s[i] = static_cast<float>(v / count * std::max(0.0, env));
    }
    return s;
}

// Chord roots and triads of a four-bar progression (A minor, F, C, G).
constexpr int kRoots[4] = {45, 41, 48, 43};
// MIDI note numbers, indexed by the same chord number as kRoots: entry 0 is A, C, E over the root
// A.
constexpr int kChords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, starting at 0.
uint32_t oggCrc(const uint8_t* p, std::size_t n) {
    // Built once, on the first call. Entry i is the remainder of the byte i after eight shifts.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Walks the pages from header to header and changes them in place. A header has 27 fixed bytes
// followed by a table of segment sizes, whose sum is the body: segments of 255 and 10 give a page
// of 27 + 2 + 265 = 294 bytes. Each size is checked against the remaining bytes before it is used.
// On an error the pages already passed keep the new serial.
void setOggSerial(std::vector<uint8_t>& ogg, uint32_t serial) {
    std::size_t at = 0;
    while (at < ogg.size()) {
        if (ogg.size() - at < 27 || std::memcmp(&ogg[at], "OggS", 4) != 0)
            throw std::runtime_error("sound encoder: Ogg page " + std::to_string(at) + " is damaged");
        const std::size_t segments = ogg[at + 26];
        if (ogg.size() - at < 27 + segments)
            throw std::runtime_error("sound encoder: Ogg page " + std::to_string(at) + " is cut short");
        std::size_t body = 0;
        for (std::size_t k = 0; k < segments; ++k) body += ogg[at + 27 + k];
        const std::size_t size = 27 + segments + body;
        if (ogg.size() - at < size)
            throw std::runtime_error("sound encoder: Ogg page " + std::to_string(at) + " is cut short");
        put32le(&ogg[at + 14], serial);
        // The checksum covers the whole page with its own field as zero. So the serial goes in
        // first, then the field is cleared, then the sum is stored. In another order decoders
        // would reject the page.
        put32le(&ogg[at + 22], 0);
        put32le(&ogg[at + 22], oggCrc(&ogg[at], size));
        at += size;
    }
}

std::vector<uint8_t> encodeSound(const Samples& samples, int rate, SoundEncoding encoding,
                                 uint32_t streamSerial) {
    // A growing file in memory. The callbacks below capture nothing, as libsndfile takes plain
    // function pointers, and get at this state through the user pointer.
    struct Mem {
        std::vector<uint8_t> bytes;
        sf_count_t pos = 0;
    } mem;
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) -> sf_count_t {
        return static_cast<sf_count_t>(static_cast<Mem*>(u)->bytes.size());
    };
    io.seek = [](sf_count_t off, int whence, void* u) -> sf_count_t {
        auto* m = static_cast<Mem*>(u);
        sf_count_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? m->pos
                                               : static_cast<sf_count_t>(m->bytes.size());
        // Only positions before the start are refused. One past the end is allowed, and a later
        // write there fills the gap with zeros.
        if (base + off < 0) return -1;
        m->pos = base + off;
        return m->pos;
    };
    io.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* m = static_cast<Mem*>(u);
        // At or past the end the count becomes 0, which reports the end of the file.
        sf_count_t n =
            std::max<sf_count_t>(0, std::min(count, static_cast<sf_count_t>(m->bytes.size()) - m->pos));
        if (n > 0) std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
        m->pos += n;
        return n;
    };
    io.write = [](const void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* m = static_cast<Mem*>(u);
        auto end = static_cast<std::size_t>(m->pos + count);
        // Grows but does not shrink: writing 4 bytes at position 4 of a 44-byte file leaves its
        // size at 44. This matters when a header is rewritten after the samples.
        if (end > m->bytes.size()) m->bytes.resize(end);
        std::memcpy(m->bytes.data() + m->pos, ptr, static_cast<std::size_t>(count));
        m->pos += count;
        return count;
    };
    io.tell = [](void* u) -> sf_count_t { return static_cast<Mem*>(u)->pos; };

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = encoding == SoundEncoding::Wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                                                 : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
    if (!sf) throw std::runtime_error(std::string("sound encoder: ") + sf_strerror(nullptr));
    // The quality has to be set before the first samples are written, or it has no effect.
    if (encoding == SoundEncoding::Ogg) {
        double quality = 0.4;
        sf_command(sf, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    // Each write reaches the Vorbis analysis whole, and libvorbis takes a stack buffer the size of
    // its first write: a long track in one write overflows the stack. Blocks keep it small.
    constexpr std::size_t kBlock = 4096;
    sf_count_t written = 0;
    for (std::size_t at = 0; at < samples.size(); at += kBlock) {
        // 10000 samples go out as 4096, 4096 and 1808.
        const auto n = static_cast<sf_count_t>(std::min(kBlock, samples.size() - at));
        const sf_count_t w = sf_writef_float(sf, samples.data() + at, n);
        written += w;
        if (w != n) break;
    }
    // Closing completes the file, so mem.bytes is final only after this. It comes before the check
    // so that the handle is released on a short write too.
    int err = sf_close(sf);
    if (written != static_cast<sf_count_t>(samples.size()) || err != 0)
        throw std::runtime_error("sound encoder: short write");
    // The encoder draws a random stream serial; a fixed one makes builds repeat byte for byte.
    if (encoding == SoundEncoding::Ogg) setOggSerial(mem.bytes, streamSerial);
    // Without the move the member of a local would be copied.
    return std::move(mem.bytes);
}

Samples synthMusicTrack(int bpm, int bars) {
    // Beat n starts exactly at sample round(n * 60 / bpm * rate): the beat the taps are timed to.
    const double beat = 60.0 / bpm;
    const int beats = bars * 4;
    // One second is left after the last beat for the notes to ring out. 48 bars at 120 BPM give 96
    // s plus 1 s.
    Samples mix = silence(beats * beat + 1.0);
    Rng rng(12345);
    const Samples k = kick();
    for (int b = 0; b < beats; ++b) {
        // Takes the position from the start each time instead of adding up beat lengths, so
        // rounding errors do not build up over a long track.
        auto at = [&](double beatPos) { return static_cast<int64_t>(std::llround(beatPos * beat * kRate)); };
        // The chord changes with each bar and repeats after four. Beat 22 is beat 2 of bar 5, with
        // chord 1.
        int bar = b / 4, inBar = b % 4, chord = bar % 4;
        addAt(mix, k, at(b), 0.9f);
        // The snare falls on the second and fourth beat. It is rendered afresh each time, unlike
        // the kick, which has no noise and is reused.
        if (inBar == 1 || inBar == 3) addAt(mix, snare(rng), at(b), 0.45f);
        addAt(mix, hat(rng, 0.02), at(b + 0.5), 0.35f);
        if (bar >= 2) addAt(mix, hat(rng, 0.008), at(b + 0.25), 0.15f);
        // Eighth-note bass on the chord root, the octave on the off-beat.
        addAt(mix, pluck(noteHz(kRoots[chord]), beat * 0.5, 0.12, 600), at(b), 0.35f);
        addAt(mix, pluck(noteHz(kRoots[chord] + 12), beat * 0.5, 0.08, 900), at(b + 0.5), 0.22f);
        // The arrangement fills up as it goes: soft extra hats join at bar 2, chord stabs at bar
        // 4.
        if (inBar == 0 && bar >= 4)
            for (int n : kChords[chord]) addAt(mix, pluck(noteHz(n), beat * 1.5, 0.25, 2500), at(b), 0.09f);
    }
    normalize(mix, 0.85f);
    return mix;
}

Samples synthMenuMusic() {
    // 16 bars at 100 BPM; every note ends inside the loop, so the end meets the start.
    const double beat = 0.6;
    const int bars = 16;
    Samples mix = silence(bars * 4 * beat);
    Rng rng(777);
    const Samples k = kick();
    for (int bar = 0; bar < bars; ++bar) {
        // Each chord lasts two bars, so the 16 bars run through the progression twice and the loop
        // ends on a full round.
        int chord = (bar / 2) % 4;
        auto at = [&](double beatPos) { return static_cast<int64_t>(std::llround(beatPos * beat * kRate)); };
        double b0 = bar * 4;
        addAt(mix, pad(kChords[chord], 3, 4 * beat), at(b0), 0.25f);
        for (int i = 0; i < 4; ++i) {
            if (i % 2 == 0) addAt(mix, k, at(b0 + i), 0.5f);
            addAt(mix, hat(rng, 0.015), at(b0 + i + 0.5), 0.2f);
        }
        // A little arpeggio over the chord.
        for (int i = 0; i < 8; ++i) {
            // Three chord notes, the same three an octave up, then the first two again: 57 60 64
            // 69 72 76 57 60 for chord 0.
            int n = kChords[chord][i % 3] + 12 * (i / 3 % 2);
            addAt(mix, pluck(noteHz(n), beat * 0.5, 0.1, 3000), at(b0 + i * 0.5), 0.12f);
        }
    }
    normalize(mix, 0.6f);
    return mix;
}

Samples synthClick() {
    Samples s = silence(0.03);
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate;
        // 30 ms hold five decay times, so the tone has all but vanished where the buffer ends.
        s[i] = static_cast<float>(std::sin(2 * kPi * 1900 * t) * std::exp(-t / 0.006));
    }
    normalize(s, 0.7f);
    return s;
}

Samples synthWhoosh() {
    Samples s = silence(0.35);
    Rng rng(99);
    BandPass bp(1200, 0.8);
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / static_cast<double>(s.size());
        // Here t runs from 0 to 1 over the whole buffer, so the half sine swells from silence and
        // returns to it.
        s[i] = static_cast<float>(bp.step(rng.noise()) * std::sin(kPi * t));
    }
    normalize(s, 0.5f);
    return s;
}

Samples synthCrowdLoop(uint32_t seed) {
    const double seconds = 8.0, overlap = 1.0;
    // Nine seconds are rendered and eight kept; the last one is used up by the cross-fade.
    Samples s = silence(seconds + overlap);
    Rng rng(seed);
    // Many murmuring voices: band-passed noise, each with its own slow swell.
    for (int v = 0; v < 12; ++v) {
        BandPass bp(rng.uniform(350, 1400), 3.0);
        // Rate and phase are drawn for each voice, so the swells do not line up into one common
        // pulse.
        double rate = rng.uniform(0.3, 1.2), phase = rng.uniform(0, 2 * kPi);
        for (std::size_t i = 0; i < s.size(); ++i) {
            double t = i / kRate;
            double env = 0.6 + 0.4 * std::sin(2 * kPi * rate * t + phase);
            s[i] += static_cast<float>(bp.step(rng.noise()) * env);
        }
    }
    // Cross-fade the tail into the head so the loop has no seam.
    const auto n = static_cast<std::size_t>(seconds * kRate), m = static_cast<std::size_t>(overlap * kRate);
    for (std::size_t i = 0; i < m; ++i) {
        float w = static_cast<float>(i) / static_cast<float>(m);
        // At i = 0 the result is s[n], the sample that naturally follows the last one kept, s[n -
        // 1]. By the end of the fade the original head has taken over.
        s[i] = s[i] * w + s[n + i] * (1 - w);
    }
    // Only now may the tail go, since the fade reads it.
    s.resize(n);
    normalize(s, 0.5f);
    return s;
}

Samples synthCheer(uint32_t seed, bool enthusiastic) {
    const double seconds = enthusiastic ? 2.2 : 1.6;
    Samples s = silence(seconds);
    Rng rng(seed);
    for (int v = 0; v < 16; ++v) {
        BandPass bp(rng.uniform(600, enthusiastic ? 3200 : 2200), 4.0);
        // A voice starts within the first 0.3 s and its length is bounded by what remains, so its
        // half-sine swell closes before the buffer ends.
        double start = rng.uniform(0, 0.3), length = rng.uniform(0.6, seconds - start);
        for (std::size_t i = 0; i < s.size(); ++i) {
            double t = i / kRate - start;
            // Skipped samples draw no noise and do not step the filter, so it starts from rest
            // when the voice begins.
            if (t < 0 || t > length) continue;
            s[i] += static_cast<float>(bp.step(rng.noise()) * std::sin(kPi * t / length));
        }
    }
    if (enthusiastic) {  // claps
        for (int c = 0; c < 12; ++c) {
            Samples clap = hat(rng, 0.01);
            // A clap lasts 0.05 s and starts at least 0.1 s before the end, so none is cut off.
            addAt(s, clap, static_cast<int64_t>(rng.uniform(0, seconds - 0.1) * kRate), 1.5f);
        }
    }
    normalize(s, 0.6f);
    return s;
}

Samples synthBoo(uint32_t seed) {
    const double seconds = 1.8;
    Samples s = silence(seconds);
    Rng rng(seed);
    for (int v = 0; v < 10; ++v) {
        double f = rng.uniform(110, 190), start = rng.uniform(0, 0.25), vib = rng.uniform(4, 6);
        for (std::size_t i = 0; i < s.size(); ++i) {
            double t = i / kRate - start;
            if (t < 0) continue;
            // Rises over 0.2 s and falls in a straight line to 0 at the end of the buffer,
            // whatever the start of the voice.
            double env = std::min(1.0, t / 0.2) * std::max(0.0, 1 - t / (seconds - start));
            // The vibrato is added to the phase, and the overtones below use multiples of the same
            // phase, so they waver together with the fundamental.
            double ph = 2 * kPi * f * t + 0.3 * std::sin(2 * kPi * vib * t);
            s[i] +=
                static_cast<float>((std::sin(ph) + 0.4 * std::sin(2 * ph) + 0.15 * std::sin(3 * ph)) * env);
        }
    }
    normalize(s, 0.6f);
    return s;
}

Samples synthTone(double startHz, double endHz, double seconds, int harmonics) {
    Samples s = silence(seconds);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate, u = t / seconds;
        // The pitch glides in a straight line from startHz to endHz. Summing the phase keeps the
        // wave continuous.
        phase += 2 * kPi * (startHz + (endHz - startHz) * u) / kRate;
        double v = 0;
        // Overtone h has the level 1/h, which leans towards a saw as their number grows. The
        // maximum keeps the fundamental for a count of 0 or less.
        for (int h = 1; h <= std::max(1, harmonics); ++h) v += std::sin(h * phase) / h;
        s[i] = static_cast<float>(v * std::min(1.0, t / 0.005) * (1 - u));
    }
    normalize(s, 0.6f);
    return s;
}

Samples synthVoice(uint32_t seed) {
    // A short sung "yeah": a glottal pulse train through two vowel formants.
    const double seconds = 0.7;
    Samples s = silence(seconds);
    Rng rng(seed);
    BandPass f1(700, 5), f2(1200, 6);
    double phase = 0, f0 = rng.uniform(150, 200);
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate;
        // The phase counts cycles, not radians. The pitch climbs by 15 percent of f0 a second,
        // about 10 percent over the sound.
        phase += (f0 * (1.0 + 0.15 * t)) / kRate;
        float pulse = 0;
        if (phase >= 1) {
            // Taking off 1 instead of resetting to 0 keeps the leftover fraction, so the pulses
            // hold the right average pitch although each one falls on a whole sample.
            phase -= 1;
            pulse = 1;
        }
        double env = std::min(1.0, t / 0.03) * std::max(0.0, 1 - t / seconds);
        s[i] = static_cast<float>((f1.step(pulse) + 0.6 * f2.step(pulse)) * env);
    }
    normalize(s, 0.6f);
    return s;
}

// Each kind uses only the arguments it needs: seed for the crowd and voice sounds, variant for
// miss, falsetap and multiplier, bpm for music and outro, bars for music alone.
Samples synthDemoSound(const std::string& kind, int variant, uint32_t seed, int bpm, int bars) {
    const int v = std::max(0, variant);
    if (kind == "music") return synthMusicTrack(bpm, bars);
    if (kind == "menu") return synthMenuMusic();
    if (kind == "click") return synthClick();
    if (kind == "whoosh") return synthWhoosh();
    // Variants repeat after eight. Variant 3 starts at 220 - 60 = 160 Hz and falls to 110 Hz.
    if (kind == "miss") return synthTone(220 - 20 * (v % 8), 110, 0.25, 6);    // a dull drop
    if (kind == "falsetap") return synthTone(90 + 10 * (v % 8), 85, 0.2, 12);  // a buzz
    if (kind == "crowd") return synthCrowdLoop(seed);
    if (kind == "cheer") return synthCheer(seed, false);
    if (kind == "enthusiastic") return synthCheer(seed, true);
    if (kind == "boo") return synthBoo(seed);
    if (kind == "warning") return synthTone(880, 880, 0.4, 3);
    if (kind == "drop") return synthTone(660, 220, 0.5, 4);
    if (kind == "outro") return synthMusicTrack(bpm, 2);
    if (kind == "voice") return synthVoice(seed);
    if (kind == "multiplier") {
        // Each step raises the pitch by a quarter: variant 2 has the factor 1.5625 and glides from
        // 687.5 to 1031.25 Hz.
        double up = std::pow(1.25, v % 8);
        return synthTone(440 * up, 660 * up, 0.3, 2);
    }
    throw std::invalid_argument("unknown sound kind '" + kind + "'");
}

}  // namespace respack
