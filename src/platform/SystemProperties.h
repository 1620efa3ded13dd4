#pragma once
// The runtime's system properties. "microedition.locale" is the device's locale, lower case, its
// parts joined by "-" ("de-at"), taken from LC_ALL, LC_MESSAGES or LANG, the first one set; the
// C and POSIX locales name no language. Other keys are unknown.
#include <optional>
#include <string>
#include <string_view>

#include "base/Types.h"

namespace platform {

class SystemProperties {
  public:
    static std::optional<core::String> getProperty(std::string_view key);

    // The locale name of a POSIX locale value ("de_AT.UTF-8@euro" -> "de-at"), or nothing.
    static std::optional<std::string> localeFromPosix(std::string_view value);

    // Tests: answer this value for the key instead of the environment's; nothing undoes it.
    static void setOverride(std::string_view key, std::optional<core::String> value);
    static void clearOverrides();
};

}  // namespace platform
