/*
 * Validates a frame, opens the target as a regular file and encodes the pixels row by row through
 * libpng. The caller owns the file and the row buffer, while encode owns just the libpng
 * structures and frees them on each way out. A failed encode or close removes the file.
 */
#include "platform/PngWriter.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Format.h"
#include "platform/RegularFile.h"

namespace platform {

namespace {
// libpng reports errors by longjmp: keep this frame free of objects with destructors.
bool encode(std::FILE* f, const Frame& frame, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // A libpng error in any call below lands back here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y) {
        // The row is copied because the frame is const and its alpha bytes must be overwritten.
        std::memcpy(row, frame.rgba.data() + static_cast<std::size_t>(y) * stride, stride);
        for (int x = 0; x < frame.width; ++x) row[x * 4 + 3] = 0xff;
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

bool PngWriter::write(const std::string& path, const Frame& frame, std::string& error) {
    // Four bytes per pixel with no padding: a 2 x 3 frame must hold exactly 24 bytes, which keeps
    // the row copies in range.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != static_cast<std::size_t>(frame.width) * frame.height * 4) {
        error = "screenshot: no frame to write";
        return false;
    }
    bool notRegular = false;
    const int fd = openRegularFileForWriting(path, false, notRegular);
    if (fd < 0) {
        error = core::msg("screenshot: cannot open ", path, ": ",
                          notRegular ? "not a regular file" : std::strerror(errno));
        return false;
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        // The message is built before close, which could change errno.
        error = core::msg("screenshot: cannot open ", path, ": ", std::strerror(errno));
        ::close(fd);
        return false;
    }
    // Allocated here rather than in encode, so a longjmp cannot skip its destructor.
    std::vector<uint8_t> row(static_cast<std::size_t>(frame.width) * 4);
    bool ok = encode(f, frame, row.data());
    // Closing flushes buffered data, so a full disk may show up only now; it also closes fd, which
    // f took over.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        error = "screenshot: writing " + path + " failed";
        std::remove(path.c_str());
    }
    return ok;
}

}  // namespace platform
