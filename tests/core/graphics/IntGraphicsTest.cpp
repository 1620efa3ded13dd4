// Pixel tests of the int array graphics on small buffers.
#include "GraphicsFixture.h"
#include "core/graphics/IntGraphics.h"

using core::graphics::IGXGraphics;
using core::graphics::IntGraphics;
using namespace gfxtest;

namespace {
// Each test draws through an int array graphics on a small buffer and compares the set of changed
// pixels with a set built from boxes, so a missing pixel and a stray one both fail. Tests that
// carry on from earlier state share the fixture's 10 x 10 graphics, while table cases build a
// fresh one so that no clip or translation leaks between them. Images and sprites go in through
// the resource tables first and are then drawn by number. The later tests put guard values behind
// the buffer and replace the substring call to see how broken text is split.
constexpr int32_t C = static_cast<int32_t>(0x80FF0000u);  // the alpha byte is stored as given

class IntGraphicsTest : public GraphicsTest {
  protected:
    IntGraphics g{10, 10};
    PixelSet painted() { return changed(*g.getBuffer(), 10, 10); }
};
}  // namespace

TEST_F(IntGraphicsTest, LinesRectanglesAndFills) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each one gets
        // its graphics as the argument.
        void (*draw)(IntGraphics&);
        PixelSet expected;
    };
    const Case cases[] = {
        {"vertical line leaves out its lower end", [](IntGraphics& g) { g.drawLine(0, 0, 0, 5); },
         box(0, 0, 1, 5)},
        {"vertical line given upwards", [](IntGraphics& g) { g.drawLine(2, 5, 2, 0); }, box(2, 0, 1, 5)},
        {"horizontal line leaves out its right end", [](IntGraphics& g) { g.drawLine(4, 1, 1, 1); },
         box(1, 1, 3, 1)},
        {"a single point draws nothing", [](IntGraphics& g) { g.drawLine(3, 3, 3, 3); }, {}},
        {"diagonal",
         [](IntGraphics& g) { g.drawLine(0, 0, 4, 2); },
         {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}}},
        {"diagonal reversed",
         [](IntGraphics& g) { g.drawLine(4, 2, 0, 0); },
         {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}}},
        {"steep", [](IntGraphics& g) { g.drawLine(1, 0, 2, 3); }, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
        {"horizontal clipped to the row", [](IntGraphics& g) { g.drawLine(-10, 5, 20, 5); },
         box(0, 5, 10, 1)},
        {"long diagonal clipped by outcodes",
         [](IntGraphics& g) { g.drawLine(-10, -10, 20, 20); },
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
        {"diagonal wholly left of the clip", [](IntGraphics& g) { g.drawLine(-9, 0, -1, 8); }, {}},
        {"outline misses its bottom-right pixel", [](IntGraphics& g) { g.drawRect(0, 0, 4, 3); },
         unite({box(0, 0, 4, 1), box(0, 3, 4, 1), box(0, 0, 1, 3), box(4, 0, 1, 3)})},
        {"fill clipped to the buffer", [](IntGraphics& g) { g.fillRect(-5, -5, 10, 10); }, box(0, 0, 5, 5)},
        {"fill translated",
         [](IntGraphics& g) {
             // The shift is added to the rectangle: corner (0, 0) lands on (3, 4), and the 2 x 2
             // fill covers columns 3 to 4 and rows 4 to 5.
             g.translate(3, 4);
             g.fillRect(0, 0, 2, 2);
         },
         box(3, 4, 2, 2)},
        {"fill inside the clip",
         [](IntGraphics& g) {
             // The clip's far edges are exclusive: 2 + 3 = 5, so columns and rows 2 to 4 are
             // painted.
             g.setClip(2, 2, 3, 3);
             g.fillRect(0, 0, 10, 10);
         },
         box(2, 2, 3, 3)},
        {"translated line",
         [](IntGraphics& g) {
             // The line becomes (1, 1) to (4, 1) and still leaves out its right end, so x runs
             // from 1 to 3.
             g.translate(1, 1);
             g.drawLine(0, 0, 3, 0);
         },
         box(1, 1, 3, 1)},
        {"extreme coordinates",
         [](IntGraphics& g) { g.drawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); },
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
    };
    for (const Case& c : cases) {
        IntGraphics ig(10, 10);
        ig.setColor(C);
        c.draw(ig);
        PixelSet got = changed(*ig.getBuffer(), 10, 10);
        EXPECT_EQ(got, c.expected) << c.name;
        // The colour must arrive unchanged, alpha byte 0x80 included: drawing stores the value and
        // does not blend it with the buffer.
        for (auto [x, y] : got) EXPECT_EQ((*ig.getBuffer())[y * 10 + x], C) << c.name;
    }
}

