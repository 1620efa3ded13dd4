/*
 * Keeps the tables behind the text ids, all of them static. Text_globalStaticCreate() has to run
 * before setLocale(), which loads one string table; until then t() gives null and setString()
 * refuses. A template goes from varStrings through formatString() and back under its own id, where
 * t() finds the filled text. Measuring uses a native font when getNativeFont() yields one and
 * BitmapFont otherwise. breakLine() builds on that: it calls nextBreak() until the text is used
 * up, trims each line and caches the result.
 */
#include "localization/Text.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "base/Arith.h"
#include "base/Format.h"
#include "core/graphics/BitmapFont.h"
#include "core/graphics/TextSource.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"
#include "platform/Font.h"

namespace localization {

using core::graphics::BitmapFont;

core::ArrayRef<core::String> Text::sLocales;
core::IntArray Text::sLocaleDataIds;
// No language yet; -1 equals no valid index, so the first setLocale() gets past its "same
// language" test.
int32_t Text::sLanguageIndex = -1;
core::ArrayRef<StringRef> Text::sStrings;
// The first TEMPLATE_COUNT strings as loaded, placeholders included. prepareVarText() reads here
// and writes elsewhere, so a template can be filled again and again.
core::ArrayRef<StringRef> Text::varStrings;
std::shared_ptr<core::util::HashtableFast<StringRef>> Text::sRTStrings;
// Counts the run-time strings ever created. Freeing one does not lower it, so a freed id is not
// handed out again through a lower count.
int32_t Text::sRTStringHandle = 0;
core::ArrayRef<std::shared_ptr<platform::Font>> Text::nativeFonts;
core::IntArray Text::fontColors;
// Scratch list of {start, length} pairs for breakLine(), which expects it empty on entry and
// clears it before returning.
std::shared_ptr<std::vector<std::array<int32_t, 2>>> Text::sBrokenLines;
// Three parallel arrays indexed by cache slot: the line info, its key {text, font, width}, and the
// text that was broken. A slot is valid only when all three are written together.
core::ArrayRef<core::ShortArray> Text::sCachedStringInfos;
core::ArrayRef<core::IntArray> Text::sCachedStringInfosData;
core::ArrayRef<StringRef> Text::sCachedStringInfosStrings;
int32_t Text::sCachedStringInfoIndex = 0;

StringRef makeString(core::String s) { return std::make_shared<const core::String>(std::move(s)); }

namespace {

// Compares contents, not pointers, so an equal text held in a new object still matches; null
// matches only null.
bool sameText(const StringRef& a, const StringRef& b) {
    if (!a || !b) return a == b;
    return *a == *b;
}

// The texts as the graphics draw them.
class DrawnTexts final : public core::graphics::TextSource {
  public:
    std::shared_ptr<const core::String> text(int32_t id) const override { return Text::t(id); }
    std::shared_ptr<platform::Font> nativeFont(int32_t font) const override {
        return Text::getNativeFont(font);
    }
    int32_t fontColor(int32_t font) const override { return Text::getFontColor(font); }
    int32_t fontHeight(int32_t font) const override { return Text::getFontHeight(font); }
};

// Has static storage because the graphics keep using its address after Text_globalStaticCreate()
// has returned.
const DrawnTexts kDrawnTexts;

}  // namespace

void Text::Text_globalStaticCreate() {
    // Stays installed after the tear-down: with its tables gone it answers as the default does.
    core::graphics::TextSource::install(&kDrawnTexts);
    sLocales = core::newArray<core::String>(LANGUAGE_COUNT);
    sLocaleDataIds = core::newArray<int32_t>(LANGUAGE_COUNT);
    for (int32_t i = 0; i < LANGUAGE_COUNT; ++i) {
        // Dereferenced without a test: getStringFromInt() gives null only for 0, and no entry of
        // PACKED_LOCALES is 0. The loop below then turns "EN" into "en".
        core::String code = *getStringFromInt(PACKED_LOCALES[i]);
        for (auto& c : code)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        (*sLocales)[i] = code;
        (*sLocaleDataIds)[i] = LOCALE_DATA_IDS[i];
    }
    sRTStrings = std::make_shared<core::util::HashtableFast<StringRef>>(37);
    sBrokenLines = std::make_shared<std::vector<std::array<int32_t, 2>>>();
    sBrokenLines->reserve(20);
}

// The other methods test for these null tables: afterwards t() gives null, getStringCount() gives
// 0, setString() and createRuntimeString() refuse, and getNativeFont() answers with the default
// font for every id.
void Text::Text_globalStaticDestroy() {
    sLocales.reset();
    sLocaleDataIds.reset();
    sStrings.reset();
    varStrings.reset();
    sRTStrings.reset();
    nativeFonts.reset();
    fontColors.reset();
    sBrokenLines.reset();
    sCachedStringInfos.reset();
    sCachedStringInfosData.reset();
    sCachedStringInfosStrings.reset();
}

// Unpacks up to four characters, one per byte from the highest down. Zero bytes are skipped only
// until the first other byte: 0x454E starts with two of them, then 0x45 and 0x4E give "EN". The
// value 0 has no characters and gives null.
StringRef Text::getStringFromInt(int32_t v) {
    if (v == 0) return nullptr;
    core::String s;
    const auto u = static_cast<uint32_t>(v);
    bool leading = true;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto b = static_cast<char16_t>((u >> shift) & 0xFF);
        if (leading && b == 0) continue;
        leading = false;
        s.push_back(b);
    }
    return makeString(std::move(s));
}

