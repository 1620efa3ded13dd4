// Localised text: lookup by id in every language, templates, run-time strings, text mappings and
// the font side of text.
#include <filesystem>
#include <functional>

#include "TextContent.h"
#include "support/TextFixture.h"

using localization::StringRef;
using localization::Text;
using textfixture::putInts;

namespace {

// Each text carries its language and its id, as in "en254", so a failed lookup shows which table
// and which entry were read.
std::vector<core::String> numbered(int count, const char* prefix) {
    std::vector<core::String> v;
    for (int i = 0; i < count; ++i) v.push_back(core::toString16(prefix + std::to_string(i)));
    return v;
}

class LocalisedText : public textfixture::TextTest {};

}  // namespace

// Runs the real content through the same steps as the game text: build the tables, store one per
// language, select it and look texts up by id.
TEST_F(LocalisedText, EveryLanguageOfTheDemoContentByItsIds) {
    auto content = respack::buildTextContent(std::filesystem::path(VORTANA_SOURCE_DIR) / "content");
    const char* expected[6] = {"Language", "Langue", "Lingua", "Sprache", "Idioma", "言語"};
    const char* quit[6] = {"Quit", "Quitter", "Esci", "Beenden", "Salir", "終了"};
    for (int l = 0; l < Text::LANGUAGE_COUNT; ++l) {
        // The table has to be stored before setLocale, which reads it. Selecting the current
        // language again reloads nothing, so a table stored later would go unseen.
        putTable(l, content.stringTables[static_cast<std::size_t>(l)]);
        Text::setLocale(l);
        EXPECT_EQ(Text::sLanguageIndex, l);
        EXPECT_EQ(s(Text::t(102)), expected[l]) << l;
        EXPECT_EQ(s(Text::t(104)), quit[l]) << l;
        // Id 40 reads the same in all six languages.
        EXPECT_EQ(s(Text::t(40)), "Vortana");
    }
    EXPECT_EQ(core::toUtf8((*Text::getLocales())[5]), "ja");
}

TEST_F(LocalisedText, LanguageCodesAndIds) {
    const char* codes[] = {"en", "fr", "it", "de", "es", "ja"};
    // A language's position ties its code to its string table: index 1 is "fr" and table 1737, the
    // file damaged further below. The ids do not rise with the index, so they cannot be computed
    // from it.
    const int ids[] = {1739, 1737, 1755, 1745, 1740, 1752};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(core::toUtf8((*Text::getLocales())[i]), codes[i]);
        EXPECT_EQ((*Text::sLocaleDataIds)[i], ids[i]);
    }
    EXPECT_EQ(Text::getLocales(), Text::sLocales);  // the array itself
    // The bytes are taken from the highest down: 0x45 is E and 0x4E is N.
    EXPECT_EQ(s(Text::getStringFromInt(0x454E)), "EN");
    EXPECT_EQ(s(Text::getStringFromInt(0x41)), "A");
    EXPECT_EQ(Text::getStringFromInt(0), nullptr);
    // Only leading zero bytes are skipped. 00 41 00 42 gives A, a zero character and B, so the
    // expected string needs its explicit length of 3.
    EXPECT_EQ(*Text::getStringFromInt(0x00410042), core::String(u"A\0B", 3));
}

// Covers the id ranges: -1 is no text, other negative ids are reduced to their low 8 bits, ids
// below the string count read the table, and the rest belong to run-time strings.
TEST_F(LocalisedText, LookupRules) {
    for (int id : {-1, 0, 5, 300}) EXPECT_EQ(Text::t(id), nullptr) << "before any table";
    EXPECT_EQ(Text::createRuntimeString(u"x"), -1);  // refused until a table exists
    putStrings(0, numbered(300, "en"));
    Text::setLocale(0);
    // -1 is tested before the masking; its low 8 bits are 255, which would otherwise find "en255".
    EXPECT_EQ(Text::t(-1), nullptr);
    EXPECT_EQ(s(Text::t(-2)), "en254");  // the low 8 bits
    EXPECT_EQ(s(Text::t(-256)), "en0");
    EXPECT_EQ(s(Text::t(299)), "en299");
    // 300 equals the string count, so it is the first run-time id, and none has been created yet.
    EXPECT_EQ(Text::t(300), nullptr);
}

