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
// "vortana: LINE" on standard error, flushed; what the default sink does. Nothing once a
// failure was reported through writeFailure.
void writeStandardError(std::string_view line);
// The one line of a run that could not go on: written as write does, and then standard error
// takes no more lines, so what failed is all that is read. Later failures are dropped too.
void writeFailure(std::string_view line);

}  // namespace platform::log
