// Language choice: the device locale, "Force-Locale", a stored language, and their codings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/app/Corelet.h"
#include "localization/Locale.h"
#include "platform/SystemProperties.h"

using localization::Locale;
using platform::SystemProperties;

namespace {

// Each call builds its own array. That matters because chooseLanguageFor may shorten entries in
// place, so a shared list would carry changes from one test to the next.
core::ArrayRef<core::String> codes(std::initializer_list<core::String> c) {
    return core::newArray<core::String>(c);
}
// The order fixes the numbers expected below: en is 0, fr 1, it 2, de 3, es 4 and ja 5.
core::ArrayRef<core::String> six() { return codes({u"en", u"fr", u"it", u"de", u"es", u"ja"}); }

// The override is static state shared by the whole process, so TearDown clears it; otherwise one
// test's device locale would leak into the next.
class LocaleTest : public ::testing::Test {
  protected:
    // A nullopt plays a device that reports no locale at all, which is a different case from a
    // locale that is not in the list.
    void device(std::optional<core::String> locale) {
        SystemProperties::setOverride("microedition.locale", locale);
    }
    void TearDown() override { SystemProperties::clearOverrides(); }
    Locale locale;
};

}  // namespace

// Detection trims and lower-cases the locale and then compares its first two letters: "  ES-mx "
// becomes "es", index 4. An unlisted language, a single letter and a missing locale all give -1.
TEST_F(LocaleTest, DeviceLocalePicksTheLanguage) {
    struct Case {
        std::optional<core::String> device;
        int expected;
    } cases[] = {
        {u"de-at", 3}, {u"fr", 1}, {u"ja-jp", 5},      {u"  ES-mx ", 4},
        {u"pt", -1},   {u"e", -1}, {std::nullopt, -1},
    };
    for (const auto& c : cases) {
        device(c.device);
        EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, six(), -1, true), c.expected)
            << (c.device ? core::toUtf8(*c.device) : "null");
    }
}

// "menu" returns the detected index complemented, so French gives ~1 = -2. A failed detection
// stays -1 instead of becoming ~(-1) = 0, which would name English.
TEST_F(LocaleTest, ForceLocaleModes) {
    struct Case {
        std::optional<core::String> property;
        std::optional<core::String> device;
        int expected;
    } cases[] = {
        {u"menu", u"fr-fr", -2},  // the complement of 1
        {u"menu", std::nullopt, -1},
        {u"auto-de", u"xx", 3},          // detection fails, the code after auto- decides
        {u"auto-de", u"it-it", 2},       // detection wins
        {u"AUTO-IT ", std::nullopt, 2},  // lower-cased and trimmed first
        {u"es-mx", u"fr-fr", 4},         // forced, the device is not asked
        {u"pt", u"fr-fr", 1},            // forced to an unknown code: the detected language
        {u"pt", std::nullopt, -1},
        {u"x", u"de", 3},  // shorter than 2: detect
    };
    for (const auto& c : cases) {
        device(c.device);
        EXPECT_EQ(locale.chooseLanguageFor(c.property, six(), -1, true), c.expected)
            << core::toUtf8(*c.property);
    }
}

// With false as the last argument the chosen index comes back complemented: a stored 3 gives ~3 =
// -4, and a detected 1 gives -2.
TEST_F(LocaleTest, StoredLanguageFlagAndSingleCode) {
    device(u"fr");
    EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, six(), 3, true), 3);
    EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, six(), 3, false), -4);
    EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, six(), -1, false), -2);
    EXPECT_EQ(locale.chooseLanguageFor(u"menu", six(), -1, false), 1);  // complemented twice
    // With a single code the answer is 0 whatever else is passed: a stored 4 outside the list, a
    // forced "de" that is not in it, and false, which does not complement it here.
    for (int cur : {-1, 0, 4})
        for (auto prop : {std::optional<core::String>{}, std::optional<core::String>{u"de"}})
            EXPECT_EQ(locale.chooseLanguageFor(prop, codes({u"en"}), cur, false), 0);
}