core::ArrayRef<core::String> Text::getLocales() { return sLocales; }

int32_t Text::getStringCount() { return sStrings ? sStrings->length() : 0; }

void Text::setLocale(int32_t l) {
    // Choosing the current language again keeps its table, including texts replaced by
    // setString(). A real switch rebuilds the table and drops those replacements.
    if (l == sLanguageIndex) return;
    // An index from a damaged options record or a bad action parameter names no table.
    if (l < 0 || l >= LANGUAGE_COUNT || !sLocaleDataIds) {
        debug::Debug::log("Text: no language with index", l);
        return;
    }
    sStrings.reset();
    varStrings.reset();
    sLanguageIndex = l;
    const int32_t id = (*sLocaleDataIds)[l];
    std::vector<StringRef> strings;
    core::RM::load(id);
    core::ByteArray bytes = core::RM::getBytes(id);
    // Each fault is one line naming the file; switching back to the language says nothing new.
    const bool ownFile = core::RM::isExternal(id);
    const std::string where =
        ownFile ? core::msg(" in ", core::RM::filePath(core::RM::getResfileName(id))) : "";
    // Set once a fault has been logged, so that the check for a short table at the end does not
    // report the same cause twice.
    bool reported = false;
    if (!bytes) {
        // The resource manager has named an own file that is missing or cannot be read whole.
        if (!ownFile || core::RM::isLoaded(id)) {
            const std::string report = core::msg("Text: string table resource missing ", id, where);
            debug::Debug::logOnce(report, report);
        }
        reported = true;
    } else {
        auto in = core::RM::getDataInput(bytes);
        core::RM::unload(id);  // the input keeps the bytes
        int32_t count = 0;
        try {
            count = in->readShort();
            // Must come before reserve(): converted to size_t, a negative count would ask for an
            // enormous block.
            if (count < 0) throw core::IOException("negative string count");
            strings.reserve(static_cast<std::size_t>(count));
            for (int32_t k = 0; k < count; ++k) strings.push_back(makeString(in->readUTF()));
        } catch (const core::Exception& e) {
            // Strings read before the fault are kept and become a shorter table, so the ids below
            // the damage still have their texts.
            const std::string report = core::msg("Text: string table ", id, where, " damaged after ",
                                                 strings.size(), " of ", count, " strings: ", e.what());
            debug::Debug::logOnce(report, report);
            reported = true;
        }
        core::RM::closeInputStream(*in);
    }
    sStrings = core::newArray<StringRef>(std::move(strings));
    // Templates missing from a short table read as empty texts.
    varStrings = core::newArray<StringRef>(TEMPLATE_COUNT);
    // Shares the string objects with sStrings. That is enough to protect the templates, since
    // setString() swaps the pointer in a slot and leaves the object alone.
    for (int32_t i = 0; i < TEMPLATE_COUNT; ++i)
        (*varStrings)[i] = i < sStrings->length() ? (*sStrings)[i] : makeString(u"");
    if (!reported && sStrings->length() < TEMPLATE_COUNT)
        debug::Debug::log("Text: string table with fewer than 40 strings", id);
}

