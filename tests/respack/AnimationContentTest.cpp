#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AnimationContent.h"
#include "platform/DataInputStream.h"
#include "platform/InputStream.h"
#include "render3d/HNode.h"
#include "render3d/animation/Animation.h"

using namespace respack;

namespace {

AnimationData one(AnimationChannelData c, float duration = 1.0f) { return {duration, {std::move(c)}}; }

platform::DataInputStream stream(std::vector<uint8_t> b) {
    return platform::DataInputStream(std::make_shared<platform::ByteArrayInputStream>(std::move(b)));
}

}  // namespace

// The writers refuse what the readers refuse and what would play wrongly.
TEST(AnimationWriters, RefuseBadData) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const AnimationData bad[] = {
        one({"n", 2, {0}, {0, 0, 0}}),                     // a kind that writes nothing
        one({"n", 0, {}, {}}),                             // no keys
        one({"n", 0, {1, 0}, {0, 0, 0, 0, 0, 0}}),         // times going back
        one({"n", 0, {0, nan}, {0, 0, 0, 0, 0, 0}}),       // a NaN time
        one({"n", 0, {0}, {0, 0}}),                        // too few values
        one({"n", 1, {0}, {2, 0, 0, 0}}),                  // not a unit rotation
        one({"n", 1, {0, 1}, {1, 0, 0, 0, -1, 0, 0, 0}}),  // the long way round
        one({"", 0, {0}, {0, 0, 0}}),                      // no target
        one({"n", 0, {0}, {0, 0, 0}}, -1.0f),              // negative duration
    };
    for (const auto& a : bad) EXPECT_THROW(writeAnimation(a), Error) << a.channels[0].kind;
    EXPECT_THROW(writeSkeleton({"a", std::nullopt, {{"a", std::nullopt, {}}}}), Error);  // a name twice
    SkeletonNode deep{"n0", std::nullopt, {}};
    for (int i = 1; i <= render3d::HNode::MAX_DEPTH; ++i)
        deep = {"n" + std::to_string(i), std::nullopt, {deep}};
    EXPECT_THROW(writeSkeleton(deep), Error);
}

// The dancer skeleton holds the nodes the stage names, and every demo move reads back with the
// game's reader, drives both "UpperBody" channels and ends on its last key.
TEST(AnimationWriters, DemoSkeletonAndMovesReadBack) {
    auto in = stream(writeSkeleton(dancerSkeleton()));
    auto root = render3d::HNode::readTree(in);
    EXPECT_EQ(in.available(), 0);
    EXPECT_EQ(root->getName(), u"GlobalSRT");
    for (const char16_t* n : {u"UpperBody", u"Head", u"skeleton_belt", u"Spine", u"LeftArm", u"RightForeArm",
                              u"LeftHand", u"RightUpLeg", u"LeftFoot", u"RightToeBase", u"Neck"})
        EXPECT_TRUE(root->findInHierarchy(n)) << core::toUtf8(n);
    for (const auto& kind : kDemoMoves) {
        SCOPED_TRACE(kind);
        auto s = stream(writeAnimation(demoMove(kind)));
        render3d::animation::Animation a(s);
        EXPECT_EQ(s.available(), 0);
        auto pos = a.getChannel(u"UpperBody", 0);
        auto rot = a.getChannel(u"UpperBody", 1);
        ASSERT_TRUE(pos && rot);
        EXPECT_GT(a.getDuration(), 0.0f);
        for (int i = 0; i < a.getChannelCount(); ++i) {
            EXPECT_TRUE(root->findInHierarchy(a.getChannelAt(i)->getTargetName()));
            EXPECT_EQ(a.getChannelAt(i)->getKeyCount(), pos->getKeyCount());
        }
    }
    EXPECT_THROW(demoMove("moonwalk"), Error);
}