// The table holds only slanted lines. Horizontal and vertical ones leave out an end pixel, so the
// count and the end point checks below would not hold for them.
TEST_F(IntGraphicsTest, LinesAreSymmetric) {
    for (auto [x1, y1, x2, y2] :
         std::vector<std::array<int, 4>>{{0, 0, 9, 4}, {1, 9, 7, 0}, {0, 3, 9, 5}, {2, 0, 5, 9}}) {
        IntGraphics a(10, 10), b(10, 10);
        a.drawLine(x1, y1, x2, y2);
        b.drawLine(x2, y2, x1, y1);
        PixelSet pa = changed(*a.getBuffer(), 10, 10);
        EXPECT_EQ(pa, changed(*b.getBuffer(), 10, 10));
        // A slanted line has one pixel per step along its longer axis, both ends included: (1, 9)
        // to (7, 0) spans 6 by 9 and gives 10 pixels.
        EXPECT_EQ(pa.size(), static_cast<std::size_t>(std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1));
        EXPECT_TRUE(pa.count({x1, y1}) && pa.count({x2, y2}));
    }
}

TEST_F(IntGraphicsTest, ClipAndTranslationStacks) {
    g.setClip(0, 0, 100, 100);
    g.pushClip();
    // With a clip pushed, clipRect cuts the saved clip and not the current one. Against the
    // current 10 to 30 the next rectangle at 50 would come out empty; against the saved 0 to 100
    // it fits whole.
    EXPECT_TRUE(g.clipRect(10, 10, 20, 20));
    EXPECT_EQ(edges(*g.getClip()), edges(10, 10, 20, 20));
    EXPECT_TRUE(g.clipRect(50, 50, 10, 10)) << "starts again from the saved clip";
    EXPECT_EQ(edges(*g.getClip()), edges(50, 50, 10, 10));
    // The rectangle starts at 200, past the saved clip's edge at 100, so nothing is left and the
    // call answers false.
    EXPECT_FALSE(g.clipRect(200, 200, 5, 5));
    g.fillRect(0, 0, 10, 10);
    EXPECT_TRUE(painted().empty()) << "an empty clip blocks drawing";
    g.popClip();
    EXPECT_EQ(edges(*g.getClip()), edges(0, 0, 100, 100));

    auto clip = g.getClip();  // the object itself follows later changes
    g.pushTranslation();
    // The clip is kept in user coordinates. Moving the origin by (10, 5) must move its edges by
    // (-10, -5), so that it stays on the same buffer pixels.
    g.translate(10, 5);
    EXPECT_EQ(clip->left, -10);
    EXPECT_EQ(clip->top, -5);
    EXPECT_EQ(g.getTranslation()->x, 10);
    // Setting is absolute: the repeated call must leave x at 3 and the clip's left edge at -3, not
    // add up to 6 and -6.
    g.setTranslation(3, 4);
    g.setTranslation(3, 4);
    EXPECT_EQ(g.getTranslation()->x, 3);
    EXPECT_EQ(clip->left, -3);
    // Popping restores the translation saved at (0, 0) and moves the clip back with it, which is
    // why its edges are 0 and 100 again below.
    g.popTranslation();
    EXPECT_EQ(g.getTranslation()->x, 0);
    EXPECT_EQ(g.getTranslation()->y, 0);
    EXPECT_EQ(edges(*clip), edges(0, 0, 100, 100));

    // Seven levels fit; the eighth push and pops below depth 0 are ignored.
    for (int i = 1; i <= 8; ++i) {
        // Round i saves a clip starting at i and a translation of i - 1. In round 8 only the two
        // pushes are dropped; its setClip and translate still take effect.
        g.setClip(i, i, 50, 50);
        g.pushClip();
        g.pushTranslation();
        g.translate(1, 0);
    }
    for (int i = 7; i >= 1; --i) {
        // Translation and clip come off in the reverse order of the pushes. The first round
        // discards what round 8 set and finds clip 7 and translation 6.
        g.popTranslation();
        g.popClip();
        EXPECT_EQ(g.getClip()->left, i) << i;
        EXPECT_EQ(g.getTranslation()->x, i - 1) << i;
    }
    g.popClip();
    g.popTranslation();
    EXPECT_EQ(g.getClip()->left, 1);
    EXPECT_EQ(g.getTranslation()->x, 0);
}

