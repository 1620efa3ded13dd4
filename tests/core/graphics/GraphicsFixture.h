#pragma once
// Resources for the 2D drawing tests: int array images, platform images and a sprite table put
// straight into the resource table, and the sine table the rotations need.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "SineTable.h"
#include "core/graphics/AbstractGraphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "localization/Text.h"
#include "platform/Image.h"
#include "support/PixelSet.h"

namespace gfxtest {

using testsupport::box;
using testsupport::changed;
using testsupport::PixelSet;
using testsupport::unite;

// The edges of r, for comparing rectangles (which have no value equality).
inline std::array<int, 4> edges(const core::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
inline std::array<int, 4> edges(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

// The statics the drawing code uses: pools, a fresh resource table, the image-graphics cache and
// a sine table.
inline void setUpGraphicsStatics() {
    core::Point::Point_globalStaticCreate();
    core::Rect::Rect_globalStaticCreate();
    core::RM::reset();
    core::RM::initialize();
    core::graphics::AbstractGraphics::AbstractGraphics_globalStaticCreate();
    core::math::FM::setSineTable(core::newArray<int16_t>(respack::buildSineTable()));
}

class GraphicsTest : public ::testing::Test {
  protected:
    void SetUp() override { setUpGraphicsStatics(); }

    // An int array (type 4) image whose pixel (x, y) is f(x, y).
    template <class F>
    static core::IntArray putInts(int id, int w, int h, F f) {
        auto a = core::newArray<int32_t>(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) (*a)[y * w + x] = static_cast<int32_t>(f(x, y));
        core::RM::setResource(a, id, 4, w, h);
        return a;
    }
    // A platform image (type 1) whose pixel (x, y) is f(x, y).
    template <class F>
    static std::shared_ptr<platform::Image> putImage(int id, int w, int h, F f) {
        std::vector<int32_t> px(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[y * w + x] = static_cast<int32_t>(f(x, y));
        auto img = platform::Image::createRGBImage(px.data(), px.size(), w, h, true);
        core::RM::setResource(img, id, 1, w, h);
        return img;
    }
    // A sprite table of 7-value rows as sprite table resource `id`, selected.
    static void putSprites(int id, const std::vector<std::array<int16_t, 7>>& rows) {
        std::vector<int16_t> v;
        for (const auto& r : rows) v.insert(v.end(), r.begin(), r.end());
        core::RM::setResource(core::newArray<int16_t>(v), id, 3, 7, static_cast<int>(rows.size()));
        core::RM::initSprites(id);
    }
};

}  // namespace gfxtest
