#pragma once
// The runtime's image: an ARGB8888 surface, row by row, one uint32 0xAARRGGBB per pixel.
// Mutable images (createImage) start opaque white and have their own 2D context; immutable ones
// come from ARGB arrays or PNG files. The canvas's off-screen buffer is a mutable image: the shell
// presents it from pixels() / stride().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class Graphics;

class Image : public std::enable_shared_from_this<Image> {
  public:
    // Largest side accepted from callers and from PNG headers; keeps w * h * 4 well inside memory.
    static constexpr int kMaxSide = 4096;

    // A new mutable w x h image, all pixels 0xFFFFFFFF. Throws core::Exception for a side <= 0 or
    // above kMaxSide.
    static std::shared_ptr<Image> createImage(int width, int height);
    // An immutable copy of w x h pixels from argb (row length w); without processAlpha every pixel
    // is made opaque. Throws core::Exception when the sizes are bad or the array is too short.
    static std::shared_ptr<Image> createRGBImage(const int32_t* argb, std::size_t length, int width,
                                                 int height, bool processAlpha);
    // Decodes a PNG file held in memory into an immutable image. Throws core::IOException naming
    // what is wrong for truncated, corrupt or oversized data.
    static std::shared_ptr<Image> decodePNG(const uint8_t* data, std::size_t length);
    // The runtime's image from encoded bytes: decodePNG, or null when the bytes do not decode.
    static std::shared_ptr<Image> createImage(const uint8_t* data, std::size_t length);

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    bool isMutable() const { return mMutable; }

    // A new 2D context drawing on this image (whole image clip, no translation, black, the
    // default font). Throws core::Exception for an immutable image.
    std::shared_ptr<Graphics> getGraphics();

    // The pixels, row-major, stride() pixels per row (stride() * 4 bytes): what the shell uploads.
    const uint32_t* pixels() const { return mPixels.data(); }
    uint32_t* pixels() { return mPixels.data(); }
    int stride() const { return mWidth; }
    // Pixel (x, y), or 0 outside the image.
    uint32_t getPixel(int x, int y) const;

    Image(int width, int height, bool isMutable, uint32_t fill);

  private:
    int mWidth;
    int mHeight;
    bool mMutable;
    std::vector<uint32_t> mPixels;
};

}  // namespace platform
