// Skeleton resources of any bytes: no tree, or a whole tree that can be searched, animated and
// moved.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "render3d/HNode.h"

namespace {

int walk(render3d::HNode& n) {
    if (!n.getChildren()) abort();  // a created tree has every children array
    n.notifyAnimated(3);
    int count = 1;
    for (const auto& c : *n.getChildren()) {
        if (!c) abort();
        count += walk(*c);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::RM;
    debug::Debug::setEnabled(false);
    RM::reset();
    RM::initialize();
    auto bytes = core::newArray<int8_t>(size);
    if (size) std::memcpy(bytes->data(), data, size);
    RM::setResource(bytes, 10, 2, 1, static_cast<int32_t>(size & 0x7FFF));
    auto root = render3d::HNode::create(10);
    if (!root) return 0;
    walk(*root);
    root->prepareAnimation();
    root->updateWorld(mathf::Matrix34());
    root->findInHierarchy(u"UpperBody");
    root->clearAnimationFlags();
    root->updateWorld(root->getWorldTransform());
    return 0;
}
