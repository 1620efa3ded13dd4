#pragma once
// A node of a skeleton: a name, a transform relative to the parent, the world transform of the
// last updateWorld and the children in file order. Nodes that animation channels drive also own
// the buffers those channels write (shared with the channels); updateWorld folds them into the
// local transform.
#include <cstdint>
#include <memory>

#include "base/Types.h"
#include "mathf/Matrix34.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"

namespace platform {
class DataInputStream;
}

namespace render3d {

class HNode : public std::enable_shared_from_this<HNode> {
  public:
    static constexpr const char* CLASS_NAME = "render3d.HNode";
    // Animation flag bits: which kinds of channel drive the node.
    static constexpr int32_t TRANSLATION = 1;
    static constexpr int32_t ROTATION = 2;
    // Deepest tree a skeleton resource may hold; a deeper one is refused as corrupt.
    static constexpr int MAX_DEPTH = 256;

    HNode() = default;
    virtual ~HNode() = default;
    const char* getClassTypeName() const { return CLASS_NAME; }

    // The tree of a skeleton resource, or null (logged) when the resource is missing, ends early
    // or is corrupt: a returned tree never lacks a child.
    static std::shared_ptr<HNode> create(int32_t id);
    // The tree after the header int of a skeleton stream. Throws core::IOException for data that
    // ends early, a negative child count, more children than the bytes left could hold, or a tree
    // deeper than MAX_DEPTH.
    static std::shared_ptr<HNode> readTree(platform::DataInputStream& in);

    virtual void clearAnimationFlags();
    virtual void notifyAnimated(int32_t bits);
    virtual bool isAnimated() const { return mAnimationFlags != 0; }
    virtual const std::shared_ptr<mathf::Vector3D>& getAnimationTranslationBuffer() const {
        return mTranslation;
    }
    virtual const std::shared_ptr<mathf::Quaternion>& getAnimationRotationBuffer() const { return mRotation; }
    virtual const core::IntArray& getCurrentAnimationFlags() const { return mCurrentFlags; }
    virtual void updateWorld(const mathf::Matrix34& parent);
    // One node record; withChildren also reads the child count and the children. Throws as
    // readTree does.
    virtual void read(platform::DataInputStream& in, bool withChildren);
    virtual void prepareAnimation();
    virtual const core::String& getName() const { return mName; }
    virtual mathf::Matrix34& getLocalTransform() { return mLocal; }
    virtual mathf::Matrix34& getWorldTransform() { return mWorld; }
    // Null until the node is read with children.
    virtual const core::ArrayRef<std::shared_ptr<HNode>>& getChildren() const { return mChildren; }
    // Depth-first pre-order, names compared exactly; null when no node has the name.
    virtual std::shared_ptr<HNode> findInHierarchy(const core::String& name);

    int32_t getAnimationFlags() const { return mAnimationFlags; }

  private:
    void readNode(platform::DataInputStream& in, bool withChildren, int depth);

    int32_t mAnimationFlags = 0;
    core::String mName = u"unnamed";
    mathf::Matrix34 mLocal;
    mathf::Matrix34 mWorld;
    core::ArrayRef<std::shared_ptr<HNode>> mChildren;
    core::IntArray mCurrentFlags;
    std::shared_ptr<mathf::Vector3D> mTranslation;
    std::shared_ptr<mathf::Quaternion> mRotation;
    std::unique_ptr<mathf::Matrix34> mAnimatedLocal;
};

}  // namespace render3d
