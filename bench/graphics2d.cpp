// Software 2D drawing on a 320 x 480 screen: the pixel-buffer graphics' fills, lines and image
// copies, and the device graphics' rotated images through the transform buffer. Goal: a full
// frame of such work well inside the 33 ms frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "SineTable.h"
#include "core/graphics/AbstractGraphics.h"
#include "core/graphics/IntGraphics.h"
#include "core/graphics/MIDP20Graphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "platform/Image.h"

namespace {

constexpr int IMAGE = 100;

// Each benchmark calls this before its timed loop, so building the tables and the picture is not
// measured. RM is reset first, so every benchmark starts with the same single picture under IMAGE.
void setUp() {
    core::Point::Point_globalStaticCreate();
    core::Rect::Rect_globalStaticCreate();
    core::RM::reset();
    core::RM::initialize();
    core::graphics::AbstractGraphics::AbstractGraphics_globalStaticCreate();
    core::math::FM::setSineTable(core::newArray<int16_t>(respack::buildSineTable()));
    auto px = core::newArray<int32_t>(64 * 64);
    // Each seventh pixel is 0 and the rest keep 0x80 in the top byte, since i stays below 4096: i
    // = 7 gives 0, i = 8 gives 0x80000008. As 64 is not a multiple of 7, the zeros shift one
    // column left per row.
    for (int i = 0; i < 64 * 64; ++i) (*px)[i] = (i % 7 == 0) ? 0 : static_cast<int32_t>(0x80000000u | i);
    core::RM::setResource(px, IMAGE, 4, 64, 64);
}

void BM_IntGraphicsFillScreen(benchmark::State& state) {
    setUp();
    core::graphics::IntGraphics g(320, 480);
    // The rectangle overhangs the screen by 10 pixels on every side, so clipping is timed too,
    // while the item count below takes only the 320 x 480 visible pixels.
    for (auto _ : state) g.fillRect(-10, -10, 340, 500);
    state.SetItemsProcessed(state.iterations() * 320 * 480);
}
BENCHMARK(BM_IntGraphicsFillScreen);

void BM_IntGraphicsDiagonalLines(benchmark::State& state) {
    setUp();
    core::graphics::IntGraphics g(320, 480);
    int i = 0;
    for (auto _ : state) {
        // Both ends stay off the screen: x starts between -50 and -34, y ends between 488 and 510.
        g.drawLine(-50 + i % 17, -30, 370, 510 - i % 23);
        ++i;
    }
}
BENCHMARK(BM_IntGraphicsDiagonalLines);

void BM_IntGraphicsImageCopy(benchmark::State& state) {
    setUp();
    core::graphics::IntGraphics g(320, 480);
    int i = 0;
    // x runs from -20 to 279, so some copies hang over the left or right edge.
    for (auto _ : state) g.drawImage(IMAGE, (i++ * 13) % 300 - 20, 100);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_IntGraphicsImageCopy);

void BM_DeviceRotatedImage(benchmark::State& state) {
    setUp();
    auto screen = platform::Image::createImage(320, 480);
    core::graphics::MIDP20Graphics g;
    g.setGraphics(screen->getGraphics());
    int angle = 0;
    for (auto _ : state) {
        // The angle grows before the call, so the first draw uses 7 and successive draws differ.
        g.drawImageAlignedRotated(IMAGE, 160, 240, 0, angle += 7);
        g.flushInternals();
    }
    state.SetItemsProcessed(state.iterations() * 65 * 65);
}
BENCHMARK(BM_DeviceRotatedImage);

}  // namespace

BENCHMARK_MAIN();
