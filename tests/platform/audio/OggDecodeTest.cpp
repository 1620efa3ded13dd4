// Ogg Vorbis goes through vorbisfile: it decodes to the samples libsndfile reads from the same
// bytes, and damaged streams are refused with a reason.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SoundSynth.h"
#include "platform/AudioData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two sines of different pitch; the sum stays within 0.4 * 1.5 = 0.6, so nothing clips on the way
// through the encoder.
respack::Samples tones(int frames) {
    respack::Samples s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<std::size_t>(i)] =
            0.4f * static_cast<float>(std::sin(i * 0.031) + 0.5 * std::sin(i * 0.17 + 1.0));
    return s;
}

Bytes ogg(int frames, int rate = 44100) {
    return respack::encodeSound(tones(frames), rate, respack::SoundEncoding::Ogg);
}

// Offsets into the buffer that was walked, not pointers, so they also fit a copy of it whose page
// layout is unchanged.
struct Page {
    std::size_t at, headerLen, len;
};

// Walks pages that lie back to back from byte 0. Byte 26 of a page counts its segments, and the
// table after the 27 fixed bytes gives each segment's size; their sum is the body. One segment of
// 30 bytes gives headerLen 28 and len 58. The capture pattern is not looked at, so the input must
// be a well-formed stream.
std::vector<Page> pages(const Bytes& b) {
    std::vector<Page> out;
    for (std::size_t at = 0; at + 27 <= b.size();) {
        std::size_t segments = b[at + 26], header = 27 + segments, body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += b[at + 27 + i];
        out.push_back({at, header, header + body});
        at += header + body;
    }
    return out;
}

// Recomputes the page checksum in place, since the ogg_page points into b. Call it after the last
// edit to the page: with a stale checksum the decoder would refuse the page for that, and the
// edited field would go untested.
void fixChecksum(Bytes& b, const Page& p) {
    ogg_page page{&b[p.at], static_cast<long>(p.headerLen), &b[p.at + p.headerLen],
                  static_cast<long>(p.len - p.headerLen)};
    ogg_page_checksum_set(&page);
}

// The first n bytes as a new buffer; n must not exceed the size of b.
Bytes cut(const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

// libsndfile's reading of the same bytes, at the file's own rate.
std::vector<float> referenceDecode(const Bytes& bytes, int& channels, int& rate) {
    // The read cursor that the callbacks below get back as their user pointer; it borrows the
    // bytes, which outlive the SNDFILE.
    struct Mem {
        const Bytes* b;
        sf_count_t pos;
    } mem{&bytes, 0};
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) -> sf_count_t {
        return static_cast<sf_count_t>(static_cast<Mem*>(u)->b->size());
    };
    io.seek = [](sf_count_t off, int whence, void* u) -> sf_count_t {
        auto* m = static_cast<Mem*>(u);
        sf_count_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? m->pos
                                               : static_cast<sf_count_t>(m->b->size());
        // Keeping the position within 0 and the size means the read callback never computes a
        // negative count.
        m->pos = std::clamp<sf_count_t>(base + off, 0, static_cast<sf_count_t>(m->b->size()));
        return m->pos;
    };
    io.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* m = static_cast<Mem*>(u);
        sf_count_t n = std::min(count, static_cast<sf_count_t>(m->b->size()) - m->pos);
        std::memcpy(ptr, m->b->data() + m->pos, static_cast<std::size_t>(n));
        m->pos += n;
        return n;
    };
    io.tell = [](void* u) -> sf_count_t { return static_cast<Mem*>(u)->pos; };
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &mem);
    // channels and rate stay as the caller set them; the caller tells failure by the empty result.
    if (sf == nullptr) return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    // sf_readf_float counts frames, not samples, and may deliver fewer than the header announced,
    // so the buffer is trimmed to what was read.
    samples.resize(static_cast<std::size_t>(sf_readf_float(sf, samples.data(), info.frames) * info.channels));
    sf_close(sf);
    channels = info.channels;
    rate = info.samplerate;
    return samples;
}

void expectSameAsLibsndfile(const Bytes& bytes, const std::string& name) {
    int channels = 0, rate = 0;
    std::vector<float> ref = referenceDecode(bytes, channels, rate);
    ASSERT_FALSE(ref.empty()) << name;
    std::string error;
    // With a target rate of 0 the result is expected at the file's own rate, so no resampling
    // blurs the comparison.
    auto data = platform::decodeAudio(bytes.data(), bytes.size(), 0, error);
    ASSERT_TRUE(data) << name << ": " << error;
    EXPECT_EQ(data->rate, rate) << name;
    EXPECT_EQ(data->channels, channels) << name;
    ASSERT_EQ(data->samples.size(), ref.size()) << name;
    // Counting the differences gives one failure per stream instead of one per sample.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < ref.size(); ++i)
        if (std::fabs(data->samples[i] - ref[i]) > 1e-6f) ++differ;
    EXPECT_EQ(differ, 0u) << name;
}

TEST(OggVorbis, DecodesTheSamplesLibsndfileReads) {
    expectSameAsLibsndfile(ogg(30000), "synthesised, 44100 Hz");
    expectSameAsLibsndfile(ogg(15000, 22050), "synthesised, 22050 Hz");
}