TEST_F(IntGraphicsTest, ColourFontAndUnsupportedOperations) {
    EXPECT_EQ(g.getColor(), -1);
    // setColor returns the colour it replaces, so a caller can put it back later; the first one
    // replaced is the initial -1.
    EXPECT_EQ(g.setColor(static_cast<int32_t>(0xFFFF0000u)), -1);
    EXPECT_EQ(g.setColor(5), static_cast<int32_t>(0xFFFF0000u));
    EXPECT_EQ(g.getColor(), 5);
    EXPECT_EQ(g.getFont(), 0);
    EXPECT_EQ(g.getAlpha(), 255);
    // Alpha is fixed at 255 here: the setter is accepted but has no effect.
    g.setAlpha(3);
    EXPECT_EQ(g.getAlpha(), 255);
    // Off-screen images are not offered by this graphics, so both forms answer -1 and there is no
    // graphics to fetch for an image number.
    EXPECT_EQ(g.createImage(-1, 4, 8, 8), -1);
    EXPECT_EQ(g.createImage(-1, 8, 8), -1);
    EXPECT_EQ(g.getImageGraphics(2926), nullptr);
    g.drawImageAlignedRotated(1, 0, 0, 0, 100);
    g.drawImageRegionScaled(1, 0, 0, 5, 5, 0, 0, 2, 2);
    g.drawSpriteScaled(0, 0, 0, 0, 0, 1024);
    EXPECT_TRUE(painted().empty());
}

TEST_F(IntGraphicsTest, ImagesSkipTransparentPixels) {
    // Column 0 alpha 0, column 1 alpha 1, column 2 opaque; values tell the source pixel.
    putInts(100, 3, 2, [](int x, int y) {
        // The low byte is row and column, one hex digit each: 0x12 is row 1, column 2. The top
        // byte is the alpha chosen by column.
        return (x == 0 ? 0x00FFFFFFu : x == 1 ? 0x01000000u : 0xFF000000u) | (y << 4) | x;
    });
    g.drawImage(100, 4, 4);
    // The 3 x 2 image starts at x = 4, but its column 0 has alpha 0 and is skipped, so painting
    // starts at x = 5.
    EXPECT_EQ(painted(), box(5, 4, 2, 2));
    // Alpha 1 already counts as visible, and the source value is copied as it is, without
    // blending.
    EXPECT_EQ((*g.getBuffer())[4 * 10 + 5], 0x01000001);
    EXPECT_EQ((*g.getBuffer())[5 * 10 + 6], static_cast<int32_t>(0xFF000012u));

    struct Case {
        // The anchor moves the corner away from (4, 4): right and bottom subtract the whole size,
        // 4 - 3 = 1 and 4 - 2 = 2; centring subtracts half, rounded down, 4 - 1 = 3 both ways.
        // When centre and edge flags are both set, centre wins.
        int anchor;
        int left, top;
    };
    for (Case c :
         {Case{0, 4, 4}, Case{IGXGraphics::RIGHT | IGXGraphics::BOTTOM, 1, 2},
          Case{IGXGraphics::HCENTER | IGXGraphics::VCENTER, 3, 3},
          Case{IGXGraphics::HCENTER | IGXGraphics::RIGHT | IGXGraphics::VCENTER | IGXGraphics::BOTTOM, 3,
               3}}) {
        IntGraphics ig(10, 10);
        ig.drawImageAligned(100, 4, 4, c.anchor);
        // One is added to the left edge because the image's transparent column 0 leaves no mark.
        EXPECT_EQ(changed(*ig.getBuffer(), 10, 10), box(c.left + 1, c.top, 2, 2)) << c.anchor;
    }
    // A region, and regions reaching outside the image, the clip or the buffer.
    IntGraphics r(10, 10);
    // The target point comes before the source point: row 1, columns 1 and 2 of the image go to
    // (8, 0), so the first value ends in 0x11.
    r.drawImageRegion(100, 8, 0, 1, 1, 2, 1);
    EXPECT_EQ(changed(*r.getBuffer(), 10, 10), box(8, 0, 2, 1));
    EXPECT_EQ((*r.getBuffer())[8], 0x01000011);
    IntGraphics out(10, 10);
    // Cutting the source must shift the target equally. Source (-5, -5) maps to (-1, -1), so image
    // pixel (0, 0) still lands on (4, 4) and the visible columns start at 5.
    out.drawImageRegion(100, -1, -1, -5, -5, 50, 50);
    EXPECT_EQ(changed(*out.getBuffer(), 10, 10), box(5, 4, 2, 2));
    // A resource that is not an int array draws nothing.
    core::RM::setResource(core::newArray<int16_t>(6), 101, 3, 3, 2);
    IntGraphics none(10, 10);
    none.drawImage(101, 0, 0);
    none.drawImage(-1, 0, 0);
    EXPECT_TRUE(changed(*none.getBuffer(), 10, 10).empty());
}

