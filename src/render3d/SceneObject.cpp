#include "render3d/SceneObject.h"

namespace render3d {

int32_t SceneObject::sObjDef = 0;

}  // namespace render3d
