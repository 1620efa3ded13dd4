// The text side of the content writer: text sources, string tables, font data and the rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "ContentBuild.h"
#include "Entry.h"
#include "FontData.h"
#include "FontRasterizer.h"
#include "StringTable.h"
#include "TextContent.h"
#include "TextSource.h"

using namespace respack;
namespace fs = std::filesystem;

namespace {

// Turns a thrown error into its message. No error gives an empty string, which matches none of the
// messages the tests expect.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The Latin face comes first and the CJK face second. Tests rely on that order when they erase the
// first face or pop the last.
FontSpec dejavu(int size) {
    FontSpec s;
    s.faces = {{"truetype/dejavu/DejaVuSans.ttf", 0}, {"opentype/noto/NotoSansCJK-Regular.ttc", 0}};
    s.pixelSize = size;
    return s;
}

// A glyph's advance, last piece (the fill) and its pixels.
struct GlyphImage {
    // The position on the sheet is left out on purpose: the same glyph may be packed elsewhere in
    // another font and must still compare equal.
    int advance, dx, dy, w, h;
    std::vector<uint32_t> pixels;
    bool operator==(const GlyphImage&) const = default;
};

// The index found in the read-back data is used on f.glyphs, so both must keep the same order. The
// character must be in the font, since the result of findGlyph is dereferenced unchecked.
GlyphImage glyph(const RasterFont& f, char16_t c) {
    const auto& g = f.glyphs[*findGlyph(readFontData(f.data), c)];
    // The last piece is the fill: an outlined glyph has its ring before it, a plain one has just
    // this piece.
    const auto& p = g.pieces.back();
    GlyphImage out{g.advance, p.dx, p.dy, p.w, p.h, {}};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) out.pixels.push_back(f.sheet.at(p.sx + x, p.sy + y));
    return out;
}

}  // namespace

TEST(TextSource, ParsesIdsNamesAndEscapes) {
    auto src = parseTextSource(
        "# comment\n\n"
        "0 title = Hello %1\n"
        "  41 two_lines =  a\\nb\\\\c  \n"
        "7 spaced = \\sx\\s\n"
        "9 wide = \\u3002日本\n"
        "12 empty =\n",
        "en.txt");
    // The comment and the blank line make no entry, while an empty text does.
    ASSERT_EQ(src.entries.size(), 5u);
    EXPECT_EQ(src.entries[0].text, u"Hello %1");
    EXPECT_EQ(src.entries[1].id, 41);
    EXPECT_EQ(src.entries[1].text, u" a\nb\\c");  // one blank after '=' belongs to the syntax
    // Blanks at the end of a line are dropped, so \s is the way to keep one there.
    EXPECT_EQ(src.entries[2].text, u" x ");
    // An escaped character and characters written directly in UTF-8 end up as the same kind of
    // UTF-16 text.
    EXPECT_EQ(src.entries[3].text, u"\u3002\u65E5\u672C");
    EXPECT_EQ(src.entries[4].text, u"");
    // The argument is a minimum size. The highest id here is 41, so the table grows from 40 to 42
    // strings, and ids nobody gave hold empty strings.
    auto table = src.table(40);
    EXPECT_EQ(table.size(), 42u);
    EXPECT_EQ(table[1], u"");
    EXPECT_EQ(table[41], u" a\nb\\c");
}

