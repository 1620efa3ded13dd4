/*
 * Turns image resources into ARGB ints for drawing. imagePixels is the way in: int tables go
 * straight out, while texture blocks pass through decodeRawTexture or, for the other kinds,
 * through decodeCompressed and the texcodec decoders into RGBA bytes that are cropped and
 * repacked. Decoded pixels are cached per id with a weak reference to their source bytes, so a new
 * block under the same id forces a new decode. One mutex guards both that cache and the set of ids
 * whose files were tried.
 */
#include "core/graphics/TexturePixels.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/Format.h"
#include "core/graphics/TextureCodec.h"
#include "core/resources/PackFormat.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"

namespace core::graphics {

namespace {

constexpr int32_t HEADER = 16;
constexpr int32_t RGBA = 0x1908, RGB = 0x1907, ALPHA = 0x1906, LUMINANCE = 0x1909, LUMINANCE_ALPHA = 0x190A;
constexpr int32_t UNSIGNED_BYTE = 0x1401, T4444 = 0x8033, T5551 = 0x8034, T565 = 0x8363;

// Repeats the bit pattern downwards until eight bits are filled, so the largest value becomes 255,
// which a bare shift would miss. For 5 bits, 31 gives 31 << 3 | 31 >> 2 = 248 | 7 = 255, and 16
// gives 128 | 4 = 132.
uint32_t widen(uint32_t v, int bits) {
    uint32_t out = v << (8 - bits);
    for (int s = 8 - 2 * bits; s > -bits; s -= bits) out |= s >= 0 ? v << s : v >> -s;
    return out & 0xFF;
}

// Bytes per texel, or 0 for a pair this reader does not take.
int32_t texelBytes(int32_t format, int32_t type) {
    if (type == UNSIGNED_BYTE) {
        switch (format) {
            case RGBA:
                return 4;
            case RGB:
                return 3;
            case LUMINANCE_ALPHA:
                return 2;
            case LUMINANCE:
            case ALPHA:
                return 1;
            default:
                return 0;
        }
    }
    if (type == T565) return format == RGB ? 2 : 0;
    if (type == T4444 || type == T5551) return format == RGBA ? 2 : 0;
    return 0;
}

// Relies on texelBytes having accepted the pair: the default case then means ALPHA (black with
// that alpha) and the last return means T4444. A T4444 texel 0xF00F has red F and alpha F and
// becomes 0xFFFF0000.
uint32_t texel(const uint8_t* t, int32_t format, int32_t type) {
    if (type == UNSIGNED_BYTE) {
        switch (format) {
            case RGBA:
                return uint32_t{t[3]} << 24 | uint32_t{t[0]} << 16 | uint32_t{t[1]} << 8 | t[2];
            case RGB:
                return 0xFF000000u | uint32_t{t[0]} << 16 | uint32_t{t[1]} << 8 | t[2];
            case LUMINANCE_ALPHA:
                return uint32_t{t[1]} << 24 | uint32_t{t[0]} * 0x010101u;
            case LUMINANCE:
                return 0xFF000000u | uint32_t{t[0]} * 0x010101u;
            default:
                return uint32_t{t[0]} << 24;
        }
    }
    const uint32_t v = uint32_t{t[0]} | uint32_t{t[1]} << 8;  // 16-bit texels are little-endian
    if (type == T565)
        return 0xFF000000u | widen(v >> 11, 5) << 16 | widen((v >> 5) & 0x3F, 6) << 8 | widen(v & 0x1F, 5);
    if (type == T5551)
        return ((v & 1) ? 0xFF000000u : 0u) | widen(v >> 11, 5) << 16 | widen((v >> 6) & 0x1F, 5) << 8 |
               widen((v >> 1) & 0x1F, 5);
    return widen(v & 0xF, 4) << 24 | widen(v >> 12, 4) << 16 | widen((v >> 8) & 0xF, 4) << 8 |
           widen((v >> 4) & 0xF, 4);
}

// The weak reference lets the resource's bytes be freed while their decoded pixels stay cached.
struct Decoded {
    std::weak_ptr<Array<int8_t>> source;
    IntArray pixels;
    int32_t width = 0, height = 0;
};

}  // namespace

// imagePixels repeats this range test, so the two have to change together.
bool isPixelImage(int32_t type) {
    return type == pack::INTS || (type >= pack::TEXTURE_RAW && type <= pack::TEXTURE_COMPRESSED);
}

namespace {

// Level 0 of a paletted, compressed, PVR or DDS block as RGBA rows of its texture, with the
// texture's sizes; the image size of an own header comes back too.
bool decodeCompressed(int32_t code, const ByteArray& block, std::vector<uint8_t>& rgba, int32_t& tw,
                      int32_t& th, int32_t& iw, int32_t& ih, std::string& why) {
    const auto* b = reinterpret_cast<const uint8_t*>(block->data());
    const size_t n = static_cast<size_t>(block->length());
    // PVR and DDS fields are read as little-endian 32-bit words, unlike the big-endian 16-bit
    // fields of the own header.
    auto le32 = [&](size_t at) {
        return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24);
    };
    bool ok = false;
    if (code == pack::TEXTURE_PALETTE || code == pack::TEXTURE_COMPRESSED) {
        if (n < HEADER) return why = "shorter than its header", false;
        // The sign extension turns a stored 0x8000 or more negative, which the size test below
        // then refuses.
        auto s16 = [&](int at) { return static_cast<int32_t>(static_cast<int16_t>(b[at] << 8 | b[at + 1])); };
        iw = s16(0), ih = s16(2), tw = s16(4), th = s16(6);
        // The mask undoes the sign extension: 0x8C01 is read as -29695 and would otherwise not
        // compare equal to 0x8C01.
        const auto format = static_cast<uint32_t>(s16(10) & 0xFFFF);
        if (iw <= 0 || ih <= 0 || iw > tw || ih > th)
            return why = msg("sizes ", iw, "x", ih, " in ", tw, "x", th), false;
        if (code == pack::TEXTURE_PALETTE) {
            ok = texcodec::decodePaletted(format, b + HEADER, n - HEADER, tw, th, 0, rgba);
        } else if (texcodec::isAtc(format)) {
            ok = texcodec::decodeAtc(format, b + HEADER, n - HEADER, tw, th, rgba);
        } else if (texcodec::isPvrtc(format)) {
            ok = texcodec::decodePvrtc(format == 0x8C01 || format == 0x8C03, b + HEADER, n - HEADER, tw, th,
                                       rgba);
        } else {
            // Formats that neither test above claims are decoded as ETC1, so a further format
            // needs its own branch before this one.
            ok = texcodec::decodeEtc1(b + HEADER, n - HEADER, tw, th, rgba);
        }
    } else if (code == pack::TEXTURE_PVR) {
        if (n < 52) return why = "shorter than its PVR header", false;
        // Height comes before width here and in the DDS header. iw and ih keep the caller's
        // values, since only the own header branch reads an image size.
        th = le32(4), tw = le32(8);
        const uint32_t type = static_cast<uint32_t>(le32(16)) & 0xFF;
        if (type != texcodec::kPvrTypePvrtc2 && type != texcodec::kPvrTypePvrtc4)
            return why = "not PVRTC", false;
        // The field at 24 chooses between 2 and 4 bits per pixel; the type byte only admits or
        // refuses the block.
        ok = texcodec::decodePvrtc(le32(24) != 4, b + 52, n - 52, tw, th, rgba);
    } else if (code == pack::TEXTURE_DDS) {
        if (n < 128) return why = "shorter than its DDS header", false;
        th = le32(12), tw = le32(16);
        ok = texcodec::decodeAtc(texcodec::ddsAtcFormat(static_cast<uint32_t>(le32(84))), b + 128, n - 128,
                                 tw, th, rgba);
    }
    if (!ok) why = msg("level 0 of the ", tw, "x", th, " texture cannot be decoded");
    return ok;
}

}  // namespace

