/*
 * Builds pixel surfaces from a fill colour, an ARGB array or PNG bytes, and hands out drawing
 * contexts for the mutable ones. The factories check both sides before they allocate, because the
 * constructor checks nothing. Array and PNG images start as zero-filled immutable surfaces whose
 * pixels the factory then writes directly, so they are finished before a caller sees them.
 */
#include "platform/Image.h"

#include <png.h>

#include <cstring>
#include <string>

#include "base/Types.h"
#include "platform/Graphics.h"

namespace platform {

namespace {
// Both limits are inclusive: 4096 x 4096 passes and needs 16,777,216 pixels, or 64 MiB.
void checkSize(int width, int height) {
    if (width <= 0 || height <= 0 || width > Image::kMaxSide || height > Image::kMaxSide)
        throw core::Exception("image size " + std::to_string(width) + " x " + std::to_string(height) +
                              " out of range");
}
}  // namespace

// The sides must already be checked: a negative one would turn into a huge std::size_t here.
Image::Image(int width, int height, bool isMutable, uint32_t fill)
    : mWidth(width),
      mHeight(height),
      mMutable(isMutable),
      mPixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

std::shared_ptr<Image> Image::createImage(int width, int height) {
    checkSize(width, height);
    return std::make_shared<Image>(width, height, true, 0xFFFFFFFFu);
}

std::shared_ptr<Image> Image::createRGBImage(const int32_t* argb, std::size_t length, int width, int height,
                                             bool processAlpha) {
    checkSize(width, height);
    std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // length counts pixels, not bytes; entries beyond width * height are ignored.
    if (argb == nullptr || length < n)
        throw core::IndexOutOfBoundsException("ARGB array of " + std::to_string(length) + " pixels for a " +
                                              std::to_string(width) + " x " + std::to_string(height) +
                                              " image");
    auto image = std::make_shared<Image>(width, height, false, 0u);
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t p = static_cast<uint32_t>(argb[i]);
        image->mPixels[i] = processAlpha ? p : (p | 0xFF000000u);
    }
    return image;
}

std::shared_ptr<Image> Image::decodePNG(const uint8_t* data, std::size_t length) {
    // The length test comes first because the signature check reads eight bytes.
    if (data == nullptr || length < 8 || png_sig_cmp(data, 0, 8) != 0)
        throw core::IOException("not a PNG file (" + std::to_string(length) + " bytes)");
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, length))
        throw core::IOException(std::string("corrupt PNG header: ") + png.message);
    // The header's size is checked before the pixel buffer is allocated, so a tiny file cannot
    // demand a huge one.
    if (png.width == 0 || png.height == 0 || png.width > static_cast<png_uint_32>(kMaxSide) ||
        png.height > static_cast<png_uint_32>(kMaxSide)) {
        png_image_free(&png);
        throw core::IOException("PNG size " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                                " out of range");
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on it; libpng then converts other colour
    // types to four bytes per pixel.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
        std::string why = png.message;
        png_image_free(&png);
        throw core::IOException("corrupt PNG data: " + why);
    }
    int w = static_cast<int>(png.width);
    int h = static_cast<int>(png.height);
    png_image_free(&png);
    auto image = std::make_shared<Image>(w, h, false, 0u);
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
        const uint8_t* p = &rgba[i * 4];
        // Bytes arrive as R, G, B, A: 10 20 30 FF in hex becomes 0xFF102030.
        image->mPixels[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    return image;
}

std::shared_ptr<Image> Image::createImage(const uint8_t* data, std::size_t length) {
    try {
        return decodePNG(data, length);
    } catch (const core::IOException&) {
        // Only decoding errors become null; anything else, such as a failed allocation, still
        // reaches the caller.
        return nullptr;
    }
}

std::shared_ptr<Graphics> Image::getGraphics() {
    if (!mMutable) throw core::Exception("an immutable image has no graphics context");
    // shared_from_this needs an image already owned by a shared_ptr, as the factories' images are.
    // Each call makes a separate context with its own clip and colour.
    return std::make_shared<Graphics>(shared_from_this());
}

uint32_t Image::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    return mPixels[static_cast<std::size_t>(y) * mWidth + x];
}

}  // namespace platform
