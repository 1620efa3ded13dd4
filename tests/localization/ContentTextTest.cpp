// The demo content's texts and fonts as the game loads them: the pack built by the content
// compiler, read step by step, the language switched, and texts drawn by the pixel-buffer graphics
// with the generated bitmap fonts; every glyph lands where the font table says.
#include <filesystem>

#include "ContentBuild.h"
#include "FontData.h"
#include "Verify.h"
#include "core/graphics/IntGraphics.h"
#include "core/graphics/TexturePixels.h"
#include "support/TextFixture.h"

using core::RM;
using core::graphics::BitmapFont;
using core::graphics::IntGraphics;
using localization::Text;

namespace {

class ContentText : public textfixture::TextTest {
  protected:
    // The content is compiled once for all tests of the suite.
    static inline std::filesystem::path sData;
    static void SetUpTestSuite() {
        sData =
            std::filesystem::temp_directory_path() / ("vortana-content-text-" + std::to_string(::getpid()));
        respack::buildContent(std::filesystem::path(VORTANA_SOURCE_DIR) / "content", sData);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(sData); }

    void SetUp() override {
        TextTest::SetUp();
        platform::Files::setResourceRoot(sData.string());
        RM::reset();
        RM::RM_globalStaticCreate();
        ASSERT_GT(loadAll(), 0);
        ASSERT_FALSE(RM::hasLoadFailed()) << RM::getLoadError();
        Text::setFontDefinition(1241);
    }

    // The pixels a text must give, computed from the font data and sheet the table names. An
    // outlined font draws the first piece (the ring) of every glyph before all other pieces.
    static std::vector<int32_t> expected(int font, const core::String& text, int x0, int y, int w, int h) {
        const int dataId = RM::getValue(1241, font, 0), sheetId = RM::getValue(1241, font, 1);
        core::ByteArray raw = RM::getBytes(dataId);
        auto data = respack::readFontData(std::vector<uint8_t>(raw->begin(), raw->end()));
        int32_t sheetWidth = 0, sheetHeight = 0;
        core::IntArray sheet = core::graphics::imagePixels(sheetId, sheetWidth, sheetHeight);
        EXPECT_NE(sheet, nullptr) << "sheet " << sheetId;
        if (!sheet) return {};
        std::vector<int32_t> out(static_cast<std::size_t>(w * h), 0);
        const int baseline = y + data.metrics.ascent;
        auto pass = [&](std::size_t from, std::size_t to) {
            int x = x0;
            for (char16_t c : text) {
                if (c == u' ') {
                    x += data.metrics.spaceAdvance + data.metrics.spacing;
                    continue;
                }
                const auto& glyph = data.glyphs[static_cast<std::size_t>(*respack::findGlyph(data, c))];
                for (std::size_t k = from; k < std::min(to, glyph.pieces.size()); ++k) {
                    const auto& p = glyph.pieces[k];
                    for (int yy = 0; yy < p.h; ++yy)
                        for (int xx = 0; xx < p.w; ++xx) {
                            const int32_t s = (*sheet)[(p.sy + yy) * sheetWidth + p.sx + xx];
                            const int px = x + p.dx + xx, py = baseline - p.h - p.dy + yy;
                            if ((s >> 24) && px >= 0 && py >= 0 && px < w && py < h)
                                out[static_cast<std::size_t>(py * w + px)] = s;
                        }
                }
                x += glyph.advance + data.metrics.spacing;
            }
        };
        if (data.metrics.ringsFirst) {
            pass(0, 1);
            pass(1, 127);
        } else {
            pass(0, 127);
        }
        return out;
    }
};

}  // namespace

TEST_F(ContentText, EveryLanguageDrawsWithTheGeneratedFonts) {
    struct Case {
        int language;
        int text;
        int font;
        const char* utf8;
    } cases[] = {
        {0, 130, 1, "Do you really want to quit?"},
        {1, 130, 6, "Voulez-vous vraiment quitter ?"},
        {3, 48, 17, "Tippen zum Überspringen"},
        {4, 130, 2, "¿Seguro que quieres salir?"},
        {5, 102, 6, "言語"},
        {5, 215, 15, "完ぺき！"},
    };
    for (const auto& c : cases) {
        Text::setLocale(c.language);
        ASSERT_EQ(core::toUtf8(*Text::t(c.text)), c.utf8);
        EXPECT_TRUE(BitmapFont::isValidFont(c.font));
        const int w = 400, h = 60;
        IntGraphics g(w, h);
        g.setFont(c.font);
        g.drawString(c.text, 6, 8, 0);
        auto want = expected(c.font, core::toString16(c.utf8), 6, 8, w, h);
        std::vector<int32_t> got(g.getBuffer()->begin(), g.getBuffer()->end());
        EXPECT_EQ(got, want) << c.utf8;
        EXPECT_GT(std::count_if(got.begin(), got.end(), [](int32_t p) { return p != 0; }), 40) << c.utf8;
    }
}

