// LZ blocks: the unpacker's symbol rules, its refusal of inconsistent blocks, and round trips
// through the writer's compressor.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Lz.h"
#include "core/resources/RM.h"
#include "platform/DataInputStream.h"

using core::RM;

namespace {

std::shared_ptr<platform::DataInputStream> streamOf(const std::vector<uint8_t>& b) {
    return std::make_shared<platform::DataInputStream>(std::make_shared<platform::ByteArrayInputStream>(b));
}

// A block by hand: sizes, marker, symbols.
std::vector<uint8_t> block(uint32_t unpacked, uint8_t marker, const std::vector<uint8_t>& symbols) {
    std::vector<uint8_t> b;
    uint32_t packed = static_cast<uint32_t>(symbols.size() + 1);
    for (uint32_t v : {unpacked, packed})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    b.push_back(marker);
    b.insert(b.end(), symbols.begin(), symbols.end());
    return b;
}

std::vector<uint8_t> unpackBytes(const std::vector<uint8_t>& blk) {
    auto in = streamOf(blk);
    auto a = RM::decompressBytes(*in, nullptr);
    std::vector<uint8_t> out(a->length());
    for (int i = 0; i < a->length(); ++i) out[i] = static_cast<uint8_t>((*a)[i]);
    return out;
}

}  // namespace

TEST(LzBlock, SymbolRules) {
    EXPECT_EQ(unpackBytes(block(3, 0xFF, {0x41, 0xFF, 0x00, 0x42})),
              (std::vector<uint8_t>{0x41, 0xFF, 0x42}));
    EXPECT_EQ(unpackBytes(block(5, 0x00, {0x61, 0x00, 0x04, 0x01})), std::vector<uint8_t>(5, 0x61));
    EXPECT_EQ(unpackBytes(block(129, 0x07, {0x61, 0x07, 0x81, 0x00, 0x01})), std::vector<uint8_t>(129, 0x61));
    // An overlapping copy repeats the last offset bytes.
    EXPECT_EQ(unpackBytes(block(7, 0xEE, {1, 2, 0xEE, 5, 2})), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1}));

    // The wide unpackers fill the big-endian byte image.
    auto shorts = core::newArray<int16_t>(2);
    RM::decompressShorts(*streamOf(block(4, 0x00, {0x12, 0x34, 0xFF, 0xFE})), shorts);
    EXPECT_EQ((*shorts)[0], 0x1234);
    EXPECT_EQ((*shorts)[1], -2);
    auto ints = core::newArray<int32_t>(2);
    RM::decompressInts(*streamOf(block(0, 0xEE, {0x80, 0, 0, 1, 0xEE, 0x04, 0x04})), ints);
    EXPECT_EQ((*ints)[0], static_cast<int32_t>(0x80000001));
    EXPECT_EQ((*ints)[1], static_cast<int32_t>(0x80000001));

    // The unpacked size is not used when the array is given, and bytes the block does not reach
    // keep their values.
    auto given = core::newArray<int8_t>({9, 9, 9});
    RM::decompressBytes(*streamOf(block(1000, 0x00, {0x05})), given);
    EXPECT_EQ(given->vec(), (std::vector<int8_t>{5, 9, 9}));
    auto wide = core::newArray<int16_t>({0x1111, 0x2222});
    RM::decompressShorts(*streamOf(block(0, 0x00, {0x33, 0x44, 0x55})), wide);
    EXPECT_EQ((*wide)[0], 0x3344);
    EXPECT_EQ((*wide)[1], 0x5522);

    // Varint reader: 0x81 0x00 is 128, with one further byte.
    auto ret = core::newArray<int32_t>(1);
    auto in = streamOf({0x00});
    EXPECT_EQ(RM::lzReadVarSize(ret, 0x81, *in), 1);
    EXPECT_EQ((*ret)[0], 128);
    EXPECT_EQ(RM::lzReadVarSize(ret, *streamOf({0x05})), 1);
    EXPECT_EQ((*ret)[0], 5);
}

