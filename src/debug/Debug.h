#pragma once
// The debug log. Reports conditions that should not happen; the game goes on either way.
// Lines go to a sink: standard error by default, muted with setEnabled(false), captured in tests.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Types.h"

namespace debug {

class Debug {
  public:
    static void log(std::string_view message);
    static void log(const core::String& message);
    static void log(std::string_view message, int value);
    static void log(const std::exception& e);
    // For "report and go on with usable data": logs the message the first time KEY is seen
    // (until the static tear-down), so a fault met every frame is reported once.
    static void logOnce(std::string_view key, std::string_view message);

    using Sink = std::function<void(const std::string&)>;
    // Replaces where lines go; an empty sink restores standard error. Returns the previous one.
    static Sink setSink(Sink sink);
    static void setEnabled(bool enabled);
    static bool isEnabled();

    // Trace topics: lines a run writes only when asked (`--trace TOPIC`), such as one a frame.
    // Kept across the static set-up and tear-down, as the shell sets them before either.
    static void setTraced(std::string_view topic, bool on);
    static bool isTraced(std::string_view topic);

    // The static set-up also makes this log the sink of the platform's reports.
    // Created empty at static set-up, released at tear-down; nothing adds to it.
    static std::shared_ptr<std::vector<core::String>> sConsoleMessages;
    static void Debug_globalStaticCreate();
    static void Debug_globalStaticDestroy();
};

}  // namespace debug