TEST(TextSource, ReportsFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 a = x\n1 b = y\n", "f.txt:2: text id 1 already given on line 1"},
        {"1 a = x\n2 a = y\n", "f.txt:2: name a already given on line 1"},
        {"\nx a = y\n", "f.txt:2: expected a text id"},
        {"3 Name = y\n", "f.txt:1: expected a name of a-z, 0-9 and _"},
        {"3 n y\n", "f.txt:1: expected '=' after the name"},
        {"3 n = a\\q\n", "f.txt:1: unknown escape"},
        {"3 n = \\u12\n", "f.txt:1: \\u needs four hex digits"},
        {"3 n = \xF0\x9F\x98\x80\n", "f.txt:1: character outside the basic multilingual plane"},
        {"3 n = \xC3\n", "f.txt:1: malformed UTF-8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { parseTextSource(c.text, "f.txt"); }), c.message) << c.text;
}

TEST(TextSource, LanguagesMustAgree) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("vortana_text_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Rewrites the source of every language, with French alone taking the second body, so that a
    // fault shows up in one known file.
    auto writeAll = [&](const std::string& body, const std::string& frBody) {
        for (const auto& l : kLanguages)
            std::ofstream(dir / (std::string(l.code) + ".txt"))
                << (std::string(l.code) == "fr" ? frBody : body);
    };
    // Id 39 is there to reach the minimum of 40 strings, ids 0 to 39; without it the later check
    // for the count would apply to this case too.
    writeAll("0 a = %1 of %2\n39 b = x\n", "0 a = %2 sur %1\n39 b = y\n");
    auto langs = readLanguageSources(dir);
    EXPECT_EQ(langs[1].entries[0].text, u"%2 sur %1");  // placeholders may move

    // The French text lacks %2. The message must name the French line and list the placeholders of
    // both languages.
    writeAll("0 a = %1 of %2\n39 b = x\n", "0 a = %1 sur\n39 b = y\n");
    EXPECT_EQ(
        errorOf([&] { readLanguageSources(dir); }),
        (dir / "fr.txt").string() + ":1: placeholders %1 differ from %1 %2 in " + (dir / "en.txt").string());
    // The ids agree but the name of 39 differs, which is an error of its own.
    writeAll("0 a = x\n39 b = x\n", "0 a = x\n39 c = y\n");
    EXPECT_NE(errorOf([&] { readLanguageSources(dir); }).find("fr.txt:2: text id 39 is b in"),
              std::string::npos);
    writeAll("0 a = x\n39 b = x\n", "0 a = x\n");
    EXPECT_NE(errorOf([&] { readLanguageSources(dir); }).find("missing text 39 b"), std::string::npos);
    // The languages agree here, but the highest id is 0, so only the minimum size is broken.
    writeAll("0 a = x\n", "0 a = x\n");
    EXPECT_NE(errorOf([&] { readLanguageSources(dir); }).find("at least 40 strings"), std::string::npos);
    fs::remove_all(dir);
}

TEST(StringTable, RoundTripsEveryKindOfCharacter) {
    // The explicit length 3 is needed because a string built from the bare literal would stop at
    // U+0000.
    std::vector<core::String> strings = {
        u"", u"Hello", core::String(u"a\0b", 3), u"Français «»", u"日本語。", u"\xD83D\xDE00"};
    auto bytes = writeStringTable(strings);
    // The table starts with the number of strings, high byte first: 0 and 6 for the six above.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 6);
    // U+0000 is written as C0 80, never as a zero byte.
    std::vector<uint8_t> third = encodeModifiedUtf8(strings[2]);
    EXPECT_EQ(third, (std::vector<uint8_t>{'a', 0xC0, 0x80, 'b'}));
    // A surrogate pair is two 3-byte sequences.
    EXPECT_EQ(encodeModifiedUtf8(strings[5]).size(), 6u);
    EXPECT_EQ(readStringTable(bytes), strings);

    // The cuts fall inside the two-byte count, one byte after it, and one byte before the end.
    for (std::size_t cut : {std::size_t{1}, std::size_t{3}, bytes.size() - 1}) {
        std::vector<uint8_t> shortened(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_THROW(readStringTable(shortened), std::runtime_error) << cut;
    }
}

TEST(FontData, WritesPlainOrExtendedAndReadsBack) {
    FontMetrics m{2, 10, 3, 5, 1};
    // Given as b, a and '.', out of code order, so that the checks below show the writer sorting
    // them. The glyphs have one piece, two pieces and none.
    std::vector<FontGlyph> glyphs = {{u'b', 7, {{10, 0, 1, -1, 5, 9}}},
                                     {u'a', 6, {{0, 0, 0, 0, 6, 8}, {3, 4, 1, 2, 2, 2}}},
                                     {u'.', 3, {}}};
    auto plain = writeFontData(m, glyphs);
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(plain[3], 2);
    EXPECT_EQ(plain[4], 10);
    EXPECT_EQ((plain[8] << 8) | plain[9], 3);
    // codes ascending, then offsets relative to the glyph area at 12 + 4N
    EXPECT_EQ((plain[12] << 8) | plain[13], '.');
    // Three codes fill bytes 12 to 17 and three offsets bytes 18 to 23, which puts the glyph area
    // at 24, that is 12 + 4 * 3.
    EXPECT_EQ((plain[14] << 8) | plain[15], 'a');
    EXPECT_EQ((plain[18] << 8) | plain[19], 0);  // '.' first record
    EXPECT_EQ((plain[20] << 8) | plain[21], 2);  // 'a' after the 2 bytes of '.'
    auto back = readFontData(plain);
    EXPECT_FALSE(back.extended);
    ASSERT_EQ(back.glyphs.size(), 3u);
    EXPECT_EQ(back.glyphs[1].pieces.size(), 2u);
    // 'b' has moved from first to last place, and its negative offset must come back with its
    // sign.
    EXPECT_EQ(back.glyphs[2].pieces[0].dy, -1);
    EXPECT_EQ(findGlyph(back, u'b'), 2);
    // A missing character gives an empty result, not the index of a neighbour.
    EXPECT_FALSE(findGlyph(back, u'c'));

    glyphs[0].pieces[0].sx = 300;  // beyond 8 bits: the writer switches to the extended format
    auto ext = writeFontData(m, glyphs);
    EXPECT_EQ(ext[0], 0x41);
    // The changed glyph is number 0 in the input but number 2 when read back, because of the
    // sorting.
    EXPECT_EQ(readFontData(ext).glyphs[2].pieces[0].sx, 300);
    // With the plain format asked for by name, the writer refuses instead of switching to the
    // extended one.
    EXPECT_THROW(writeFontData(m, glyphs, FontFormat::Plain), std::invalid_argument);
}

TEST(FontData, RefusesWhatTheReaderCannotHold) {
    FontMetrics m{0, 10, 3, 5, 0};
    // Two glyphs with the same code would make the lookup by character ambiguous.
    EXPECT_THROW(writeFontData(m, {{u'a', 1, {}}, {u'a', 2, {}}}), std::invalid_argument);
    // No format is asked for here, so the extended one is open to the writer and still does not
    // take an advance of 200.
    EXPECT_THROW(writeFontData(m, {{u'a', 200, {}}}), std::invalid_argument);
    EXPECT_THROW(writeFontData({0, 200, 0, 0, 0}, {}), std::invalid_argument);
    // Glyph records must start below byte 32768: 4000 glyphs of 10 bytes do not fit.
    std::vector<FontGlyph> many;
    // The codes run up from 0x100 without repeats, so the refusal cannot come from a duplicate.
    for (int i = 0; i < 4000; ++i)
        many.push_back({static_cast<char16_t>(0x100 + i), 5, {{0, 0, 0, 0, 1, 1}}});
    EXPECT_THROW(writeFontData(m, many), std::invalid_argument);

    auto good = writeFontData(m, {{u'a', 6, {{0, 0, 0, 0, 6, 8}}}});
    // Tries every shorter length, from no bytes to one byte short. The reader must notice the end
    // wherever it falls.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> shortened(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_THROW(readFontData(shortened), std::runtime_error) << cut;
    }
}

TEST(FontRasterizer, PlacesEveryGlyphOnTheSheet) {
    // The text repeats 'l' and contains a blank and a line break, to show what does and does not
    // become a glyph.
    auto font = rasterizeFont(dejavu(16), u"Hello, 世界。 \n");
    EXPECT_EQ(font.metrics.ascent, 15);  // DejaVu Sans at 16 px
    EXPECT_EQ(font.metrics.descent, 4);
    // The blank has no glyph; its width is kept in the metrics.
    EXPECT_GT(font.metrics.spaceAdvance, 0);
    std::set<char16_t> codes;
    for (const auto& g : font.glyphs) codes.insert(g.code);
    EXPECT_EQ(codes, (std::set<char16_t>{u'H', u'e', u'l', u'o', u',', u'世', u'界',
                                         u'。'}));  // no space or newline
    for (const auto& g : font.glyphs) {
        ASSERT_EQ(g.pieces.size(), 1u);
        const auto& p = g.pieces[0];
        // Fatal checks, because the loops below read the sheet at these positions.
        ASSERT_LE(p.sx + p.w, font.sheet.width);
        ASSERT_LE(p.sy + p.h, font.sheet.height);
        // Counts pixels more than half opaque, so a piece that points at an empty part of the
        // sheet fails.
        int covered = 0;
        for (int y = p.sy; y < p.sy + p.h; ++y)
            for (int x = p.sx; x < p.sx + p.w; ++x) covered += (font.sheet.at(x, y) >> 24) > 128;
        EXPECT_GT(covered, 2) << static_cast<int>(g.code);
    }
    // 'H' stands on the baseline; ',' reaches below it.
    auto find = [&](char16_t c) { return font.glyphs[*findGlyph(readFontData(font.data), c)]; };
    // dy is the height of the piece's lower edge above the baseline: 0 stands on it, a negative
    // value reaches below.
    EXPECT_EQ(find(u'H').pieces[0].dy, 0);
    EXPECT_LT(find(u',').pieces[0].dy, 0);
    EXPECT_EQ(readFontData(font.data).glyphs.size(), font.glyphs.size());
}

// The line box holds every glyph: accents above, descenders below, outlines around, and kanji
// drawn larger than a small font.
TEST(FontRasterizer, AscentAndDescentCoverEveryGlyph) {
    struct Case {
        int size;
        bool outline;
    } cases[] = {{14, false}, {14, true}, {12, false}, {12, true}, {32, true}};
    for (const auto& c : cases) {
        FontSpec spec = dejavu(c.size);
        spec.outline = c.outline;
        // Mixes accented capitals, letters with descenders, a tall bar and a kanji, which is the
        // glyph drawn larger than the font at small sizes.
        auto font = rasterizeFont(spec, u"ÉÅÇgjy|離…");
        int top = 0, bottom = 0;
        for (const auto& g : font.glyphs)
            for (const auto& p : g.pieces) {
                // A piece with dy -3 and height 15 reaches 12 above the baseline and 3 below it.
                // Both maxima start at 0, so a glyph wholly above the baseline needs no descent.
                top = std::max(top, p.dy + p.h);
                bottom = std::max(bottom, -p.dy);
            }
        EXPECT_GE(font.metrics.ascent, top) << c.size << (c.outline ? " outlined" : "");
        EXPECT_GE(font.metrics.descent, bottom) << c.size << (c.outline ? " outlined" : "");
    }
}

// Below the smallest legible size kanji are drawn at that size; other glyphs keep the font's.
TEST(FontRasterizer, KanjiKeepALegibleSize) {
    const auto small = rasterizeFont(dejavu(12), u"離a"),
               legible = rasterizeFont(dejavu(kMinCjkPixelSize), u"離a");
    // Equal in advance, offsets and pixels, so the kanji was drawn at the minimum size and not
    // scaled afterwards.
    EXPECT_EQ(glyph(small, u'離'), glyph(legible, u'離'));
    EXPECT_NE(glyph(small, u'a'), glyph(legible, u'a'));
    FontSpec anySize = dejavu(12);
    // A minimum of 0 turns the rule off, and the kanji shrinks with the font.
    anySize.minCjkPixelSize = 0;
    EXPECT_NE(glyph(rasterizeFont(anySize, u"離"), u'離'), glyph(legible, u'離'));
}

// A character only Japanese texts use comes from the CJK face even where the Latin face has it.
TEST(FontRasterizer, JapaneseOnlyCharactersComeFromTheCjkFace) {
    // Two fonts with a single face each give reference pictures of the same character.
    FontSpec cjkOnly = dejavu(16);
    cjkOnly.faces.erase(cjkOnly.faces.begin());
    FontSpec latinOnly = dejavu(16);
    latinOnly.faces.pop_back();
    const auto fromCjk = glyph(rasterizeFont(cjkOnly, u"⋯"), u'⋯');
    const auto fromLatin = glyph(rasterizeFont(latinOnly, u"⋯"), u'⋯');
    // If both faces drew the character alike, the comparisons below could not tell which one was
    // used, so the test stops here.
    ASSERT_NE(fromCjk, fromLatin);
    // The third argument names the characters to take from the CJK face. Without it, as in the
    // next line, the first face that has the character wins.
    EXPECT_EQ(glyph(rasterizeFont(dejavu(16), u"⋯a", u"⋯"), u'⋯'), fromCjk);
    EXPECT_EQ(glyph(rasterizeFont(dejavu(16), u"⋯a"), u'⋯'), fromLatin);
    // The last of the six lists is the Japanese one. 'a' and the ellipsis also occur in the first
    // list, so they drop out and the other two remain.
    EXPECT_EQ(japaneseOnlyCharacters({{u"a…"}, {u"b"}, {}, {}, {}, {u"…⋯日a"}}), u"⋯日");
}

// Outlined glyphs are a black ring one pixel wider on every side and the white fill, and the data
// asks for every ring of a text first.
TEST(FontRasterizer, OutlinedGlyphsAreRingAndFill) {
    FontSpec spec = dejavu(20);
    spec.outline = true;
    const auto font = rasterizeFont(spec, u"rt");
    const auto data = readFontData(font.data);
    EXPECT_TRUE(data.metrics.ringsFirst);
    EXPECT_FALSE(readFontData(rasterizeFont(dejavu(20), u"rt").data).metrics.ringsFirst);
    for (const auto& g : data.glyphs) {
        ASSERT_EQ(g.pieces.size(), 2u);
        // The ring comes before the fill, and the lookups by pieces.back() in these tests depend
        // on that order.
        const auto &ring = g.pieces[0], &fill = g.pieces[1];
        EXPECT_EQ(std::make_pair(ring.w, ring.h), std::make_pair(fill.w + 2, fill.h + 2));
        // One pixel more on the left and at the bottom here, together with two more in width and
        // height, leaves one on the right and at the top.
        EXPECT_EQ(std::make_pair(ring.dx, ring.dy), std::make_pair(fill.dx - 1, fill.dy - 1));
        for (int y = 0; y < ring.h; ++y)
            for (int x = 0; x < ring.w; ++x)
                EXPECT_EQ(font.sheet.at(ring.sx + x, ring.sy + y) & 0xFFFFFF, 0u);
        for (int y = 0; y < fill.h; ++y)
            for (int x = 0; x < fill.w; ++x) {
                const uint32_t p = font.sheet.at(fill.sx + x, fill.sy + y);
                // The colour matters only where the pixel is not fully transparent.
                if (p >> 24) {
                    EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
                }
                // Wherever the fill covers, the ring below it does too.
                EXPECT_GE(font.sheet.at(ring.sx + x + 1, ring.sy + y + 1) >> 24, p >> 24);
            }
    }
}

TEST(FontRasterizer, ReportsWhatItCannotDraw) {
    EXPECT_NE(errorOf([] {
                  FontSpec s = dejavu(16);
                  // Without the CJK face nothing can draw the kanji, so the character is reported
                  // by its code instead of being left out.
                  s.faces.pop_back();
                  rasterizeFont(s, u"日");
              }).find("no face of the font has character U+65E5"),
              std::string::npos);
    // A tab is refused, while the line break in the earlier test is simply skipped.
    EXPECT_NE(errorOf([] { rasterizeFont(dejavu(16), u"a\tb"); }).find("control character U+0009"),
              std::string::npos);
    EXPECT_NE(errorOf([] {
                  FontSpec s;
                  // The path is relative to the system's font folder, as the full path in the
                  // message shows.
                  s.faces = {{"no/such/face.ttf", 0}};
                  rasterizeFont(s, u"a");
              }).find("cannot open font face /usr/share/fonts/no/such/face.ttf"),
              std::string::npos);
}

TEST(FontSources, ParsesRowsAndReportsLines) {
    auto rows = parseFontSources(
        "# fonts\n0 data=1250 sheet=1270 size=12 colour=0xFF00FF00 faces=a.ttf,b.ttc#2 outline=1 "
        "spacing=-1\n1 none\n",
        "fonts.txt");
    // The comment line makes no row, while "none" does, so row numbers stay equal to positions.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].colour, 0xFF00FF00u);
    // "#2" after the file name selects a face inside the font collection.
    EXPECT_EQ(rows[0].spec.faces[1].index, 2);
    EXPECT_TRUE(rows[0].spec.outline);
    EXPECT_EQ(rows[0].spec.spacing, -1);
    EXPECT_EQ(rows[1].dataId, -1);
    auto cells = fontDefinitionCells(rows);
    // Two rows of six cells, so cells[6] is the first cell of row 1, where "none" is stored as -1.
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(cells[0], 1250);
    EXPECT_EQ(cells[1], 1270);
    // The colour uses the top bit, so it is compared as the signed number with the same bits.
    EXPECT_EQ(cells[5], static_cast<int32_t>(0xFF00FF00));
    EXPECT_EQ(cells[6], -1);

    // Rows must be numbered from 0 without gaps. Data and sheet ids share one range: the second
    // row of one case takes as its sheet the id that the first row uses for its data.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 none\n", "f:1: font row 1 where row 0 comes next"},
        {"0 data=1 sheet=2 size=9\n", "f:1: missing faces="},
        {"0 data=1 sheet=2 size=x faces=a\n", "f:1: value of size is not a number: x"},
        {"0 data=1 sheet=2 size=9 faces=a\n1 data=3 sheet=1 size=9 faces=a\n",
         "f:2: resource 1 already used on line 1"},
        {"0 data=1 sheet=2 size=9 faces=a colour=3 colour=4\n", "f:1: colour given twice"},
        {"0 data=1 sheet=2 size=9 faces=a bold=1\n", "f:1: unknown key bold"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { parseFontSources(c.text, "f"); }), c.message) << c.text;
}

