// The texture cache and the own-header texture decoder.
#include <algorithm>
#include <string>
#include <vector>

#include "base/Format.h"
#include "core/math/FM.h"
#include "core/resources/PackFormat.h"
#include "core/resources/RM.h"
#include "core/util/HashtableFast.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "render3d/opengles/RendererGLES.h"
#include "render3d/opengles/TextureInfo.h"

namespace render3d::opengles {

namespace gl = platform::gl;

namespace {

// Caches GL textures by integer id and fills them from resources on first use. A bind looks first
// at the record kept for its unit, then in the cache, and only then loads, uploads and unloads the
// resource. The unit records mirror what GL has bound on units 0 and 1, so code that changes a
// binding or deletes a texture must update them too. Each entry carries the frame of its last use
// and an external flag, and the flush reads both to choose what to drop. Textures with the 16-byte
// header are checked here before their levels reach GL.
constexpr int32_t OWN_HEADER_BYTES = 16;

// The casts to uint8_t stop a byte of 0x80 or more from sign-extending over its neighbour. The
// 16-bit result is signed, so bytes FF 38 give -200.
int32_t readShort(const core::ByteArray& b, int32_t at) {
    return static_cast<int16_t>((static_cast<uint8_t>((*b)[at]) << 8) | static_cast<uint8_t>((*b)[at + 1]));
}

// Prints the low 16 bits only, always as four digits: 6408 gives 0x1908.
std::string hex(int32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
    return s;
}

// GL enums can have the top bit set. 0x8363 would come out of readShort as -31901 and match no
// constant; the mask restores 33635.
int32_t readUShort(const core::ByteArray& b, int32_t at) { return readShort(b, at) & 0xFFFF; }

// Bytes per texel of a raw level as GL reads it; 0 for a pair GL ES 1.1 does not take.
int32_t rawTexelBytes(int32_t format, int32_t type) {
    if (type == gl::UNSIGNED_BYTE) {
        switch (format) {
            case gl::RGBA:
                return 4;
            case gl::RGB:
                return 3;
            case gl::LUMINANCE_ALPHA:
                return 2;
            case gl::LUMINANCE:
            case gl::ALPHA:
                return 1;
            default:
                return 0;
        }
    }
    // A packed type holds all channels in one 16-bit value, so it fits just one format and the
    // size does not depend on a channel count.
    if (type == gl::UNSIGNED_SHORT_5_6_5) return format == gl::RGB ? 2 : 0;
    if (type == gl::UNSIGNED_SHORT_4_4_4_4 || type == gl::UNSIGNED_SHORT_5_5_5_1)
        return format == gl::RGBA ? 2 : 0;
    return 0;
}

}  // namespace

// A plain lookup: it neither loads a missing texture nor marks a present one as used.
std::shared_ptr<TextureInfo> RendererGLES::zptr_getTextureInfo(int32_t texture) {
    return texture < 0 || !mTextureCache ? nullptr : mTextureCache->get(texture);
}

std::shared_ptr<TextureInfo> RendererGLES::zptr_cacheTexture(int32_t texture, int32_t unit) {
    auto info = std::make_shared<TextureInfo>();
    // Without GL the caller still gets an object, but it is blank and stays out of the cache.
    if (!mGL) return info;
    uint32_t name = 0;
    mGL->glGenTextures(1, &name);
    core::RM::load(texture);
    info->glName = name;
    const int32_t type = core::RM::getType(texture);
    // The entry is stored whatever the upload yields, so a texture that is refused below is not
    // loaded again at each request.
    mTextureCache->put(texture, info);
    setActiveTexture(unit);
    mGL->glBindTexture(gl::TEXTURE_2D, name);
    // A texture without mipmaps is complete only with filters that need none.
    mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, gl::LINEAR);
    mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, gl::LINEAR);
    // The bound pass set its filters and wraps on the texture objects that existed then; one
    // made now (also a discarded one made again under a batch) takes them at the next bind.
    flushMaterial();
    int32_t mipmaps = 0;
    switch (type) {
        // The last argument selects how the levels after the shared header are stored: 0 raw, 1
        // paletted, 2 compressed.
        case core::pack::TEXTURE_RAW:
        case core::pack::TEXTURE_RAW2:
            mipmaps = loadOGLTexture(texture, *info, 0);
            break;
        case core::pack::TEXTURE_PALETTE:
            mipmaps = loadOGLTexture(texture, *info, 1);
            break;
        case core::pack::TEXTURE_COMPRESSED:
            mipmaps = loadOGLTexture(texture, *info, 2);
            break;
        case core::pack::TEXTURE_PVR:
            mipmaps = loadPVRTexture(texture, *info);
            break;
        case core::pack::TEXTURE_DDS:
            mipmaps = loadDDSTexture(texture, *info);
            break;
        default:
            debug::Debug::logOnce(
                core::msg("texture.type.", texture),
                core::msg("renderer: texture ", texture,
                          type == 0 ? " names no resource"
                                    : core::msg(" has resource type ", type,
                                                ", which is not a texture this renderer reads"),
                          "; it has no image"));
            break;
    }
    // Balances the load above. It must follow the upload, which reads the resource's bytes; GL
    // keeps its own copy of them.
    core::RM::unload(texture);
    info->hasMipmaps = mipmaps;
    info->external = core::RM::isExternal(texture);
    return info;
}

