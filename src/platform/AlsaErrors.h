#pragma once
// ALSA's library prints its own lines on standard error whenever a device fails to open, e.g.
// several for each probe of a machine without a sound card. The audio device opens through SDL,
// which falls back to the dummy driver on its own; those lines say nothing to the player.
namespace platform::alsa {

// Idempotent: keeps the ALSA library (when there is one) loaded with a handler that drops its
// error lines. Call before SDL's audio starts.
void silenceLibraryErrors();

}  // namespace platform::alsa
