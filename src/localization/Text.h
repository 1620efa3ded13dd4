#pragma once
// Every text the game shows: the six languages and their string tables, the current language's
// strings named by text id, templates with placeholders %1 .. %9, run-time strings under ids of
// their own, text mappings, font metrics, and line breaking with a cache of recent results.
//
// A text id is -1 for none; any other negative id names the text of its low 8 bits; 0 up to the
// string count - 1 the current table; from the count upward a run-time string. A font id is -1 for
// the runtime's default font or a row of the font definition table (a bitmap font).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Types.h"
#include "core/util/HashtableFast.h"

namespace platform {
class Font;
}

namespace localization {

// A text as the runtime holds it: shared, never changed once made, null for none.
using StringRef = std::shared_ptr<const core::String>;
StringRef makeString(core::String s);

class Text {
  public:
    static constexpr int32_t LANGUAGE_COUNT = 6;
    static constexpr int32_t TEMPLATE_COUNT = 40;
    static constexpr int32_t STRING_INFO_CACHE_SIZE = 8;
    static constexpr int32_t PACKED_LOCALES[LANGUAGE_COUNT] = {0x454E, 0x4652, 0x4954,
                                                               0x4445, 0x4553, 0x4A41};
    static constexpr int32_t LOCALE_DATA_IDS[LANGUAGE_COUNT] = {1739, 1737, 1755, 1745, 1740, 1752};

    static void Text_globalStaticCreate();
    static void Text_globalStaticDestroy();

    static StringRef getStringFromInt(int32_t v);
    static core::ArrayRef<core::String> getLocales();
    static void setLocale(int32_t language);

    static StringRef t(int32_t text);
    static void setString(int32_t text, StringRef s);
    static void setString(int32_t text, core::String s) { setString(text, makeString(std::move(s))); }
    static int32_t createRuntimeString(StringRef s);
    static int32_t createRuntimeString(core::String s) {
        return createRuntimeString(makeString(std::move(s)));
    }
    static void freeRuntimeString(int32_t text);

    static int32_t formatString(core::String& buffer, const core::ArrayRef<StringRef>& args);
    static void prepareVarText(int32_t templateId, const core::ArrayRef<StringRef>& args);
    static void prepareVarText(int32_t templateId, const core::String& arg);
    static void prepareVarText(int32_t templateId, const core::String& arg1, const core::String& arg2);
    static void prepareVarText(int32_t templateId, int32_t text);

    static void mapText(int32_t keyA, int32_t keyB, int32_t mappingTable);

    static void setFontDefinition(int32_t table);
    static std::shared_ptr<platform::Font> getNativeFont(int32_t font);
    static bool isNativeFont(int32_t font);
    static int32_t getFontColor(int32_t font);
    static int32_t getFontHeight(int32_t font);
    static int32_t getStringWidth(int32_t text, int32_t font);
    static int32_t getSubstringWidth(const core::String& s, int32_t offset, int32_t length, int32_t font);
    static int32_t getSubstringWidth(int32_t text, int32_t offset, int32_t length, int32_t font);
    static int32_t getTextWidth(int32_t text, const core::ShortArray& info, int32_t font);
    static int32_t getTextHeight(int32_t text, const core::ShortArray& info, int32_t font);

    // Line breaking: [n, start0, length0, ...], or null when the text fits and has no newline.
    static core::ShortArray breakLine(int32_t text, int32_t font, int32_t width);
    static int32_t nextBreak(int32_t start, const core::String& s, int32_t font, int32_t width);
    // Whether a line cut inside a word may not start with c: stops, commas and, for Japanese, the
    // closing marks, the long-vowel mark and the small kana.
    static bool opensNoLine(char16_t c);
    static core::ShortArray createStringInfo(int32_t text, int32_t font, int32_t count,
                                             int32_t valuesPerEntry);
    static void stringInfoCacheInit();
    static core::ShortArray stringInfoCacheLookup(int32_t text, int32_t font, int32_t width);
    static void stringInfoCacheStore(int32_t text, int32_t font, int32_t width, const core::ShortArray& info);

    // The number of strings of the current table; 0 before the first setLocale.
    static int32_t getStringCount();

    static core::ArrayRef<core::String> sLocales;
    static core::IntArray sLocaleDataIds;
    static int32_t sLanguageIndex;
    static core::ArrayRef<StringRef> sStrings;
    static core::ArrayRef<StringRef> varStrings;
    static std::shared_ptr<core::util::HashtableFast<StringRef>> sRTStrings;
    static int32_t sRTStringHandle;
    static core::ArrayRef<std::shared_ptr<platform::Font>> nativeFonts;
    static core::IntArray fontColors;
    static std::shared_ptr<std::vector<std::array<int32_t, 2>>> sBrokenLines;
    static core::ArrayRef<core::ShortArray> sCachedStringInfos;
    static core::ArrayRef<core::IntArray> sCachedStringInfosData;
    static core::ArrayRef<StringRef> sCachedStringInfosStrings;
    static int32_t sCachedStringInfoIndex;
};

}  // namespace localization