TEST(LzBlock, InconsistentBlocksAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> blk;
        std::size_t cap;
    } cases[] = {
        {"copy before the start", block(4, 0xEE, {1, 0xEE, 3, 2}), 4},
        {"offset 0", block(4, 0xEE, {1, 0xEE, 3, 0}), 4},
        {"copy past the array", block(4, 0xEE, {1, 0xEE, 9, 1}), 4},
        {"literal past the array", block(2, 0xEE, {1, 2, 3}), 2},
        {"symbol cut by the packed size", block(4, 0xEE, {1, 0xEE}), 4},
        {"copy cut by the packed size", block(4, 0xEE, {1, 0xEE, 0x83}), 4},
        {"number of 6 bytes", block(4, 0xEE, {1, 0xEE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 1}), 4},
        {"number above 2^31", block(4, 0xEE, {1, 0xEE, 0x88, 0x80, 0x80, 0x80, 0x00, 1}), 4},
        {"marker only", block(4, 0xEE, {}), 4},
    };
    for (const auto& c : cases) {
        auto dst = core::newArray<int8_t>(c.cap);
        EXPECT_THROW(RM::decompressBytes(*streamOf(c.blk), dst), core::IOException) << c.what;
    }
    // A packed size beyond the stream.
    auto blk = block(4, 0xEE, {1, 2});
    blk[4] = 50;
    EXPECT_THROW(RM::decompressBytes(*streamOf(blk), core::newArray<int8_t>(4)), core::IOException);
    // A stream that ends inside the sizes.
    EXPECT_THROW(RM::decompressBytes(*streamOf({1, 0, 0}), nullptr), core::IOException);
    // An unpacked size above the limit is refused before anything is allocated.
    EXPECT_THROW(RM::decompressBytes(*streamOf(block(0xFFFFFFFF, 0, {1})), nullptr), core::IOException);
}

namespace {

// Inputs of many shapes: random, few symbols, runs, repeated phrases, marker-heavy, tables.
std::vector<uint8_t> sample(std::mt19937& rng, int kind) {
    std::uniform_int_distribution<int> lenDist(1, 3000);
    const int n = lenDist(rng);
    std::vector<uint8_t> d(n);
    auto byte = [&] { return static_cast<uint8_t>(rng()); };
    switch (kind % 7) {
        case 0:
            for (auto& b : d) b = byte();
            break;
        case 1: {
            int alphabet = 1 + static_cast<int>(rng() % 4);
            for (auto& b : d) b = static_cast<uint8_t>('a' + rng() % alphabet);
            break;
        }
        case 2:
            for (int i = 0; i < n;) {
                uint8_t v = byte();
                int run = 1 + static_cast<int>(rng() % 300);
                for (int k = 0; k < run && i < n; ++k) d[i++] = v;
            }
            break;
        case 3: {
            std::vector<uint8_t> phrase(1 + rng() % 40);
            for (auto& b : phrase) b = byte();
            for (int i = 0; i < n; ++i) d[i] = (rng() % 50 == 0) ? byte() : phrase[i % phrase.size()];
            break;
        }
        case 4:
            // Every byte value about equally often: the marker shows up in the data.
            for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
            break;
        case 5:
            for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>((i / 4) * 3 >> (8 * (3 - i % 4)));
            break;
        case 6:
            d.assign(n, byte());
            break;
    }
    return d;
}

}  // namespace

