#pragma once
// The skinned model without the GL version: it follows a skeleton. It owns no GL objects.
#include <memory>

#include "render3d/opengles/Object3D.h"

namespace render3d {
class HNode;
}

namespace render3d::opengles {

class SkinnedMesh : public Object3D {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.SkinnedMesh";
    const char* getClassName() const override { return CLASS_NAME; }

    void freeJ() override {}
    virtual void setSkeleton(const std::shared_ptr<HNode>& root) {}
};

}  // namespace render3d::opengles
