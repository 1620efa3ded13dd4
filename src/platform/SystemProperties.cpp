/*
 * Looks a property up among the overrides first and then, for the locale key, in the process
 * environment. The overrides are shared by all callers and guarded by one mutex.
 */
#include "platform/SystemProperties.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct Overrides {
    std::mutex lock;
    // An entry holding no value means the property is forced to be unknown, unlike a key that is
    // absent. The transparent comparison lets find take a string_view without building a string.
    std::map<std::string, std::optional<core::String>, std::less<>> values;
};
Overrides& overrides() {
    static Overrides o;
    return o;
}

}  // namespace

std::optional<std::string> SystemProperties::localeFromPosix(std::string_view v) {
    // The suffix is cut before the test, so "C.UTF-8" is recognised as "C" and names no locale.
    v = v.substr(0, v.find_first_of(".@"));
    if (v.empty() || v == "C" || v == "POSIX") return std::nullopt;
    std::string out;
    for (char c : v) {
        if (c == '_')
            out.push_back('-');
        else
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

std::optional<core::String> SystemProperties::getProperty(std::string_view key) {
    {
        auto& o = overrides();
        std::lock_guard<std::mutex> g(o.lock);
        if (auto it = o.values.find(key); it != o.values.end()) return it->second;
    }
    if (key != "microedition.locale") return std::nullopt;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;  // an empty variable counts as unset
        auto locale = localeFromPosix(v);
        // The first variable set decides: LC_ALL=C gives no locale even when LANG is de_AT.
        if (!locale) return std::nullopt;
        return core::toString16(*locale);
    }
    return std::nullopt;
}

void SystemProperties::setOverride(std::string_view key, std::optional<core::String> value) {
    auto& o = overrides();
    std::lock_guard<std::mutex> g(o.lock);
    o.values[std::string(key)] = std::move(value);
}

void SystemProperties::clearOverrides() {
    auto& o = overrides();
    std::lock_guard<std::mutex> g(o.lock);
    o.values.clear();
}

}  // namespace platform