TEST_F(IntGraphicsTest, SpriteFrames) {
    // A 64 x 32 sheet: every pixel names its own place.
    putInts(200, 64, 32, [](int x, int y) { return 0xFF000000u | (y << 8) | x; });
    // A row holds the sheet's number, the frame count, the reference point, the frame's width and
    // height, and the frames per row.
    putSprites(2169, {{200, 8, 0, 0, 16, 16, 4}, {200, 2, 4, 16, 32, 16, 1}, {200, 1, 0, 0, 8, 8, 0}});
    IntGraphics big(80, 80);
    big.drawSprite(0, 20, 30, 5);  // column 1, row 1: sheet (16, 16, 16, 16)
    EXPECT_EQ(changed(*big.getBuffer(), 80, 80), box(20, 30, 16, 16));
    EXPECT_EQ((*big.getBuffer())[30 * 80 + 20], static_cast<int32_t>(0xFF000000u | (16 << 8) | 16));
    // The frame's last pixel, 15 further right and down, comes from sheet position (31, 31); this
    // catches a wrong row stride that the first pixel alone would not show.
    EXPECT_EQ((*big.getBuffer())[45 * 80 + 35], static_cast<int32_t>(0xFF000000u | (31 << 8) | 31));

    // One frame per row; reference point (4, 16); aligned by horizontal centre and bottom.
    IntGraphics al(120, 60);
    // Alignment comes first, then the reference point: x = 100 - 32 / 2 - 4 = 80 and y = 50 - 16 -
    // 16 = 18. Frame 1 starts at sheet row 16.
    al.drawSpriteAligned(1, 100, 50, 1, IGXGraphics::HCENTER | IGXGraphics::BOTTOM);
    EXPECT_EQ(changed(*al.getBuffer(), 120, 60), box(80, 18, 32, 16));
    EXPECT_EQ((*al.getBuffer())[18 * 120 + 80], static_cast<int32_t>(0xFF000000u | (16 << 8)));

    // No frames per row: a sheet of one column.
    IntGraphics column(80, 80);
    column.drawSprite(2, 10, 10, 0);
    EXPECT_EQ(changed(*column.getBuffer(), 80, 80), box(10, 10, 8, 8));

    // Sprites outside the table, no table: nothing.
    IntGraphics none(80, 80);
    none.drawSprite(3, 10, 10, 0);
    none.drawSprite(-1, 10, 10, 0);
    EXPECT_TRUE(changed(*none.getBuffer(), 80, 80).empty());
}