TEST(OggVorbis, DemoCrowdLoopsDecodeAsLibsndfileReadsThem) {
    std::filesystem::path data = std::filesystem::path(VORTANA_BINARY_DIR) / "data";
    for (const char* file : {"r2260.bin", "r2261.bin"}) {
        // The skip leaves the whole test at the first missing file.
        if (!std::filesystem::exists(data / file)) GTEST_SKIP() << "content not built";
        std::ifstream in(data / file, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        expectSameAsLibsndfile(bytes, file);
    }
}

TEST(OggVorbis, ConvertsToTheMixerRate) {
    Bytes bytes = ogg(22050, 22050);
    std::string error;
    auto data = platform::decodeAudio(bytes.data(), bytes.size(), 44100, error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->rate, 44100);
    EXPECT_EQ(data->frames, 44100);
    // The stream is mono, so samples and frames are equal in number.
    EXPECT_EQ(data->samples.size(), 44100u);
}

// Damages copies of one good stream, one way per case, and checks that the refusal gives the
// matching reason. Where a field itself is under test the page checksum is made valid again, so
// that the decoder gets as far as that field.
TEST(OggVorbis, RefusesMalformedStreams) {
    const Bytes good = ogg(3 * 44100);
    const std::vector<Page> p = pages(good);
    // The cases below need p[1] and p[2] as well as a separate last page.
    ASSERT_GE(p.size(), 4u);
    // Shows that the walk covered the stream exactly, so the last entry really is the final page.
    ASSERT_EQ(p.back().at + p.back().len, good.size());
    const Page& first = p.front();
    const Page& last = p.back();
    // The identification header: 7 bytes "\x01vorbis", version, then the channel count.
    const std::size_t ident = first.at + first.headerLen;

    Bytes flipped = good;
    // The lowest byte of the rate: 44100 is 0xAC44, and the flip makes it 0xAC04, or 44036. That
    // is still a plausible rate, so only the checksum gives the damage away.
    flipped[ident + 12] ^= 0x40;  // inside the sample rate; the page checksum no longer fits
    Bytes noChannels = good;
    noChannels[ident + 11] = 0;
    fixChecksum(noChannels, first);
    Bytes notVorbis = good;
    // Turns "vorbis" into "vorbiz".
    notVorbis[ident + 6] = 'z';
    fixChecksum(notVorbis, first);
    Bytes identOnly = cut(good, first.len);
    Bytes identEnded = identOnly;
    // Byte 5 of a page holds its flags. With the end mark set, the stream is complete but lacks
    // its other headers, so the expected reason changes from "truncated" to "undecodable".
    identEnded[5] |= 0x04;  // marked as the stream's last page
    fixChecksum(identEnded, first);
    // Everything before the third page, so no audio follows the headers.
    Bytes headersEnded = cut(good, p[2].at);
    headersEnded[p[1].at + 5] |= 0x04;
    fixChecksum(headersEnded, p[1]);
    // Shifts the granule position in bytes 6 to 13 of the last page, which states where the stream
    // ends in frames. A delta of 4410 turns 132300 into 136710, a tenth of a second that the
    // stream does not hold. memcpy is used as the field need not be aligned; the arithmetic relies
    // on a little-endian host, like the field.
    auto withLastGranule = [&](int64_t delta) {
        Bytes b = good;
        int64_t granule = 0;
        std::memcpy(&granule, &b[last.at + 6], 8);
        granule += delta;
        std::memcpy(&b[last.at + 6], &granule, 8);
        fixChecksum(b, last);
        return b;
    };
    Bytes chained = good;
    Bytes other = ogg(8000, 22050);
    respack::setOggSerial(other, 2);  // each link of a chain has its own serial
    chained.insert(chained.end(), other.begin(), other.end());
    // libsndfile skips ID3 tags and would read what follows as Ogg.
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 2, 0, 0, 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    // The first tag declares two bytes of content and the second none, so the Ogg data starts at
    // offset 22, and it breaks off after 200 bytes.
    tagged.insert(tagged.end(), good.begin(), good.begin() + 200);
    // libsndfile reads 12 bytes while it skips a tag, so it meets an Ogg stream two bytes behind an
    // empty one; a whole identification page and then junk leaked its Vorbis set-up.
    Bytes nearTag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 'x', 'x'};
    nearTag.insert(nearTag.end(), good.begin(), good.begin() + static_cast<std::ptrdiff_t>(first.len));
    nearTag.insert(nearTag.end(), 2300, 0);
    Bytes junk = good;
    junk.insert(junk.end(), 100, 0x5a);

    struct Case {
        const char* name;
        Bytes bytes;
        // Text that must occur somewhere in the error; the rest of the message is free to change.
        const char* says;
    } cases[] = {
        {"the capture pattern only", cut(good, 4), "truncated"},
        {"cut at 200 bytes", cut(good, 200), "truncated"},
        {"cut in half", cut(good, good.size() / 2), "truncated"},
        {"cut one byte short", cut(good, good.size() - 1), "truncated"},
        {"cut before the last page", cut(good, last.at), "truncated"},
        {"a flipped byte in the identification header", flipped, "corrupt"},
        {"no channels", noChannels, "undecodable"},
        {"not a Vorbis stream", notVorbis, "undecodable"},
        {"the identification page only", identOnly, "truncated"},
        {"the identification page only, marked last", identEnded, "undecodable"},
        {"the header pages only, marked last", headersEnded, "bad frame count"},
        {"more frames claimed than the stream holds", withLastGranule(4410), "truncated"},
        {"an absurd frame count", withLastGranule(int64_t{1} << 40), "bad frame count"},
        {"chained streams of two rates", chained, "unsupported"},
        {"junk after the last page", junk, "corrupt"},
        {"a cut stream behind two ID3 tags", tagged, "unsupported"},
        {"a stream two bytes behind an empty ID3 tag", nearTag, "unsupported"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a reason left by the case before cannot satisfy the
        // check.
        std::string error;
        auto data = platform::decodeAudio(c.bytes.data(), c.bytes.size(), 44100, error);
        EXPECT_FALSE(data) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
