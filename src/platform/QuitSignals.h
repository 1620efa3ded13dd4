#pragma once
// Interrupt and terminate ask the host to quit, as closing the window does, instead of ending the
// process. main installs the handlers before anything else, so a signal in the first moments of a
// run also quits cleanly. SIGPIPE and SIGXFSZ are ignored, so the write that meets them fails
// instead of the process.
namespace platform::quitsignals {

// Idempotent; also ignores SIGPIPE and SIGXFSZ. Unblocks SIGINT and SIGTERM: one sent while the
// process was still starting with them blocked is taken now.
void install();
// Whether SIGINT or SIGTERM arrived since the process started.
bool received();

}  // namespace platform::quitsignals
