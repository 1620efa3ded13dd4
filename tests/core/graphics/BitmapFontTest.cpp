// Bitmap fonts drawn into pixels: glyphs land where the font data says, anchors, the missing-glyph
// box, the shared glyph-index cache, and what drawing leaves behind.
#include <functional>

#include "TextContent.h"
#include "core/graphics/AbstractGraphics.h"
#include "core/graphics/IntGraphics.h"
#include "core/graphics/MIDP20Graphics.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "platform/Image.h"
#include "support/PixelGraphics.h"
#include "support/TextFixture.h"

using core::graphics::BitmapFont;
using core::graphics::IGXGraphics;
using localization::Text;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Builds a font from three resources found by number: 1250 holds the glyph table, 1270 the sheet
// of pixels, and 1241 the definition that names both. setFontDefinition is called once the others
// are in place. Text ids in the tests are positions in the list given to texts.
class BitmapFontTest : public textfixture::TextTest {
  protected:
    // A hand-made font: 'A' is a 5 x 10 block standing on the baseline, advance 6; 'g' a 3 x 4
    // block reaching 2 below the baseline, advance 4; metrics extra 2, ascent 10, descent 3, space 5.
    void handFont(int spacing = 0) {
        // A piece is sheet x, sheet y, offset x, offset y, width and height, with offset y counted
        // upwards from the baseline. For 'g', -2 puts the bottom of its 4 rows 2 below the
        // baseline.
        std::vector<respack::FontGlyph> glyphs = {{u'A', 6, {{0, 0, 0, 0, 5, 10}}},
                                                  {u'g', 4, {{5, 0, 0, -2, 3, 4}}}};
        textfixture::putBytes(1250, respack::writeFontData({2, 10, 3, 5, spacing}, glyphs));
        // The 8 columns hold the glyphs side by side, 'A' in 0 to 4 and 'g' in 5 to 7. Solid white
        // shows where a piece landed, but not which part of the sheet it came from.
        textfixture::putInts(1270, 8, 10, std::vector<int32_t>(80, static_cast<int32_t>(kWhite)));
        // One row of six values per font; the last is the font's colour, the green that shows up
        // in the log of the missing-glyph test.
        textfixture::putInts(1241, 6, 1, {1250, 1270, 0, 0, 0, static_cast<int32_t>(0xFF00FF00)});
        Text::setFontDefinition(1241);
    }
    void texts(std::vector<core::String> t) {
        // Pads with empty strings, so ids 0 to 39 exist whatever a test supplies, while an id such
        // as 77 has no text.
        t.resize(std::max<std::size_t>(t.size(), 40));
        putStrings(0, t);
        Text::sLanguageIndex = -1;
        Text::setLocale(0);
    }
};

bool same(const PixelGraphics& a, const PixelGraphics& b) { return a.pixels == b.pixels; }

}  // namespace

// The expected picture is worked out apart from BitmapFont, from the glyph table and the sheet,
// and compared pixel for pixel, so a stray pixel anywhere fails too.
TEST_F(BitmapFontTest, GeneratedFontDrawsItsGlyphsWhereTheFontTableSays) {
    const core::String text = u"Vortana 日本!";
    respack::FontSpec spec;
    spec.faces = {{"truetype/dejavu/DejaVuSans.ttf", 0}, {"opentype/noto/NotoSansCJK-Regular.ttc", 0}};
    spec.pixelSize = 16;
    auto font = respack::rasterizeFont(spec, text);
    textfixture::putBytes(1250, font.data);
    textfixture::putInts(1270, font.sheet.width, font.sheet.height, respack::sheetCells(font.sheet));
    textfixture::putInts(1241, 6, 1, {1250, 1270, 0, 0, 0, -1});
    Text::setFontDefinition(1241);
    texts({text});

    PixelGraphics g(220, 40);
    BitmapFont::drawString(g, 0, 0, 4, 6, 0);

    // Walk the text as the font table describes it and compare every glyph's box with the sheet.
    auto data = respack::readFontData(font.data);
    int pen = 4;
    // With anchor 0 the given y is the top of the line, and the baseline lies one ascent below it.
    const int baseline = 6 + data.metrics.ascent;
    std::vector<uint32_t> expected(g.pixels.size(), 0);
    for (char16_t c : text) {
        if (c == u' ') {
            pen += data.metrics.spaceAdvance + data.metrics.spacing;
            continue;
        }
        auto index = respack::findGlyph(data, c);
        ASSERT_TRUE(index) << static_cast<int>(c);
        const auto& glyph = data.glyphs[static_cast<std::size_t>(*index)];
        for (const auto& p : glyph.pieces) {
            // Rows run downwards while dy runs upwards, so a piece's top is the baseline less its
            // height less dy.
            const int px = pen + p.dx, py = baseline - p.h - p.dy;
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x) {
                    uint32_t s = font.sheet.at(p.sx + x, p.sy + y);
                    // Transparent sheet pixels are skipped, so the empty margin of one piece
                    // cannot wipe out a neighbour's ink where their boxes overlap.
                    if (s >> 24) expected[static_cast<std::size_t>((py + y) * g.width + px + x)] = s;
                }
        }
        pen += glyph.advance + data.metrics.spacing;
    }
    EXPECT_EQ(g.pixels, expected);
    // Keeps two empty pictures from passing as equal.
    EXPECT_GT(g.inked().w, 100);
    // The width includes the advance and spacing of the last character, so it equals the pen's
    // whole way from x = 4.
    EXPECT_EQ(BitmapFont::getStringWidth(0, text), pen - 4);
    // The Japanese glyphs come from the sheet like all others.
    auto ni = respack::findGlyph(data, u'日');
    ASSERT_TRUE(ni);
    EXPECT_FALSE(data.glyphs[static_cast<std::size_t>(*ni)].pieces.empty());
}