// Makes sure a texture is cached without binding it for a draw. A hit leaves the GL bindings
// alone; a miss uploads through unit 1.
std::shared_ptr<TextureInfo> RendererGLES::zptr_defineTexture(int32_t texture) {
    if (texture < 0 || !mTextureCache) return nullptr;
    ++mTextureRequests;
    std::shared_ptr<TextureInfo> info = mTextureCache->get(texture);
    if (!info) {
        info = zptr_cacheTexture(texture, gl::TEXTURE1);
        // The upload changed unit 1's binding behind its record.
        mUnitRecordIds[1] = -1;
        mUnitRecords[1].reset();
    }
    info->lastUsedFrame = getCurrentFrame();
    return info;
}

std::shared_ptr<TextureInfo> RendererGLES::zptr_bindTexture(int32_t texture, int32_t unit) {
    const int32_t u = unit - gl::TEXTURE0;
    // Records exist for two units only, and the slot indexes them directly.
    if (u != 0 && u != 1) return nullptr;
    const auto slot = static_cast<std::size_t>(u);
    // The unit already holds this texture, so no GL call is made and no request is counted.
    if (mUnitRecordIds[slot] == texture) return mUnitRecords[slot];
    if (texture < 0 || !mTextureCache || !mGL) return nullptr;
    ++mTextureRequests;
    std::shared_ptr<TextureInfo> info = mTextureCache->get(texture);
    if (info) {
        ++mCacheHitBinds;
        setActiveTexture(unit);
        mGL->glBindTexture(gl::TEXTURE_2D, info->glName);
    } else {
        // Caching leaves the new texture bound on this unit, so this branch needs no bind of its
        // own.
        info = zptr_cacheTexture(texture, unit);
    }
    mUnitRecordIds[slot] = texture;
    mUnitRecords[slot] = info;
    info->lastUsedFrame = getCurrentFrame();
    return info;
}

// Clearing the flag exempts the texture from flushTextureLRU. The lock ends with the entry: after
// a discard, caching sets the flag anew from the resource.
void RendererGLES::lockTexture(int32_t texture) {
    std::shared_ptr<TextureInfo> info = zptr_defineTexture(texture);
    if (info) info->external = false;
}

void RendererGLES::discardTexture(int32_t texture) {
    if (texture < 0 || !mTextureCache) return;
    std::shared_ptr<TextureInfo> info = mTextureCache->remove(texture);
    if (!info) return;
    if (mGL) mGL->glDeleteTextures(1, &info->glName);
    // Deleting a texture unbinds it in GL. A record left behind would make the next bind of this
    // id return early with nothing bound.
    for (std::size_t u = 0; u < mUnitRecordIds.size(); ++u) {
        if (mUnitRecordIds[u] != texture) continue;
        mUnitRecordIds[u] = -1;
        mUnitRecords[u].reset();
    }
}

void RendererGLES::flushTextureLRU(int32_t frames) {
    if (!mTextureCache) return;
    // With frames 10 at frame 100 the limit is 90: a texture last used in frame 89 goes, one used
    // in frame 90 stays.
    const int32_t limit = getCurrentFrame() - frames;
    mTextureCache->resetKeyEnumeration();
    while (mTextureCache->advanceKeyEnumeration()) {
        const int32_t key = mTextureCache->getKeyEnumeration();
        std::shared_ptr<TextureInfo> info = mTextureCache->get(key);
        if (info && info->external && info->lastUsedFrame < limit) discardTexture(key);
    }
}

int32_t RendererGLES::createRenderTarget(int32_t texture, int32_t width, int32_t height) {
    // An id that is already cached is returned as it is; the requested width and height are then
    // ignored.
    if (texture >= 0 && mTextureCache->get(texture)) return texture;
    if (!mGL) return -1;
    uint32_t name = 0;
    mGL->glGenTextures(1, &name);
    if (texture < 0) texture = mNextRenderTarget--;
    auto info = std::make_shared<TextureInfo>();
    info->glName = name;
    info->imageWidth = width;
    info->imageHeight = height;
    info->textureWidth = core::math::FM::nextPowerOfTwo(width);
    info->textureHeight = core::math::FM::nextPowerOfTwo(height);
    info->invWidth = info->textureWidth > 0 ? 1.0f / static_cast<float>(info->textureWidth) : 0.0f;
    info->invHeight = info->textureHeight > 0 ? 1.0f / static_cast<float>(info->textureHeight) : 0.0f;
    // The entry must be cached before the bind, which would otherwise load a resource under the
    // caller's id. No pixel storage is made here; makeSnapShot defines level 0.
    mTextureCache->put(texture, info);
    zptr_bindTexture(texture, gl::TEXTURE0);
    mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, gl::LINEAR);
    mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, gl::LINEAR);
    return texture;
}

