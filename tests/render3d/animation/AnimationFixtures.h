#pragma once
// Small skeletons and animations for the animation tests, put into a fresh resource table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimationWriter.h"
#include "SkeletonWriter.h"
#include "debug/Debug.h"
#include "render3d/HNode.h"
#include "support/ResourceBytes.h"

namespace animtest {

// A channel record written as it stands, whatever its kind or key order (the writer would refuse
// the faulty ones).
inline testsupport::Bytes& channel(testsupport::Bytes& b, const std::string& target, int32_t kind,
                                   const std::vector<float>& times, const std::vector<float>& values) {
    b.utf(target).i32(kind).i32(static_cast<int32_t>(times.size()));
    for (float t : times) b.f32(t);
    for (float v : values) b.f32(v);
    return b;
}

// Translation keys (t, x, y, z) and rotation keys (t, w, x, y, z) of one node.
struct Keys {
    std::vector<float> times, values;
};
inline respack::AnimationChannelData translation(const std::string& node, Keys k) {
    return {node, 0, std::move(k.times), std::move(k.values)};
}
inline respack::AnimationChannelData rotation(const std::string& node, Keys k) {
    return {node, 1, std::move(k.times), std::move(k.values)};
}

class Fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::freshResources();
        debug::Debug::setEnabled(false);
    }
    void TearDown() override {
        debug::Debug::setEnabled(true);
        core::RM::reset();
    }
    static void put(int32_t id, const respack::AnimationData& a) {
        testsupport::putBytes(id, respack::writeAnimation(a));
    }
    // "GlobalSRT" over "UpperBody" over "a" and "b", as the track tests want them.
    static std::shared_ptr<render3d::HNode> skeleton() {
        respack::SkeletonNode tree{
            "GlobalSRT",
            std::nullopt,
            {{"UpperBody", std::nullopt, {{"a", std::nullopt, {}}, {"b", std::nullopt, {}}}}}};
        testsupport::putBytes(900, respack::writeSkeleton(tree));
        return render3d::HNode::create(900);
    }
};

}  // namespace animtest
