// Line breaking and the string-info cache, in a font where every character is one unit wide.
#include "support/TextFixture.h"

using localization::Text;

namespace {

// Supplies the tests with texts and a font in which a width equals a number of characters, so
// expected breaks can be counted by hand.
class LineBreaking : public textfixture::TextTest {
  protected:
    // Puts the texts into table 0 (ids 0 ..) and a unit font into row 0.
    void load(std::vector<core::String> texts) {
        // The characters are gathered before the list is padded with empty texts to at least 40
        // entries.
        core::String chars;
        for (const auto& t : texts) chars += t;
        texts.resize(std::max<std::size_t>(texts.size(), 40));
        putStrings(0, texts);
        // With the index at -1, setLocale(0) is a change of language even if language 0 was in use
        // before.
        Text::sLanguageIndex = -1;
        Text::setLocale(0);
        // The set drops duplicates, so the font gets one glyph per character. The font data is
        // stored under 1250 before the font table, whose first column names it, is made the
        // current definition.
        std::set<char16_t> unique(chars.begin(), chars.end());
        textfixture::putBytes(1250, textfixture::unitFontData(core::String(unique.begin(), unique.end())));
        textfixture::putInts(1241, 6, 1, {1250, 1270, 0, 0, 0, -1});
        Text::setFontDefinition(1241);
    }
    // A null info becomes {-1}. That can't be mistaken for a real one, which starts with its
    // number of lines.
    static std::vector<int> lines(const core::ShortArray& info) {
        if (!info) return {-1};
        return std::vector<int>(info->begin(), info->end());
    }
};

}  // namespace

TEST_F(LineBreaking, BreaksByTheTypographicRules) {
    struct Case {
        const char16_t* text;
        int width;
        // The line count, then a start and a length per line. "Hello world" at 7 gives 2, then 0,5
        // and 6,5: the blank at index 5 belongs to neither line. Null means the text fits as it
        // is, but "Hi\n" still gets an info, because the line break must not be drawn.
        std::vector<int> info;  // {-1}: null
    } cases[] = {
        {u"Hello world", 20, {-1}},
        {u"Hello world", 7, {2, 0, 5, 6, 5}},
        {u"a\nb", 10, {2, 0, 1, 2, 1}},
        {u"Hi\n", 10, {1, 0, 2}},
        {u"Para one.\n\nPara two", 40, {3, 0, 9, 10, 0, 11, 8}},
        {u"Oui ! Non", 5, {2, 0, 5, 6, 3}},
        {u"Oui !", 3, {2, 0, 3, 3, 2}},
        {u"\u00AB Salut \u00BB", 7, {2, 0, 7, 7, 2}},
        {u"abcdef", 4, {2, 0, 4, 4, 2}},
        {u"ab cdefgh", 4, {3, 0, 2, 3, 4, 7, 2}},
        {u"abc,d", 3, {2, 0, 2, 2, 3}},
        {u"\u3042\u3044\u3002\u3046", 2, {3, 0, 1, 1, 2, 3, 1}},
        {u"x", 0, {1, 0, 1}},  // narrower than a character: one a line
        {u"abc", 0, {3, 0, 1, 1, 1, 2, 1}},
        {u"a | b _ c", 4, {3, 0, 1, 4, 1, 8, 1}},  // bars and underscores end a line unseen
    };
    std::vector<core::String> texts;
    for (const auto& c : cases) texts.push_back(c.text);
    // All texts are loaded together, so that the one font covers every case; a case's index is
    // also its text id.
    load(texts);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines(Text::breakLine(static_cast<int32_t>(i), 0, cases[i].width)), cases[i].info)
            << core::toUtf8(cases[i].text) << " at " << cases[i].width;
}

