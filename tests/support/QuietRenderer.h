#pragma once
// A renderer without GL for games on the built data whose stage is checked on the game's side:
// scenes and objects are only counted.
#include <memory>

#include "core/math/Point3D.h"
#include "render3d/opengles/RendererGLES11.h"

namespace testsupport {

class QuietRenderer : public render3d::opengles::RendererGLES11 {
  public:
    int32_t scenes = 0;
    int32_t createScene(int32_t, int32_t, int32_t) override { return scenes++; }
    std::shared_ptr<render3d::IParticleSystem3D> createParticleSystem(int32_t, int32_t) override {
        return nullptr;
    }
    int32_t addParticleSystem() override { return scenes++; }
    void setObject(int32_t, int32_t, int32_t) override {}
    void setObjectVisibility(int32_t, int32_t, bool) override {}
    void setRendererProperty(int32_t, int32_t) override {}
    void clearScenes() override { scenes = 0; }
    void flushTextureLRU(int32_t) override {}
    void prepareForRendering() override {}
    void init(int32_t) override {}
    void defineTexture(int32_t) override {}
    void setCamera(const core::Point3D&, const core::Point3D&) override {}
};

}  // namespace testsupport
