#include "TextureEncoders.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>

namespace respack {

namespace {

constexpr int32_t kEtc1Modifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                          {18, 60}, {24, 80}, {33, 106}, {47, 183}};

std::array<int32_t, 4> texel(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, int32_t x, int32_t y) {
    x = std::min(x, w - 1);
    y = std::min(y, h - 1);
    const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The mean colour of a block's texels inside the image.
std::array<int32_t, 4> blockMean(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, int32_t x0,
                                 int32_t y0, int32_t bw, int32_t bh) {
    std::array<int32_t, 4> sum{};
    int32_t n = 0;
    for (int32_t y = y0; y < std::min(h, y0 + bh); ++y)
        for (int32_t x = x0; x < std::min(w, x0 + bw); ++x) {
            auto t = texel(rgba, w, h, x, y);
            for (int c = 0; c < 4; ++c) sum[c] += t[c];
            ++n;
        }
    for (auto& v : sum) v = n ? (v + n / 2) / n : 0;
    return sum;
}

void putBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
}

// Morton order of PVRTC blocks: y in the lower bit of each pair, the larger side's rest on top.
uint32_t mortonIndex(uint32_t x, uint32_t y, uint32_t countX, uint32_t countY) {
    uint32_t minCount = std::min(countX, countY);
    uint32_t index = 0, bit = 1, shift = 0;
    while (bit < minCount) {
        if (y & bit) index |= 1u << (2 * shift);
        if (x & bit) index |= 1u << (2 * shift + 1);
        bit <<= 1;
        ++shift;
    }
    return index | ((countX > countY ? x : y) >> shift) << (2 * shift);
}

}  // namespace

std::vector<uint8_t> encodeEtc1(const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    std::vector<uint8_t> out;
    for (int32_t by = 0; by < (h + 3) / 4; ++by) {
        for (int32_t bx = 0; bx < (w + 3) / 4; ++bx) {
            // Individual mode, sub-blocks side by side (flip 0): columns 0-1 and 2-3.
            uint32_t hi = 0, lo = 0;
            for (int sub = 0; sub < 2; ++sub) {
                auto mean = blockMean(rgba, w, h, bx * 4 + sub * 2, by * 4, 2, 4);
                int32_t base[3];
                for (int c = 0; c < 3; ++c) {
                    int32_t q = std::clamp((mean[c] + 8) / 17, 0, 15);
                    hi |= uint32_t(q) << (28 - 8 * c - 4 * sub);
                    base[c] = q * 17;
                }
                int32_t bestTable = 0;
                long bestError = LONG_MAX;
                uint32_t bestBits = 0;
                for (int t = 0; t < 8; ++t) {
                    long error = 0;
                    uint32_t bits = 0;
                    for (int x = sub * 2; x < sub * 2 + 2; ++x)
                        for (int y = 0; y < 4; ++y) {
                            auto px = texel(rgba, w, h, bx * 4 + x, by * 4 + y);
                            long best = LONG_MAX;
                            uint32_t code = 0;
                            for (uint32_t k = 0; k < 4; ++k) {
                                int32_t m = kEtc1Modifiers[t][k & 1] * ((k & 2) ? -1 : 1);
                                long e = 0;
                                for (int c = 0; c < 3; ++c) {
                                    long d = std::clamp(base[c] + m, 0, 255) - px[c];
                                    e += d * d;
                                }
                                if (e < best) best = e, code = k;
                            }
                            error += best;
                            int idx = x * 4 + y;
                            bits |= (code >> 1) << (16 + idx) | (code & 1) << idx;
                        }
                    if (error < bestError) bestError = error, bestTable = t, bestBits = bits;
                }
                hi |= uint32_t(bestTable) << (sub ? 2 : 5);
                lo |= bestBits;
            }
            putBe32(out, hi);
            putBe32(out, lo);
        }
    }
    return out;
}

std::vector<uint8_t> encodePvrtc4(const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    uint32_t countX = uint32_t(std::max(w, 8) / 4), countY = uint32_t(std::max(h, 8) / 4);
    std::vector<uint8_t> out(size_t(countX) * countY * 8, 0);
    for (uint32_t by = 0; by < countY; ++by)
        for (uint32_t bx = 0; bx < countX; ++bx) {
            auto mean = blockMean(rgba, w, h, int32_t(bx) * 4 % w, int32_t(by) * 4 % h, 4, 4);
            // Both colours opaque, the block's mean; every modulation value 3 selects colour B,
            // whose RGB555 keeps the five bits of each channel.
            uint32_t r = uint32_t(mean[0]) >> 3, g = uint32_t(mean[1]) >> 3, b = uint32_t(mean[2]) >> 3;
            uint32_t colourA = 0x8000 | r << 10 | g << 5 | (b >> 1) << 1;
            uint32_t colourB = 0x8000 | r << 10 | g << 5 | b;
            std::vector<uint8_t> block;
            putLe32(block, 0xffffffffu);
            putLe32(block, colourA | colourB << 16);
            std::copy(block.begin(), block.end(),
                      out.begin() + size_t(mortonIndex(bx, by, countX, countY)) * 8);
        }
    return out;
}

std::vector<uint8_t> encodeAtc(const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    std::vector<uint8_t> out;
    for (int32_t by = 0; by < (h + 3) / 4; ++by)
        for (int32_t bx = 0; bx < (w + 3) / 4; ++bx) {
            auto mean = blockMean(rgba, w, h, bx * 4, by * 4, 4, 4);
            uint32_t r = uint32_t(mean[0]) >> 3, g = uint32_t(mean[1]) >> 3, b = uint32_t(mean[2]) >> 3;
            // Method 0 with equal end colours and every index 0: the block is c0.
            uint32_t c0 = r << 10 | g << 5 | b;
            uint32_t c1 = r << 11 | (g << 1 | g >> 4) << 5 | b;
            putLe32(out, c0 | c1 << 16);
            putLe32(out, 0);
        }
    return out;
}

std::vector<uint8_t> encodePaletted(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, bool fourBit,
                                    std::string& error) {
    const size_t entries = fourBit ? 16 : 256;
    std::map<uint32_t, uint32_t> palette;
    std::vector<uint32_t> indices;
    for (int32_t i = 0; i < w * h; ++i) {
        const uint8_t* p = &rgba[size_t(i) * 4];
        uint32_t key = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        auto it = palette.find(key);
        if (it == palette.end()) {
            if (palette.size() == entries) {
                error = "more than " + std::to_string(entries) + " colours for a paletted texture";
                return {};
            }
            it = palette.emplace(key, uint32_t(palette.size())).first;
        }
        indices.push_back(it->second);
    }
    std::vector<uint8_t> out(entries * 4, 0);
    for (auto [key, index] : palette)
        for (int c = 0; c < 4; ++c) out[size_t(index) * 4 + c] = uint8_t(key >> (24 - 8 * c));
    for (size_t i = 0; i < indices.size(); ++i) {
        if (!fourBit) {
            out.push_back(uint8_t(indices[i]));
        } else if (i % 2 == 0) {
            out.push_back(uint8_t(indices[i] << 4));
        } else {
            out.back() |= uint8_t(indices[i]);
        }
    }
    return out;
}

}  // namespace respack