StringRef Text::t(int32_t i) {
    if (!sStrings || i == -1) return nullptr;
    // Folding happens before the range test: -2 becomes 254, which is then looked up like any
    // other id, in the table or among the run-time strings.
    if (i < 0) i &= 0xFF;
    if (i < sStrings->length()) return (*sStrings)[i];
    return sRTStrings ? sRTStrings->get(i) : nullptr;
}

// Replaces the text of an id wherever t() would look for it. Negative ids are refused here and not
// folded as t() does, so -2 can be read but not written.
void Text::setString(int32_t i, StringRef s) {
    if (i < 0 || !sStrings) {
        debug::Debug::log("Text: setString refused for id", i);
        return;
    }
    if (i < sStrings->length()) {
        (*sStrings)[i] = std::move(s);
    } else if (sRTStrings) {
        // Removing first leaves one entry for the id, whatever put() does with a key it already
        // has.
        sRTStrings->remove(i);
        sRTStrings->put(i, std::move(s));
    }
}

// Run-time ids start where the current table ends: with 500 strings loaded the first is 500 and
// the next 501. Hence a table must be loaded first; without one the result is -1, the id for no
// text.
int32_t Text::createRuntimeString(StringRef s) {
    if (!sStrings || !sRTStrings) {
        debug::Debug::log("Text: no run-time string before a string table is loaded");
        return -1;
    }
    const int32_t id = core::arith::add(sRTStringHandle, sStrings->length());
    sRTStringHandle += 1;
    sRTStrings->put(id, std::move(s));
    return id;
}

void Text::freeRuntimeString(int32_t i) {
    // Ids inside the table are ignored, so a caller may pass any text id without losing a table
    // string.
    if (sStrings && sRTStrings && i >= sStrings->length()) sRTStrings->remove(i);
}

// Replaces placeholders in place and returns how many it replaced. The digit counts from 1, so %1
// takes args[0]. A placeholder without an argument stays in the text: with two arguments, %3 is
// left as it is, and so is %0, whose index would be -1.
int32_t Text::formatString(core::String& b, const core::ArrayRef<StringRef>& args) {
    const int32_t count = args ? args->length() : 0;
    int32_t n = 0;
    std::size_t i = 0;
    while (i + 1 < b.size()) {
        if (b[i] == u'%' && b[i + 1] >= u'0' && b[i + 1] <= u'9') {
            const int32_t k = b[i + 1] - u'1';
            if (k >= 0 && k < count) {
                b.erase(i, 2);
                const StringRef& a = (*args)[k];
                std::size_t inserted = 0;
                // A null argument removes its placeholder and inserts nothing, but still counts as
                // a replacement.
                if (a) {
                    b.insert(i, *a);
                    inserted = a->size();
                }
                n += 1;
                i += inserted > 0 ? inserted : 1;  // what an argument brings is never scanned
                continue;
            }
        }
        i += 1;
    }
    return n;
}

// Fills a copy of the template and stores it under the template's own id, so t(v) returns the
// filled text until the next call for v. Take the result with t() before filling the same template
// again.
void Text::prepareVarText(int32_t v, const core::ArrayRef<StringRef>& args) {
    if (!varStrings || v < 0 || v >= TEMPLATE_COUNT) {
        debug::Debug::log("Text: no template", v);
        return;
    }
    const StringRef& tpl = (*varStrings)[v];
    core::String buffer = tpl ? *tpl : core::String();
    formatString(buffer, args);
    setString(v, std::move(buffer));
}