IntArray decodeRawTexture(const ByteArray& block, int32_t& width, int32_t& height, std::string& why) {
    if (!block || block->length() < HEADER) {
        why = "shorter than its header";
        return nullptr;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(block->data());
    auto s16 = [&](int at) { return static_cast<int32_t>(static_cast<int16_t>(b[at] << 8 | b[at + 1])); };
    const int32_t iw = s16(0), ih = s16(2), tw = s16(4), th = s16(6), levels = s16(8);
    const int32_t format = s16(10) & 0xFFFF, type = s16(12) & 0xFFFF;
    const int32_t bytes = texelBytes(format, type);
    if (iw <= 0 || ih <= 0 || iw > tw || ih > th || levels < 1) {
        why = msg("sizes ", iw, "x", ih, " in ", tw, "x", th, " with ", levels, " levels");
        return nullptr;
    }
    if (bytes == 0) {
        why = msg("format ", format, " type ", type, " is no raw level");
        return nullptr;
    }
    // The product is taken in 64 bits because sides of 32767 at 4 bytes need about 4.29 billion
    // bytes, more than an int32_t holds.
    if (HEADER + int64_t{tw} * th * bytes > block->length()) {
        why = msg("level 0 runs past the block of ", block->length(), " bytes");
        return nullptr;
    }
    IntArray out = newArray<int32_t>(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih));
    int32_t* p = out->data();
    // Rows are tw texels apart in the block but iw apart in the result, which drops the padding.
    // With iw 3, tw 4 and 4-byte texels, row 0 starts at byte 16 and row 1 at 32, skipping the
    // texel at 28.
    for (int32_t y = 0; y < ih; ++y)
        for (int32_t x = 0; x < iw; ++x)
            *p++ = static_cast<int32_t>(texel(b + HEADER + (int64_t{y} * tw + x) * bytes, format, type));
    // The sizes are written only on success; every failure above leaves the caller's values alone.
    width = iw;
    height = ih;
    return out;
}

