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

    // From a scene table row: column 0 the object, 1 to 3 the position and, for kind 1, 4 to 12
    // the rotation's X, Y and Z axes.
    virtual void init(int32_t table, int32_t row, int32_t kind);
    virtual void setObject(int32_t id) { objectId = id; }
    // Copies both; the arguments stay the caller's.
    virtual void setTransform(const core::Matrix33& r, const core::Point3D& p);

    int32_t objectId = 0;
    core::Matrix33 rotation;
    core::Point3D position;
    int32_t colour = static_cast<int32_t>(0xFFFFFFFF);
};

}  // namespace render3d