TEST_F(BitmapFontTest, MetricsAndBaseline) {
    handFont();
    texts({u"A", u"Ag"});
    // The extra 2, the ascent 10 and the descent 3 add up to the height.
    EXPECT_EQ(BitmapFont::getHeight(0), 15);
    EXPECT_EQ(BitmapFont::getDecent(0), 3);
    PixelGraphics g(40, 60);
    BitmapFont::drawString(g, 0, 0, 10, 40, IGXGraphics::BASELINE);
    // top at 40 - (15 - 3) = 28, baseline 38: the block covers rows 28 .. 37
    auto box = g.inked();
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 28);
    EXPECT_EQ(box.w, 5);
    EXPECT_EQ(box.h, 10);
    PixelGraphics h(40, 60);
    // 'g' starts at x = 6, after the advance of 'A'. Its 4 rows run from 8 to 11 around the
    // baseline at 10, so row 12 is empty and the ink is 12 rows high.
    BitmapFont::drawString(h, 0, 1, 0, 0, 0);  // anchor 0: top left at (0, 0); 'g' hangs below
    EXPECT_EQ(h.at(6, 9), kWhite);
    EXPECT_EQ(h.at(6, 11), kWhite);
    EXPECT_EQ(h.at(6, 12), 0u);
    EXPECT_EQ(h.inked().h, 12);
}

// For a 12 x 15 text at (50, 50), centring takes off 6 across or 7 down, RIGHT 12 and BOTTOM 15.
// Where flags clash, HCENTER beats RIGHT, BOTTOM beats VCENTER, and VCENTER beats BASELINE, which
// alone would give 50 - 12 = 38.
TEST_F(BitmapFontTest, AnchorPrecedence) {
    handFont();
    texts({u"AA"});  // 12 wide, 15 high
    struct Case {
        int anchor;
        int x, y;  // expected top-left of the first block
    } cases[] = {
        {0, 50, 50},
        {IGXGraphics::LEFT | IGXGraphics::TOP, 50, 50},
        {IGXGraphics::HCENTER, 44, 50},
        {IGXGraphics::RIGHT, 38, 50},
        {IGXGraphics::HCENTER | IGXGraphics::RIGHT, 44, 50},  // centring wins
        {IGXGraphics::VCENTER, 50, 43},                       // 15 >> 1 = 7
        {IGXGraphics::BOTTOM, 50, 35},
        {IGXGraphics::BOTTOM | IGXGraphics::VCENTER, 50, 35},  // bottom wins
        {IGXGraphics::BASELINE | IGXGraphics::VCENTER, 50, 43},
    };
    for (const auto& c : cases) {
        PixelGraphics g(100, 100);
        BitmapFont::drawString(g, 0, 0, 50, 50, c.anchor);
        auto box = g.inked();
        EXPECT_EQ(box.x, c.x) << c.anchor;
        EXPECT_EQ(box.y, c.y) << c.anchor;  // the block is as high as the ascent
    }
}