TEST_F(IntGraphicsTest, ClipsPastTheBufferNeverWriteOutside) {
    // A buffer of 6 x 4 with a guard band after it: drawing only ever touches the 24 pixels.
    auto px = core::newArray<int32_t>(24 + 16);
    for (int i = 24; i < 40; ++i) (*px)[i] = 0x5A5A5A5A;
    IntGraphics ig(6, 4, px);
    // The clip is far larger than the buffer, so only the cut to the buffer's own bounds keeps the
    // following calls off the guard band.
    ig.setClip(-100, -100, 1000, 1000);
    putInts(100, 20, 20, [](int, int) { return 0xFF00FF00u; });
    putSprites(2169, {{100, 4, 0, 0, 10, 10, 2}});
    ig.setColor(7);
    ig.fillRect(-50, -50, 200, 200);
    // The outline's sides lie at x = -1 and 7 and at y = -1 and 5, just beyond each edge of the 6
    // x 4 buffer.
    ig.drawRect(-1, -1, 8, 6);
    // Each line passes through (0, 0), so the sweep enters and leaves the buffer at many slopes.
    for (int i = -20; i < 20; ++i) ig.drawLine(-30, i, 30, -i);
    ig.drawImage(100, -5, -5);
    ig.drawSprite(0, 3, 2, 3);
    ig.translate(4, 3);
    ig.fillRect(-1, -1, 50, 50);
    for (int i = 24; i < 40; ++i) EXPECT_EQ((*px)[i], 0x5A5A5A5A) << i;
    EXPECT_EQ(ig.getBufferWidth(), 6);
    EXPECT_EQ(ig.getBufferHeight(), 4);

    // An array shorter than width x height is drawn in its whole rows only.
    auto shortArr = core::newArray<int32_t>(14);
    // 14 elements hold 14 / 6 = 2 whole rows. The fill may change 12 of them, and the two left
    // over must stay untouched.
    IntGraphics s(6, 4, shortArr);
    s.fillRect(0, 0, 6, 4);
    EXPECT_EQ(changed(*shortArr, 6, 2, 0).size(), 12u);
    EXPECT_EQ((*shortArr)[12], 0);
}

namespace {
// Records the lines a broken text is handed to.
class RecordingIntGraphics : public IntGraphics {
  public:
    RecordingIntGraphics() : IntGraphics(4, 4) {}
    std::vector<std::array<int, 5>> calls;
    // The override keeps the numbers in call order, start, length, x, y, anchor, and leaves out
    // the text number.
    void drawSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                       int32_t anchor) override {
        calls.push_back({start, length, x, y, anchor});
    }
};
}  // namespace

TEST_F(IntGraphicsTest, BrokenTextLines) {
    int h = localization::Text::getFontHeight(0);
    // The first element is the line count, followed by a start and a length for each line; the
    // middle line here has length 0.
    auto lines = core::newArray<int16_t>({3, 0, 5, 6, 0, 7, 4});
    struct Case {
        int anchor;
        int firstY;
    };
    // For three lines the first one moves up by two line heights with BOTTOM and by one with
    // VCENTER; otherwise it stays at y. The anchor itself is handed on unchanged to each line.
    for (Case c : {Case{0, 100}, Case{IGXGraphics::BOTTOM, 100 - 2 * h}, Case{IGXGraphics::VCENTER, 100 - h},
                   Case{IGXGraphics::BASELINE, 100}}) {
        RecordingIntGraphics r;
        r.drawText(7, lines, 10, 100, c.anchor);
        ASSERT_EQ(r.calls.size(), 2u) << "the empty middle line draws nothing";
        EXPECT_EQ(r.calls[0], (std::array<int, 5>{0, 5, 10, c.firstY, c.anchor}));
        EXPECT_EQ(r.calls[1], (std::array<int, 5>{7, 4, 10, c.firstY + 2 * h, c.anchor}))
            << "but takes its height";
    }
    // A line count beyond the array is cut to the lines it holds.
    RecordingIntGraphics r;
    // The count claims 9 lines, but after it there is room for just one start and length pair.
    r.drawText(7, core::newArray<int16_t>({9, 0, 2}), 0, 0, 0);
    EXPECT_EQ(r.calls.size(), 1u);
}
