#pragma once
// The index list the 2D batchers share: quad i is the triangles (4i, 4i+3, 4i+1) and
// (4i+1, 4i+3, 4i+2), front-facing under the 2D projection, so culling keeps them.
#include <cstdint>
#include <vector>

namespace render3d::opengles {

inline std::vector<uint16_t> quadIndices(int32_t quads) {
    std::vector<uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(quads) * 6);
    for (int32_t i = 0; i < quads; ++i) {
        const auto v = static_cast<uint16_t>(4 * i);
        for (uint16_t d : {0, 3, 1, 1, 3, 2}) indices.push_back(static_cast<uint16_t>(v + d));
    }
    return indices;
}

// A 2D coordinate the 16-bit vertex formats can hold.
inline bool fitsShort(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

}  // namespace render3d::opengles