// Run-time ids start at the string count, here 300, and rise by one with each new string.
TEST_F(LocalisedText, RuntimeStrings) {
    putStrings(0, numbered(300, "en"));
    Text::setLocale(0);
    EXPECT_EQ(Text::createRuntimeString(u"a"), 300);
    EXPECT_EQ(Text::createRuntimeString(u"b"), 301);
    EXPECT_EQ(s(Text::t(300)), "a");
    Text::freeRuntimeString(300);
    EXPECT_EQ(Text::t(300), nullptr);
    Text::freeRuntimeString(5);  // below the count: ignored
    EXPECT_EQ(s(Text::t(5)), "en5");
    EXPECT_EQ(Text::createRuntimeString(u"c"), 302);  // ids are never handed out twice
    // 400 was not handed out by createRuntimeString; setString stores under it all the same.
    Text::setString(400, u"set");  // any id at or above the count goes to the run-time table
    EXPECT_EQ(s(Text::t(400)), "set");
    // A run-time id keeps its text across a language change.
    putStrings(1, numbered(300, "fr"));
    Text::setLocale(1);
    EXPECT_EQ(s(Text::t(301)), "b");
    EXPECT_EQ(s(Text::t(7)), "fr7");
}

TEST_F(LocalisedText, SwitchingLanguages) {
    putStrings(0, numbered(50, "en"));
    Text::setLocale(0);
    // 7 is below the count, so this overwrites the entry of the loaded table itself and not a
    // run-time string.
    Text::setString(7, u"changed");
    // The upper-case texts are a marker: had setLocale read the table again, id 7 would be "EN7".
    putStrings(0, numbered(50, "EN"));
    Text::setLocale(0);  // the current language: nothing is reloaded
    EXPECT_EQ(s(Text::t(7)), "changed");
    putStrings(1, numbered(50, "fr"));
    Text::setLocale(1);
    putStrings(0, numbered(50, "en"));
    // Coming back from French reads the English table anew, so the text set by hand is gone.
    Text::setLocale(0);
    EXPECT_EQ(s(Text::t(7)), "en7");
    // Indices outside the six languages change nothing (a damaged options record names 9).
    for (int bad : {6, 9, -1, -5}) {
        // A refused index leaves both the language number and the loaded strings alone, and is
        // named in the log.
        Text::setLocale(bad);
        EXPECT_EQ(Text::sLanguageIndex, 0);
        EXPECT_EQ(s(Text::t(7)), "en7");
    }
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "Text: no language with index 9"), logLines.end());
}

TEST_F(LocalisedText, DamagedTablesKeepWhatTheyHold) {
    // Fewer than 40 strings: the missing templates are empty.
    putStrings(2, numbered(10, "it"));
    Text::setLocale(2);
    EXPECT_EQ(Text::getStringCount(), 10);
    // 25 lies past the 10 strings but within the 40 templates. Its template is empty, so there is
    // no %1 to replace and the text is empty, not null.
    Text::prepareVarText(25, u"v");
    EXPECT_EQ(s(Text::t(25)), "") << "the missing template reads as an empty text";
    // A table cut short: the strings before the cut.
    auto table = respack::writeStringTable(numbered(45, "de"));
    // Taking 3 bytes off the end breaks only the last string, "de44", so 44 of 45 remain and 43 is
    // the last id.
    table.resize(table.size() - 3);
    putTable(3, table);
    Text::setLocale(3);
    EXPECT_EQ(Text::getStringCount(), 44);
    EXPECT_EQ(s(Text::t(43)), "de43");
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const std::string& l) {
        return l.find("Text: string table 1745 damaged after 44 of 45 strings") != std::string::npos;
    }));
    // A missing table: no strings, no failure.
    Text::setLocale(4);
    // No table was stored for language 4. The count drops to 0, so no German text is left over
    // from the previous language.
    EXPECT_EQ(Text::getStringCount(), 0);
    EXPECT_EQ(Text::t(0), nullptr);
}

// The French table as the game has it, an own file of the pack, missing or cut: setLocale names the
// file in one line, and neither lookups nor switching back say more.
struct TableDamage {
    const char* name;
    // Gets the fixture as the folder to change, and the intact bytes of the French file for cases
    // that derive their damage from them.
    std::function<void(ResourceFolder&, const std::vector<uint8_t>& file)> damage;
    const char* before;  // the one line starts with these around the file's path
    const char* after;
    int kept;  // strings read before the damage
};

// One run per kind of damage; the parameter holds the damage, the expected log line and the number
// of strings that survive.
class DamagedOwnFileTable : public textfixture::TextTest,
                            public ::testing::WithParamInterface<TableDamage> {};

