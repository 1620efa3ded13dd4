#pragma once
// Runs the whole application for a parsed command line; answers the process exit code.
#include "app/Options.h"

namespace app {

int runApp(const Options& options);

}  // namespace app
