/*
 * Fills a scene slot from one scene-table row; for a kind other than 1 the rotation keeps its
 * value, since no columns are read for it.
 */
#include "render3d/SceneObject.h"

#include "core/resources/RM.h"

namespace render3d {

int32_t SceneObject::sObjDef = 0;

void SceneObject::init(int32_t table, int32_t row, int32_t kind) {
    position.setFromResource(table, row, 1);
    if (kind == 1) rotation.setFromResource(table, row, 4);
    setObject(core::RM::getValue(table, row, 0));
}

void SceneObject::setTransform(const core::Matrix33& r, const core::Point3D& p) {
    position.set(p);
    rotation.set(r);
}

}  // namespace render3d
