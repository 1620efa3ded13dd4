#include "SkyContent.h"

#include <array>
#include <cmath>

namespace respack {

namespace {
constexpr int kStride = 20;
constexpr int kSegments = 16;
// Rings from a skirt below the horizon up to the zenith, in degrees of elevation.
constexpr std::array<float, 6> kElevations = {-15, 0, 15, 35, 60, 90};
constexpr std::array<uint8_t, 3> kHorizon = {0x3C, 0x22, 0x5A}, kZenith = {0x0A, 0x06, 0x16};

void put16(std::vector<uint8_t>& b, int16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
}  // namespace

MeshData skyDomeMesh() {
    constexpr float kPi = 3.14159265358979f;
    MeshData m;
    m.flags = 0x2 | 0x4 | 0x8 | 0x20;
    m.stride = kStride;
    m.position = {3, 0, {1, 0, 0, 0}};
    m.normal = {2, 6, {}};
    m.uv0 = {3, 10, {1.0f / 4096, 0, 0, 0}};  // all 0: the sky is untextured
    m.uv1 = {0, 0, {1, 0, 0, 0}};
    m.colour = {8, 16, {}};
    const int rings = static_cast<int>(kElevations.size());
    // The zenith ring is one vertex repeated per segment, which keeps the indexing uniform.
    for (int r = 0; r < rings; ++r) {
        const float e = kElevations[static_cast<std::size_t>(r)] * kPi / 180;
        const float f = std::max(0.0f, kElevations[static_cast<std::size_t>(r)]) / 90;
        for (int s = 0; s <= kSegments; ++s) {
            const float a = 2 * kPi * static_cast<float>(s) / kSegments;
            const std::array<float, 3> d = {std::cos(e) * std::cos(a), std::sin(e),
                                            std::cos(e) * std::sin(a)};
            for (float c : d) put16(m.vertexData, static_cast<int16_t>(std::lround(c * kSkyRadius)));
            // Normals point inward, at the eye in the centre.
            for (float c : d)
                m.vertexData.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(-c * 127))));
            m.vertexData.insert(m.vertexData.end(), 7, 0);  // pad, coordinates, pad
            for (std::size_t c = 0; c < 3; ++c)
                m.vertexData.push_back(
                    static_cast<uint8_t>(std::lround(kHorizon[c] + (kZenith[c] - kHorizon[c]) * f)));
            m.vertexData.push_back(0xFF);
        }
    }
    m.vertexCount = rings * (kSegments + 1);
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            const auto a = static_cast<uint16_t>(r * (kSegments + 1) + s), b = static_cast<uint16_t>(a + 1);
            const auto c = static_cast<uint16_t>(a + kSegments + 1), d = static_cast<uint16_t>(c + 1);
            for (uint16_t i : {a, c, b, b, c, d}) m.indices.push_back(i);
        }
    m.subMeshes.push_back({"sky", 0, static_cast<int32_t>(m.indices.size()), {}});
    return m;
}

}  // namespace respack
