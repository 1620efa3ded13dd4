#pragma once
// The application's information dictionary: "GMGLink" (more-games link), "BUYLink" (store link)
// and "CFBundleIdentifier", with defaults, replaced by the entries of a settings file.
//
// Settings file: UTF-8 text, one "Key = value" per line; blank lines and lines starting with '#'
// are skipped; spaces around key and value are trimmed; an empty value removes the entry.
#include <map>
#include <optional>
#include <string>

namespace platform {

class Bundle {
  public:
    // Reads the settings file over the defaults. False with error set (file and line) when it
    // cannot be read or a line is not "Key = value"; the entries are then left as they were.
    static bool loadSettings(const std::string& path, std::string& error);
    // Parses settings text over the defaults (same rules, error names the line).
    static bool parseSettings(const std::string& text, const std::string& source, std::string& error);
    // Back to the defaults.
    static void reset();
    // The entry's value (UTF-8), or nullopt when there is none.
    static std::optional<std::string> infoValue(const std::string& key);

    static constexpr const char* DEFAULT_GMG_LINK = "https://ombrix.example/games";
    static constexpr const char* DEFAULT_BUY_LINK = "https://ombrix.example/vortana/buy";
    static constexpr const char* DEFAULT_BUNDLE_ID = "example.ombrix.vortana";
};

}  // namespace platform
