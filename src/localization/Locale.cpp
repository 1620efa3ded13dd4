/*
 * Picks an index into a list of language codes. A stored choice within range is used first;
 * otherwise the codes are shortened where that is unambiguous, and the Force-Locale value decides
 * how the device locale and a named language are weighed. chooseLanguage only fetches that value,
 * chooseLanguageFor makes the decision, and detectLanguage matches the device locale against the
 * codes as already shortened.
 */
#include "localization/Locale.h"

#include "core/app/Corelet.h"
#include "debug/Debug.h"
#include "platform/SystemProperties.h"

namespace localization {

namespace {

bool startsWith(const core::String& s, const core::String& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::optional<core::String> forceLocaleOf(const std::shared_ptr<core::Corelet>& corelet) {
    // This game's property table has no "Force-Locale", so the device locale decides.
    return corelet ? corelet->getAppProperty(core::String(u"Force-Locale")) : std::nullopt;
}

}  // namespace

// Strips units up to 0x20 from both ends and lowers ASCII letters only, 'E' (69) becoming 'e'
// (101). Text of nothing but blanks gives an empty string.
core::String Locale::lowerTrim(const core::String& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] <= 0x20) ++b;
    while (e > b && s[e - 1] <= 0x20) --e;
    core::String out = s.substr(b, e - b);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return out;
}

int32_t Locale::chooseLanguage(const std::shared_ptr<core::Corelet>& corelet,
                               const core::ArrayRef<core::String>& codes, int32_t current, bool flag) {
    return chooseLanguageFor(forceLocaleOf(corelet), codes, current, flag);
}

int32_t Locale::chooseLanguageFor(const std::optional<core::String>& forceLocale,
                                  const core::ArrayRef<core::String>& codes, int32_t current, bool flag) {
    if (!codes || codes->length() == 0) return -1;
    if (codes->length() == 1) return 0;
    // A stored language that names no code (an old or damaged options record) counts as none, so
    // the start goes on with a detected language instead of failing every time.
    if (current < -1 || current >= codes->length()) {
        debug::Debug::log("Locale: stored language outside the codes, choosing anew", current);
        current = -1;
    }
    int32_t result = current;
    if (current == -1) {
        enum { Detect, Menu, Auto, Forced } mode = Detect;
        core::String v;
        if (forceLocale) {
            v = lowerTrim(*forceLocale);
            if (v.size() < 2)
                mode = Detect;
            else if (v == u"menu")
                mode = Menu;
            else if (startsWith(v, u"auto-"))
                mode = Auto, v = v.substr(5);
            else
                mode = Forced;
        }
        auto& c = *codes;
        // This writes into the caller's array and must precede the matching. A longer code is cut
        // to two letters if no other code starts with them: en-gb, fr-fr, fr-ca become en, fr-fr,
        // fr-ca, so a device locale en-us can match en.
        for (int32_t i = 0; i < c.length(); ++i) {
            if (c[i].size() <= 2) continue;
            core::String prefix = c[i].substr(0, 2);
            bool shared = false;
            for (int32_t j = 0; j < c.length(); ++j)
                if (j != i && startsWith(c[j], prefix)) shared = true;
            if (!shared) c[i] = prefix;
        }
        if (mode != Forced) {
            result = detectLanguage(codes);
            if (mode == Menu && result >= 0) result = -result - 1;
        }
        // In auto mode the named language is a fallback, so auto-de tries de only after detection
        // finds nothing. A forced language is tried first and falls back to detection.
        if (mode == Forced || (mode == Auto && result == -1)) {
            for (int32_t i = 0; i < c.length(); ++i)
                if (startsWith(v, c[i])) {
                    result = i;
                    break;
                }
            if (mode == Forced && result == -1) result = detectLanguage(codes);
        }
    }
    if (!flag && result != -1) result = -result - 1;
    return result;
}

int32_t Locale::detectLanguage(const core::ArrayRef<core::String>& codes) {
    auto property = platform::SystemProperties::getProperty("microedition.locale");
    if (!property || !codes) return -1;
    core::String d = lowerTrim(*property);
    if (d.size() < 2) return -1;
    for (int32_t i = 0; i < codes->length(); ++i) {
        const core::String& code = (*codes)[i];
        // A device locale shorter than a code it begins is too vague to choose by: pt against
        // pt-br ends the search at once, without trying later codes.
        if (code.size() > d.size() && startsWith(lowerTrim(code), d)) return -1;
        if (startsWith(d, code)) return i;
    }
    return -1;
}

}  // namespace localization
