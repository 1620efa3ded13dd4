#pragma once
// The base of every model the GL renderer loads from one resource (static and skinned meshes): it
// is made empty for an object id, filled by init, drawn pass by pass with a transform, a colour
// and optionally a material that overrides its own, and gives its GL buffers back in freeJ.
#include <cstdint>
#include <memory>

#include "mathf/Matrix34.h"

namespace render3d::opengles {

class RendererGLES;

class Object3D {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.Object3D";
    // The client-state flags any model can offer whatever its vertices hold: they only choose or
    // generate texture coordinates.
    static int32_t GF_GENERATABLE;
    static void Object3D_globalStaticCreate();

    virtual ~Object3D() = default;
    virtual const char* getClassName() const { return CLASS_NAME; }

    virtual void init(RendererGLES& renderer, int32_t resource) {}
    // material < 0: each part's own material.
    virtual void render(RendererGLES& renderer, int32_t material) {}
    virtual void freeJ() {}
    virtual int32_t getNumTriangles() { return 0; }
    virtual bool needsCulling() { return false; }
    // Stores transform and colour, sets the colour, multiplies the transform in, then draws.
    virtual void render(RendererGLES& renderer, const mathf::Matrix34& transform, int32_t colour,
                        int32_t material);
    // False when init refused the resource: the model draws nothing and the renderer keeps the
    // object unloaded.
    virtual bool isLoaded() const { return true; }

    int32_t getColour() const { return mColour; }
    const std::shared_ptr<mathf::Matrix34>& getTransform() const { return mTransform; }

  protected:
    // ARGB of the latest render with a transform.
    int32_t mColour = 0;
    std::shared_ptr<mathf::Matrix34> mTransform;
};

}  // namespace render3d::opengles
