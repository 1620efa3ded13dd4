#include "render3d/opengles/Object3D.h"

#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

void Object3D::render(RendererGLES& renderer, const mathf::Matrix34& transform, int32_t colour,
                      int32_t material) {
    mTransform.set(transform);
    mColour = colour;
    renderer.setColor(colour);
    renderer.applyTransformation(transform);
    render(renderer, material);
}

}  // namespace render3d::opengles
