// Pixel tests of the platform 2D context on small surfaces.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>

#include "platform/Font.h"
#include "platform/Graphics.h"
#include "platform/Image.h"
#include "support/PixelSet.h"

using platform::Graphics;
using platform::Image;
using testsupport::box;
using testsupport::PixelSet;
using testsupport::unite;

namespace {

constexpr uint32_t W = 0xFFFFFFFFu;  // a fresh mutable image
// Red at full alpha, though the fill test sets its colour with another top byte.
constexpr uint32_t R = 0xFFFF0000u;

// Compares against white, so a test that paints in white sees nothing here.
PixelSet painted(const Image& img) { return testsupport::changed(img, W); }

}  // namespace

// Each case draws on a fresh 8 x 8 image, so neither the clip nor the translation of one case
// reaches the next.
TEST(PlatformGraphics, FillAndOutlineRectangles) {
    struct Case {
        const char* name;
        void (*draw)(Graphics&);
        PixelSet expected;
    };
    // The outline of (1, 1, 3, 2) takes columns 1 to 4 and rows 1 to 3, so it is 4 x 3 pixels. The
    // four sides share their corners.
    const PixelSet outline = unite({box(1, 1, 4, 1), box(1, 3, 4, 1), box(1, 1, 1, 3), box(4, 1, 1, 3)});
    // The fill from (-5, -5) of size 7 x 8 ends at column 1 and row 2, which leaves 2 x 3 pixels
    // inside. The huge rectangle's right edge is INT32_MIN + INT32_MAX = -1, left of the image, so
    // nothing is painted.
    const Case cases[] = {
        {"fill", [](Graphics& g) { g.fillRect(2, 3, 3, 2); }, box(2, 3, 3, 2)},
        {"fill past the edges", [](Graphics& g) { g.fillRect(-5, -5, 7, 8); }, box(0, 0, 2, 3)},
        {"fill empty", [](Graphics& g) { g.fillRect(2, 2, 0, 5); }, {}},
        {"outline is (w+1) x (h+1)", [](Graphics& g) { g.drawRect(1, 1, 3, 2); }, outline},
        {"outline of size 0 is a point", [](Graphics& g) { g.drawRect(3, 3, 0, 0); }, {{3, 3}}},
        {"translated fill",
         [](Graphics& g) {
             g.translate(2, 1);
             g.fillRect(0, 0, 2, 2);
         },
         box(2, 1, 2, 2)},
        {"fill inside a clip",
         [](Graphics& g) {
             g.setClip(1, 1, 2, 2);
             g.fillRect(0, 0, 8, 8);
         },
         box(1, 1, 2, 2)},
        {"clip moves with the translation",
         [](Graphics& g) {
             // The clip is fixed in image pixels when it is set: the later translation leaves it
             // at pixels 1 and 2. The fill then runs from -8 + 3 = -5 to 10 and covers it.
             g.setClip(1, 1, 2, 2);
             g.translate(3, 3);
             g.fillRect(-8, -8, 16, 16);
         },
         box(1, 1, 2, 2)},
        {"clipRect intersects",
         [](Graphics& g) {
             g.setClip(0, 0, 4, 4);
             // Columns and rows 0 to 3 meet 2 to 5, which leaves 2 and 3.
             g.clipRect(2, 2, 4, 4);
             g.fillRect(0, 0, 8, 8);
         },
         box(2, 2, 2, 2)},
        {"huge rectangle", [](Graphics& g) { g.fillRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); }, {}},
    };
    for (const Case& c : cases) {
        auto img = Image::createImage(8, 8);
        auto g = img->getGraphics();
        // The top byte 0x12 is not taken as alpha: the pixels below must come out as 0xFFFF0000.
        g->setColor(0x12FF0000);
        c.draw(*g);
        EXPECT_EQ(painted(*img), c.expected) << c.name;
        for (auto [x, y] : c.expected) EXPECT_EQ(img->getPixel(x, y), R) << c.name << " draws opaque";
    }
}

