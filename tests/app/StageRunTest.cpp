// The 3D stage in the binary on the stepped clock: level 0 entered from the world map, shots in
// the intro and during the taps show the stage and the dancer, the same in two runs.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    const uint8_t* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

Rgba readPng(const fs::path& path) {
    Rgba out;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
    img.format = PNG_FORMAT_RGBA;
    out.px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr)) return {};
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    return out;
}

}  // namespace

TEST(StageRun, TheLevelShowsTheStageAndTheDancerTheSameInEveryRun) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    const fs::path tmp = fs::temp_directory_path() / ("vortana-stage-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    for (int run = 0; run < 2; ++run) {
        const fs::path dir = tmp / std::to_string(run);
        fs::create_directories(dir);
        std::ofstream(dir / "level.txt") << "11000 post A(24,2)\n"
                                            "12000 down 0 240 98\n"
                                            "12100 up 0 240 98\n"
                                            "13500 post A2(36, 23, 0)\n"
                                            "14500 post A2(37, 308, 0)\n"
                                            "15500 post A(5,3)\n"
                                         << "17000 shot " << (dir / "intro.png").string() << "\n"
                                         << "24000 shot " << (dir / "taps.png").string() << "\n";
        auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 800 --resources " +
                                                 built.string() + " --data-dir " + (dir / "save").string() +
                                                 " --input " + (dir / "level.txt").string());
        ASSERT_EQ(p.status, 0) << p.output;
    }
    for (const char* shot : {"intro.png", "taps.png"}) {
        SCOPED_TRACE(shot);
        const Rgba a = readPng(tmp / "0" / shot);
        ASSERT_EQ(a.width, 480);
        ASSERT_EQ(a.height, 320);
        const Rgba b = readPng(tmp / "1" / shot);
        ASSERT_EQ(a.px.size(), b.px.size());
        int differ = 0;
        for (std::size_t i = 0; i < a.px.size(); i += 4)
            differ += a.px[i] != b.px[i] || a.px[i + 1] != b.px[i + 1] || a.px[i + 2] != b.px[i + 2];
        // The stage and the dancer are the same in both runs; during the taps the heads-up
        // display's effects draw from the random numbers, which start from the clock's epoch.
        if (std::string(shot) == "intro.png")
            EXPECT_EQ(differ, 0);
        else
            EXPECT_LT(differ, 480 * 320 / 100);
        // The stage's floor below the dancer: the blue of its tiles.
        int floor = 0;
        for (int x = 0; x < 480; x += 4)
            for (int y = 200; y < 230; ++y) floor += a.at(x, y)[2] > a.at(x, y)[0] + 40;
        EXPECT_GT(floor, 500);
        // The dancer in the middle of the view: the colours of his clothes, not the backdrop's violet.
        int dancer = 0;
        for (int x = 215; x < 265; ++x)
            for (int y = 110; y < 200; ++y) {
                const uint8_t* c = a.at(x, y);
                dancer += (c[1] > c[0] + 40 && c[1] > c[2] + 40) || (c[0] > 100 && c[1] > 100 && c[2] > 100);
            }
        EXPECT_GT(dancer, 50);
    }
    fs::remove_all(tmp);
}