// Loads a sound pack, damages the French file on disk and then switches to French, so the damage
// is met by setLocale and not by loadAll.
TEST_P(DamagedOwnFileTable, IsReportedOnceNamingTheFile) {
    const TableDamage& c = GetParam();
    respack::Pack pack;
    pack.putOwnFile(1739, respack::Entry::byteBlock(respack::writeStringTable(numbered(40, "en"))));
    pack.putOwnFile(1737, respack::Entry::byteBlock(respack::writeStringTable(numbered(10, "fr"))));
    write(pack);
    ASSERT_GE(loadAll(), 0);
    Text::setLocale(0);
    // The log must be empty here, so that the single line counted below can only come from the
    // damaged table.
    ASSERT_TRUE(logLines.empty()) << ::testing::PrintToString(logLines);
    c.damage(*this, readFile("r1737.bin"));

    Text::setLocale(1);
    ASSERT_EQ(logLines.size(), 1u) << ::testing::PrintToString(logLines);
    // Only the start of the line is compared, because details such as an offset may follow it.
    const std::string start = c.before + dir + "/r1737.bin" + c.after;
    EXPECT_EQ(logLines[0].compare(0, start.size(), start), 0) << logLines[0];
    // The second pass selects French once more: the same strings must be there, and the log must
    // still hold one line.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(Text::getStringCount(), c.kept);
        // Twelve ids reach past the ten French strings, so the lookups cover both the texts kept
        // and the nulls after them.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(s(Text::t(i)), i < c.kept ? "fr" + std::to_string(i) : "<null>") << i;
        Text::setLocale(0);
        EXPECT_EQ(s(Text::t(39)), "en39");
        Text::setLocale(1);
    }
    EXPECT_EQ(logLines.size(), 1u) << ::testing::PrintToString(logLines);
}

INSTANTIATE_TEST_SUITE_P(
    LocalisedText, DamagedOwnFileTable,
    ::testing::Values(TableDamage{"Missing",
                                  [](ResourceFolder& f, const std::vector<uint8_t>&) {
                                      // With the file gone nothing can be read, so the language
                                      // has no strings.
                                      f.removeFile("r1737.bin");
                                  },
                                  "resource file ", ": missing", 0},
                      TableDamage{"FileCut",
                                  [](ResourceFolder& f, const std::vector<uint8_t>& file) {
                                      // Cuts the finished file, so the entry around the table is
                                      // itself incomplete and none of the ten strings is kept.
                                      f.writeFile("r1737.bin", {file.begin(), file.end() - 3});
                                  },
                                  "resource file ", ": resource 1737 at offset ", 0},
                      TableDamage{"TableCut",
                                  [](ResourceFolder& f, const std::vector<uint8_t>&) {
                                      // Here the table is cut first and then wrapped in a complete
                                      // entry. The entry can be read, and only the last string is
                                      // lost: 9 of 10 stay.
                                      auto table = respack::writeStringTable(numbered(10, "fr"));
                                      table.resize(table.size() - 3);
                                      f.writeFile("r1737.bin", respack::Entry::byteBlock(table).encode());
                                  },
                                  "Text: string table 1737 in ", " damaged after 9 of 10 strings: ", 9}),
    [](const auto& info) { return std::string(info.param.name); });

// Placeholders count from 1; %0 and numbers past the arguments stay as text and are not counted.
// Inserted text is not searched again, so "x%1" survives. A placeholder right after an empty
// replacement is left alone: "%1%2" with null and "y" gives "%2" and a count of 1.
TEST_F(LocalisedText, FormatString) {
    struct Case {
        const char16_t* before;
        std::vector<const char16_t*> args;
        const char16_t* after;
        int replaced;
    } cases[] = {
        {u"%1 of %2", {u"3", u"7"}, u"3 of 7", 2},
        {u"%3", {u"3", u"7"}, u"%3", 0},
        {u"100%", {u"3"}, u"100%", 0},
        {u"%0", {u"3"}, u"%0", 0},
        {u"a%1b", {nullptr}, u"ab", 1},
        {u"%1", {u"x%1"}, u"x%1", 1},
        {u"%1%2", {nullptr, u"y"}, u"%2", 1},
        {u"%2%1", {u"a", u"b"}, u"ba", 2},
        {u"%1%1", {u""}, u"%1", 1},
    };
    for (const auto& c : cases) {
        auto args = core::newArray<StringRef>(c.args.size());
        // A null argument is kept as a null reference, since that is a case of its own: it is
        // inserted as an empty text and still counted.
        for (std::size_t i = 0; i < c.args.size(); ++i)
            (*args)[static_cast<int64_t>(i)] = c.args[i] ? localization::makeString(c.args[i]) : nullptr;
        // formatString rewrites its first argument in place and returns the number of
        // replacements, so each case works on its own string.
        core::String b = c.before;
        EXPECT_EQ(Text::formatString(b, args), c.replaced) << core::toUtf8(c.before);
        EXPECT_EQ(b, c.after) << core::toUtf8(c.before);
    }
}

