#include <cstdio>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/Options.h"
#include "platform/QuitSignals.h"

int main(int argc, char** argv) {
    // Before anything else: Ctrl-C or SIGTERM at any moment of the start quits cleanly.
    platform::quitsignals::install();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = app::parseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "vortana: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(app::usageText().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("vortana %s\n", VORTANA_VERSION);
        return 0;
    }
    return app::runApp(*options);
}
