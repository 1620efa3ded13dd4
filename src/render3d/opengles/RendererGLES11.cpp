#include "render3d/opengles/RendererGLES11.h"

#include "base/Format.h"
#include "debug/Debug.h"
#include "render3d/opengles/ImageRenderer11.h"
#include "render3d/opengles/LineRenderer11.h"
#include "render3d/opengles/Mesh11.h"
#include "render3d/opengles/RectRenderer11.h"
#include "render3d/opengles/SkinnedMesh11.h"

namespace render3d::opengles {

// Inside the base constructor only the base's (empty) initVersionSpecific can run; this
// version's runs here, once this part of the object exists.
RendererGLES11::RendererGLES11() { initVersionSpecific(); }

// The batchers in the order line, rectangle, image; the point-sprite field stays empty while no
// such batcher exists, and its calls do nothing.
void RendererGLES11::initVersionSpecific() {
    mLineRenderer = std::make_shared<LineRenderer11>(*this);
    mRectRenderer = std::make_shared<RectRenderer11>(*this);
    auto images = std::make_shared<ImageRenderer11>();
    images->init(*this);
    mImageRenderer = images;
}

std::shared_ptr<Object3D> RendererGLES11::createMesh(int32_t type) {
    if (type == 1) return std::make_shared<Mesh11>();
    return std::make_shared<SkinnedMesh11>();
}

}  // namespace render3d::opengles
