/*
 * Reads a skeleton joint and derives its skinning matrix from its node.
 */
#include "render3d/opengles/Joint.h"

#include "platform/DataInputStream.h"
#include "render3d/HNode.h"

namespace render3d::opengles {

// Members initialise in declaration order, which matches the stream.
Joint::Joint(platform::DataInputStream& in) : mName(in.readUTF()), mInverseBind(in) {}

void Joint::update() {
    if (!mNode) {
        mTransform.setIdentity();
        return;
    }
    mTransform.set(mNode->getWorldTransform());
    mTransform.postMultiply(mInverseBind);
}

}  // namespace render3d::opengles