TEST(PlatformGraphics, LinesIncludeBothEnds) {
    struct Case {
        int x1, y1, x2, y2;
        PixelSet expected;
    };
    // A line may run right to left, and its clipped part keeps the pixels of the whole line. From
    // (0, 0) to (4, 2) the height grows by a half per column: 0, 0.5, 1, 1.5, 2 gives rows 0, 1,
    // 1, 2, 2, the halves going up. The last case spans more columns than an int32_t can count.
    const Case cases[] = {
        {0, 0, 0, 3, box(0, 0, 1, 4)},
        {3, 2, 0, 2, box(0, 2, 4, 1)},
        {2, 2, 2, 2, {{2, 2}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {-10, 5, 20, 5, box(0, 5, 8, 1)},
        {-100, -100, 100, 100, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        {INT32_MIN, 3, INT32_MAX, 3, box(0, 3, 8, 1)},
    };
    // No colour is set, so the check relies on a new context starting with a colour other than
    // white.
    for (const Case& c : cases) {
        auto img = Image::createImage(8, 8);
        auto g = img->getGraphics();
        g->drawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(painted(*img), c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST(PlatformGraphics, ClipStaysInsideTheImage) {
    auto img = Image::createImage(10, 6);
    auto g = img->getGraphics();
    g->setClip(-5, -5, 100, 100);
    EXPECT_EQ(g->getClipX(), 0);
    EXPECT_EQ(g->getClipY(), 0);
    EXPECT_EQ(g->getClipWidth(), 10);
    EXPECT_EQ(g->getClipHeight(), 6);
    // The getters answer in translated coordinates: the clip still covers the whole image, but its
    // left edge now reads 0 - 3 = -3.
    g->translate(3, 2);
    EXPECT_EQ(g->getClipX(), -3);
    EXPECT_EQ(g->getClipY(), -2);
    g->clipRect(0, 0, 2, 2);
    EXPECT_EQ(g->getClipX(), 0);
    EXPECT_EQ(g->getClipWidth(), 2);
    // A rectangle that misses the clip leaves width 0, not a negative width.
    g->clipRect(50, 50, 2, 2);
    EXPECT_EQ(g->getClipWidth(), 0);
    // Translated, this fill would cover the whole image, so only the empty clip can keep it blank.
    g->fillRect(-10, -10, 40, 40);
    EXPECT_TRUE(painted(*img).empty());
}

TEST(PlatformGraphics, ImagesAndRegionsByAnchor) {
    // The values number the pixels 1 to 6 row by row, so a colour read back tells which source
    // pixel landed there.
    const int32_t argb[6] = {int32_t(0xFF000001), int32_t(0xFF000002), int32_t(0xFF000003),
                             int32_t(0xFF000004), int32_t(0xFF000005), int32_t(0xFF000006)};
    auto src = Image::createRGBImage(argb, 6, 3, 2, true);
    struct Case {
        int x, y, anchor;
        int left, top;  // where pixel (0, 0) of the 3 x 2 image lands
    };
    // The anchor names the point of the image that lies at (4, 4). Right and bottom give 4 - 3 = 1
    // and 4 - 2 = 2; the centre gives 4 - 3 / 2 = 3, the half width rounded down, and 4 - 2 / 2 =
    // 3.
    const Case cases[] = {
        {4, 4, 0, 4, 4},
        {4, 4, Graphics::TOP | Graphics::LEFT, 4, 4},
        {4, 4, Graphics::RIGHT | Graphics::BOTTOM, 1, 2},
        {4, 4, Graphics::HCENTER | Graphics::VCENTER, 3, 3},
        {4, 4, Graphics::HCENTER | Graphics::RIGHT | Graphics::VCENTER | Graphics::BOTTOM, 1,
         2},  // right, bottom win
    };
    for (const Case& c : cases) {
        auto img = Image::createImage(8, 8);
        img->getGraphics()->drawImage(src, c.x, c.y, c.anchor);
        EXPECT_EQ(painted(*img), box(c.left, c.top, 3, 2)) << c.anchor;
        EXPECT_EQ(img->getPixel(c.left, c.top), 0xFF000001u);
        EXPECT_EQ(img->getPixel(c.left + 2, c.top + 1), 0xFF000006u);
    }
    // A region: the 2 x 1 piece at (1, 1), right-anchored at (5, 0).
    auto img = Image::createImage(8, 8);
    // Row 1, columns 1 and 2 hold the values 5 and 6. With the right edge at 5 and a width of 2,
    // the piece starts at column 3.
    img->getGraphics()->drawRegion(src, 1, 1, 2, 1, 5, 0, Graphics::RIGHT | Graphics::TOP);
    EXPECT_EQ(painted(*img), box(3, 0, 2, 1));
    EXPECT_EQ(img->getPixel(3, 0), 0xFF000005u);
    EXPECT_EQ(img->getPixel(4, 0), 0xFF000006u);
    // A region reaching outside its image draws only the part inside.
    img = Image::createImage(8, 8);
    // Cutting the region keeps its offset: source column -1 would land at 0, so column 0 lands at
    // 1. Only row 1 lies inside the source, and it lands at row 0.
    img->getGraphics()->drawRegion(src, -1, 1, 10, 10, 0, 0, 0);
    EXPECT_EQ(painted(*img), box(1, 0, 3, 1));
    EXPECT_EQ(img->getPixel(1, 0), 0xFF000004u);
    // Null images draw nothing.
    img->getGraphics()->drawImage(nullptr, 0, 0, 0);
}

TEST(PlatformGraphics, ImagesBlendByAlpha) {
    // Four alphas over blue: 0, 128, 255 and 1.
    const int32_t argb[4] = {int32_t(0x00FF0000), int32_t(0x80FF0000), int32_t(0xFF00FF00),
                             int32_t(0x01000000)};
    auto src = Image::createRGBImage(argb, 4, 4, 1, true);
    auto img = Image::createImage(4, 1);
    auto g = img->getGraphics();
    g->setColor(0x0000FF);
    g->fillRect(0, 0, 4, 1);
    g->drawImage(src, 0, 0, 0);
    EXPECT_EQ(img->getPixel(0, 0), 0xFF0000FFu);  // alpha 0 leaves the target
    EXPECT_EQ(img->getPixel(1, 0), 0xFF80007Fu);  // (255*128 + 127)/255 red, (255*127 + 127)/255 blue
    EXPECT_EQ(img->getPixel(2, 0), 0xFF00FF00u);
    // Black at alpha 1 takes one step off the blue: (255*254 + 127)/255 = 254, which is 0xFE.
    EXPECT_EQ(img->getPixel(3, 0), 0xFF0000FEu);
    // Without processAlpha the same array is opaque.
    auto opaque = Image::createRGBImage(argb, 4, 4, 1, false);
    EXPECT_EQ(opaque->getPixel(0, 0), 0xFFFF0000u);
    // Over a transparent pixel the source is copied.
    EXPECT_EQ(Graphics::blend(0x00000000u, 0x80FF0000u), 0x80FF0000u);
}

TEST(PlatformGraphics, DrawRGBWithRowLengthAndClip) {
    // A 4 x 3 array with row length 5 (one spare column); each value names its place.
    std::vector<int32_t> px(15);
    // Row and column take one hex digit each: 0x13 is row 1, column 3. The spare column is filled
    // too, so a wrong row length would show up in the values.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i) px[j * 5 + i] = int32_t(0xFF000000u | (j << 4) | i);
    auto img = Image::createImage(8, 8);
    auto g = img->getGraphics();
    g->translate(1, 1);
    g->setClip(0, 0, 3, 2);
    // The array starts at x = -1, which is image column 0 after the translation, while the clip
    // covers columns 1 to 3 and rows 1 and 2. Pixel (3, 2) therefore shows array column 3 of row
    // 1.
    g->drawRGB(px.data(), px.size(), 0, 5, -1, 0, 4, 3, true);
    EXPECT_EQ(painted(*img), box(1, 1, 3, 2));
    EXPECT_EQ(img->getPixel(1, 1), 0xFF000001u);  // column 0 fell left of the clip
    EXPECT_EQ(img->getPixel(3, 2), 0xFF000013u);

    // Reading past the array throws before drawing; pixels outside the clip are never read.
    img = Image::createImage(8, 8);
    g = img->getGraphics();
    // The fourth row would end at index 3*5 + 3 = 18, past the 15 values. The next call fails at
    // the other end, starting at index -1.
    EXPECT_THROW(g->drawRGB(px.data(), px.size(), 0, 5, 0, 0, 4, 4, true), core::IndexOutOfBoundsException);
    EXPECT_THROW(g->drawRGB(px.data(), px.size(), -1, 5, 0, 0, 4, 3, true), core::IndexOutOfBoundsException);
    EXPECT_TRUE(painted(*img).empty());
    g->setClip(0, 0, 4, 3);
    // The same size that threw above is accepted now: with three rows in the clip the highest
    // index read is 2*5 + 3 = 13.
    g->drawRGB(px.data(), px.size(), 0, 5, 0, 0, 4, 4, true);  // row 3 lies outside the clip
    EXPECT_EQ(painted(*img), box(0, 0, 4, 3));
    // A negative row length walks the array upwards.
    img = Image::createImage(8, 8);
    // The rows start at indices 10, 5 and 0, so the array's last row comes out on top.
    img->getGraphics()->drawRGB(px.data(), px.size(), 10, -5, 0, 0, 1, 3, false);
    EXPECT_EQ(img->getPixel(0, 0), 0xFF000020u);
    EXPECT_EQ(img->getPixel(0, 2), 0xFF000000u);
}

TEST(PlatformGraphics, StringsFollowTheirAnchor) {
    auto font = platform::Font::getDefaultFont();
    ASSERT_GT(font->getHeight(), 8);
    ASSERT_GT(font->getBaselinePosition(), 0);
    core::String text = u"Hi";
    int width = font->stringWidth(text);
    EXPECT_EQ(width, font->charWidth(u'H') + font->charWidth(u'i'));
    // The range reaches past the end of the text; only the one character left counts.
    EXPECT_EQ(font->substringWidth(text, 1, 5), font->charWidth(u'i'));

    // Gives the first and last painted column and row for the text anchored at (50, 30). With
    // nothing painted the right edge stays -1, below the left one, which the first assertion after
    // it catches.
    auto bounds = [&](int anchor) {
        auto img = Image::createImage(100, 60);
        auto g = img->getGraphics();
        g->drawString(text, 50, 30, anchor);
        auto s = painted(*img);
        int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
        for (auto [x, y] : s)
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        return std::array<int, 4>{x0, y0, x1, y1};
    };
    auto topLeft = bounds(Graphics::TOP | Graphics::LEFT);
    ASSERT_GE(topLeft[2], topLeft[0]) << "the string drew something";
    EXPECT_GE(topLeft[0], 50);
    EXPECT_GE(topLeft[1], 30);
    EXPECT_LT(topLeft[3], 30 + font->getHeight());
    // The other anchors are compared with the top-left result, not with fixed pixels, so the
    // checks hold whatever blank margin the font leaves around its glyphs.
    auto right = bounds(Graphics::TOP | Graphics::RIGHT);
    EXPECT_EQ(right[0], topLeft[0] - width);
    auto centre = bounds(Graphics::TOP | Graphics::HCENTER);
    EXPECT_EQ(centre[0], topLeft[0] - width / 2);
    auto bottom = bounds(Graphics::BOTTOM | Graphics::LEFT);
    EXPECT_EQ(bottom[1], topLeft[1] - font->getHeight());
    auto baseline = bounds(Graphics::BASELINE | Graphics::LEFT);
    EXPECT_EQ(baseline[1], topLeft[1] - font->getBaselinePosition());
    EXPECT_LT(baseline[3], 30 + 1) << "no ink below the baseline for 'Hi'";

    // Text partly outside the image and clip stays inside them.
    auto img = Image::createImage(6, 6);
    auto g = img->getGraphics();
    g->setClip(1, 1, 3, 3);
    g->drawString(u"WWWW", -3, -4, 0);
    for (auto [x, y] : painted(*img)) EXPECT_TRUE(x >= 1 && x < 4 && y >= 1 && y < 4);
}

TEST(PlatformGraphics, MissingFontFileIsAClearError) {
    try {
        // The message has to name the package to install as well as the paths tried; the last path
        // of the list is the one looked for.
        platform::Font::findFontFile({"/nonexistent/a.ttf", "/nonexistent/b.ttf"});
        FAIL() << "no exception";
    } catch (const core::IOException& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("fonts-dejavu-core"), std::string::npos) << what;
        EXPECT_NE(what.find("/nonexistent/b.ttf"), std::string::npos) << what;
    }
    EXPECT_THROW(platform::Font::load("/nonexistent/a.ttf", 16), core::IOException);
}

TEST(PlatformImage, MutableImagesAndTheirContexts) {
    auto img = Image::createImage(3, 2);
    EXPECT_TRUE(img->isMutable());
    EXPECT_EQ(img->stride(), 3);
    // Index 5 is the last pixel, row 1 * stride 3 + column 2; the fill below hits the same one.
    EXPECT_EQ(img->pixels()[5], W);
    auto g = img->getGraphics();
    EXPECT_EQ(g->getClipWidth(), 3);
    EXPECT_EQ(g->getClipHeight(), 2);
    EXPECT_EQ(g->getTarget(), img);
    g->setColor(0x123456);
    EXPECT_EQ(g->getColor(), 0x123456);
    g->fillRect(2, 1, 1, 1);
    EXPECT_EQ(img->pixels()[5], 0xFF123456u);
    const int32_t one = 0;
    auto fixed = Image::createRGBImage(&one, 1, 1, 1, true);
    EXPECT_FALSE(fixed->isMutable());
    EXPECT_THROW(fixed->getGraphics(), core::Exception);
    EXPECT_THROW(Image::createImage(0, 5), core::Exception);
    EXPECT_THROW(Image::createImage(5, Image::kMaxSide + 1), core::Exception);
    // A 1 x 2 image needs two values, and the array holds one.
    EXPECT_THROW(Image::createRGBImage(&one, 1, 2, 1, true), core::IndexOutOfBoundsException);
}

TEST(PlatformImage, DrawingAnImageOntoItself) {
    auto img = Image::createImage(4, 1);
    for (int i = 0; i < 4; ++i) img->pixels()[i] = 0xFF000000u | i;
    // Moving the row right by one onto itself must give 0, 0, 1, 2. A plain copy from left to
    // right would read pixels it had already overwritten and spread 0 over the whole row.
    img->getGraphics()->drawImage(img, 1, 0, 0);
    EXPECT_EQ(img->getPixel(1, 0), 0xFF000000u);
    EXPECT_EQ(img->getPixel(3, 0), 0xFF000002u);
}

namespace {
// Packs w * h * 4 bytes of RGBA into a PNG held in memory. The first write has no buffer and only
// reports the size needed; the second fills the buffer, which is then cut to the bytes really
// written.
std::vector<uint8_t> encodePNG(const std::vector<uint8_t>& rgba, int w, int h) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}
}  // namespace

TEST(PlatformImage, DecodesPNGAndRejectsBadData) {
    // Bytes come in as R, G, B, A and are read back as 0xAARRGGBB, so 1, 2, 3, 4 becomes
    // 0x04010203. The colour is not multiplied by alpha: the blue pixel with alpha 0 keeps its
    // blue.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4};
    auto bytes = encodePNG(rgba, 2, 2);
    auto img = Image::decodePNG(bytes.data(), bytes.size());
    ASSERT_EQ(img->getWidth(), 2);
    ASSERT_EQ(img->getHeight(), 2);
    EXPECT_FALSE(img->isMutable());
    EXPECT_EQ(img->getPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(img->getPixel(1, 0), 0x8000FF00u);
    EXPECT_EQ(img->getPixel(0, 1), 0x000000FFu);
    EXPECT_EQ(img->getPixel(1, 1), 0x04010203u);

    EXPECT_THROW(Image::decodePNG(nullptr, 0), core::IOException);
    // Seven bytes are one short of the PNG signature.
    EXPECT_THROW(Image::decodePNG(bytes.data(), 7), core::IOException);
    // The cuts fall inside the header chunk, just after it, and one byte before the 12-byte end
    // chunk, so even a nearly whole file is refused.
    for (std::size_t cut : {std::size_t{16}, std::size_t{40}, bytes.size() - 13}) {
        EXPECT_THROW(Image::decodePNG(bytes.data(), cut), core::IOException) << "truncated at " << cut;
    }
    std::vector<uint8_t> corrupt = bytes;
    // The signature and header stay intact, as does the end chunk; only what lies between is
    // damaged, so the failure has to come from decoding the contents.
    for (std::size_t i = 40; i < corrupt.size() - 12; ++i) corrupt[i] ^= 0x5A;
    EXPECT_THROW(Image::decodePNG(corrupt.data(), corrupt.size()), core::IOException);
}

TEST(PlatformImage, CreateImageFromBytesGivesNullForBadData) {
    std::vector<uint8_t> rgba = {1, 2, 3, 255};
    auto bytes = encodePNG(rgba, 1, 1);
    auto img = Image::createImage(bytes.data(), bytes.size());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->getPixel(0, 0), 0xFF010203u);
    // The same kind of truncated data makes decodePNG throw; this call answers with null instead.
    EXPECT_EQ(Image::createImage(bytes.data(), bytes.size() / 2), nullptr);
}