TEST_F(ContentText, TemplatesAndBrokenTextsOfTheDemoContent) {
    Text::setLocale(1);
    Text::prepareVarText(0, *Text::t(40), u"0.1.0");  // the version line: text 40 and the version
    EXPECT_EQ(core::toUtf8(*Text::t(0)), "Vortana – version 0.1.0");
    // A long French text in a box of 200 pixels: every line fits, no line starts with a blank,
    // and the mark of "…aimaient !" stays with its word.
    auto info = Text::breakLine(133, 1, 200);
    ASSERT_NE(info, nullptr);
    ASSERT_GT((*info)[0], 2);
    const core::String& s = *Text::t(133);
    for (int k = 0; k < (*info)[0]; ++k) {
        const int start = (*info)[1 + 2 * k], length = (*info)[2 + 2 * k];
        EXPECT_LE(Text::getSubstringWidth(133, start, length, 1), 200);
        EXPECT_NE(s[static_cast<std::size_t>(start)], u' ');
        if (k == (*info)[0] - 1) {
            EXPECT_EQ(s.substr(static_cast<std::size_t>(start + length - 2), 2), u" !");
        }
    }
    EXPECT_EQ(Text::breakLine(133, 1, 200), info);
    // The text mapping of the demo content names the chosen language.
    Text::mapText(0, 1, 2124);
    EXPECT_EQ(core::toUtf8(*Text::t(49)), "Français");
}

// respack verify breaks texts as the game does: every text of every language in every font, at the
// verified box widths and a few others.
TEST_F(ContentText, VerifyBreaksTextsAsTheGameDoes) {
    std::vector<int> widths(std::begin(respack::kTextBoxWidths), std::end(respack::kTextBoxWidths));
    widths.insert(widths.end(), {60, 130, 320});
    int broken = 0;
    for (int language = 0; language < Text::LANGUAGE_COUNT; ++language) {
        Text::setLocale(language);
        for (int font = 0; font < RM::getHeight(1241); ++font) {
            if (!BitmapFont::isValidFont(font)) continue;
            core::ByteArray raw = RM::getBytes(RM::getValue(1241, font, 0));
            const auto data = respack::readFontData(std::vector<uint8_t>(raw->begin(), raw->end()));
            for (int text = 0; text < Text::getStringCount(); ++text) {
                const core::String& s = *Text::t(text);
                for (int width : widths) {
                    std::vector<std::pair<int, int>> game;
                    auto info = Text::breakLine(text, font, width);
                    if (!info) game.push_back({0, static_cast<int>(s.size())});
                    for (int k = 0; info && k < (*info)[0]; ++k)
                        game.push_back({(*info)[1 + 2 * k], (*info)[2 + 2 * k]});
                    broken += game.size() > 1;
                    ASSERT_EQ(respack::breakText(s, data, width), game)
                        << "language " << language << " text " << text << " font " << font << " width "
                        << width;
                }
            }
        }
    }
    EXPECT_GT(broken, 500);
}

// In every language a level has one name: its intro says it as its statistics' title does (the
// location and the slot's name); and the results' two percentages say what each one measures: the
// taps hit with a percent sign after its two decimals, apart from the timing on the beat.
TEST_F(ContentText, LevelsAndResultsNumbersAreNamedAlikeEverywhere) {
    for (int language = 0; language < Text::LANGUAGE_COUNT; ++language) {
        Text::setLocale(language);
        SCOPED_TRACE(core::toUtf8(*Text::t(49)));
        for (int location = 0; location < RM::getHeight(2694); ++location)
            for (int slot = 0; slot < 4; ++slot) {
                Text::prepareVarText(28,
                                     core::newArray<localization::StringRef>(
                                         {Text::t(368 + slot), Text::t(RM::getValue(2694, location, 4)),
                                          localization::makeString(u"1"), localization::makeString(u"2")}));
                const core::String& title = *Text::t(28);
                EXPECT_EQ(core::toUtf8(*Text::t(540 + 4 * location + slot)),
                          core::toUtf8(title.substr(0, title.find(u'\n'))));
            }
        for (int ratio : {22, 33}) {
            Text::prepareVarText(ratio, u"100.00");
            EXPECT_NE(Text::t(ratio)->find(u'%'), core::String::npos) << "template " << ratio;
        }
        EXPECT_NE(*Text::t(345), *Text::t(346)) << "the results' labels";
        EXPECT_NE(*Text::t(366), *Text::t(365)) << "the statistics' labels";
    }
}
