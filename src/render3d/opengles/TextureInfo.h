#pragma once
// What the texture cache knows of one texture.
#include <cstdint>

namespace render3d::opengles {

struct TextureInfo {
    uint32_t glName = 0;
    float invWidth = 0.0f;
    float invHeight = 0.0f;
    // 1 when more than one level was uploaded; material binding chooses the filters by it.
    int32_t hasMipmaps = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t lastUsedFrame = 0;
    bool external = false;
};

}  // namespace render3d::opengles
