/*
 * Reads a skeleton from a resource stream into a tree of nodes and turns local transforms into
 * world ones by walking that tree from the root. Data that breaks a limit raises an IOException,
 * which create logs and turns into null. Animation needs a fixed order: notifyAnimated makes the
 * buffers, prepareAnimation resets them, the channels fill them and the shared flags array, and
 * updateWorld then uses the buffers whose current bit is set.
 */
#include "render3d/HNode.h"

#include "base/Format.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"

namespace render3d {

namespace {

// Name length, the ignored int, the matrix flag and the child count: the least a child takes.
constexpr int64_t kSmallestNodeRecord = 2 + 4 + 4 + 4;

}  // namespace

std::shared_ptr<HNode> HNode::create(int32_t id) {
    auto in = core::RM::getDataInput(id);
    if (!in) {
        debug::Debug::log(core::msg("skeleton ", id, ": no data"));
        return nullptr;
    }
    std::shared_ptr<HNode> root;
    try {
        root = readTree(*in);
    } catch (const core::IOException& e) {
        debug::Debug::log(core::msg("skeleton ", id, " at offset ", in->position(), ": ", e.what()));
        root = nullptr;
    }
    // Reached after success and failure alike, since the catch block does not return.
    core::RM::closeInputStream(*in);
    return root;
}

std::shared_ptr<HNode> HNode::readTree(platform::DataInputStream& in) {
    in.readInt();
    auto root = std::make_shared<HNode>();
    root->readNode(in, true, 0);
    return root;
}

void HNode::read(platform::DataInputStream& in, bool withChildren) { readNode(in, withChildren, 0); }

void HNode::readNode(platform::DataInputStream& in, bool withChildren, int depth) {
    // The root has depth 0, so depths 0 to 255 are read and a node at 256 is refused before it
    // touches the stream.
    if (depth >= MAX_DEPTH) throw core::IOException(core::msg("skeleton deeper than ", MAX_DEPTH, " levels"));
    mName = in.readUTF();
    in.readInt();
    if (in.readInt() == 1) mLocal = mathf::Matrix34(in);
    if (!withChildren) return;
    const int32_t n = in.readInt();
    if (n < 0) throw core::IOException(core::msg("node \"", core::toUtf8(mName), "\": child count ", n));
    // Tested before the array is made, so a corrupt count cannot ask for a huge allocation. With
    // 27 bytes left, 27 / 14 allows one child.
    if (n > in.available() / kSmallestNodeRecord)
        throw core::IOException(
            core::msg("node \"", core::toUtf8(mName), "\": ", n, " children in ", in.available(), " bytes"));
    mChildren = core::newArray<std::shared_ptr<HNode>>(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        auto child = std::make_shared<HNode>();
        (*mChildren)[i] = child;
        child->readNode(in, true, depth + 1);
    }
}

void HNode::clearAnimationFlags() {
    mAnimationFlags = 0;
    if (mChildren)
        for (const auto& c : *mChildren)
            if (c) c->clearAnimationFlags();
}

// Bits add up over calls. Zero clears the marking but keeps the buffers, which channels may still
// share.
void HNode::notifyAnimated(int32_t bits) {
    if (bits == 0) {
        mAnimationFlags = 0;
        return;
    }
    mAnimationFlags |= bits;
    if ((bits & TRANSLATION) && !mTranslation) mTranslation = std::make_shared<mathf::Vector3D>();
    if ((bits & ROTATION) && !mRotation) mRotation = std::make_shared<mathf::Quaternion>();
    // Both objects are made together, so one test covers them, and updateWorld can dereference
    // both once a flag is set.
    if (!mAnimatedLocal) {
        mAnimatedLocal = std::make_unique<mathf::Matrix34>();
        mCurrentFlags = core::newArray<int32_t>({0});
    }
}

void HNode::updateWorld(const mathf::Matrix34& parent) {
    mWorld.set(parent);
    if (mAnimationFlags == 0) {
        mWorld.postMultiply(mLocal);
    } else {
        mathf::Matrix34& local = *mAnimatedLocal;
        // Starting from mLocal each time lets a part that no channel wrote keep its unanimated
        // value, and leaves mLocal itself unchanged.
        local.set(mLocal);
        const int32_t current = (*mCurrentFlags)[0];
        // The buffers exist for the kinds bound; a bit set by a channel bound under an earlier
        // marking finds its buffer too, since buffers are never dropped.
        if ((current & ROTATION) && mRotation) local.set(*mRotation, false);
        if ((current & TRANSLATION) && mTranslation) local.setTranslation(*mTranslation);
        mWorld.postMultiply(local);
    }
    if (mChildren)
        for (const auto& c : *mChildren)
            if (c) c->updateWorld(mWorld);
}

void HNode::prepareAnimation() {
    // No null test is needed: notifyAnimated sets a bit and makes its buffer in the same call.
    if (mAnimationFlags & TRANSLATION) mTranslation->set(0.0f, 0.0f, 0.0f);
    if (mAnimationFlags & ROTATION) mRotation->setIdentity();
    if (mAnimationFlags != 0) (*mCurrentFlags)[0] = 0;
    if (mChildren)
        for (const auto& c : *mChildren)
            if (c) c->prepareAnimation();
}

std::shared_ptr<HNode> HNode::findInHierarchy(const core::String& name) {
    // shared_from_this requires the node to be owned by a shared_ptr, as the nodes made by
    // readTree are.
    if (mName == name) return shared_from_this();
    if (mChildren)
        for (const auto& c : *mChildren)
            if (c)
                if (auto found = c->findInHierarchy(name)) return found;
    return nullptr;
}

}  // namespace render3d
