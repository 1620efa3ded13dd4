/*
 * Packs bytes by searching hash chains for earlier repeats, looking one position ahead. At each
 * position lzCompress asks the Matcher for a repeat, records the position, then emits either a
 * copy (marker, length, offset) or one literal. A position must be searched before it is inserted,
 * and inserted only once, or its chain would lead back to itself. The header's two sizes are
 * filled in last.
 */
#include "Lz.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace respack {

namespace {

constexpr int HASH_BITS = 16;
// Ends a chain. lzCompress limits data to 0xFFFFFFFF bytes, so no position can equal it.
constexpr uint32_t NONE = UINT32_MAX;

uint32_t hash4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

int varintSize(uint32_t v) {
    int n = 1;
    while (v >>= 7) ++n;
    return n;
}

void putLe32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class Matcher {
  public:
    Matcher(std::span<const uint8_t> data, const LzOptions& o)
        : mData(data), mOpt(o), mPrev(data.size(), NONE) {
        mHead.fill(NONE);
    }

    // Longest match for position i (length 0 when none of at least minMatch).
    std::pair<uint32_t, uint32_t> find(std::size_t i) const {
        const std::size_t n = mData.size();
        if (i + 4 > n) return {0, 0};
        const uint8_t* cur = mData.data() + i;
        const std::size_t maxLen = std::min<std::size_t>(n - i, 0x7FFFFFFF);
        uint32_t bestLen = 0;
        uint32_t bestOff = 0;
        uint32_t cand = mHead[hash4(cur)];
        // Candidates run from the newest to the oldest, so among equal lengths the nearest one,
        // with the smallest offset, is kept.
        for (int chain = 0; cand != NONE && chain < mOpt.maxChain; ++chain, cand = mPrev[cand]) {
            const uint8_t* c = mData.data() + cand;
            // A candidate that differs at bestLen cannot be longer. bestLen is still below maxLen
            // here, because reaching maxLen ends the loop, so the read stays inside the data.
            if (c[bestLen] != cur[bestLen] || std::memcmp(c, cur, 4) != 0) continue;
            // A match may run on past position i itself: in a run of one repeated byte, offset 1
            // covers the rest of the run.
            std::size_t len = 4;
            while (len < maxLen && c[len] == cur[len]) ++len;
            if (len > bestLen) {
                bestLen = static_cast<uint32_t>(len);
                bestOff = static_cast<uint32_t>(i - cand);
                if (len == maxLen) break;
            }
        }
        if (bestLen < static_cast<uint32_t>(mOpt.minMatch)) return {0, 0};
        return {bestLen, bestOff};
    }

    void insert(std::size_t i) {
        if (i + 4 > mData.size()) return;
        uint32_t h = hash4(mData.data() + i);
        mPrev[i] = mHead[h];
        mHead[h] = static_cast<uint32_t>(i);
    }

  private:
    std::span<const uint8_t> mData;
    LzOptions mOpt;
    std::array<uint32_t, 1u << HASH_BITS> mHead;
    std::vector<uint32_t> mPrev;
};

}  // namespace

uint8_t lzChooseMarker(std::span<const uint8_t> data) {
    std::array<std::size_t, 256> count{};
    for (uint8_t b : data) ++count[b];
    // Each marker byte in the data costs two bytes, so the rarest value gives the fewest escapes.
    return static_cast<uint8_t>(std::min_element(count.begin(), count.end()) - count.begin());
}

void lzPutVarint(std::vector<uint8_t>& out, uint32_t v) {
    int n = varintSize(v);
    // 300 is 2 * 128 + 44 and becomes 0x82 0x2C.
    for (int i = n - 1; i > 0; --i) out.push_back(static_cast<uint8_t>(0x80 | ((v >> (7 * i)) & 0x7F)));
    out.push_back(static_cast<uint8_t>(v & 0x7F));
}

std::vector<uint8_t> lzCompress(std::span<const uint8_t> data, const LzOptions& options) {
    if (data.empty()) throw std::invalid_argument("an LZ block needs at least one byte");
    if (data.size() > 0xFFFFFFFFu) throw std::invalid_argument("data too large for an LZ block");
    const uint8_t marker = lzChooseMarker(data);
    std::vector<uint8_t> out;
    out.reserve(data.size() / 2 + 16);
    out.resize(8);
    out.push_back(marker);

    auto literal = [&](uint8_t b) {
        out.push_back(b);
        // A zero after the marker stands for the marker byte itself. Copies are at least 4 long,
        // so the first byte of their length is never 0.
        if (b == marker) out.push_back(0);
    };
    // A copy pays off only when it is shorter than the literals it replaces.
    auto literalCost = [&](std::size_t at, uint32_t len) {
        std::size_t c = len;
        for (uint32_t k = 0; k < len; ++k) c += data[at + k] == marker;
        return c;
    };
    // Length 4 at offset 200 costs 1 + 1 + 2 = 4 bytes, no gain over four plain literals.
    auto copyCost = [](uint32_t len, uint32_t off) { return 1 + varintSize(len) + varintSize(off); };

    Matcher m(data, options);
    const std::size_t n = data.size();
    std::size_t i = 0;
    while (i < n) {
        auto [len, off] = m.find(i);
        m.insert(i);
        if (len && options.lazy && i + 1 < n) {
            auto [len2, off2] = m.find(i + 1);
            // One more byte of length would only repay the literal emitted first.
            if (len2 > len + 1) {
                literal(data[i]);
                ++i;
                m.insert(i);
                len = len2;
                off = off2;
            }
        }
        if (len && static_cast<std::size_t>(copyCost(len, off)) < literalCost(i, len)) {
            out.push_back(marker);
            lzPutVarint(out, len);
            lzPutVarint(out, off);
            for (std::size_t k = i + 1; k < i + len; ++k) m.insert(k);
            i += len;
        } else {
            literal(data[i]);
            ++i;
        }
    }
    putLe32(out, 0, static_cast<uint32_t>(n));
    // The packed size counts the marker byte but not the 8 header bytes.
    putLe32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

}  // namespace respack
