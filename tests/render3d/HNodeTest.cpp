#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "SkeletonWriter.h"
#include "debug/Debug.h"
#include "render3d/HNode.h"
#include "support/ResourceBytes.h"

using render3d::HNode;
using testsupport::Bytes;

namespace {

constexpr int kId = 40;

class Skeleton : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::freshResources();
        debug::Debug::setEnabled(false);
    }
    void TearDown() override {
        debug::Debug::setEnabled(true);
        core::RM::reset();
    }
    std::shared_ptr<HNode> load(const std::vector<uint8_t>& b) {
        testsupport::putBytes(kId, b);
        return HNode::create(kId);
    }
};

// A node record with no matrix, then its child count.
Bytes& bareNode(Bytes& b, const std::string& name, int32_t matrixFlag, int32_t children) {
    return b.utf(name).i32(7).i32(matrixFlag).i32(children);
}

void expectIdentity(const mathf::Matrix34& m) {
    const mathf::Matrix34 id;
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(m.m[i], id.m[i]) << "element " << i;
}

}  // namespace

// Only a matrix flag of exactly 1 carries the 12 floats; any other value goes straight on to the
// child count, and zero children still make an (empty) children array.
TEST_F(Skeleton, MatrixFlagAndChildCounts) {
    for (int32_t flag : {0, 2, -1, 0x100}) {
        Bytes b;
        b.i32(0);
        bareNode(b, "root", flag, 1);
        bareNode(b, "leaf", flag, 0);
        auto root = load(b.bytes());
        ASSERT_TRUE(root) << "flag " << flag;
        expectIdentity(root->getLocalTransform());
        ASSERT_EQ(root->getChildren()->length(), 1);
        auto leaf = (*root->getChildren())[0];
        EXPECT_EQ(leaf->getName(), u"leaf");
        ASSERT_TRUE(leaf->getChildren());
        EXPECT_EQ(leaf->getChildren()->length(), 0);
    }
    Bytes b;
    b.i32(0).utf("root").i32(0).i32(1).f32s({0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7}).i32(0);
    auto root = load(b.bytes());
    ASSERT_TRUE(root);
    const float want[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(root->getLocalTransform().m[i], want[i]);
    expectIdentity(root->getWorldTransform());
}

// Cut anywhere, the skeleton gives no tree rather than one with missing children; so does a
// missing resource and any corrupt count or depth.
TEST_F(Skeleton, TruncatedOrCorruptInputGivesNull) {
    respack::SkeletonNode tree{"a",
                               respack::rigidTransform(1, 0, 0, 0, 1, 2, 3),
                               {{"b", std::nullopt, {{"c", std::nullopt, {}}}}, {"d", std::nullopt, {}}}};
    const auto whole = respack::writeSkeleton(tree);
    ASSERT_TRUE(load(whole));
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(load(std::vector<uint8_t>(whole.begin(), whole.begin() + n))) << n << " bytes";
    EXPECT_FALSE(HNode::create(kId + 1));  // nothing there
    EXPECT_FALSE(HNode::create(-1));

    auto chain = [](int levels) {
        Bytes b;
        b.i32(0);
        for (int i = 0; i < levels; ++i) bareNode(b, "n", 0, i + 1 < levels ? 1 : 0);
        return b.bytes();
    };
    EXPECT_TRUE(load(chain(HNode::MAX_DEPTH)));
    EXPECT_FALSE(load(chain(HNode::MAX_DEPTH + 1)));
    for (int32_t count : {-1, INT32_MIN, 2, 0x7FFFFFFF}) {
        Bytes b;
        b.i32(0);
        bareNode(b, "root", 0, count);
        bareNode(b, "only", 0, 0);
        EXPECT_FALSE(load(b.bytes())) << "child count " << count;
    }
}

// Depth-first pre-order with exact names: a grandchild under the first child comes before a
// second child of the same name.
TEST_F(Skeleton, FindInHierarchyIsPreOrderAndExact) {
    // Written by hand: the writer refuses two nodes of one name.
    Bytes b;
    b.i32(0);
    bareNode(b, "root", 0, 2);
    bareNode(b, "first", 0, 1);
    bareNode(b, "twin", 0, 0);
    bareNode(b, "twin", 0, 0);
    auto root = load(b.bytes());
    ASSERT_TRUE(root);
    auto grandchild = (*(*root->getChildren())[0]->getChildren())[0];
    EXPECT_EQ(root->findInHierarchy(u"twin"), grandchild);
    EXPECT_EQ(root->findInHierarchy(u"root"), root);
    EXPECT_EQ(root->findInHierarchy(u"Twin"), nullptr);
    EXPECT_EQ(root->findInHierarchy(u"twi"), nullptr);
}

// The buffers replace only the parts the current flags name; a node marked animated but not
// written this frame, and a node no longer marked, use the plain local transform.
TEST_F(Skeleton, UpdateWorldTakesTheWrittenPartsOfTheBuffers) {
    const float s = std::sqrt(0.5f);
    respack::SkeletonNode tree{"parent",
                               respack::rigidTransform(1, 0, 0, 0, 10, 0, 0),
                               {{"node", respack::rigidTransform(s, 0, 0, s, 1, 2, 3), {}}}};  // 90° about z
    auto root = load(respack::writeSkeleton(tree));
    ASSERT_TRUE(root);
    auto node = root->findInHierarchy(u"node");
    node->notifyAnimated(HNode::TRANSLATION | HNode::ROTATION);
    root->prepareAnimation();

    struct Case {
        int32_t current;
        bool notified;
        float x[3];   // where the node's x axis points
        float at[3];  // the node's origin in the world
    };
    const Case cases[] = {
        {HNode::TRANSLATION, true, {0, 1, 0}, {15, 6, 7}},  // local rotation, buffer translation
        {HNode::ROTATION, true, {1, 0, 0}, {11, 2, 3}},  // buffer rotation (90° about x), local translation
        {HNode::TRANSLATION | HNode::ROTATION, true, {1, 0, 0}, {15, 6, 7}},
        {0, true, {0, 1, 0}, {11, 2, 3}},
        {HNode::TRANSLATION | HNode::ROTATION, false, {0, 1, 0}, {11, 2, 3}},
    };
    for (const auto& c : cases) {
        if (!c.notified) node->notifyAnimated(0);
        node->getAnimationTranslationBuffer()->set(5, 6, 7);
        node->getAnimationRotationBuffer()->set(s, s, 0, 0);
        (*node->getCurrentAnimationFlags())[0] = c.current;
        root->updateWorld(mathf::Matrix34());
        const auto& w = node->getWorldTransform().m;
        SCOPED_TRACE(c.current);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(w[i], c.x[i], 1e-6);
            EXPECT_NEAR(w[9 + i], c.at[i], 1e-6);
        }
    }
}

