#pragma once
// The files of the binary's runs in the tests: a folder of the run's own, and its PNG shots read
// back as RGBA rows.
#include <png.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder /tmp/vortana-<tag>-<pid>, removed with all in it at the end.
struct RunFolder {
    std::filesystem::path path;
    explicit RunFolder(const std::string& tag)
        : path(std::filesystem::temp_directory_path() /
               ("vortana-" + tag + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> px;  // RGBA rows
    const uint8_t* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * width + x) * 4]; }
    // Pixels of the box (x, y, w, h) that pass the test.
    template <typename F>
    int count(int x, int y, int w, int h, F test) const {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += test(at(i, j)) ? 1 : 0;
        return n;
    }
};

// The picture, or an empty one (0 x 0) when the file cannot be read.
inline Shot readShot(const std::filesystem::path& file) {
    Shot s;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, file.c_str())) return s;
    img.format = PNG_FORMAT_RGBA;
    s.px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, s.px.data(), 0, nullptr)) return {};
    s.width = static_cast<int>(img.width);
    s.height = static_cast<int>(img.height);
    return s;
}

}  // namespace testsupport
