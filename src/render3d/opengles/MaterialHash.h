#pragma once
// The name hash by which meshes find their materials: the material table's column 0 and the
// sub-mesh names of mesh resources are both made with it (the renderer and the pack writer).
#include <cstdint>
#include <string_view>

namespace render3d::opengles {

// h = 31 * h + c over the UTF-16 code units, with 32-bit wrap-around.
constexpr int32_t materialNameHash(std::u16string_view name) {
    uint32_t h = 0;
    for (char16_t c : name) h = 31u * h + static_cast<uint32_t>(c);
    return static_cast<int32_t>(h);
}

// The same over a name written in ASCII (content sources).
constexpr int32_t materialNameHash(std::string_view name) {
    uint32_t h = 0;
    for (char c : name) h = 31u * h + static_cast<uint32_t>(static_cast<unsigned char>(c));
    return static_cast<int32_t>(h);
}

}  // namespace render3d::opengles
