#pragma once
// The 2D drawing interface over the GL renderer's 2D pipe. Screen code views its graphics as this
// kind for what only the GL pipe draws: quads with a colour at each corner.
#include <cstdint>

#include "core/graphics/IGXGraphics.h"

namespace render3d::opengles {

class OGLGraphics : public virtual core::graphics::IGXGraphics {
  public:
    // The quad of the four corners (moved by the translation), each corner with its ARGB colour,
    // interpolated over the quad.
    virtual void fillQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                          int32_t y3, int32_t c0, int32_t c1, int32_t c2, int32_t c3) = 0;
};

}  // namespace render3d::opengles