void Text::prepareVarText(int32_t v, const core::String& arg) {
    prepareVarText(v, core::newArray<StringRef>({makeString(arg)}));
}

void Text::prepareVarText(int32_t v, const core::String& arg1, const core::String& arg2) {
    prepareVarText(v, core::newArray<StringRef>({makeString(arg1), makeString(arg2)}));
}

// Uses the present text of another id as the argument; an id without a text acts as a null
// argument and leaves a gap.
void Text::prepareVarText(int32_t v, int32_t text) {
    prepareVarText(v, core::newArray<StringRef>({t(text)}));
}

// Columns 0 and 1 of a row are the keys, column 2 the text to read and column 3 the id that
// receives it. The scan does not stop at a match: every matching row is applied in order, so a
// later row sees, and may overwrite, what an earlier one stored.
void Text::mapText(int32_t a, int32_t b, int32_t table) {
    const int32_t rows = core::RM::getHeight(table);
    for (int32_t r = 0; r < rows; ++r)
        if (core::RM::getValue(table, r, 0) == a && core::RM::getValue(table, r, 1) == b)
            setString(core::RM::getValue(table, r, 3), t(core::RM::getValue(table, r, 2)));
}

void Text::setFontDefinition(int32_t table) {
    // A negative height would become a huge array size in the casts below, so it counts as no
    // rows.
    const int32_t rows = std::max(0, core::RM::getHeight(table));
    nativeFonts = core::newArray<std::shared_ptr<platform::Font>>(static_cast<std::size_t>(rows));
    fontColors = core::newArray<int32_t>(static_cast<std::size_t>(rows));
    BitmapFont::init(table);
}

// Null means "draw with the bitmap font", which is how the measuring methods read it. Font -1, and
// every id before setFontDefinition() has run, gets the default font; an id outside the table gets
// null.
std::shared_ptr<platform::Font> Text::getNativeFont(int32_t f) {
    if (f != -1 && nativeFonts) return f >= 0 && f < nativeFonts->length() ? (*nativeFonts)[f] : nullptr;
    return platform::Font::getDefaultFont();
}

bool Text::isNativeFont(int32_t f) { return getNativeFont(f) != nullptr; }

int32_t Text::getFontColor(int32_t f) {
    if (f == -1) return -1;
    return fontColors && f >= 0 && f < fontColors->length() ? (*fontColors)[f] : 0;
}

int32_t Text::getFontHeight(int32_t f) {
    if (auto native = getNativeFont(f)) return native->getHeight();
    return BitmapFont::getHeight(f);
}

int32_t Text::getStringWidth(int32_t text, int32_t f) {
    StringRef s = t(text);
    if (!s) return 0;
    if (auto native = getNativeFont(f)) return native->stringWidth(*s);
    return BitmapFont::getStringWidth(f, *s);
}

int32_t Text::getSubstringWidth(const core::String& s, int32_t offset, int32_t length, int32_t f) {
    if (auto native = getNativeFont(f)) return native->substringWidth(s, offset, length);
    return BitmapFont::getSubstringWidth(f, s, offset, length);
}

int32_t Text::getSubstringWidth(int32_t text, int32_t offset, int32_t length, int32_t f) {
    StringRef s = t(text);
    return s ? getSubstringWidth(*s, offset, length, f) : 0;
}

int32_t Text::getTextWidth(int32_t text, const core::ShortArray& info, int32_t f) {
    if (!info) return getStringWidth(text, f);
    // The stored count is capped by the pairs the array really holds: a length of 7 has room for
    // (7 - 1) / 2 = 3 lines.
    const int32_t lines = std::min<int32_t>((*info)[0], (info->length() - 1) / 2);
    int32_t best = INT32_MIN;
    for (int32_t k = 0; k < lines; ++k) {
        const int32_t length = (*info)[2 + 2 * k];
        if (length > 0) best = std::max(best, getSubstringWidth(text, (*info)[1 + 2 * k], length, f));
    }
    // No line with a character has no width (not the smallest int, which layouts would add to).
    return best == INT32_MIN ? 0 : best;
}

