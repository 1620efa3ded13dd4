#pragma once
// One joint of a skinned mesh: the skeleton node it follows (found by name), the inverse bind
// matrix from the resource and the skinning matrix of the latest update.
#include <memory>

#include "base/Types.h"
#include "mathf/Matrix34.h"

namespace platform {
class DataInputStream;
}
namespace render3d {
class HNode;
}

namespace render3d::opengles {

class Joint {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.Joint";

    // A joint record: the name, then the 12 floats of the inverse bind matrix. Throws
    // core::IOException when the stream ends early.
    explicit Joint(platform::DataInputStream& in);
    virtual ~Joint() = default;
    const char* getClassTypeName() const { return CLASS_NAME; }

    virtual void setNode(const std::shared_ptr<HNode>& node) { mNode = node; }
    virtual const std::shared_ptr<HNode>& getNode() const { return mNode; }
    virtual const core::String& getName() const { return mName; }
    // Skinning matrix = the node's world transform times the inverse bind matrix. Without a node
    // the matrix becomes the identity, which leaves the joint's vertices in the bind pose.
    virtual void update();
    virtual mathf::Matrix34& getTransform() { return mTransform; }
    virtual mathf::Matrix34* zptr_getTransform() { return &mTransform; }

    const mathf::Matrix34& getInverseBindMatrix() const { return mInverseBind; }

  private:
    core::String mName;
    mathf::Matrix34 mInverseBind;
    mathf::Matrix34 mTransform;
    std::shared_ptr<HNode> mNode;
};

}  // namespace render3d::opengles