TEST(TextContent, DemoContentBuildsAndEveryFontCoversEveryTable) {
    auto content = buildTextContent(fs::path(VORTANA_SOURCE_DIR) / "content");
    ASSERT_EQ(content.stringTables.size(), 6u);
    std::vector<std::vector<core::String>> tables;
    std::vector<std::string> names;
    std::size_t count = 0;
    for (std::size_t l = 0; l < 6; ++l) {
        tables.push_back(readStringTable(content.stringTables[l]));
        names.push_back(kLanguages[l].code);
        // The first language sets the number of strings the others must match.
        if (l == 0) count = tables[0].size();
        EXPECT_EQ(tables[l].size(), count) << "every language holds the same number of strings";
        EXPECT_GE(tables[l].size(), 40u);
    }
    EXPECT_EQ(tables[5][102], u"言語");
    EXPECT_EQ(tables[1][130], u"Voulez-vous vraiment quitter ?");
    ASSERT_EQ(content.fontDefinitions.size(), content.fonts.size() * kFontDefinitionColumns);
    EXPECT_GE(content.fonts.size(), 18u);

    std::vector<CoverageFont> fonts;
    // A "none" row has a negative data id and no font data to read, so it takes no part in the
    // coverage check.
    for (const auto& f : content.fonts)
        if (f.source.dataId >= 0) fonts.push_back({f.source.row, readFontData(f.font.data)});
    // Compared with an empty list so that a failure prints the problems themselves.
    EXPECT_EQ(checkGlyphCoverage(tables, names, fonts), std::vector<std::string>{});

    // A font without the Japanese face misses the Japanese table's characters.
    FontSpec latin = dejavu(12);
    latin.faces.pop_back();
    // Only the characters needed without any texts are drawn, so the Japanese strings are bound to
    // miss some.
    auto latinFont = rasterizeFont(latin, requiredCharacters({}));
    auto problems = checkGlyphCoverage({tables[5]}, {"ja"}, {{3, readFontData(latinFont.data)}});
    // Stops the test before problems[0] is read from an empty list.
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].find("ja string "), std::string::npos);
    EXPECT_NE(problems[0].find("font 3 has no glyph for U+"), std::string::npos);
}

