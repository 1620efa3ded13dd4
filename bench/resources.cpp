// Resource loading speed. The LZ unpacker against zlib's inflate and LZ4 on the same bytes: a
// synthetic mix and the LZ entries of the built demo pack (res.bin and g0.bin, each entry on its
// own); the ratios of the median times are printed at the end (the goal against zlib is at least
// 1.5). Then the CPU time of the real start-up load of build/data: sub-pack 0, then every step of
// the pack.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "BuiltData.h"
#include "Dump.h"
#include "Lz.h"
#include "MedianRatio.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"
#include "platform/Files.h"

namespace {

// Times three decoders over the same plain bytes, then the start-up load of the pack. blocks()
// prepares the two sets once, each block holding its plain bytes and three compressed forms, and
// decodeBlocks() runs a decoder over a whole set with output buffers made before the clock starts.
// The two load benchmarks leave the blocks alone and work on the static state of core::RM, which
// they reset at the start of each iteration. main() looks the medians up by benchmark name after
// the run, so the names there must match the registered ones.
const std::filesystem::path& kData = benchsupport::kBuiltData;

// A mix shaped like game data: int tables with small values, text, noisy image rows, runs.
std::vector<uint8_t> sampleData() {
    // The fixed seed gives the same bytes on every run, so times and sizes of separate runs can be
    // compared.
    std::mt19937 rng(1);
    std::vector<uint8_t> d;
    // Appends v with its high byte first: 33 becomes 00 00 00 21 in hex. The cast to unsigned
    // makes -1 come out as four FF bytes.
    auto put32 = [&](int32_t v) {
        for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    };
    // 64 tables of 200 rows and 9 columns, 460800 bytes. Column 0 climbs by 33 a row, column 3 is
    // constantly -1, and another column c holds random values from 0 to 40 * c, so column 8
    // reaches 320.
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
    // Cells of 8 by 8 pixels share a base value, and the noise of 0 to 2 breaks up what would be
    // plain runs. The sum goes past 255 and wraps in the cast: the last cell's base, (63 + 31) * 9
    // = 846, is stored as 78.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) d.push_back(static_cast<uint8_t>((x / 8 + y / 8) * 9 + rng() % 3));
    d.insert(d.end(), 100000, 0);
    return d;
}

// One block of data in the three forms.
struct Block {
    std::vector<uint8_t> plain, lz, z, lz4;
};

// Takes the LZ form ready made, because the pack's entries arrive already compressed, and makes
// the zlib and LZ4 forms from plain. A failed compression aborts, so no half-built block is ever
// timed.
Block makeBlock(std::vector<uint8_t> plain, std::vector<uint8_t> lz) {
    Block b;
    b.plain = std::move(plain);
    b.lz = std::move(lz);
    // n goes into compress2 as the room in the buffer and comes back as the bytes written, hence
    // one resize to the bound before the call and one to the true size after it.
    uLongf n = compressBound(b.plain.size());
    b.z.resize(n);
    if (compress2(b.z.data(), &n, b.plain.data(), b.plain.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        std::abort();
    b.z.resize(n);
    // LZ4 counts in int, so a block has to be small enough for its size to survive the casts.
    b.lz4.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(b.plain.size()))));
    int m = LZ4_compress_default(reinterpret_cast<const char*>(b.plain.data()),
                                 reinterpret_cast<char*>(b.lz4.data()), static_cast<int>(b.plain.size()),
                                 static_cast<int>(b.lz4.size()));
    if (m <= 0) std::abort();
    b.lz4.resize(static_cast<std::size_t>(m));
    return b;
}