TEST(LzBlock, RoundTripsBytesShortsAndInts) {
    std::mt19937 rng(20240611);
    int compressedSmaller = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> data = sample(rng, i);
        if (i % 3 != 0) data.resize(data.size() & ~std::size_t{3});
        if (data.empty()) data.assign(4, 0x5A);
        respack::LzOptions opt;
        opt.lazy = (i % 2) == 0;
        std::vector<uint8_t> blk = respack::lzCompress(data, opt);
        compressedSmaller += blk.size() < data.size();
        SCOPED_TRACE("input " + std::to_string(i) + " of " + std::to_string(data.size()) + " bytes");

        // Bytes, into a new array and into a given one; the stream ends right after the block.
        auto in = streamOf(blk);
        ASSERT_EQ(unpackBytes(blk), data);
        auto given = core::newArray<int8_t>(data.size());
        RM::decompressBytes(*in, given);
        EXPECT_EQ(in->available(), 0);
        ASSERT_EQ(std::memcmp(given->data(), data.data(), data.size()), 0);

        if (data.size() % 4 == 0) {
            auto shorts = core::newArray<int16_t>(data.size() / 2);
            RM::decompressShorts(*streamOf(blk), shorts);
            for (int k = 0; k < shorts->length(); ++k)
                ASSERT_EQ(static_cast<uint16_t>((*shorts)[k]), (data[2 * k] << 8) | data[2 * k + 1]);
            auto ints = core::newArray<int32_t>(data.size() / 4);
            RM::decompressInts(*streamOf(blk), ints);
            for (int k = 0; k < ints->length(); ++k)
                ASSERT_EQ(static_cast<uint32_t>((*ints)[k]), (uint32_t{data[4 * k]} << 24) |
                                                                 (data[4 * k + 1] << 16) |
                                                                 (data[4 * k + 2] << 8) | data[4 * k + 3]);
        }
    }
    EXPECT_GT(compressedSmaller, 1500);
}

TEST(LzBlock, LongRunsAndMarkerOnlyInputs) {
    std::vector<std::vector<uint8_t>> inputs = {
        std::vector<uint8_t>(1 << 20, 0),  // one copy of a million bytes
        std::vector<uint8_t>(1, 0x42),
    };
    std::vector<uint8_t> all(256 * 8);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
    inputs.push_back(all);  // the marker occurs as often as any byte
    for (const auto& data : inputs) {
        auto blk = respack::lzCompress(data);
        EXPECT_EQ(unpackBytes(blk), data);
    }
    EXPECT_LT(respack::lzCompress(inputs[0]).size(), 32u);
    EXPECT_THROW(respack::lzCompress(std::vector<uint8_t>{}), std::invalid_argument);
}

// Each block's symbols give the most output their size allows: a first literal, then the longest
// copy the remaining bytes can name. A claim at the bound unpacks; one byte more is refused.
TEST(LzBlock, ClaimsAboveWhatThePackedSizeCanGiveAreRefused) {
    struct Case {
        std::vector<uint8_t> symbols;
        int64_t bound;
    } cases[] = {
        {{7}, 1},
        {{7, 8}, 2},
        {{7, 8, 9}, 3},
        {{7, 0xEE, 127, 1}, 128},
        {{7, 0xEE, 0xFF, 0x7F, 1}, 1 + 16383},
        {{7, 0xEE, 0xFF, 0xFF, 0x7F, 1}, 1 + 2097151},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        const int64_t packed = static_cast<int64_t>(c.symbols.size()) + 1;
        EXPECT_EQ(RM::lzMaxUnpacked(packed), c.bound);
        const auto at = block(static_cast<uint32_t>(c.bound), 0xEE, c.symbols);
        EXPECT_EQ(unpackBytes(at).size(), static_cast<std::size_t>(c.bound));
        try {
            unpackBytes(block(static_cast<uint32_t>(c.bound + 1), 0xEE, c.symbols));
            ADD_FAILURE() << "claim above the bound accepted";
        } catch (const core::IOException& e) {
            EXPECT_NE(std::string(e.what()).find("cannot unpack to the " + std::to_string(c.bound + 1)),
                      std::string::npos)
                << e.what();
        }
    }
    // Seven bytes after the first literal name the longest copy.
    EXPECT_EQ(RM::lzMaxUnpacked(9), 1 + int64_t{INT32_MAX});
    EXPECT_EQ(RM::lzMaxUnpacked(16), 1 + int64_t{INT32_MAX} * 2);
    EXPECT_EQ(RM::lzMaxUnpacked(17), 2 + int64_t{INT32_MAX} * 2);
    EXPECT_EQ(RM::lzMaxUnpacked(1), 0);
}
