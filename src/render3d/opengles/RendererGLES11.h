#pragma once
// The OpenGL ES 1.1 renderer the application makes by the name
// "render3d.opengles.RendererGLES11": the version's batch renderers and meshes.
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

class RendererGLES11 : public RendererGLES {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.RendererGLES11";

    RendererGLES11();

    void initVersionSpecific() override;
    // Type 1 a static mesh, any other type a skinned mesh.
    std::shared_ptr<Object3D> createMesh(int32_t type) override;
};

}  // namespace render3d::opengles