// A file that can't be opened gives an empty vector, not an error; packBlocks() relies on this to
// pass over it.
std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The LZ entries of the built pack's res.bin and g0.bin, each block with its unpacked bytes.
std::vector<Block> packBlocks() {
    std::vector<Block> out;
    for (const char* name : {"res.bin", "g0.bin"}) {
        const std::vector<uint8_t> bytes = readFile(kData / name);
        if (bytes.empty()) continue;
        for (const auto& e : respack::readEntries(bytes, respack::kindOfFile(name))) {
            if (!(e.word & respack::FLAG_LZ) || (e.word & (respack::FLAG_SUBPACK | respack::FLAG_OWNFILE)))
                continue;
            const bool sized = respack::layoutOf(e.word & respack::CODE_MASK) == respack::Layout::Sized;
            // The compressed bytes start 6 bytes into the entry, or 10 in the Sized layout, and
            // run to its stored end. A Sized entry at offset 100 with 50 stored bytes yields bytes
            // 110 to 149.
            const auto from = bytes.begin() + e.offset + 2 + 4 + (sized ? 4 : 0);
            std::vector<uint8_t> lz(from, bytes.begin() + e.offset + e.storedBytes);
            auto in = std::make_shared<platform::DataInputStream>(
                std::make_shared<platform::ByteArrayInputStream>(lz));
            // No output buffer is passed here, so the unpacked bytes are taken from the returned
            // array. This has to happen before lz is moved into the block below.
            core::ByteArray plain = core::RM::decompressBytes(*in, nullptr);
            const auto* p = reinterpret_cast<const uint8_t*>(plain->data());
            out.push_back(makeBlock({p, p + plain->length()}, std::move(lz)));
        }
    }
    return out;
}

// The first call builds both sets, whichever one is asked for, and later calls return the same
// objects. decodeBlocks() calls it ahead of its timed loop, so the building is not measured.
const std::vector<Block>& blocks(int set) {
    static const std::vector<Block> synthetic = [] {
        std::vector<uint8_t> plain = sampleData();
        std::vector<uint8_t> lz = respack::lzCompress(plain);
        return std::vector<Block>{makeBlock(std::move(plain), std::move(lz))};
    }();
    static const std::vector<Block> pack = packBlocks();
    return set == 0 ? synthetic : pack;
}

// The throughput counts unpacked bytes, so decoders with different compressed sizes are measured
// by the same yardstick: a set of 1000 plain bytes decoded 10 times counts as 10000 for each of
// them.
void sizes(benchmark::State& state, const std::vector<Block>& all) {
    int64_t plain = 0, lz = 0, z = 0, lz4 = 0;
    for (const Block& b : all) {
        plain += static_cast<int64_t>(b.plain.size());
        lz += static_cast<int64_t>(b.lz.size());
        z += static_cast<int64_t>(b.z.size());
        lz4 += static_cast<int64_t>(b.lz4.size());
    }
    state.SetBytesProcessed(state.iterations() * plain);
    state.counters["blocks"] = static_cast<double>(all.size());
    state.counters["plain"] = static_cast<double>(plain);
    state.counters["lz"] = static_cast<double>(lz);
    state.counters["zlib"] = static_cast<double>(z);
    state.counters["lz4"] = static_cast<double>(lz4);
}

// Argument: 0 the synthetic mix, 1 the built pack's LZ entries. Each iteration decodes every
// block of the set with decode(block, out) into its buffer made by makeOut(block).
template <class MakeOut, class Decode>
void decodeBlocks(benchmark::State& state, MakeOut makeOut, Decode decode) {
    const auto& all = blocks(static_cast<int>(state.range(0)));
    // Happens when neither pack file was there or none of their entries passed the filter in
    // packBlocks().
    if (all.empty()) return state.SkipWithError("build/data has no LZ entries; build the content first");
    std::vector<decltype(makeOut(all[0]))> out;
    // One buffer per block, allocated here and reused by every iteration, keeps allocation out of
    // the measured time.
    for (const Block& b : all) out.push_back(makeOut(b));
    for (auto _ : state)
        for (std::size_t k = 0; k < all.size(); ++k) decode(all[k], out[k]);
    sizes(state, all);
}

std::vector<uint8_t> plainSized(const Block& b) { return std::vector<uint8_t>(b.plain.size()); }

