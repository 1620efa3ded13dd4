#pragma once
// Where the platform's own reports go. The game's debug log installs itself as the sink, so the
// platform and the game report through one channel; without a sink lines go to standard error.
#include <functional>
#include <string_view>

namespace platform::log {

using Sink = std::function<void(std::string_view line)>;

// An empty sink restores standard error. Returns the previous sink.
Sink setSink(Sink sink);
// One report line, without its newline.
void write(std::string_view line);
// "vortana: LINE" on standard error, flushed; what the default sink does.
void writeStandardError(std::string_view line);

}  // namespace platform::log