void RendererGLES::makeSnapShot(int32_t texture) {
    std::shared_ptr<TextureInfo> info = zptr_bindTexture(texture, gl::TEXTURE0);
    if (!info || !mGL) return;
    // Copies from the framebuffer's origin at the full texture size, not the image size, and
    // redefines level 0 as RGB.
    mGL->glCopyTexImage2D(gl::TEXTURE_2D, 0, gl::RGB, 0, 0, info->textureWidth, info->textureHeight, 0);
}

// Own header, big-endian: image width, image height, texture width, texture height, level count
// (int16 each), GL internal format, GL pixel type (uint16), bits per pixel, minimum level bytes
// (uint8); the levels follow at byte 16, level 0 first.
int32_t RendererGLES::loadOGLTexture(int32_t texture, TextureInfo& info, int32_t mode) {
    core::ByteArray block = core::RM::getOGLTexture(texture);
    auto refuse = [&](const std::string& why) {
        debug::Debug::log(core::msg("renderer: texture ", texture, ": ", why, "; it has no image"));
        return 0;
    };
    if (!block) return refuse("no bytes");
    const int32_t length = block->length();
    if (length < OWN_HEADER_BYTES)
        return refuse(core::msg("block of ", length, " bytes is shorter than its header"));
    const int32_t imageW = readShort(block, 0), imageH = readShort(block, 2);
    const int32_t texW = readShort(block, 4), texH = readShort(block, 6);
    const int32_t levels = readShort(block, 8);
    const int32_t format = readUShort(block, 10), pixelType = readUShort(block, 12);
    const int32_t bitsPerPixel = static_cast<uint8_t>((*block)[14]);
    const int32_t minLevelBytes = static_cast<uint8_t>((*block)[15]);
    // The fields are signed, so a stored size above 32767 reads as negative and is refused here as
    // well. This also guards the divisions below.
    if (imageW <= 0 || imageH <= 0 || texW <= 0 || texH <= 0)
        return refuse(core::msg("sizes ", imageW, "x", imageH, " in ", texW, "x", texH, " are not above 0"));
    if (levels <= 0) return refuse(core::msg("level count ", levels, " is not above 0"));
    // The sizes are set before the format checks, so a texture whose levels are refused still
    // reports its dimensions.
    info.imageWidth = imageW;
    info.imageHeight = imageH;
    info.textureWidth = texW;
    info.textureHeight = texH;
    info.invWidth = 1.0f / static_cast<float>(texW);
    info.invHeight = 1.0f / static_cast<float>(texH);
    if (mode == 1) return loadPalettedLevels(texture, block, format, levels, texW, texH);
    if (mode == 2)
        return loadCompressedLevels(texture, block, format, levels, minLevelBytes, bitsPerPixel, texW, texH);
    if (mode != 0) return refuse(core::msg("mode ", mode, " is not a kind of level this renderer reads"));
    const int32_t texel = rawTexelBytes(format, pixelType);
    // The header states the texel size twice, through format and type and as bits. They must
    // agree: RGB with 5_6_5 takes 2 bytes and so needs 16.
    if (texel == 0 || bitsPerPixel != 8 * texel)
        return refuse(core::msg("format ", hex(format), " type ", hex(pixelType), " with ", bitsPerPixel,
                                " bits per pixel is no raw level GL reads"));
    int64_t offset = OWN_HEADER_BYTES;
    int32_t w = texW, h = texH, uploaded = 0;
    for (int32_t level = 0; level < levels; ++level) {
        // Small levels are padded to the minimum: at 32 bits a 4x2 level takes 32 bytes, and a 1x1
        // level takes 4, or 32 if that is the minimum. The 64-bit product matters, since 32767 x
        // 32767 x 32 does not fit in 32 bits.
        const int64_t size = std::max<int64_t>(minLevelBytes, int64_t{bitsPerPixel} * w * h / 8);
        if (offset + size > length) {
            debug::Debug::log(core::msg("renderer: texture ", texture, ": level ", level, " (", size,
                                        " bytes at ", offset, ") runs past the block of ", length,
                                        " bytes; the levels from there are not uploaded"));
            break;
        }
        mGL->glTexImage2D(gl::TEXTURE_2D, level, format, w, h, 0, format, pixelType, block->data() + offset);
        ++uploaded;
        offset += size;
        // Each side halves separately and stops at 1, as GL expects of a mipmap chain: 8x2, 4x1,
        // 2x1, 1x1.
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
    }
    // Counts the levels that were really uploaded, so a chain cut short after level 0 reports no
    // mipmaps.
    return uploaded > 1 ? 1 : 0;
}

}  // namespace render3d::opengles