IntArray imagePixels(int32_t id, int32_t& width, int32_t& height) {
    static std::mutex lock;
    static std::map<int32_t, Decoded> decoded;
    static std::set<int32_t> triedFiles;
    int32_t type = RM::getType(id);
    if (type == 0 && !RM::isLoaded(id)) {
        // A picture in its own file is drawn before the pack's load reaches its type word (the
        // boot picture): its file is tried once.
        bool first = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            first = triedFiles.insert(id).second;
        }
        // The load runs outside the lock, so lookups of other images need not wait for it. The id
        // is marked before loading, so a failed load is not repeated on each draw.
        if (first) RM::load(id);
        type = RM::getType(id);
    }
    if (type == pack::INTS) {
        IntArray pixels = RM::getInts(id);
        const int32_t w = RM::getWidth(id), h = RM::getHeight(id);
        // A table longer than w * h is accepted and its tail ignored; a shorter one would make the
        // drawing code read past the end.
        if (!pixels || w <= 0 || h <= 0 || int64_t{w} * h > pixels->length()) return nullptr;
        width = w;
        height = h;
        return pixels;
    }
    if (type < pack::TEXTURE_RAW || type > pack::TEXTURE_COMPRESSED) return nullptr;
    ByteArray block = RM::getBytes(id);
    if (!block) return nullptr;
    // Held to the end of the function, decoding included, so two threads asking for the same
    // texture do not decode it twice.
    std::lock_guard<std::mutex> guard(lock);
    Decoded& d = decoded[id];
    // Compares the identity of the block, not its contents: bytes changed in place do not cause a
    // new decode. An expired source locks to null and cannot match, as block is not null here.
    if (d.pixels && d.source.lock() == block) {
        width = d.width;
        height = d.height;
        return d.pixels;
    }
    std::string why;
    IntArray pixels;
    if (type == pack::TEXTURE_RAW || type == pack::TEXTURE_RAW2) {
        pixels = decodeRawTexture(block, width, height, why);
    } else {
        std::vector<uint8_t> rgba;
        // The resource's own size stands in for PVR and DDS; decodeCompressed replaces it when the
        // block has an own header.
        int32_t tw = 0, th = 0, iw = RM::getWidth(id), ih = RM::getHeight(id);
        if (decodeCompressed(type, block, rgba, tw, th, iw, ih, why)) {
            // The size from RM may exceed the decoded texture, so it is cut to keep the copy
            // inside rgba.
            iw = std::min(iw, tw), ih = std::min(ih, th);
            // Without the max, a negative side would turn into a huge size_t.
            pixels = newArray<int32_t>(static_cast<std::size_t>(std::max(iw, 0)) * std::max(ih, 0));
            for (int32_t y = 0; y < ih; ++y)
                for (int32_t x = 0; x < iw; ++x) {
                    // The source offset uses the texture width tw and the target uses the image
                    // width iw, as in the raw path.
                    const uint8_t* t = &rgba[(static_cast<size_t>(y) * tw + x) * 4];
                    (*pixels)[y * iw + x] = static_cast<int32_t>(uint32_t(t[3]) << 24 | uint32_t(t[0]) << 16 |
                                                                 uint32_t(t[1]) << 8 | t[2]);
                }
            width = iw;
            height = ih;
        }
    }
    if (!pixels) {
        debug::Debug::logOnce(msg("graphics.texture.", id),
                              msg("graphics: texture ", id, ": ", why, "; not drawn"));
        // Removes the entry that decoded[id] created, or the outdated pixels of an earlier block.
        // The reference d is invalid from here on.
        decoded.erase(id);
        return nullptr;
    }
    // The cache and the callers share one array, so a caller that writes to it changes what later
    // calls return.
    d = {block, pixels, width, height};
    return pixels;
}

}  // namespace core::graphics