// Without line info the text counts as a single line, matching breakLine(), which returns null for
// a text that needs no breaking.
int32_t Text::getTextHeight(int32_t text, const core::ShortArray& info, int32_t f) {
    const int32_t h = getFontHeight(f);
    return info ? core::arith::mul(h, (*info)[0]) : h;
}

// ---------------------------------------------------------------------------------------------
// Line breaking

core::ShortArray Text::createStringInfo(int32_t, int32_t, int32_t count, int32_t values) {
    auto info = core::newArray<int16_t>(static_cast<std::size_t>(1 + count * values));
    (*info)[0] = static_cast<int16_t>(count);
    return info;
}

void Text::stringInfoCacheInit() {
    // Makes repeated calls harmless: breakLine() and stringInfoCacheStore() both call this each
    // time, and existing entries must survive.
    if (sCachedStringInfos) return;
    sCachedStringInfos = core::newArray<core::ShortArray>(STRING_INFO_CACHE_SIZE);
    sCachedStringInfosData = core::newArray<core::IntArray>(STRING_INFO_CACHE_SIZE);
    for (auto& key : *sCachedStringInfosData) key = core::newArray<int32_t>(3);
    sCachedStringInfosStrings = core::newArray<StringRef>(STRING_INFO_CACHE_SIZE);
}

// The id alone does not identify a text, because setString() or a language switch can change what
// it names. The text stored with the entry is therefore compared too, and a stale entry simply
// fails to match.
core::ShortArray Text::stringInfoCacheLookup(int32_t text, int32_t f, int32_t w) {
    if (!sCachedStringInfos) return nullptr;
    StringRef now = t(text);
    for (int32_t i = 0; i < STRING_INFO_CACHE_SIZE; ++i) {
        const auto& info = (*sCachedStringInfos)[i];
        const auto& key = *(*sCachedStringInfosData)[i];
        if (info && key[0] == text && key[1] == f && key[2] == w &&
            sameText((*sCachedStringInfosStrings)[i], now))
            return info;
    }
    return nullptr;
}

void Text::stringInfoCacheStore(int32_t text, int32_t f, int32_t w, const core::ShortArray& info) {
    stringInfoCacheInit();
    const int32_t slot = sCachedStringInfoIndex;
    auto& key = *(*sCachedStringInfosData)[slot];
    key[0] = text;
    key[1] = f;
    key[2] = w;
    (*sCachedStringInfos)[slot] = info;
    (*sCachedStringInfosStrings)[slot] = t(text);
    // Slots are filled in a ring, so a store replaces the oldest entry: after slot 7 comes slot 0.
    // A hit does not renew an entry.
    sCachedStringInfoIndex = slot >= STRING_INFO_CACHE_SIZE - 1 ? 0 : slot + 1;
}

bool Text::opensNoLine(char16_t c) {
    static constexpr std::u16string_view kMarks =
        u",.\u3002\u3001\uFF0C\uFF0E\uFF01\uFF1F\uFF1A\uFF09\u300D\u300F\u3011\u30FC"
        u"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E"
        u"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u2026\u22EF";
    return kMarks.find(c) != std::u16string_view::npos;
}