// notifyAnimated makes only the buffers asked for; 0 clears the marks but keeps the buffers,
// and prepareAnimation then leaves them alone.
TEST_F(Skeleton, MarksAndBuffers) {
    auto root = load(respack::writeSkeleton({"root", std::nullopt, {{"leaf", std::nullopt, {}}}}));
    ASSERT_TRUE(root);
    auto leaf = root->findInHierarchy(u"leaf");
    EXPECT_FALSE(leaf->isAnimated());
    EXPECT_FALSE(leaf->getCurrentAnimationFlags());
    leaf->notifyAnimated(HNode::ROTATION);
    EXPECT_TRUE(leaf->isAnimated());
    EXPECT_FALSE(leaf->getAnimationTranslationBuffer());
    ASSERT_TRUE(leaf->getAnimationRotationBuffer());
    EXPECT_EQ(leaf->getAnimationRotationBuffer()->w, 1.0f);
    ASSERT_TRUE(leaf->getCurrentAnimationFlags());
    leaf->notifyAnimated(HNode::TRANSLATION);
    EXPECT_EQ(leaf->getAnimationFlags(), HNode::TRANSLATION | HNode::ROTATION);
    leaf->getAnimationRotationBuffer()->set(0, 1, 0, 0);
    (*leaf->getCurrentAnimationFlags())[0] = 3;
    root->prepareAnimation();
    EXPECT_EQ(leaf->getAnimationRotationBuffer()->w, 1.0f);
    EXPECT_EQ((*leaf->getCurrentAnimationFlags())[0], 0);

    leaf->getAnimationRotationBuffer()->set(0, 1, 0, 0);
    (*leaf->getCurrentAnimationFlags())[0] = 3;
    root->clearAnimationFlags();
    EXPECT_FALSE(leaf->isAnimated());
    ASSERT_TRUE(leaf->getAnimationRotationBuffer());
    root->prepareAnimation();
    EXPECT_EQ(leaf->getAnimationRotationBuffer()->x, 1.0f);
    EXPECT_EQ((*leaf->getCurrentAnimationFlags())[0], 3);
    leaf->notifyAnimated(HNode::TRANSLATION);
    leaf->notifyAnimated(0);
    EXPECT_FALSE(leaf->isAnimated());
}