// Every language's lines fill their box; Japanese, which has no spaces, is cut between
// characters, and a cut never leaves a mark that closes a line (、。！？」ー, a small kana) at the
// start of the next.
TEST_F(LineBreaking, EveryLanguageFillsItsBox) {
    // Here the wanted lines are written out as text. "はい、そう" at 2 shows the rule for closing
    // marks: "はい" would fit, but 、 would then start the next line, so い moves down with it.
    struct Case {
        const char* language;
        const char16_t* text;
        int width;
        std::vector<const char16_t*> want;
    } cases[] = {
        {"en", u"Watch a replay", 8, {u"Watch a", u"replay"}},
        {"fr", u"Touchez pour continuer !", 13, {u"Touchez pour", u"continuer !"}},
        {"de", u"Trefferquote", 5, {u"Treff", u"erquo", u"te"}},
        {"es", u"¿Seguro que quieres salir?", 16, {u"¿Seguro que", u"quieres salir?"}},
        {"it", u"Tocca per continuare", 10, {u"Tocca per", u"continuare"}},
        {"ja", u"決勝でノーマルのメダル", 8, {u"決勝でノーマルの", u"メダル"}},
        {"ja", u"ダンスのゲーム", 5, {u"ダンスの", u"ゲーム"}},
        {"ja", u"はい、そう", 2, {u"は", u"い、", u"そう"}},
        {"ja", u"すごい！ね", 3, {u"すご", u"い！ね"}},
        {"ja", u"そう！？いい", 3, {u"そ", u"う！？", u"いい"}},
        {"ja", u"「はい」と", 3, {u"「は", u"い」と"}},
        {"ja", u"ダンサーのキャラ", 6, {u"ダンサーの", u"キャラ"}},
        {"ja", u"ちいさなっ", 4, {u"ちいさ", u"なっ"}},
    };
    std::vector<core::String> texts;
    for (const auto& c : cases) texts.push_back(c.text);
    load(texts);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto info = Text::breakLine(static_cast<int32_t>(i), 0, cases[i].width);
        // Cuts the lines out of the text by their start and length. A null info leaves the list
        // empty, which fails the comparison, since each case wants at least two lines.
        std::vector<std::string> got;
        for (int k = 0; info && k < (*info)[0]; ++k)
            got.push_back(core::toUtf8(texts[i].substr(static_cast<std::size_t>((*info)[1 + 2 * k]),
                                                       static_cast<std::size_t>((*info)[2 + 2 * k]))));
        std::vector<std::string> want;
        for (const char16_t* w : cases[i].want) want.push_back(core::toUtf8(w));
        EXPECT_EQ(got, want) << cases[i].language << ": " << core::toUtf8(cases[i].text) << " at "
                             << cases[i].width;
    }
}

// Text, font and width together form the key. The cache has eight slots that are filled in turn,
// so the ninth new entry replaces the oldest.
TEST_F(LineBreaking, CacheHitsReturnTheSameStringInfo) {
    std::vector<core::String> texts;
    for (int i = 0; i < 12; ++i) texts.push_back(u"alpha beta gamma " + core::toString16(std::to_string(i)));
    load(texts);
    auto first = Text::breakLine(0, 0, 6);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text::breakLine(0, 0, 6), first) << "a hit is the very same array";
    EXPECT_NE(Text::breakLine(0, 0, 7), first) << "another width is another entry";
    EXPECT_NE(Text::breakLine(0, -1, 6), first) << "another font too";
    // Eight further different breaks fill every slot once more; the first is computed again.
    auto again = Text::breakLine(0, 0, 6);
    // A hit takes no new slot: after this call three are used, for the widths 6 and 7 and for font
    // -1.
    EXPECT_EQ(again, first);
    // Texts 1 to 5 go into slots 3 to 7 and text 6 wraps round to slot 0, where the first result
    // was.
    for (int i = 1; i <= 8; ++i) Text::breakLine(i, 0, 6);
    auto recomputed = Text::breakLine(0, 0, 6);
    EXPECT_NE(recomputed, first);
    EXPECT_EQ(lines(recomputed), lines(first));
    // Three entries, eight more and the recomputed one make 12, and 12 % 8 = 4 is the next slot to
    // fill.
    EXPECT_EQ(Text::sCachedStringInfoIndex, (3 + 8 + 1) % 8);
}

// Text id, font and width stay the same while the text changes. An entry kept from before would
// carry starts and lengths that belong to the old words.
TEST_F(LineBreaking, ChangedTextIsBrokenAnew) {
    load({u"one two three", u"x"});
    auto before = Text::breakLine(0, 0, 5);
    Text::setString(0, u"four five six seven");
    auto after = Text::breakLine(0, 0, 5);
    EXPECT_NE(after, before);
    EXPECT_EQ(lines(after), (std::vector<int>{4, 0, 4, 5, 4, 10, 3, 14, 5}));
    // A text id without a text is not broken.
    EXPECT_EQ(Text::breakLine(-1, 0, 5), nullptr);
    EXPECT_EQ(Text::breakLine(999, 0, 5), nullptr);
}

TEST_F(LineBreaking, NextBreakAndStringInfoShape) {
    load({u"ab"});
    // Position 2 is the end of "ab", so there is no further break. In "ab cd" at width 3 the
    // result is 3, the c: the next line's start, past the blank.
    EXPECT_EQ(Text::nextBreak(2, u"ab", 0, 5), -1);
    EXPECT_EQ(Text::nextBreak(0, u"ab cd", 0, 3), 3);
    auto info = Text::createStringInfo(0, 0, 3, 2);
    // Three lines need one count and three pairs: 1 + 2 * 3 = 7.
    EXPECT_EQ(info->length(), 7);
    EXPECT_EQ((*info)[0], 3);
    // The list is static, so lines left in it would outlive this call.
    EXPECT_TRUE(Text::sBrokenLines->empty());
}