// Returns where the line after the one at start begins, or -1 when start is at or past the end.
// Every other result is greater than start, which is what ends the loop in breakLine(). The scan
// stops at each character up to U+0020, measures the text before it, and remembers the last stop
// that fitted. If "ab" fits but "ab cd" does not, the stop at 2 is remembered and the result is 3.
int32_t Text::nextBreak(int32_t start, const core::String& s, int32_t f, int32_t width) {
    const auto len = static_cast<int32_t>(s.size());
    if (start >= len) return -1;
    if (start < 0) start = 0;
    auto at = [&](int32_t i) { return s[static_cast<std::size_t>(i)]; };
    int32_t last = start;
    int32_t i = start;
    while (true) {
        if (i < len) {
            const char16_t c = at(i);
            if (c > 0x20) {
                i += 1;
                continue;
            }
            if (i != len - 1) {
                const char16_t next = at(i + 1);
                // The mark stays on the line of the word before it.
                if (next == u'?' || next == u'!' || next == 0xBB || next == u':' || next == u'.') {
                    i += 2;
                    continue;
                }
                // The space after an opening guillemet keeps it with the word after it.
                if (i > 0 && at(i - 1) == 0xAB) {
                    i += 1;
                    continue;
                }
            }
        } else {
            i = len;
        }
        // Measures up to the stop but not the blank itself, so a trailing space never pushes a
        // word to the next line.
        const int32_t w = getSubstringWidth(s, start, i - start, f);
        if (w > width) {
            if (last != start) return last + 1;
            // One word wider than the box (a Japanese sentence is one): cut it, never starting
            // the next line with a mark that closes the line before.
            while (true) {
                // Shortens the piece from the end until it fits. With characters 10 wide, a width
                // of 25 and four characters of which the last is a full stop, a cut at 3 would
                // start a line with the stop, so 2 is tried; 20 fits and 2 is returned.
                i -= 1;
                while (i > start && opensNoLine(at(i))) i -= 1;
                // Narrower than one character: one character a line, so no text disappears.
                if (i <= start) return start + 1;
                if (getSubstringWidth(s, start, i - start, f) <= width) return i;
            }
        }
        // Tested after the width, so a line that is too wide is broken at an earlier stop before
        // its newline counts.
        if (i < len && at(i) == u'\n') return i + 1;
        if (i >= len) return len;
        last = i;
        i += 1;
    }
}

core::ShortArray Text::breakLine(int32_t text, int32_t f, int32_t width) {
    StringRef str = t(text);
    if (!str) return nullptr;  // nothing to break
    const core::String& s = *str;
    // A newline forces breaking even when the whole text would fit the width.
    if (getStringWidth(text, f) <= width && s.find(u'\n') == core::String::npos) return nullptr;
    stringInfoCacheInit();
    if (auto hit = stringInfoCacheLookup(text, f, width)) return hit;
    if (!sBrokenLines) sBrokenLines = std::make_shared<std::vector<std::array<int32_t, 2>>>();
    int32_t pos = 0;
    while (true) {
        const int32_t next = nextBreak(pos, s, f, width);
        if (next < 0) break;
        int32_t e = next;
        // Walks back from the next line's start over blanks, newlines, '|' and '_', so they count
        // neither for width nor for drawing. "ab cd" broken at 3 gives the pairs {0, 2} and {3,
        // 2}, stored as [2, 0, 2, 3, 2].
        while (e != 0) {
            e -= 1;
            const char16_t c = s[static_cast<std::size_t>(e)];
            if (c != u' ' && c != u'\n' && c != u'|' && c != u'_') break;
        }
        // On a blank line the walk runs back past pos, and the length would be negative. In
        // "a\n\nb" the second line has pos 2 and e 0, so 0 - 2 + 1 = -1 becomes 0.
        sBrokenLines->push_back({pos, std::max(0, e - pos + 1)});
        pos = next;
    }
    const auto n = static_cast<int32_t>(sBrokenLines->size());
    core::ShortArray info = createStringInfo(text, f, n, 2);
    for (int32_t k = 0; k < n; ++k) {
        (*info)[1 + 2 * k] = static_cast<int16_t>((*sBrokenLines)[static_cast<std::size_t>(k)][0]);
        (*info)[2 + 2 * k] = static_cast<int16_t>((*sBrokenLines)[static_cast<std::size_t>(k)][1]);
    }
    sBrokenLines->clear();
    stringInfoCacheStore(text, f, width, info);
    return info;
}

}  // namespace localization