// The box is 5 wide, like a space, and 10 high, like the ascent. drawRect covers one pixel more
// than the width and height it is given, so 4 by 9 frames exactly the 5 by 10 fill. The font's
// colour is set again after the box, and the caller's at the end.
TEST_F(BitmapFontTest, MissingGlyphBox) {
    handFont();
    texts({u"?"});
    PixelGraphics g(40, 40);
    g.color = static_cast<int32_t>(0xFF0000FF);
    BitmapFont::drawString(g, 0, 0, 10, 20, 0);
    EXPECT_EQ(g.log, (std::vector<std::string>{
                         "setColor FF00FF00", "setColor FFFF0000", "fillRect 10,20,5,10", "setColor FFFFFF00",
                         "drawRect 10,20,4,9", "setColor FF00FF00", "setColor FF0000FF"}));
    EXPECT_EQ(g.at(10, 20), 0xFFFFFF00u);
    EXPECT_EQ(g.at(14, 29), 0xFFFFFF00u);
    EXPECT_EQ(g.at(12, 24), 0xFFFF0000u);
    EXPECT_EQ(g.at(15, 24), 0u);
    EXPECT_EQ(g.color, static_cast<int32_t>(0xFF0000FF));
    EXPECT_EQ(BitmapFont::getStringWidth(0, u"?"), 5) << "as wide as a space";
}

// The box shows wherever the character stands, on the test double, the pixel-buffer graphics
// and the device graphics alike.
TEST_F(BitmapFontTest, MissingGlyphBoxInEveryPosition) {
    handFont();
    core::Point::Point_globalStaticCreate();
    core::Rect::Rect_globalStaticCreate();
    core::graphics::AbstractGraphics::AbstractGraphics_globalStaticCreate();
    struct Case {
        const char16_t* text;
        int boxX;  // drawn from x = 10: 'A' advances 6, a space 5
    } cases[] = {{u"?AA", 10}, {u"A?A", 16}, {u"AA?", 22}, {u"A ?", 21}, {u"A?g?", 16}};
    // Built from the cases in order, so the index of a case is also the id of its text below.
    std::vector<core::String> strings;
    for (const auto& c : cases) strings.push_back(c.text);
    texts(strings);
    const uint32_t red = 0xFFFF0000u, yellow = 0xFFFFFF00u;
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const auto& c = cases[i];
        const std::string name = core::toUtf8(c.text);
        PixelGraphics px(40, 30);
        BitmapFont::drawString(px, 0, i, 10, 5, 0);
        core::graphics::IntGraphics ints(40, 30);
        BitmapFont::drawString(ints, 0, i, 10, 5, 0);
        auto screen = platform::Image::createImage(40, 30);
        core::graphics::MIDP20Graphics device;
        device.setGraphics(screen->getGraphics());
        BitmapFont::drawString(device, 0, i, 10, 5, 0);
        // Gives the three surfaces one form of access; the pixel buffer is a flat array with 40
        // cells to a row.
        const std::function<uint32_t(int, int)> surfaces[] = {
            [&](int x, int y) { return px.at(x, y); },
            [&](int x, int y) { return static_cast<uint32_t>((*ints.getBuffer())[y * 40 + x]); },
            [&](int x, int y) { return screen->getPixel(x, y); }};
        const char* names[] = {"test double", "pixel buffer", "device"};
        for (int k = 0; k < 3; ++k) {
            const auto& at = surfaces[k];
            // The box covers columns boxX to boxX + 4 and rows 5 to 14: two points lie on the
            // yellow frame and one in the red middle. The columns beside it are tested for not
            // being red, as they may hold a glyph or background.
            EXPECT_EQ(at(c.boxX, 5), yellow) << name << " on the " << names[k];
            EXPECT_EQ(at(c.boxX + 4, 13), yellow) << name << " on the " << names[k];
            EXPECT_EQ(at(c.boxX + 2, 9), red) << name << " on the " << names[k];
            EXPECT_NE(at(c.boxX - 1, 9), red) << name << " on the " << names[k];
            EXPECT_NE(at(c.boxX + 5, 9), red) << name << " on the " << names[k];
        }
    }
}

