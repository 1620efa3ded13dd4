// Skinned meshes drawn into a pbuffer and read back: a two-bone strip posed by its skeleton, and
// a demo dancer posed by a demo move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AnimationContent.h"
#include "DancerModelContent.h"
#include "SkinnedFixtures.h"
#include "render3d/animation/Animation.h"
#include "render3d/opengles/Joint.h"
#include "support/Pbuffer.h"

using namespace skintest;
namespace gl = platform::gl;

namespace {

// Meshes are posed by a skeleton, rendered into a 64 x 64 pixel surface and judged by which pixels
// are lit. A test first computes the nodes' world transforms and binds the mesh, then calls view,
// which clears the picture and fixes the world window that px and py use to turn world points into
// pixels, and then renders. The strip is checked at single points worked out by hand, the dancer
// against the box of its own skinned positions. GL errors are collected over the whole test and
// checked as it ends.
constexpr int kSize = 64;

class SkinnedReadBack : public Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        // The surface has to be open before its GL is handed to the renderer.
        ASSERT_TRUE(screen.open());
        renderer = std::make_unique<SkinRenderer>();
        renderer->useGL(screen.gl);
    }
    void TearDown() override {
        // Asked for both in the wrapper's own list and in the GL beneath it, while the renderer
        // still exists.
        EXPECT_EQ(screen.gl->errors(), std::vector<std::string>{});
        EXPECT_EQ(screen.gl->target()->glGetError(), 0);
        renderer.reset();
        Fixture::TearDown();
    }
    // World (left .. left + 3, bottom .. bottom + 3) onto the whole screen, cleared black.
    void view(float left, float bottom) {
        // Three world units cover 64 pixels both ways, about 21 pixels a unit. The window's corner
        // is remembered for px and py, which give wrong pixels if they are used before this call.
        auto& g = *screen.gl;
        g.glViewport(0, 0, kSize, kSize);
        g.glMatrixMode(gl::PROJECTION);
        g.glLoadIdentity();
        g.glOrthof(left, left + 3, bottom, bottom + 3, -10, 10);
        g.glMatrixMode(gl::MODELVIEW);
        g.glLoadIdentity();
        g.glClearColor(0, 0, 0, 1);
        g.glClear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
        mLeft = left;
        mBottom = bottom;
    }
    int px(float x) const { return static_cast<int>((x - mLeft) / 3 * kSize); }
    // Rows count from the top while world y grows upwards, hence the subtraction: with the bottom
    // at -1.5, y = 0 lands in row 32 and y = 0.75 in row 16.
    int py(float y) const { return static_cast<int>((mBottom + 3 - y) / 3 * kSize); }

    testsupport::Pbuffer screen{kSize, kSize};
    std::unique_ptr<SkinRenderer> renderer;
    float mLeft = 0, mBottom = 0;
};

TEST_F(SkinnedReadBack, ATwoBoneStripWhoseChildIsTurnedAQuarterShowsAtThePosedPlaceOnly) {
    setMaterials(*renderer, {basePass()}, {{0}});
    // Columns of vertices at x = 0 (the root's), 1 (half and half) and 2 (the child's).
    respack::SkinnedModel strip;
    // The child's bind place is x = 1, so its inverse bind moves by -1.
    strip.joints = {{"root", translation(0, 0, 0)}, {"child", translation(-1, 0, 0)}};
    const float h = 0.2f;
    for (int col = 0; col < 3; ++col)
        for (float y : {-h, h}) {
            respack::SkinnedModel::Vertex v;
            v.position = {static_cast<float>(col), y, 0};
            v.influences = col == 0   ? std::vector<std::pair<int, float>>{{0, 1}}
                           : col == 1 ? std::vector<std::pair<int, float>>{{0, 0.5f}, {1, 0.5f}}
                                      : std::vector<std::pair<int, float>>{{1, 1}};
            strip.vertices.push_back(v);
        }
    // Vertices are numbered bottom then top in each column, so column c has 2c and 2c + 1. Each
    // pair of neighbouring columns makes a quad of two triangles.
    strip.subMeshes = {{"m0", {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3}}};
    auto mesh = load(respack::writeSkinnedMesh(strip), *renderer);

    respack::SkeletonNode tree{"root", std::nullopt, {{"child", translation(1, 0, 0), {}}}};
    testsupport::putBytes(702, respack::writeSkeleton(tree));
    auto root = render3d::HNode::create(702);
    // Replaces the child's bind transform with a quarter turn at the same place. The end column
    // (2, y) becomes (1, y) after the inverse bind and ends at (1 - y, 1), so the child's half
    // stands upright over x = 1.
    setMatrix(root->findInHierarchy(u"child")->getLocalTransform(),
              rotation(0, 0, 1, 3.14159265f / 2, 1, 0, 0));
    // Skinning reads world transforms, so the changed local one has no effect until this has run.
    root->updateWorld(mathf::Matrix34());
    mesh->setSkeleton(root);

    view(-0.5f, -1.5f);
    renderer->setFrame(1);
    // The colour is opaque red, and -1 means no override, so the sub-mesh uses its own material.
    mesh->render(*renderer, mathf::Matrix34(), static_cast<int32_t>(0xFFFF0000), -1);
    EXPECT_EQ(screen.pixel(px(0.5f), py(0)), 0xFF0000u) << "the root's half stays";
    EXPECT_EQ(screen.pixel(px(1), py(0.75f)), 0xFF0000u) << "the child's half turned up";
    EXPECT_EQ(screen.pixel(px(1.6f), py(0)), 0x000000u) << "nothing at the bind place";
    EXPECT_EQ(screen.pixel(px(2.2f), py(0)), 0x000000u);
}

