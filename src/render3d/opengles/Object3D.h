#pragma once
// The base of every loadable model of the GL renderer: loaded from one resource, drawn with a
// transform, a colour and optionally a material that overrides its own, and freed again.
#include <cstdint>

#include "mathf/Matrix34.h"

namespace render3d::opengles {

class RendererGLES;

class Object3D {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.Object3D";
    // The client-state flags any model can offer: they only choose or generate texture coordinates.
    static inline int32_t GF_GENERATABLE = 0xfe00;

    virtual ~Object3D() = default;
    virtual const char* getClassTypeName() const { return CLASS_NAME; }

    virtual void init(RendererGLES& renderer, int32_t resource) {}
    virtual void render(RendererGLES& renderer, int32_t material) {}
    virtual void freeJ() {}
    virtual int32_t getNumTriangles() { return 0; }
    virtual bool needsCulling() { return false; }
    // Stores transform and colour, sets the colour and the transform, then draws.
    virtual void render(RendererGLES& renderer, const mathf::Matrix34& transform, int32_t colour,
                        int32_t material);

  protected:
    int32_t mColour = 0;
    mathf::Matrix34 mTransform;
};

}  // namespace render3d::opengles
