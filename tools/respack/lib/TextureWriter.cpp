/*
 * Writes pictures as uncompressed texture blocks and checks the texture blocks of a finished pack.
 * The writer uses a two-byte pixel format when that loses nothing and four bytes otherwise, and
 * puts a 16-byte header before one padded level. The checker goes from res.bin to the files its
 * entries point to and collects messages instead of stopping at the first. ownHeaderProblem tests
 * the header that raw and compressed blocks share and passes compressed ones on to
 * compressedTextureProblem.
 */
#include "TextureWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Dump.h"
#include "TextureEncoders.h"

namespace respack {

namespace {

constexpr uint16_t GL_RGBA = 0x1908, GL_RGB = 0x1907, GL_ALPHA = 0x1906, GL_LUMINANCE = 0x1909,
                   GL_LUMINANCE_ALPHA = 0x190A;
// ownHeaderTexture never chooses GL_565; it is here so that texelBytes accepts it in blocks being
// checked.
constexpr uint16_t GL_UNSIGNED_BYTE = 0x1401, GL_4444 = 0x8033, GL_5551 = 0x8034, GL_565 = 0x8363;

int nextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// GL widens an n-bit channel by repeating its bits; exact when that gives the value back.
bool exactIn(uint32_t v, int bits) {
    const uint32_t n = v >> (8 - bits);
    uint32_t back = n << (8 - bits);
    // With 5 bits, 0x84 gives n = 16 and back = 0x80, and the pass at s = -2 adds 16 >> 2 = 4, so
    // it is exact. 0x80 also comes back as 0x84 and is not.
    for (int s = 8 - 2 * bits; s > -bits; s -= bits) back |= s >= 0 ? n << s : n >> -s;
    return back == v;
}

bool exact5551(uint32_t c) {
    // One bit of alpha can hold only 0 or 255.
    const uint32_t a = channel(c, 24);
    return (a == 0 || a == 255) && exactIn(channel(c, 16), 5) && exactIn(channel(c, 8), 5) &&
           exactIn(channel(c, 0), 5);
}

bool exact4444(uint32_t c) {
    for (int s : {24, 16, 8, 0})
        if (!exactIn(channel(c, s), 4)) return false;
    return true;
}

bool grey(uint32_t c) { return channel(c, 16) == channel(c, 8) && channel(c, 8) == channel(c, 0); }

// Answers 0 for a format and type that do not go together, which ownHeaderProblem reports. The
// packed 16-bit types each fit one format only.
int texelBytes(uint16_t format, uint16_t type) {
    if (type == GL_UNSIGNED_BYTE) {
        switch (format) {
            case GL_RGBA:
                return 4;
            case GL_RGB:
                return 3;
            case GL_LUMINANCE_ALPHA:
                return 2;
            case GL_LUMINANCE:
            case GL_ALPHA:
                return 1;
            default:
                return 0;
        }
    }
    if (type == GL_565) return format == GL_RGB ? 2 : 0;
    if (type == GL_4444 || type == GL_5551) return format == GL_RGBA ? 2 : 0;
    return 0;
}

bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

std::vector<uint8_t> ownHeaderTexture(int32_t width, int32_t height, const std::vector<uint32_t>& argb) {
    // The limit keeps the padded sides within a signed 16-bit header field: 0x4001 would pad to
    // 0x8000, which ownHeaderProblem reads as negative.
    if (width < 1 || height < 1 || width > 0x4000 || height > 0x4000 ||
        argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw Error("a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                    " needs as many pixels");
    const int tw = nextPowerOfTwo(width), th = nextPowerOfTwo(height);
    // The tests run in order of preference and a later one is skipped once an earlier holds, so at
    // most one flag is true. A black and white picture with alpha 0 or 255 therefore goes out as
    // 5551, not as grey and alpha.
    const bool all5551 = std::all_of(argb.begin(), argb.end(), exact5551);
    // White glyphs and black rings (the font sheets) carry a grey level and an alpha: half of 8888.
    const bool allGrey = !all5551 && std::all_of(argb.begin(), argb.end(), grey);
    const bool all4444 = !all5551 && !allGrey && std::all_of(argb.begin(), argb.end(), exact4444);
    const uint16_t type = all5551 ? GL_5551 : all4444 ? GL_4444 : GL_UNSIGNED_BYTE;
    const uint16_t format = allGrey ? GL_LUMINANCE_ALPHA : GL_RGBA;
    const int bytes = type == GL_UNSIGNED_BYTE && !allGrey ? 4 : 2;
    ByteWriter out;
    for (int v : {width, height, tw, th, 1}) out.u16(v);
    out.u16(format);
    out.u16(type);
    out.u8(8 * bytes);
    out.u8(1);
    // Zero is transparent in all four layouts, so the padding right of and below the picture needs
    // no writing.
    std::vector<uint8_t> level(static_cast<std::size_t>(tw) * th * bytes, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = argb[static_cast<std::size_t>(y) * width + x];
            const uint32_t a = channel(c, 24), r = channel(c, 16), g = channel(c, 8), b = channel(c, 0);
            uint8_t* t = &level[(static_cast<std::size_t>(y) * tw + x) * bytes];
            if (allGrey) {
                t[0] = static_cast<uint8_t>(r), t[1] = static_cast<uint8_t>(a);
                continue;
            }
            if (bytes == 4) {
                t[0] = static_cast<uint8_t>(r), t[1] = static_cast<uint8_t>(g),
                t[2] = static_cast<uint8_t>(b), t[3] = static_cast<uint8_t>(a);
                continue;
            }
            // Opaque red packs to 0xF801 as 5551 and to 0xF00F as 4444; alpha sits in the lowest
            // bits of both.
            const uint32_t v = all5551 ? (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (a >> 7)
                                       : (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4);
            // Low byte first, so 0xF801 is stored as 01 F8, although ownHeaderProblem reads header
            // values high byte first.
            t[0] = static_cast<uint8_t>(v & 0xFF);
            t[1] = static_cast<uint8_t>(v >> 8);
        }
    out.raw(level);
    return out.take();
}

Entry pictureTexture(int32_t width, int32_t height, const std::vector<uint32_t>& argb) {
    return Entry::texture(TEXTURE_RAW, ownHeaderTexture(width, height, argb));
}

std::string ownHeaderProblem(std::span<const uint8_t> block, uint16_t code) {
    if (block.size() < OWN_HEADER_BYTES)
        return "block of " + std::to_string(block.size()) + " bytes is shorter than its 16-byte header";
    // Values of 0x8000 and more come out negative, so the tests for sizes above 0 catch them.
    auto s16 = [&](int at) { return static_cast<int16_t>(block[at] << 8 | block[at + 1]); };
    const int iw = s16(0), ih = s16(2), tw = s16(4), th = s16(6), levels = s16(8);
    const auto format = static_cast<uint16_t>(s16(10)), type = static_cast<uint16_t>(s16(12));
    const int bpp = block[14], minBytes = block[15];
    if (iw <= 0 || ih <= 0)
        return "image size " + std::to_string(iw) + "x" + std::to_string(ih) + " is not above 0";
    if (!powerOfTwo(tw) || !powerOfTwo(th))
        return "texture size " + std::to_string(tw) + "x" + std::to_string(th) + " is not of powers of two";
    if (iw > tw || ih > th) return "the image is larger than its texture";
    if (levels < 1) return "level count " + std::to_string(levels) + " is below 1";
    // From here on the rules are for raw data; a compressed type has passed the common header
    // tests and gets its own.
    if (code != TEXTURE_RAW && code != TEXTURE_RAW2) return compressedTextureProblem(block, code);
    const int texel = texelBytes(format, type);
    if (texel == 0 || bpp != 8 * texel)
        return "format " + std::to_string(format) + " type " + std::to_string(type) + " with " +
               std::to_string(bpp) + " bits per pixel is no raw level GL reads";
    int64_t offset = OWN_HEADER_BYTES;
    int w = tw, h = th;
    for (int level = 0; level < levels; ++level) {
        // At 16 bits a texel, an 8x4 level takes 64 bytes and the 4x2 level after it 16. The
        // 64-bit product cannot overflow for sizes that fit in the header.
        const int64_t size = std::max<int64_t>(minBytes, int64_t{bpp} * w * h / 8);
        if (offset + size > static_cast<int64_t>(block.size()))
            return "level " + std::to_string(level) + " runs past the block of " +
                   std::to_string(block.size()) + " bytes";
        offset += size;
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
    }
    if (offset != static_cast<int64_t>(block.size()))
        return std::to_string(block.size() - offset) + " bytes follow the last level";
    return "";
}

std::vector<std::string> verifyTextureBlocks(const std::filesystem::path& dir) {
    std::vector<std::string> problems;
    auto read = [&](const std::string& name, std::vector<uint8_t>& out) {
        std::ifstream in(dir / name, std::ios::binary);
        if (!in) return false;
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    };
    // Each file walked once for the ids it holds, then once more per texture for its bytes.
    auto check = [&](const std::string& name, FileKind kind, int32_t fileId) {
        std::vector<uint8_t> bytes;
        // A file that cannot be opened adds no message here.
        if (!read(name, bytes)) return;
        try {
            for (const EntryInfo& e : readEntries(bytes, kind, -1, fileId)) {
                const auto code = static_cast<uint16_t>(e.word & CODE_MASK);
                // These entries only point to data in another file, which is checked under that
                // file's own name.
                if ((e.word & (FLAG_SUBPACK | FLAG_OWNFILE)) && kind == FileKind::Pack) continue;
                // PVR and DDS entries hold a whole file without the 16-byte header, so they go
                // straight to compressedTextureProblem.
                const bool file = code == TEXTURE_PVR || code == TEXTURE_DDS;
                if (layoutOf(code) != Layout::Texture && !file) continue;
                for (const EntryInfo& v : readEntries(bytes, kind, e.id, fileId)) {
                    if (v.id != e.id) continue;
                    std::vector<uint8_t> block;
                    block.reserve(v.values.size());
                    for (int64_t b : v.values) block.push_back(static_cast<uint8_t>(b));
                    const std::string why =
                        file ? compressedTextureProblem(block, code) : ownHeaderProblem(block, code);
                    if (!why.empty())
                        problems.push_back(name + ": texture " + std::to_string(e.id) + ": " + why);
                }
            }
        } catch (const std::exception& ex) {
            // An unreadable file costs only its own remaining checks; the other files are still
            // walked.
            problems.push_back(name + ": " + ex.what());
        }
    };
    std::vector<uint8_t> pack;
    if (!read("res.bin", pack)) return problems;
    std::vector<EntryInfo> entries;
    try {
        entries = readEntries(pack, FileKind::Pack);
    } catch (const std::exception&) {
        return problems;  // reported by the pack's own check
    }
    check("res.bin", FileKind::Pack, -1);
    std::vector<int> subPacks;
    for (const EntryInfo& e : entries) {
        if (e.word & FLAG_SUBPACK) {
            // Several entries can share one sub-pack, numbered in the low byte; listing it once
            // avoids repeated messages.
            if (std::find(subPacks.begin(), subPacks.end(), e.word & 0xFF) == subPacks.end())
                subPacks.push_back(e.word & 0xFF);
        } else if ((e.word & FLAG_OWNFILE) &&
                   (layoutOf(e.word & CODE_MASK) == Layout::Texture || (e.word & CODE_MASK) == TEXTURE_PVR ||
                    (e.word & CODE_MASK) == TEXTURE_DDS)) {
            // The file name is built from the entry's id, so id 12 is looked for in r12.bin.
            check("r" + std::to_string(e.id) + ".bin", FileKind::ResourceFile, e.id);
        }
    }
    for (int n : subPacks) check("g" + std::to_string(n) + ".bin", FileKind::SubPack, -1);
    return problems;
}

}  // namespace respack