// An outlined font draws every ring of the text before the fills: a ring never covers the fill of
// the glyph to its left, also not across a missing-glyph box or a space.
TEST_F(BitmapFontTest, OutlinedFontsDrawAllRingsBeforeTheFills) {
    // 'R': a black 7 x 12 ring one pixel around a white 5 x 10 fill, advance 4, so the next ring
    // reaches two columns (13, 14 when drawn from x = 10) into the fill before it.
    std::vector<int32_t> sheet(12 * 12, 0);
    // The ring is stored as a solid 7 x 12 block in columns 0 to 6. The fill, in columns 7 to 11,
    // is drawn over its middle and leaves a rim of one pixel.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (x < 7)
                sheet[y * 12 + x] = static_cast<int32_t>(0xFF000000u);
            else if (y < 10)
                sheet[y * 12 + x] = static_cast<int32_t>(kWhite);
    textfixture::putInts(1270, 12, 12, sheet);
    textfixture::putInts(1241, 6, 1, {1250, 1270, 0, 0, 0, -1});
    texts({u"RR", u"R?R"});
    // From x = 10 the fills of "RR" cover columns 10 to 14 and 14 to 18, and the second ring
    // begins at 13. Column 13 is therefore white when rings go first and black when they do not.
    // In "R?R" the box covers 14 to 18, and the ring of the R at 19 begins at 18, where the box's
    // yellow edge must win.
    struct Case {
        bool ringsFirst;
        int text;
        int x;
        uint32_t pixel;  // at column x, row 6
    } cases[] = {{true, 0, 13, kWhite},
                 {false, 0, 13, 0xFF000000u},
                 {true, 1, 18, 0xFFFFFF00u},
                 {true, 0, 10, kWhite},
                 {true, 0, 9, 0xFF000000u}};
    for (const auto& c : cases) {
        respack::FontMetrics m{0, 11, 2, 5, 0, c.ringsFirst};
        textfixture::putBytes(
            1250, respack::writeFontData(m, {{u'R', 4, {{0, 0, -1, -1, 7, 12}, {7, 0, 0, 0, 5, 10}}}}));
        // Set again in each round, because the glyph table under 1250 has just been rewritten.
        Text::setFontDefinition(1241);
        PixelGraphics g(40, 20);
        BitmapFont::drawString(g, 0, c.text, 10, 2, 0);
        EXPECT_EQ(g.at(c.x, 6), c.pixel) << c.ringsFirst << " " << c.text << " at " << c.x;
        // Whatever drawing saved on the graphics must have been restored by now.
        EXPECT_TRUE(g.saved.empty());
    }
}

TEST_F(BitmapFontTest, SpacesNewlinesAndWidths) {
    // With a spacing of 1, 'A' moves the pen by 7 and a space by 6, so "A A" measures 7 + 6 + 7 =
    // 20 and two letters around a newline 14.
    handFont(1);
    texts({u"A\nA", u"AA", u"A\u0093A", u"A A"});
    PixelGraphics a(60, 20), b(60, 20), c(60, 20), d(60, 20);
    BitmapFont::drawString(a, 0, 0, 0, 0, 0);
    BitmapFont::drawString(b, 0, 1, 0, 0, 0);
    EXPECT_TRUE(same(a, b)) << "a newline neither draws nor moves the pen";
    BitmapFont::drawString(c, 0, 2, 0, 0, 0);
    BitmapFont::drawString(d, 0, 3, 0, 0, 0);
    EXPECT_TRUE(same(c, d)) << "0x93 is a space";
    EXPECT_EQ(BitmapFont::getStringWidth(0, u"A\nA"), 14);
    EXPECT_EQ(BitmapFont::getStringWidth(0, u"A A"), 20);
    // A count of zero or less measures nothing here, unlike drawSubString, where -1 means up to
    // the end. A count past the end is cut: from index 1 two letters remain, 2 * 7 = 14.
    EXPECT_EQ(BitmapFont::getSubstringWidth(0, u"AAA", 1, 0), 0);
    EXPECT_EQ(BitmapFont::getSubstringWidth(0, u"AAA", 1, -4), 0);
    EXPECT_EQ(BitmapFont::getSubstringWidth(0, u"AAA", 1, 50), 14);
}

TEST_F(BitmapFontTest, SharedCacheAndLongTextsLookTheSame) {
    handFont();
    const core::String a31(31, u'A');
    texts({a31, a31 + u"g"});
    // The cache takes a text of 31 characters and returns null for 32, so the drawings below go
    // both ways and have to agree.
    ASSERT_NE(BitmapFont::cacheStringIds(2, BitmapFont::mFontData->vec()[0], a31, 0, 31), nullptr);
    ASSERT_EQ(BitmapFont::cacheStringIds(2, BitmapFont::mFontData->vec()[0], a31 + u"g", 0, 32), nullptr);
    PixelGraphics whole(260, 20), parts(260, 20);
    BitmapFont::drawString(whole, 0, 1, 0, 0, 0);                  // 32 characters: no cache
    BitmapFont::drawSubString(parts, 0, 1, 0, 31, 0, 0, 0);        // 31 from the cache
    // 31 * 6 = 186 is where the pen stopped after the first part, so the parts must join without a
    // gap or an overlap.
    BitmapFont::drawSubString(parts, 0, 1, 31, -1, 31 * 6, 0, 0);  // the rest, to the end
    EXPECT_TRUE(same(whole, parts));
    PixelGraphics right(260, 20), left(260, 20);
    BitmapFont::drawString(right, 0, 1, 258, 0, IGXGraphics::RIGHT);
    // The text is 31 * 6 + 4 = 190 wide, so right-aligned at 258 it has to start at 68.
    BitmapFont::drawString(left, 0, 1, 258 - (31 * 6 + 4), 0, 0);
    EXPECT_TRUE(same(right, left));
    PixelGraphics beyond(260, 20);
    BitmapFont::drawSubString(beyond, 0, 1, 0, 500, 0, 0, 0);  // stops at the end of the text
    EXPECT_TRUE(same(beyond, whole));
}

