#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AnimationFixtures.h"
#include "platform/DataInputStream.h"
#include "platform/InputStream.h"
#include "render3d/animation/Animation.h"

using namespace animtest;
using render3d::HNode;
using render3d::animation::Animation;
using render3d::animation::AnimationChannel;
using testsupport::Bytes;

namespace {

std::shared_ptr<AnimationChannel> readChannel(int32_t kind, const std::vector<float>& times,
                                              const std::vector<float>& values) {
    Bytes b;
    channel(b, "n", kind, times, values);
    platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(b.bytes()));
    return std::make_shared<AnimationChannel>(in);
}

float sampleX(AnimationChannel& c, float t) {
    float out[3] = {};
    c.getValues(t, out, 0);
    return out[0];
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Sampling = Fixture;

}  // namespace

// Key values x = 10 * key index (so a value names its place), sampled at a time.
TEST_F(Sampling, GetValuesTable) {
    struct Case {
        std::vector<float> times;
        float t;
        float x;
        int32_t index;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, -1.0f, 0, 0},  // before the first key
        {{0, 1, 2, 3}, 0.0f, 0, 0},   // on it
        {{0, 1, 2, 3}, kNaN, 0, 0},   // no time at all: the first key
        {{0, 1, 2, 3}, 0.5f, 5, 0},   // between keys
        {{0, 1, 2, 3}, 2.0f, 20, 2},  // on an inner key
        {{0, 1, 2, 3}, 3.0f, 30, 3},  // on the last
        {{0, 1, 2, 3}, 9.0f, 30, 3},  // after it
        {{4}, -5.0f, 0, 0},           // one key, at every time
        {{4}, 4.0f, 0, 0},           {{4}, 7.0f, 0, 0},
        {{0, 1, 1, 2}, 1.0f, 20, 2},  // a repeated time: the interval that starts at the second
        {{0, 1, 1, 2}, 1.5f, 25, 2},
    };
    for (const auto& c : cases) {
        std::vector<float> values;
        for (std::size_t k = 0; k < c.times.size(); ++k) values.insert(values.end(), {10.0f * k, 1, -1});
        auto ch = readChannel(0, c.times, values);
        SCOPED_TRACE(testing::Message() << "t " << c.t << ", " << c.times.size() << " keys");
        float out[5] = {7, 7, 7, 7, 7};
        ch->getValues(c.t, out, 1);
        EXPECT_FLOAT_EQ(out[1], c.x);
        EXPECT_FLOAT_EQ(out[2], 1.0f);
        EXPECT_FLOAT_EQ(out[3], -1.0f);
        EXPECT_EQ(out[0], 7.0f);  // only out[offset .. offset + 2] is written
        EXPECT_EQ(out[4], 7.0f);
        EXPECT_EQ(ch->getCachedKeyIndex(), c.index);
    }
}

// Walking the cached index back (or forward in jumps) gives what a fresh search gives.
TEST_F(Sampling, CachedIndexWalksBothWays) {
    const std::vector<float> times = {0, 0.5f, 0.5f, 1, 2, 2, 2, 3.5f, 4, 6};
    std::vector<float> values;
    for (std::size_t k = 0; k < times.size(); ++k)
        values.insert(values.end(), {std::sin(float(k)) * 3, float(k), 0});
    auto walked = readChannel(0, times, values);
    const float path[] = {5.9f, 0.1f, 3.9f, 2.0f, 0.5f, 1.99f, 6.0f, 0.25f, 3.5f, 0.0f, 2.5f, 0.75f};
    for (float t : path) {
        auto fresh = readChannel(0, times, values);
        SCOPED_TRACE(t);
        EXPECT_EQ(sampleX(*walked, t), sampleX(*fresh, t));
        EXPECT_EQ(walked->getCachedKeyIndex(), fresh->getCachedKeyIndex());
    }
}

// The reader refuses what would make sampling run off its keys, and what the bytes cannot hold.
TEST_F(Sampling, ReaderRejectsBadChannels) {
    struct Case {
        const char* what;
        int32_t keyCount;
        std::vector<float> times;
    };
    const Case cases[] = {
        {"no keys", 0, {}},
        {"negative count", -3, {}},
        {"more keys than bytes", 0x10000000, {0, 1}},
        {"times going back", 3, {0, 2, 1}},
        {"a NaN time", 3, {0, kNaN, 1}},
        {"an infinite time", 2, {0, std::numeric_limits<float>::infinity()}},
    };
    for (const auto& c : cases) {
        Bytes b;
        b.utf("n").i32(0).i32(c.keyCount);
        for (float t : c.times) b.f32(t);
        for (std::size_t k = 0; k < c.times.size() * 3; ++k) b.f32(0);
        platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(b.bytes()));
        EXPECT_THROW(AnimationChannel ch(in), core::IOException) << c.what;
    }
}

