// Animation resources of any bytes, bound to a small skeleton and played on a track: no
// animation, or one that samples and moves the nodes at any time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "SkeletonWriter.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "render3d/HNode.h"
#include "render3d/animation/Animation.h"
#include "render3d/animation/AnimationTrackRandomAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::RM;
    debug::Debug::setEnabled(false);
    RM::reset();
    RM::initialize();
    static const std::vector<uint8_t> skeleton = respack::writeSkeleton(
        {"GlobalSRT",
         std::nullopt,
         {{"UpperBody", std::nullopt, {{"n", std::nullopt, {}}, {"m", std::nullopt, {}}}}}});
    auto put = [](int32_t id, const uint8_t* b, size_t n) {
        auto a = core::newArray<int8_t>(n);
        if (n) std::memcpy(a->data(), b, n);
        RM::setResource(a, id, 2, 1, static_cast<int32_t>(n & 0x7FFF));
    };
    put(10, skeleton.data(), skeleton.size());
    put(11, data, size);
    auto root = render3d::HNode::create(10);
    if (!root) abort();  // the fixed skeleton always reads
    auto anim = render3d::animation::Animation::create(11, root);
    if (!anim) return 0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float t : {-1.0f, 0.0f, 0.3f, 1e30f, 0.1f, nan, anim->getDuration(), 0.0f}) {
        anim->update(t, 1.0f);
        root->updateWorld(mathf::Matrix34());
    }
    // Twice on a track, so the second move is aligned to the first.
    render3d::animation::AnimationTrackRandomAccess track(root, u"UpperBody", u"GlobalSRT", 45);
    track.addAnimation(11, 1.0f);
    track.addAnimation(11, 2.0f);
    track.addAnimation(11, 0.5f, 1.0f);
    for (float t : {0.0f, 100.0f, -5.0f, nan, 0.7f}) {
        track.update(t);
        root->updateWorld(mathf::Matrix34());
    }
    return 0;
}