TEST_F(LocalisedText, TemplatesRefillFromTheUnchangedTemplate) {
    auto strings = numbered(60, "t");
    strings[5] = u"Level %1";
    strings[28] = u"%1 · %2: %3/%4";
    strings[50] = u"Paris";
    putStrings(0, strings);
    Text::setLocale(0);
    Text::prepareVarText(5, u"3");
    EXPECT_EQ(s(Text::t(5)), "Level 3");
    // "Level 3" has no placeholder left, so the second value can only appear if the filling starts
    // from the stored template.
    Text::prepareVarText(5, u"7");
    EXPECT_EQ(s(Text::t(5)), "Level 7");
    // An int argument is the id of another text: 50 is "Paris".
    Text::prepareVarText(5, 50);
    EXPECT_EQ(s(Text::t(5)), "Level Paris");
    auto four =
        core::newArray<StringRef>({localization::makeString(u"Round 1"), localization::makeString(u"France"),
                                   localization::makeString(u"2"), localization::makeString(u"5")});
    Text::prepareVarText(28, four);
    EXPECT_EQ(s(Text::t(28)), "Round 1 · France: 2/5");
    // The template has only %1, so the second value is not used.
    Text::prepareVarText(5, u"a", u"b");
    EXPECT_EQ(s(Text::t(5)), "Level a");
    // Only the 40 templates take values.
    Text::prepareVarText(40, u"x");
    Text::prepareVarText(-1, u"x");
    // 40 is the first id past the templates 0 to 39, so the call changed nothing; the one with -1
    // is ignored as well.
    EXPECT_EQ(s(Text::t(40)), "t40");
}

TEST_F(LocalisedText, TextMapping) {
    putStrings(0, numbered(60, "t"));
    Text::setLocale(0);
    // key a, key b, source text, target text
    putInts(2124, 4, 3, {0, 1, 50, 41, 0, 0, 51, 42, 1, 1, 52, 43});
    // Both keys must match. Only the first row has 0 and 1, so text 50 is copied to 41; the other
    // rows share one key each and leave 42 and 43 alone.
    Text::mapText(0, 1, 2124);
    EXPECT_EQ(s(Text::t(41)), "t50");
    EXPECT_EQ(s(Text::t(42)), "t42");
    EXPECT_EQ(s(Text::t(43)), "t43");
    Text::mapText(5, 5, 2124);  // no row matches: nothing changes
    EXPECT_EQ(s(Text::t(41)), "t50");
}

// Sets up one font with data and one without, then measures texts with both and with the default
// font, -1.
TEST_F(LocalisedText, FontsAndMetrics) {
    EXPECT_TRUE(Text::isNativeFont(3)) << "before the font table every id names the default font";
    putStrings(0, {u"ab", u"a\nbb", u"", u"x"});
    Text::setLocale(0);
    textfixture::putBytes(1250, textfixture::unitFontData(u"abx", 8, 2));
    // Two rows of six numbers. Row 0 names the font data 1250 stored above; row 1 has -1 in its
    // first two places and so describes a font without data.
    putInts(1241, 6, 2, {1250, 1270, 0, 0, 0, static_cast<int32_t>(0xFFFF0000), -1, -1, 0, 0, 0, 0});
    Text::setFontDefinition(1241);
    EXPECT_TRUE(Text::isNativeFont(-1));
    EXPECT_FALSE(Text::isNativeFont(0));
    EXPECT_FALSE(Text::isNativeFont(1));
    EXPECT_EQ(Text::getFontColor(-1), -1);
    EXPECT_EQ(Text::getFontColor(0), 0);
    EXPECT_EQ(Text::getFontHeight(0), 10);
    EXPECT_EQ(Text::getFontHeight(1), 0) << "a row without font data has no metrics";
    EXPECT_EQ(Text::getFontHeight(7), 0) << "nor has a row outside the table";
    EXPECT_EQ(Text::getStringWidth(0, 0), 2);
    EXPECT_EQ(Text::getStringWidth(-1, 0), 0);
    // The range runs past the end of "ab", so only the b from index 1 on is measured.
    EXPECT_EQ(Text::getSubstringWidth(0, 1, 5, 0), 1);
    // The first number is the count of lines, followed by a start and a length for each: "a" is 0,
    // 1 and "bb" is 2, 2. The wider line gives the width 2, and two lines of 10 give the height
    // 20.
    auto info = core::newArray<int16_t>({2, 0, 1, 2, 2});
    EXPECT_EQ(Text::getTextWidth(1, info, 0), 2);
    EXPECT_EQ(Text::getTextHeight(1, info, 0), 20);
    // Without line data the text counts as a single line.
    EXPECT_EQ(Text::getTextHeight(1, nullptr, 0), 10);
    EXPECT_EQ(Text::getTextWidth(0, nullptr, 0), 2);
    // A broken text without any character has no width (not the smallest int).
    EXPECT_EQ(Text::getTextWidth(3, core::newArray<int16_t>({1, 0, 0}), 0), 0);
    EXPECT_GT(Text::getFontHeight(-1), 0);
}
