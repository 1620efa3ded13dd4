#pragma once
// One filled slot of a scene: an object of the object definition table with its rotation,
// position and colour.
#include <cstdint>

#include "core/math/Matrix33.h"
#include "core/math/Point3D.h"

namespace render3d {

class SceneObject {
  public:
    // The object definition table the renderer was given by init.
    static int32_t sObjDef;

    virtual ~SceneObject() = default;

    int32_t objectId = 0;
    core::Matrix33 rotation;
    core::Point3D position;
    int32_t colour = static_cast<int32_t>(0xFFFFFFFF);
};

}  // namespace render3d
