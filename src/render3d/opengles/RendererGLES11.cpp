#include "render3d/opengles/RendererGLES11.h"

#include "base/Format.h"
#include "debug/Debug.h"
#include "render3d/opengles/SkinnedMesh11.h"

namespace render3d::opengles {

// Inside the base constructor only the base's (empty) initVersionSpecific can run; this
// version's runs here, once this part of the object exists.
RendererGLES11::RendererGLES11() { initVersionSpecific(); }

// The line, rectangle, image and point-sprite batchers of this version come with the 2D pipe and
// the particle drawing; until a class exists its field stays empty and its calls do nothing.
void RendererGLES11::initVersionSpecific() {}

std::shared_ptr<Object3D> RendererGLES11::createMesh(int32_t type) {
    if (type != 1) return std::make_shared<SkinnedMesh11>();
    debug::Debug::logOnce("renderer.mesh.1", core::msg("renderer: no static mesh class for object type ",
                                                       type, "; the object is not drawn"));
    return nullptr;
}

}  // namespace render3d::opengles