void BM_LzDecode(benchmark::State& state) {
    // Placed before decodeBlocks(), so it precedes the decompressBytes calls made while the blocks
    // are built as well as the timed ones.
    core::RM::RM_globalStaticCreate();
    decodeBlocks(
        state, [](const Block& b) { return core::newArray<int8_t>(b.plain.size()); },
        [](const Block& b, core::ByteArray& out) {
            // Reading uses a stream up, so each decode needs a new one; its construction is part
            // of the measured time.
            platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(b.lz));
            core::RM::decompressBytes(in, out);
            benchmark::DoNotOptimize(out->data());
        });
}

void BM_ZlibInflate(benchmark::State& state) {
    decodeBlocks(state, plainSized, [](const Block& b, std::vector<uint8_t>& out) {
        // uncompress overwrites n with the length it produced, so the capacity is set anew for
        // each block.
        uLongf n = out.size();
        if (uncompress(out.data(), &n, b.z.data(), b.z.size()) != Z_OK) std::abort();
        benchmark::DoNotOptimize(out.data());
    });
}

void BM_Lz4Decompress(benchmark::State& state) {
    decodeBlocks(state, plainSized, [](const Block& b, std::vector<uint8_t>& out) {
        // The return value is the number of bytes written, or negative for bad input, so one
        // comparison with the plain size catches both a short and a failed decode.
        if (LZ4_decompress_safe(reinterpret_cast<const char*>(b.lz4.data()),
                                reinterpret_cast<char*>(out.data()), static_cast<int>(b.lz4.size()),
                                static_cast<int>(out.size())) != static_cast<int>(b.plain.size()))
            std::abort();
        benchmark::DoNotOptimize(out.data());
    });
}

BENCHMARK(BM_LzDecode)->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1);
BENCHMARK(BM_Lz4Decompress)->Arg(0)->Arg(1);

using benchsupport::useBuiltData;

// Sub-pack 0 as the menus preload it before the pack is read.
void BM_PreloadSubPack0(benchmark::State& state) {
    if (!useBuiltData(state)) return;
    for (auto _ : state) {
        // Without the reset, later iterations would start from what the earlier one had loaded.
        // Its own cost is included in the time.
        core::RM::reset();
        core::RM::preloadPack(0);
        if (core::RM::hasSubPackFailed(0)) std::abort();
    }
}
BENCHMARK(BM_PreloadSubPack0)->Unit(benchmark::kMillisecond);

// The whole start-up load of build/data: sub-pack 0, then every step of the pack until done.
void BM_StartupLoad(benchmark::State& state) {
    if (!useBuiltData(state)) return;
    for (auto _ : state) {
        core::RM::reset();
        core::RM::preloadPack(0);
        int steps = 0;
        while (core::RM::load()) ++steps;
        // load() returning false only ends the loop; isLoaded() tells whether the pack really got
        // to its end.
        if (core::RM::hasSubPackFailed(0) || !core::RM::isLoaded()) std::abort();
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_StartupLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchsupport::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int set : {0, 1}) {
        const std::string arg = "/" + std::to_string(set);
        const double lz = reporter.median("BM_LzDecode" + arg);
        const double z = reporter.median("BM_ZlibInflate" + arg);
        const double lz4 = reporter.median("BM_Lz4Decompress" + arg);
        const char* what = set == 0 ? "synthetic mix" : "built pack's LZ entries";
        // Speed is the inverse of time, so the LZ time is the divisor: 2 ms for LZ against 3 ms
        // for zlib prints 1.50. The test for zero also guards the division.
        if (lz > 0 && z > 0)
            std::printf("%s: LZ decode speed / zlib inflate speed: %.2f (goal >= 1.5)\n", what, z / lz);
        if (lz > 0 && lz4 > 0)
            std::printf("%s: LZ decode speed / LZ4 decompress speed: %.2f\n", what, lz4 / lz);
    }
    benchmark::Shutdown();
    return 0;
}
