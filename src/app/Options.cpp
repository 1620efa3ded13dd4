/*
 * Turns the command line into an Options value, or into one error message. parseOptions walks the
 * arguments once, checking each value as it is read, and after the loop tests the rules that tie
 * options to each other, so their order on the command line does not matter. The first error ends
 * the parse and no partial result is returned. Numbers go through parseInt, which accepts a text
 * only if the whole of it is a number.
 */
#include "app/Options.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace app {

namespace {
// The device screen the demo content is laid out for (its 480x320 logical screen upright).
constexpr int64_t kContentScreenWidth = 320;
// Together with the width above this is the one size --screen accepts, and it matches the defaults
// in Options.
constexpr int64_t kContentScreenHeight = 480;

// The end of year 9999: far enough for any test's moment, and so far below the 64-bit range that
// centuries of a run, or the clock in microseconds, cannot overflow.
constexpr int64_t kMaxClockStart = 253402300799999;

// The second test refuses trailing characters: for \"12x\" from_chars stops at the x, short of the
// end. An empty text, a leading space or plus sign, and a number beyond 64 bits fail on the error
// code. A minus sign is accepted, so callers check the range themselves.
bool parseInt(const std::string& s, int64_t& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
}  // namespace

// Written out by hand: limits such as 1 to 8 for --scale stand here and again in parseOptions, so
// a change to one needs the other.
std::string usageText() {
    return "usage: vortana [options]\n"
           "  --headless           run without a window (EGL pbuffer only)\n"
           "  --stepped-clock      advance the game clock 33 ms per frame without sleeping (headless)\n"
           "  --clock-start MS     the stepped clock starts at MS milliseconds since 1970\n"
           "  --frames N           quit after N frames\n"
           "  --screenshot FILE    write the last frame as a PNG, upright as the window shows it\n"
           "  --input SCRIPT       play a script of timed touches and keys\n"
           "  --data-dir DIR       folder of saved data (default $XDG_DATA_HOME/vortana)\n"
           "  --resources DIR      folder of the resource files (default build/data)\n"
           "  --settings FILE      settings file with link entries\n"
           "  --screen WxH         device screen size; the demo content is made for 320x480 only\n"
           "  --scale N            the window shows the picture N times as large (1 to 8; default:\n"
           "                       the largest of 1 to 4 that fits the desktop); it can be resized\n"
           "  --trace TOPIC        write the trace lines of TOPIC to the log (camera: each camera step)\n"
           "  --help               show this text\n"
           "  --version            show the version\n";
}

// An option given twice keeps its last value, except --trace, which adds to a list. --help and
// --version only set flags and the walk goes on, so a bad argument after them still fails the
// parse.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop does not
        // read it as an option. The text is taken as it stands, even if it begins with dashes. The
        // reference a was bound before i moves, so error messages still name the option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--stepped-clock") {
            o.steppedClock = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--frames") {
            std::string v;
            if (!value(v)) return std::nullopt;
            // 0 is a valid count and means no frames at all. The default -1, run until quit,
            // cannot be typed, because negative numbers are refused.
            if (!parseInt(v, o.frames) || o.frames < 0) {
                error = "--frames needs a count of 0 or more, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--clock-start") {
            std::string v;
            if (!value(v)) return std::nullopt;
            // The lower limit of 0 keeps -1 free to mean that the option was not given, which the
            // check after the loop relies on.
            if (!parseInt(v, o.clockStart) || o.clockStart < 0 || o.clockStart > kMaxClockStart) {
                error = "--clock-start needs milliseconds since 1970, from 0 to " +
                        std::to_string(kMaxClockStart) + " (the end of 9999), not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (a == "--input") {
            if (!value(o.inputScript)) return std::nullopt;
            // An empty name would quietly mean no script at all.
            if (o.inputScript.empty()) {
                error = "--input needs a script file, not ''";
                return std::nullopt;
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
            // An empty name would quietly mean the default folder.
            if (o.dataDir.empty()) {
                error = "--data-dir needs a folder, not ''";
                return std::nullopt;
            }
        } else if (a == "--resources") {
            if (!value(o.resourcesDir)) return std::nullopt;
            // An empty name would quietly mean the default folder.
            if (o.resourcesDir.empty()) {
                error = "--resources needs a folder, not ''";
                return std::nullopt;
            }
        } else if (a == "--settings") {
            if (!value(o.settingsFile)) return std::nullopt;
            // A missing file fails the start when it is read; a folder is no settings file at all.
            std::error_code ec;
            // The error code overload does not throw: for a missing path it answers false, so the
            // name is accepted here and the failure comes when runApp loads the settings.
            if (o.settingsFile.empty() || std::filesystem::is_directory(o.settingsFile, ec)) {
                error = "--settings needs a file, not '" + o.settingsFile + "'";
                return std::nullopt;
            }
        } else if (a == "--trace") {
            std::string v;
            if (!value(v)) return std::nullopt;
            // Topics are checked against the known name, so a misspelt one stops the start instead
            // of tracing nothing.
            if (v != "camera") {
                error = "--trace needs a topic (camera), not '" + v + "'";
                return std::nullopt;
            }
            o.traces.push_back(v);
        } else if (a == "--screen") {
            std::string v;
            if (!value(v)) return std::nullopt;
            auto x = v.find('x');
            int64_t w = 0, h = 0;
            // The npos test must come first, since the substr calls depend on x being a real
            // position. \"320x480\" splits at 3 into 320 and 480; \"320x480x2\" leaves \"480x2\"
            // for the height, which parseInt refuses.
            if (x == std::string::npos || !parseInt(v.substr(0, x), w) || !parseInt(v.substr(x + 1), h) ||
                w < 16 || h < 16 || w > 4096 || h > 4096) {
                error = "--screen needs WIDTHxHEIGHT between 16 and 4096, not '" + v + "'";
                return std::nullopt;
            }
            // The demo's menus, pictures and layouts are drawn for a 480x320 logical screen, which
            // the device's 320x480 gives under the default orientation; at any other size the
            // widgets move while the layouts' pictures stay, so other sizes are refused.
            if (w != kContentScreenWidth || h != kContentScreenHeight) {
                // A well-formed size such as 640x480 passes the range test above and ends here, so
                // the user learns that the size is unsupported rather than mistyped.
                error = "--screen " + v + ": the demo content is made for a " +
                        std::to_string(kContentScreenWidth) + "x" + std::to_string(kContentScreenHeight) +
                        " screen only; to see the game larger use --scale N";
                return std::nullopt;
            }
            o.screenWidth = static_cast<int>(w);
            o.screenHeight = static_cast<int>(h);
        } else if (a == "--scale") {
            std::string v;
            if (!value(v)) return std::nullopt;
            int64_t n = 0;
            // 0 is refused although Options uses it: it is the default that lets the window size
            // be chosen to fit the desktop, and leaving the option out is the way to get it.
            if (!parseInt(v, n) || n < 1 || n > 8) {
                error = "--scale needs a whole number from 1 to 8, not '" + v + "'";
                return std::nullopt;
            }
            o.scale = static_cast<int>(n);
        } else {
            error = "unknown option '" + a + "' (see --help)";
            return std::nullopt;
        }
    }
    if (o.steppedClock && !o.headless) {
        error = "--stepped-clock needs --headless";
        return std::nullopt;
    }
    // Any value from 0 up means the option was given, so a start at 0, the beginning of 1970, is
    // caught as well.
    if (o.clockStart >= 0 && !o.steppedClock) {
        error = "--clock-start needs --stepped-clock";
        return std::nullopt;
    }
    // Only an explicit 0 is a conflict; with the default of -1 the run still draws frames and has
    // a last one to write.
    if (o.frames == 0 && !o.screenshot.empty()) {
        error = "--screenshot needs a frame to write, and --frames 0 runs none";
        return std::nullopt;
    }
    return o;
}

}  // namespace app