// Raw samples for the caller, unit rotations in the node's buffer; a kind the channel does not
// have leaves the output alone.
TEST_F(Sampling, RotationsAreNormalisedOnlyInTheBuffer) {
    auto root = skeleton();
    Bytes b;
    b.i32(2).f32(1.0f);
    channel(b, "a", 1, {0, 1}, {2, 0, 0, 0, 0, 0, 4, 0});
    channel(b, "b", 0, {0}, {1, 2, 3});
    testsupport::putBytes(50, b.bytes());
    auto anim = Animation::create(50, root);
    ASSERT_TRUE(anim);
    auto a = root->findInHierarchy(u"a");
    anim->update(0.5f, 1.0f);
    const auto& q = *a->getAnimationRotationBuffer();
    EXPECT_NEAR(q.w, 1 / std::sqrt(5.0f), 1e-6);  // (1, 0, 2, 0) made unit
    EXPECT_NEAR(q.y, 2 / std::sqrt(5.0f), 1e-6);
    EXPECT_EQ((*a->getCurrentAnimationFlags())[0], HNode::ROTATION);

    mathf::Quaternion raw;
    anim->getChannel(u"a", 1)->getRotation(0.5f, 1.0f, raw);
    EXPECT_FLOAT_EQ(raw.w, 1.0f);
    EXPECT_FLOAT_EQ(raw.y, 2.0f);
    mathf::Vector3D v;
    v.set(1, 1, 1);
    anim->getChannel(u"a", 1)->getTranslation(0.5f, 1.0f, v);
    EXPECT_EQ(v.x, 1.0f);
    anim->getChannel(u"b", 0)->getRotation(0.5f, 1.0f, raw);
    EXPECT_FLOAT_EQ(raw.y, 2.0f);
    EXPECT_EQ(anim->getChannel(u"a", 0), nullptr);
    EXPECT_EQ(anim->getChannel(u"c", 1), nullptr);
}

using Binding = Fixture;

// Every channel whose name a node has is bound; one of another kind is read with three
// components, clears its node's marks and writes nothing; one naming no node stays inactive.
TEST_F(Binding, ChannelsBindByNameAndKind) {
    auto root = skeleton();
    Bytes b;
    b.i32(5).f32(1.0f);
    channel(b, "a", 0, {0}, {1, 2, 3});
    channel(b, "b", 1, {0}, {1, 0, 0, 0});
    channel(b, "b", 0, {0}, {4, 5, 6});
    channel(b, "a", 2, {0, 1}, {9, 9, 9, 9, 9, 9});
    channel(b, "nobody", 0, {0}, {1, 1, 1});
    testsupport::putBytes(51, b.bytes());
    auto anim = Animation::create(51, root);
    ASSERT_TRUE(anim);
    ASSERT_EQ(anim->getChannelCount(), 5);
    auto a = root->findInHierarchy(u"a"), bn = root->findInHierarchy(u"b");
    EXPECT_FALSE(a->isAnimated());  // the kind-2 channel came last
    EXPECT_EQ(bn->getAnimationFlags(), HNode::TRANSLATION | HNode::ROTATION);
    EXPECT_FALSE(root->isAnimated());
    EXPECT_EQ(anim->getChannelAt(3)->getComponentCount(), 3);
    EXPECT_TRUE(anim->getChannelAt(3)->isActive());
    EXPECT_FALSE(anim->getChannelAt(4)->isActive());
    anim->update(0.0f, 1.0f);
    EXPECT_EQ((*bn->getCurrentAnimationFlags())[0], HNode::TRANSLATION | HNode::ROTATION);
    EXPECT_EQ(bn->getAnimationTranslationBuffer()->z, 6.0f);
    EXPECT_EQ(a->getAnimationTranslationBuffer()->x, 1.0f);  // still written, though not honoured
    EXPECT_EQ((*a->getCurrentAnimationFlags())[0], HNode::TRANSLATION);
}

// The animation created last decides which nodes updateWorld honours; an older one still writes
// the shared buffers when it plays.
TEST_F(Binding, TheSecondAnimationsMarksWin) {
    auto root = skeleton();
    put(52, {1.0f, {translation("a", {{0}, {1, 2, 3}})}});
    put(53, {1.0f, {translation("b", {{0}, {4, 5, 6}})}});
    auto first = Animation::create(52, root);
    auto second = Animation::create(53, root);
    ASSERT_TRUE(first && second);
    auto a = root->findInHierarchy(u"a"), b = root->findInHierarchy(u"b");
    EXPECT_FALSE(a->isAnimated());
    EXPECT_TRUE(b->isAnimated());
    first->update(0.0f, 1.0f);
    EXPECT_EQ(a->getAnimationTranslationBuffer()->y, 2.0f);
    root->updateWorld(mathf::Matrix34());
    EXPECT_EQ(a->getWorldTransform().m[10], 0.0f);  // a's plain local transform
    second->update(0.0f, 1.0f);
    root->updateWorld(mathf::Matrix34());
    EXPECT_EQ(b->getWorldTransform().m[10], 5.0f);
}

// Cut anywhere or corrupt, the resource gives no animation and the tree keeps its marks.
TEST_F(Binding, TruncatedOrCorruptResourceIsNotBound) {
    auto root = skeleton();
    put(54, {1.0f, {translation("a", {{0}, {1, 2, 3}})}});
    ASSERT_TRUE(Animation::create(54, root));
    Bytes good;
    good.i32(2).f32(1.0f);
    channel(good, "b", 0, {0, 1}, {0, 0, 0, 1, 1, 1});
    channel(good, "b", 1, {0}, {1, 0, 0, 0});
    const auto whole = good.bytes();
    for (std::size_t n = 0; n < whole.size(); ++n) {
        testsupport::putBytes(55, std::vector<uint8_t>(whole.begin(), whole.begin() + n));
        EXPECT_FALSE(Animation::create(55, root)) << n << " bytes";
    }
    for (auto header : {std::pair<int32_t, float>{-1, 1.0f}, {0x7FFFFFFF, 1.0f}, {2, -1.0f}, {2, kNaN}}) {
        Bytes b;
        b.i32(header.first).f32(header.second);
        b.raw(std::vector<uint8_t>(whole.begin() + 8, whole.end()));
        testsupport::putBytes(55, b.bytes());
        EXPECT_FALSE(Animation::create(55, root)) << header.first << " " << header.second;
    }
    EXPECT_FALSE(Animation::create(56, root));  // nothing there
    EXPECT_TRUE(root->findInHierarchy(u"a")->isAnimated());
    EXPECT_FALSE(root->findInHierarchy(u"b")->isAnimated());
}