TEST_F(LocaleTest, StoredLanguageOutsideTheCodesIsChosenAnew) {
    // A damaged options record must not break every start: it counts as no stored language.
    device(u"it-ch");
    // 6 is the first index past the list and -2 the first value below the -1 that stands for
    // nothing stored. Each falls back to detection, where "it-ch" gives 2.
    for (int stored : {6, 9, 1000, -2, -7})
        EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, six(), stored, true), 2) << stored;
    device(std::nullopt);
    EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, six(), 6, true), -1);
}

TEST_F(LocaleTest, LongerCodesAndTheirOrder) {
    device(u"en");
    // Both codes share "en", so neither is shortened and the two detected letters match nothing.
    EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, codes({u"en-us", u"en-gb"}), -1, true), -1);
    // The order counts: "en" is found when it stands before "en-gb", but not in the next check,
    // where it comes after it.
    EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, codes({u"en", u"en-gb"}), -1, true), 0);
    EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, codes({u"en-gb", u"en"}), -1, true), -1);
    // A longer code is shortened in place when no other code shares its first two letters.
    auto c = codes({u"en-us", u"en-gb", u"de-de"});
    device(u"de-at");
    // "de-de" is the only code starting with "de", so it is cut to "de" and the "de" of "de-at"
    // matches it at index 2.
    EXPECT_EQ(locale.chooseLanguageFor(std::nullopt, c, -1, true), 2);
    EXPECT_EQ((*c)[0], u"en-us");
    EXPECT_EQ((*c)[2], u"de");
    // The six two-letter codes are never changed.
    auto s = six();
    locale.chooseLanguageFor(u"menu", s, -1, true);
    // six() builds a new array, so the right side shows the codes as they were before the call.
    EXPECT_EQ(s->vec(), six()->vec());
}

// chooseLanguage takes the forced language from the lifecycle object's getAppProperty and
// otherwise follows the rules tested above, so "es-mx" beats the device's "de-de".
TEST_F(LocaleTest, ForceLocaleComesFromTheLifecycleObject) {
    struct Forced : core::Corelet {
        std::optional<core::String> getAppProperty(const core::String& key) override {
            return key == u"Force-Locale" ? std::optional<core::String>(u"es-mx") : std::nullopt;
        }
    };
    device(u"de-de");
    EXPECT_EQ(locale.chooseLanguage(std::make_shared<Forced>(), six(), -1, true), 4);
    // The game's own property table has no "Force-Locale": the device decides.
    EXPECT_EQ(locale.chooseLanguage(std::make_shared<core::Corelet>(), six(), -1, true), 3);
    // A null lifecycle object counts as no forced language: the device gives 3 and false turns it
    // into -4.
    EXPECT_EQ(locale.chooseLanguage(nullptr, six(), -1, false), -4);
    EXPECT_STREQ(locale.getClassTypeName(), "localization.Locale");
}

// The codeset after the dot and the modifier after the at sign are dropped, the underscore becomes
// a hyphen and letters are lower-cased. "C" and "POSIX" name no language and count as no locale.
TEST(SystemProperties, LocaleFromTheEnvironment) {
    struct Case {
        const char* value;
        std::optional<std::string> expected;
    } cases[] = {{"de_AT.UTF-8", "de-at"},  {"fr_FR@euro", "fr-fr"}, {"ja_JP.eucJP@x", "ja-jp"},
                 {"pt_BR", "pt-br"},        {"C", std::nullopt},     {"POSIX", std::nullopt},
                 {"C.UTF-8", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(SystemProperties::localeFromPosix(c.value), c.expected) << c.value;

    // LC_ALL wins over LC_MESSAGES over LANG; an empty variable counts as unset.
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Copies are kept because a pointer from getenv may no longer hold after setenv. An empty
    // optional marks a variable that was not set.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "it_IT.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(SystemProperties::getProperty("microedition.locale"), core::String(u"it-it"));
    // "C" is a set value, so LC_ALL still wins and the Italian LC_MESSAGES is not consulted; the
    // result is no locale.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(SystemProperties::getProperty("microedition.locale"), std::nullopt);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(SystemProperties::getProperty("microedition.locale"), core::String(u"de-de"));
    EXPECT_EQ(Locale().detectLanguage(six()), 3);
    EXPECT_EQ(SystemProperties::getProperty("other.key"), std::nullopt);
    // Variables that were unset are removed again rather than set to an empty text, so later tests
    // see the environment as it was.
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}
