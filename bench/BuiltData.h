#pragma once
// The benchmarks on the demo data that the build compiled into build/data.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "debug/Debug.h"
#include "platform/Files.h"

namespace benchsupport {

inline const std::filesystem::path kBuiltData = std::filesystem::path(VORTANA_BINARY_DIR) / "data";

// Points the loader at build/data, from whatever folder the benchmark runs in, with the debug log
// off; false, the run skipped, without it.
inline bool useBuiltData(benchmark::State& state) {
    if (!std::filesystem::exists(kBuiltData / "res.bin") || !std::filesystem::exists(kBuiltData / "g0.bin")) {
        state.SkipWithError("build/data missing; build the content first");
        return false;
    }
    platform::Files::setResourceRoot(kBuiltData.string());
    debug::Debug::setEnabled(false);
    return true;
}

}  // namespace benchsupport