TEST_F(SkinnedReadBack, ADemoDancerPosedByADemoMoveDrawsInsideItsProjectedBox) {
    std::vector<int32_t> coloured = basePass();
    coloured[27] = 1;
    setMaterials(*renderer, {coloured}, {{0}});
    // The demo material's name, so the model's sub-mesh finds material 0.
    std::vector<int32_t> rows = {
        render3d::opengles::materialNameHash(std::string_view(respack::kDancerMaterial)), 0, 0, -1, -1, -1};
    // Takes the place of the table setMaterials has just stored, with the same single pass but the
    // dancer's material name. The renderer property is set again afterwards because the table
    // under that id is a new one.
    core::RM::setResource(core::newArray<int32_t>(rows), kMaterials, 4, 6, 1);
    renderer->setRendererProperty(0, kMaterials);

    auto mesh = load(respack::writeSkinnedMesh(respack::dancerModel(1)), *renderer);
    testsupport::putBytes(respack::kDancerSkeletonId, respack::writeSkeleton(respack::dancerSkeleton()));
    auto skeleton = render3d::HNode::create(respack::kDancerSkeletonId);
    testsupport::putBytes(1112, respack::writeAnimation(respack::demoMove("toprock")));
    auto move = render3d::animation::Animation::create(1112, skeleton);
    ASSERT_TRUE(skeleton && move);
    move->update(0.6f, 1.0f);
    // Must follow the move's update, so that the pose it gave the nodes reaches the world
    // transforms.
    skeleton->updateWorld(mathf::Matrix34());
    mesh->setSkeleton(skeleton);
    // An unbound joint would keep its part in the bind pose, which the box test below could miss.
    for (int j = 0; j < mesh->getJointCount(); ++j) EXPECT_TRUE(mesh->getJoint(j)->getNode()) << j;

    view(-1.5f, -0.5f);
    renderer->setFrame(1);
    mesh->render(*renderer, mathf::Matrix34(), -1, -1);
    // A sub-mesh whose material isn't found is not drawn, so this also shows that the name in the
    // table matched.
    EXPECT_GT(mesh->getNumTriangles(), 100);

    // The box of the skinned positions, and how far the pose moved them.
    const auto& s = mesh->getSkinnedVertices();
    const auto& b = mesh->getBindVertices();
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f}, moved = 0;
    // The step of 3 fits a mesh without normals. Both arrays have the same vertex order, so equal
    // indices compare a vertex with its own bind position.
    for (std::size_t i = 0; i < s.size(); i += 3) {
        for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], s[i + k]), hi[k] = std::max(hi[k], s[i + k]);
        moved = std::max(
            moved, std::fabs(s[i] - b[i]) + std::fabs(s[i + 1] - b[i + 1]) + std::fabs(s[i + 2] - b[i + 2]));
    }
    EXPECT_GT(moved, 0.05f) << "the move poses the limbs";
    // One pixel is added on each side for rounding. The rows swap over: the highest y gives the
    // smallest row.
    const int x0 = px(lo[0]) - 1, x1 = px(hi[0]) + 1, y0 = py(hi[1]) - 1, y1 = py(lo[1]) + 1;
    // The box must lie wholly on the screen; otherwise parts cut off at the edge could hide a
    // misplaced limb.
    ASSERT_GE(x0, 0);
    ASSERT_LT(x1, kSize);
    ASSERT_GE(y0, 0);
    ASSERT_LT(y1, kSize);
    int inside = 0, outside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool lit = screen.pixel(x, y) != 0;
            const bool in = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            inside += lit && in;
            outside += lit && !in;
        }
    // Guards against an empty picture, which would satisfy the check for stray pixels on its own.
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
}

}  // namespace
