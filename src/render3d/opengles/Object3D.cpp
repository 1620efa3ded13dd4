/*
 * Records the transform and colour of a draw and sets both on the renderer before the model's own
 * render runs.
 */
#include "render3d/opengles/Object3D.h"

#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

int32_t Object3D::GF_GENERATABLE = 0xfe00;

void Object3D::Object3D_globalStaticCreate() { GF_GENERATABLE = 0xfe00; }

void Object3D::render(RendererGLES& renderer, const mathf::Matrix34& transform, int32_t colour,
                      int32_t material) {
    // Made once and then refilled, so a pointer from getTransform sees later renders.
    if (!mTransform) mTransform = std::make_shared<mathf::Matrix34>();
    mTransform->set(transform);
    mColour = colour;
    renderer.setColor(colour);
    renderer.applyTransformation(transform);
    render(renderer, material);
}

}  // namespace render3d::opengles