TEST(TextContent, CompilerStageNamesTextsAndVerifyFindsMissingGlyphs) {
    // Tables name texts as T(name).
    respack::BuildContext ctx;
    ctx.contentDir = fs::path(VORTANA_SOURCE_DIR) / "content";
    // Must come before the parsing, as the table below uses names that this stage declares.
    textContentStage().declare(ctx);
    ctx.set.parse("table t 2000 int32\n  columns a b\n  T(menu_play) R(font_definitions)\nend\n", "t.res");
    ctx.set.resolve();
    // The table parsed last is the one from t.res. Its cells show the text name turned into text
    // id 100 and the resource name into id 1241.
    EXPECT_EQ(ctx.set.tables.back().cells, (std::vector<int32_t>{100, 1241}));
    EXPECT_THROW(
        {
            respack::BuildContext again;
            again.contentDir = ctx.contentDir;
            textContentStage().declare(again);
            again.set.parse("table clash 1250 int32\n  columns a\nend\n", "clash.res");
        },
        std::exception)
        << "a table cannot take a font's resource id";

    fs::path out = fs::temp_directory_path() / ("vortana_textdata_" + std::to_string(::getpid()));
    // Clears what an earlier run may have left, so the check sees only the files of this build.
    fs::remove_all(out);
    respack::buildContent(ctx.contentDir, out);
    EXPECT_EQ(verifyTextResources(out), std::vector<std::string>{});

    // A German text with a character no font has.
    // Padded past the texts the content has: the stored count no longer matches.
    auto de = readLanguageSources(ctx.contentDir / "text")[3].table(1000);
    // Index 3 is the German source. Text 101 gets a private-use character.
    de[101] = u"Optionen \uE000";
    // The table is wrapped in an entry before it replaces the built file, so that the check gets
    // as far as the strings.
    auto entry = respack::Entry::byteBlock(writeStringTable(de)).encode();
    std::ofstream(out / "r1745.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(entry.data()), static_cast<std::streamsize>(entry.size()));
    auto problems = verifyTextResources(out);
    // One message for the 1000 strings and one for each of 18 fonts. It is fatal, because the next
    // lines read the first two messages.
    ASSERT_EQ(problems.size(), 19u) << "one count mismatch and one message per font";
    EXPECT_NE(problems[0].find("string table de (1745): 1000 strings where"), std::string::npos)
        << problems[0];
    EXPECT_EQ(problems[1], "string table de (1745) string 101: font 0 has no glyph for U+E000");

    fs::remove(out / "r1752.bin");
    problems = verifyTextResources(out);
    // Searched for anywhere in the list, since the faults in the German table are still there and
    // reported too.
    EXPECT_NE(std::find(problems.begin(), problems.end(), "string table ja (1752): r1752.bin: missing"),
              problems.end());
    fs::remove_all(out);
}