TEST_F(BitmapFontTest, ColourAndClipAreLeftAsTheyWere) {
    handFont();
    texts({u"AgA"});
    PixelGraphics g(60, 30);
    // The clip's left edge at 3 cuts through the first 'A', which covers columns 0 to 4, so
    // columns 2 and 3 show the two sides of the cut.
    g.setClip(3, 4, 30, 20);
    g.color = 0x11223344;
    BitmapFont::drawSubString(g, 0, 0, 0, -1, 0, 0, 0);
    EXPECT_EQ(g.color, 0x11223344);
    EXPECT_EQ(g.clip.x, 3);
    EXPECT_EQ(g.clip.w, 30);
    EXPECT_TRUE(g.saved.empty());
    EXPECT_EQ(g.at(2, 5), 0u) << "pieces are clipped to the clip in force when drawing began";
    EXPECT_EQ(g.at(3, 5), kWhite);
    // Leaves drawChar's calls alone in the log compared below.
    g.log.clear();
    g.setClip(0, 0, 60, 30);
    BitmapFont::drawChar(g, 0, u'A', 40, 2, IGXGraphics::HCENTER);
    EXPECT_EQ(g.log, (std::vector<std::string>{"drawImage 1270"})) << "drawChar keeps the caller's colour";
    EXPECT_TRUE(g.saved.empty());
    EXPECT_EQ(g.at(37, 4), kWhite);  // centred on its own advance: 40 - 3
    EXPECT_EQ(g.at(36, 4), 0u);
}

TEST_F(BitmapFontTest, FontsThatAreNoFonts) {
    handFont();
    texts({u"A"});
    // One glyph with one piece, so dropping the last byte cuts into that piece.
    auto good = respack::writeFontData({0, 10, 3, 5, 0}, {{u'A', 6, {{0, 0, 0, 0, 5, 10}}}});
    std::vector<std::vector<uint8_t>> bad = {
        {std::vector<uint8_t>(good.begin(), good.begin() + 11)},  // header cut
        {std::vector<uint8_t>(good.begin(), good.end() - 1)},     // piece cut
    };
    auto negative = good;
    // The count is stored high byte first, so setting the top bit here makes it negative.
    negative[8] = 0x80;  // a negative glyph count
    bad.push_back(negative);
    auto wild = good;
    wild[14] = 0x7F;  // a glyph offset far beyond the data
    bad.push_back(wild);
    for (const auto& b : bad) {
        textfixture::putBytes(1251, b);
        // Font 0 is the intact one and font 1 the damaged one, which shows that a bad font leaves
        // its neighbour usable.
        textfixture::putInts(1241, 6, 2, {1250, 1270, 0, 0, 0, -1, 1251, 1270, 0, 0, 0, -1});
        Text::setFontDefinition(1241);
        EXPECT_TRUE(BitmapFont::isValidFont(0));
        EXPECT_FALSE(BitmapFont::isValidFont(1));
        EXPECT_EQ(BitmapFont::getHeight(1), 0);
        PixelGraphics g(20, 20);
        BitmapFont::drawString(g, 1, 0, 0, 0, 0);
        BitmapFont::drawChar(g, 1, u'A', 0, 0, 0);
        // Font 9 is not in the definition at all. The log must stay empty, so even a change of
        // colour would fail.
        BitmapFont::drawString(g, 9, 0, 0, 0, 0);
        EXPECT_TRUE(g.log.empty());
    }
    PixelGraphics g(20, 20);
    BitmapFont::drawString(g, 0, 77, 0, 0, 0);  // a text id without a text
    EXPECT_EQ(g.inked().w, 0);
}
