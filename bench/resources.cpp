// Resource loading speed: the LZ unpacker against zlib's inflate on the same bytes (the ratio is
// printed at the end; the goal is at least 1.5), and the CPU time of the start-up load of a
// 2926-entry pack held in memory.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Lz.h"
#include "Pack.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"
#include "platform/Files.h"

namespace {

// A mix shaped like game data: int tables with small values, text, noisy image rows, runs.
std::vector<uint8_t> sampleData() {
    std::mt19937 rng(1);
    std::vector<uint8_t> d;
    auto put32 = [&](int32_t v) {
        for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    };
    for (int t = 0; t < 64; ++t)
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 9; ++c)
                put32(c == 0 ? r * 33 : (c == 3 ? -1 : static_cast<int32_t>(rng() % (c * 40 + 1))));
    const char* words[] = {"dance ", "battle ",  "the ",   "crowd ", "beat ",
                           "combo ", "respect ", "level ", "medal "};
    for (int i = 0; i < 40000; ++i) {
        const char* w = words[rng() % 9];
        d.insert(d.end(), w, w + std::strlen(w));
    }
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) d.push_back(static_cast<uint8_t>((x / 8 + y / 8) * 9 + rng() % 3));
    d.insert(d.end(), 100000, 0);
    return d;
}

struct Samples {
    std::vector<uint8_t> plain = sampleData();
    std::vector<uint8_t> lz = respack::lzCompress(plain);
    std::vector<uint8_t> z;
    Samples() {
        uLongf n = compressBound(plain.size());
        z.resize(n);
        if (compress2(z.data(), &n, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION) != Z_OK) std::abort();
        z.resize(n);
    }
};
const Samples& samples() {
    static const Samples s;
    return s;
}

void BM_LzDecode(benchmark::State& state) {
    const Samples& s = samples();
    core::RM::RM_globalStaticCreate();
    auto out = core::newArray<int8_t>(s.plain.size());
    for (auto _ : state) {
        auto in = std::make_shared<platform::DataInputStream>(
            std::make_shared<platform::ByteArrayInputStream>(s.lz));
        core::RM::decompressBytes(*in, out);
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
    state.counters["packed"] = static_cast<double>(s.lz.size());
}
BENCHMARK(BM_LzDecode);

void BM_ZlibInflate(benchmark::State& state) {
    const Samples& s = samples();
    std::vector<uint8_t> out(s.plain.size());
    for (auto _ : state) {
        uLongf n = out.size();
        if (uncompress(out.data(), &n, s.z.data(), s.z.size()) != Z_OK) std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
    state.counters["packed"] = static_cast<double>(s.z.size());
}
BENCHMARK(BM_ZlibInflate);

// The start-up load of a pack of 2926 tables and blocks, every step until done.
void BM_StartupLoad2926(benchmark::State& state) {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/vortana-bench-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        std::mt19937 rng(3);
        respack::Pack pack;
        for (int id = 0; id < respack::Pack::PACK_IDS; ++id) {
            int rows = 4 + static_cast<int>(rng() % 40);
            std::vector<int32_t> cells(static_cast<std::size_t>(rows) * 8);
            for (std::size_t k = 0; k < cells.size(); ++k)
                cells[k] = static_cast<int32_t>(k % 8 == 0 ? k : rng() % 100);
            if (id % 3 == 0)
                pack.put(id, respack::Entry::byteBlock(
                                 std::vector<uint8_t>(200 + rng() % 800, static_cast<uint8_t>(id))));
            else
                pack.put(id, respack::Entry::intTable(8, rows, cells));
        }
        pack.write(tmpl);
        return std::string(tmpl);
    }();
    platform::Files::setResourceRoot(dir);
    debug::Debug::setEnabled(false);
    for (auto _ : state) {
        core::RM::reset();
        int steps = 0;
        while (core::RM::load()) ++steps;
        if (!core::RM::isLoaded()) std::abort();
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_StartupLoad2926)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> cpu;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.cpu.count("BM_LzDecode") && reporter.cpu.count("BM_ZlibInflate"))
        std::printf("LZ decode speed / zlib inflate speed: %.2f (goal >= 1.5)\n",
                    reporter.cpu["BM_ZlibInflate"] / reporter.cpu["BM_LzDecode"]);
    benchmark::Shutdown();
    return 0;
}
