// The paletted and compressed texture formats: own-header paletted and compressed levels, PVR
// version 2 and DDS with ATC. Formats this GL does not take are decoded to RGBA on the CPU with
// the same level walk and sizes, so the texture's sizes and mipmap flag are those the compressed
// upload would give.
#include <algorithm>
#include <string>

#include "base/Format.h"
#include "core/graphics/TextureCodec.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "render3d/opengles/PVRTextureHeader.h"
#include "render3d/opengles/RendererGLES.h"
#include "render3d/opengles/TextureInfo.h"

namespace render3d::opengles {

namespace gl = platform::gl;
namespace texcodec = core::graphics::texcodec;

namespace {

// Texture data starts after this many bytes in a block with its own header, and after the next
// constant in a DDS block.
constexpr int32_t kOwnHeaderBytes = 16;
constexpr int32_t kDdsHeaderBytes = 128;
// Larger sides than GL's limit here are damage, not textures.
constexpr int32_t kMaxSide = 16384;

// Prints the low 16 bits as four digits, enough for GL's format names: 35840 gives 0x8C00.
std::string hex(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
    return s;
}

// Does no range check: callers compare the offset and size with the block's length first.
const uint8_t* bytes(const core::ByteArray& block, int64_t offset) {
    return reinterpret_cast<const uint8_t*>(block->data()) + offset;
}

// Puts the number together byte by byte, so neither the alignment of the offset nor the byte order
// of the machine matters. Bytes 01 02 00 00 give 513.
uint32_t le32(const core::ByteArray& block, int32_t at) {
    const uint8_t* p = bytes(block, at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The image size is the one the resource reports, the texture size the one GL holds; they can
// differ. The texture sides are divided by, so they must not be 0.
void setSizes(TextureInfo& info, int32_t imageW, int32_t imageH, int32_t texW, int32_t texH) {
    info.imageWidth = imageW;
    info.imageHeight = imageH;
    info.textureWidth = texW;
    info.textureHeight = texH;
    info.invWidth = 1.0f / static_cast<float>(texW);
    info.invHeight = 1.0f / static_cast<float>(texH);
}

}  // namespace

// Uploads one level to the bound texture, as it is when GL knows the format, otherwise decoded to
// RGBA in mDecoded, which is reused from level to level. False means the decoder refused the data
// and nothing was uploaded for this level.
bool RendererGLES::uploadCompressedLevel(int32_t level, uint32_t format, int32_t w, int32_t h,
                                         const uint8_t* data, int32_t size) {
    bool decode = false, ok = true;
    if (texcodec::isPvrtc(format) && !mSupportsPVRTC) {
        decode = true;
        bool twoBpp = format == uint32_t(gl::COMPRESSED_RGB_PVRTC_2BPPV1_IMG) ||
                      format == uint32_t(gl::COMPRESSED_RGBA_PVRTC_2BPPV1_IMG);
        ok = texcodec::decodePvrtc(twoBpp, data, size_t(size), w, h, mDecoded);
    } else if (texcodec::isAtc(format) && !mSupportsATC) {
        decode = true;
        ok = texcodec::decodeAtc(format, data, size_t(size), w, h, mDecoded);
    } else if (format == uint32_t(gl::ETC1_RGB8_OES) && !mSupportsETC1) {
        decode = true;
        ok = texcodec::decodeEtc1(data, size_t(size), w, h, mDecoded);
    }
    if (!ok) return false;
    if (decode)
        mGL->glTexImage2D(gl::TEXTURE_2D, level, gl::RGBA, w, h, 0, gl::RGBA, gl::UNSIGNED_BYTE,
                          mDecoded.data());
    else
        mGL->glCompressedTexImage2D(gl::TEXTURE_2D, level, int32_t(format), w, h, 0, size, data);
    return true;
}

// Gives the bound texture a small image so that it can still be drawn. The image size stays that
// of the resource, at least 1 per side, while the texture size becomes 2x2. The message appears
// once per texture.
void RendererGLES::uploadPlaceholder(int32_t texture, TextureInfo& info, const std::string& why) {
    debug::Debug::logOnce(
        core::msg("texture.format.", texture),
        core::msg("renderer: texture ", texture, ": ", why, "; a 2x2 placeholder is shown"));
    static const uint8_t kTexels[16] = {255, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255, 255};
    mGL->glTexImage2D(gl::TEXTURE_2D, 0, gl::RGBA, 2, 2, 0, gl::RGBA, gl::UNSIGNED_BYTE, kTexels);
    setSizes(info, std::max(1, core::RM::getWidth(texture)), std::max(1, core::RM::getHeight(texture)), 2, 2);
}

// Returns 1 when the texture has mipmaps and 0 when it has one level or no image.
int32_t RendererGLES::loadPalettedLevels(int32_t texture, const core::ByteArray& block, int32_t format,
                                         int32_t levels, int32_t w, int32_t h) {
    const int32_t length = block->length();
    const int32_t want = texcodec::palettedSize(uint32_t(format), w, h, levels);
    if (want < 0) {
        debug::Debug::log(core::msg("renderer: texture ", texture, ": format ", hex(uint32_t(format)),
                                    " is not paletted; it has no image"));
        return 0;
    }
    // GL checks the size exactly: the palette and every level, nothing more.
    if (length - kOwnHeaderBytes != want) {
        debug::Debug::log(core::msg("renderer: texture ", texture, ": paletted data of ",
                                    length - kOwnHeaderBytes, " bytes, ", want,
                                    " expected; it has no image"));
        return 0;
    }
    if (mSupportsPaletted) {
        // For paletted formats one call carries the palette and the whole chain, and the level
        // argument is zero or negative to tell how many levels follow: 4 levels are passed as -3.
        mGL->glCompressedTexImage2D(gl::TEXTURE_2D, 1 - levels, format, w, h, 0, length - kOwnHeaderBytes,
                                    bytes(block, kOwnHeaderBytes));
    } else {
        // The decoder gets the full data each time, because the levels share the palette at its
        // start. A side never drops below 1: at level 5, 64x16 becomes 2x1.
        for (int32_t level = 0; level < levels; ++level) {
            texcodec::decodePaletted(uint32_t(format), bytes(block, kOwnHeaderBytes), size_t(want), w, h,
                                     level, mDecoded);
            int32_t lw = std::max(1, w >> level), lh = std::max(1, h >> level);
            mGL->glTexImage2D(gl::TEXTURE_2D, level, gl::RGBA, lw, lh, 0, gl::RGBA, gl::UNSIGNED_BYTE,
                              mDecoded.data());
        }
    }
    return levels > 1 ? 1 : 0;
}

// Walks the levels behind the 16-byte header, halving the sides, and stops at the first one that
// does not fit or cannot be decoded. Levels uploaded before that stay. Returns 1 when more than
// one got through, otherwise 0; no placeholder is set here.
int32_t RendererGLES::loadCompressedLevels(int32_t texture, const core::ByteArray& block, int32_t format,
                                           int32_t levels, int32_t minBytes, int32_t bitsPerPixel, int32_t w,
                                           int32_t h) {
    const int32_t length = block->length();
    if (texcodec::isPvrtc(uint32_t(format)) && !texcodec::pvrtcSidesFit(w, h)) {
        debug::Debug::log(core::msg("renderer: texture ", texture, ": format ", hex(uint32_t(format)),
                                    " cannot hold a level of ", w, "x", h, "; it has no image"));
        return 0;
    }
    int64_t offset = kOwnHeaderBytes;
    int32_t uploaded = 0;
    for (int32_t level = 0; level < levels; ++level) {
        const int32_t size = texcodec::compressedLevelSize(uint32_t(format), minBytes, bitsPerPixel, w, h);
        // A size of 0 or less would keep the offset from moving on, so it ends the walk too. The
        // offset is 64 bits wide, so the sum cannot overflow.
        if (size <= 0 || offset + size > length) {
            debug::Debug::log(core::msg("renderer: texture ", texture, ": level ", level, " (", size,
                                        " bytes at ", offset, ") runs past the block of ", length,
                                        " bytes; the levels from there are not uploaded"));
            break;
        }
        if (!uploadCompressedLevel(level, uint32_t(format), w, h, bytes(block, offset), size)) break;
        ++uploaded;
        offset += size;
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
    }
    return uploaded > 1 ? 1 : 0;
}

// Checks the header before using any of it, and puts up the placeholder with the reason when a
// check fails. Returns the mipmap flag of uploadCompressedChain, or 0 with a placeholder.
int32_t RendererGLES::loadPVRTexture(int32_t texture, TextureInfo& info) {
    core::ByteArray block = core::RM::getBytes(texture);
    PVRTextureHeader header(block);
    if (!header.isValid()) {
        uploadPlaceholder(texture, info, "the PVR block is shorter than its header");
        return 0;
    }
    // The low byte of the flags is the pixel type; the other bits are masked off before the
    // comparison.
    const uint32_t pixelType = header.pixelFormatFlags() & 0xFF;
    const int32_t w0 = header.width(), h0 = header.height(), mipmaps = header.mipmapCount();
    if (pixelType != texcodec::kPvrTypePvrtc2 && pixelType != texcodec::kPvrTypePvrtc4) {
        uploadPlaceholder(texture, info, core::msg("PVR pixel type ", hex(pixelType), " is not PVRTC"));
        return 0;
    }
    // Bounding the sides and the mipmap count here keeps the level sizes computed from them, and
    // the staging buffer, within reason.
    if (w0 <= 0 || h0 <= 0 || w0 > kMaxSide || h0 > kMaxSide || mipmaps < 0 || mipmaps > 15) {
        uploadPlaceholder(texture, info, core::msg("PVR sizes ", w0, "x", h0, " with ", mipmaps, " mipmaps"));
        return 0;
    }
    if (!texcodec::pvrtcSidesFit(w0, h0)) {
        uploadPlaceholder(texture, info, core::msg("PVRTC cannot hold a level of ", w0, "x", h0));
        return 0;
    }
    const int32_t bpp = header.bitsPerPixel() == 4 ? 4 : 2;
    const uint32_t format = texcodec::pvrFormat(bpp, header.alphaMask());
    // Set before the upload: if no level gets through, uploadPlaceholder overwrites these sizes
    // with its own.
    setSizes(info, core::RM::getWidth(texture), core::RM::getHeight(texture), w0, h0);
    // The PVR header counts the mipmaps without the base level, hence the added 1: a count of 3
    // means 4 levels.
    return uploadCompressedChain(texture, info, block, "PVR", PVRTextureHeader::BYTES, mipmaps + 1, format,
                                 w0, h0,
                                 [bpp](int32_t w, int32_t h) { return texcodec::pvrLevelSize(bpp, w, h); });
}

int32_t RendererGLES::loadDDSTexture(int32_t texture, TextureInfo& info) {
    core::ByteArray block = core::RM::getBytes(texture);
    if (!block || block->length() < kDdsHeaderBytes) {
        uploadPlaceholder(texture, info, "the DDS block is shorter than its header");
        return 0;
    }
    // Height comes before width in a DDS header. Sides read as unsigned but too big for int32_t
    // turn negative and fail the check below.
    const int32_t h0 = int32_t(le32(block, 12)), w0 = int32_t(le32(block, 16));
    // A count of 0 means a file without mipmaps, which still has its base level.
    const int32_t levels = std::max<int32_t>(1, int32_t(le32(block, 28)));
    const uint32_t fourCC = le32(block, 84);
    const uint32_t format = texcodec::ddsAtcFormat(fourCC);
    if (format == 0) {
        // GL ES has no use for the other FourCCs; a zero-byte upload would leave no image at all.
        std::string code;
        // The code's characters lie in the file from the lowest byte up. Unprintable ones become
        // question marks to keep the log readable.
        for (int i = 0; i < 4; ++i) {
            char c = char(fourCC >> (8 * i));
            code += (c >= 32 && c < 127) ? c : '?';
        }
        uploadPlaceholder(texture, info, "DDS FourCC \"" + code + "\" is not ATC");
        return 0;
    }
    if (w0 <= 0 || h0 <= 0 || w0 > kMaxSide || h0 > kMaxSide || levels > 16) {
        uploadPlaceholder(texture, info, core::msg("DDS sizes ", w0, "x", h0, " with ", levels, " levels"));
        return 0;
    }
    const int32_t blockBytes = texcodec::atcBlockBytes(format);
    setSizes(info, core::RM::getWidth(texture), core::RM::getHeight(texture), w0, h0);
    return uploadCompressedChain(
        texture, info, block, "DDS", kDdsHeaderBytes, levels, format, w0, h0,
        [blockBytes](int32_t w, int32_t h) { return texcodec::ddsLevelSize(blockBytes, w, h); });
}

// Uploads the levels that lie one after another from offset, with levelSize giving the bytes of
// each. PVR and DDS share it and differ in header length and size rule. Returns 1 when more than
// one level was uploaded.
int32_t RendererGLES::uploadCompressedChain(int32_t texture, TextureInfo& info, const core::ByteArray& block,
                                            const char* kind, int64_t offset, int32_t levels, uint32_t format,
                                            int32_t w0, int32_t h0,
                                            const std::function<int32_t(int32_t, int32_t)>& levelSize) {
    // Sized once for the base level; a levelSize that grew for smaller sides would overrun the
    // buffer.
    mStaging.resize(size_t(levelSize(w0, h0)));
    int32_t w = w0, h = h0, uploaded = 0;
    std::string cut;
    for (int32_t level = 0; level < levels; ++level) {
        const int32_t size = levelSize(w, h);
        // Tested before the copy, so a short block is never read past its end.
        if (offset + size > block->length()) {
            cut = core::msg(kind, " level ", level, " (", size, " bytes at ", offset,
                            ") runs past the block of ", block->length(), " bytes");
            break;
        }
        std::copy_n(bytes(block, offset), size, mStaging.begin());
        if (!uploadCompressedLevel(level, format, w, h, mStaging.data(), size)) break;
        ++uploaded;
        offset += size;
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
    }
    // Without any level the texture gets the placeholder, with the cut as the reason or, if none
    // was noted, the failed decoding. If some levels were uploaded before the cut, they are kept
    // and the cut is only logged.
    if (uploaded == 0)
        uploadPlaceholder(texture, info,
                          cut.empty() ? core::msg("no ", kind, " level could be decoded") : cut);
    else if (!cut.empty())
        debug::Debug::log(
            core::msg("renderer: texture ", texture, ": ", cut, "; the levels from there are not uploaded"));
    return uploaded > 1 ? 1 : 0;
}

}  // namespace render3d::opengles
