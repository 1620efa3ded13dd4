/*
 * Keeps one process-wide table of named strings behind a mutex. Settings text is parsed into a
 * private copy, which replaces the table only after its last line has been accepted, so a reader
 * never sees a half-applied file. Lookups copy the string out under the lock, so a later
 * replacement cannot invalidate a result.
 */
#include "platform/Bundle.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/RegularFile.h"

namespace platform {

namespace {
std::mutex gLock;
std::map<std::string, std::string> defaults() {
    return {{"GMGLink", Bundle::DEFAULT_GMG_LINK},
            {"BUYLink", Bundle::DEFAULT_BUY_LINK},
            {"CFBundleIdentifier", Bundle::DEFAULT_BUNDLE_ID}};
}
std::map<std::string, std::string> gEntries = defaults();

// '\r' is in the set because getline() splits at '\n' only and leaves it on lines of a CRLF file.
std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
}  // namespace

bool Bundle::parseSettings(const std::string& text, const std::string& source, std::string& error) {
    std::map<std::string, std::string> entries;
    {
        std::lock_guard<std::mutex> lock(gLock);
        entries = gEntries;
    }
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        // Only the first '=' separates, so "Key = a=b" yields the value "a=b".
        std::size_t eq = t.find('=');
        // A line without '=' gets an empty key, so it fails the same test as "= value".
        std::string key = eq == std::string::npos ? "" : trim(t.substr(0, eq));
        if (key.empty()) {
            error = source + ":" + std::to_string(number) + ": expected 'Key = value'";
            return false;
        }
        std::string value = trim(t.substr(eq + 1));
        // This removes a default as well; infoValue() then returns nullopt for the key, not an
        // empty string.
        if (value.empty())
            entries.erase(key);
        else
            entries[key] = value;
    }
    std::lock_guard<std::mutex> lock(gLock);
    gEntries = std::move(entries);
    return true;
}

bool Bundle::loadSettings(const std::string& path, std::string& error) {
    std::string why;
    const std::optional<std::string> text = readRegularText(path, INT64_MAX, why);
    if (!text) {
        error = "settings: cannot read " + path + ": " + why;
        return false;
    }
    if (!parseSettings(*text, path, error)) {
        error = "settings: " + error;
        return false;
    }
    return true;
}

void Bundle::reset() {
    std::lock_guard<std::mutex> lock(gLock);
    gEntries = defaults();
}

std::optional<std::string> Bundle::infoValue(const std::string& key) {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gEntries.find(key);
    if (it == gEntries.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform
