// The renderer's 2D graphics object.
#include "core/app/GCanvas.h"
#include "core/math/Matrix33.h"
#include "core/math/Point3D.h"
#include "core/math/Rect.h"
#include "core/proxies/midp20/MIDP20Proxy.h"
#include "render3d/opengles/OGLGraphics.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

IRenderer::Graphics RendererGLES::getGraphics(const Graphics& device) {
    if (std::dynamic_pointer_cast<OGLGraphics>(device)) return device;
    auto graphics = std::make_shared<OGLGraphics>(this, device ? device->getGraphics() : nullptr);
    mGraphics2D = graphics;
    std::shared_ptr<core::Rect> clip = device ? device->getClip() : nullptr;
    if (clip) setViewport(0, 0, clip->getWidth(), clip->getHeight());
    // One black frame, so the screen shows no stale picture until the first real one.
    begin(graphics, 0);
    clearColorBuffer(static_cast<int32_t>(0xFF000000u));
    setCamera(*core::Point3D::ZERO, *core::Matrix33::IDENTITY);
    end(0);
    core::proxies::midp20::MIDP20Proxy::flushCanvas(core::GCanvas::getCanvas());
    return graphics;
}

}  // namespace render3d::opengles
