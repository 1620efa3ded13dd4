#pragma once
// Skinned meshes for the tests: the math statics the skinning takes its temporaries from, a
// renderer whose GL, frame and lights the test sets, skeletons from the skeleton writer and
// meshes from the skinned-mesh writer, put into a fresh resource table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SkeletonWriter.h"
#include "SkinnedMeshWriter.h"
#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "mathf/DualQuat.h"
#include "mathf/Matrix34.h"
#include "mathf/Matrix44.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"
#include "platform/GL11.h"
#include "render3d/HNode.h"
#include "render3d/opengles/MaterialHash.h"
#include "render3d/opengles/RendererGLES11.h"
#include "render3d/opengles/SkinnedMesh11.h"
#include "support/ResourceBytes.h"

namespace skintest {

using render3d::opengles::RendererGLES;
using render3d::opengles::SkinnedMesh11;

constexpr int32_t kPasses = 1828, kMaterials = 1885;

class SkinRenderer : public render3d::opengles::RendererGLES11 {
  public:
    void useGL(std::shared_ptr<platform::GL11> gl) { mGL = std::move(gl); }
    void setFrame(int32_t frame) { mFrame = frame; }
    void setLight(bool on) { (*mLightSlots)[0] = on ? 0 : -1; }
};

// A pass row: unlit, untextured, no blending, smooth, depth test and write.
inline std::vector<int32_t> basePass() {
    return {0x1D01, 1,      0,      1,      1,      0x203,  0,      0x302,  0x303,  0,
            0,      0,      0,      -1,     -1,     0,      0,      0x2600, 0x2600, 0x2600,
            0x2600, 0x812F, 0x812F, 0x812F, 0x812F, 0x2100, 0x2100, 0,      0};
}

// Lighting, depth test, fog, blend, cull, polygon offset, then the vertex, normal and colour
// arrays, all off.
inline void setStateTable() {
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{
                              0x0B50, 0, 0, 0x0B71, 0, 0, 0x0B60, 0, 0, 0x0BE2, 0, 0, 0x0B44, 0, 0,
                              0x8037, 0, 0, 0x8074, 1, 0, 0x8075, 1, 0, 0x8076, 1, 0}),
                          RendererGLES::STATE_TABLE, 4, 3, 9);
}

// The pass table and a material table: material i has the passes materials[i], named "m<i>".
inline void setMaterials(RendererGLES& r, const std::vector<std::vector<int32_t>>& passes,
                         const std::vector<std::vector<int32_t>>& materials) {
    std::vector<int32_t> cells, rows;
    for (const auto& p : passes) cells.insert(cells.end(), p.begin(), p.end());
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const std::string name = "m" + std::to_string(i);
        rows.push_back(render3d::opengles::materialNameHash(std::string_view(name)));
        rows.push_back(0);
        for (std::size_t k = 0; k < 4; ++k) rows.push_back(k < materials[i].size() ? materials[i][k] : -1);
    }
    core::RM::setResource(core::newArray<int32_t>(cells), kPasses, 4, 29, int32_t(passes.size()));
    core::RM::setResource(core::newArray<int32_t>(rows), kMaterials, 4, 6, int32_t(materials.size()));
    r.setRendererProperty(0, kMaterials);
    r.setRendererProperty(1, kPasses);
}

inline std::array<float, 12> translation(float x, float y, float z) {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
}

// A rotation of angle radians about a unit axis, then a translation.
inline std::array<float, 12> rotation(float ax, float ay, float az, float angle, float tx = 0, float ty = 0,
                                      float tz = 0) {
    const float s = std::sin(angle / 2), c = std::cos(angle / 2);
    return respack::rigidTransform(c, ax * s, ay * s, az * s, tx, ty, tz);
}

inline void setMatrix(mathf::Matrix34& m, const std::array<float, 12>& a) {
    for (int i = 0; i < 12; ++i) m.m[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i)];
}

class Fixture : public mathtest::MathTest {
  protected:
    void SetUp() override {
        MathTest::SetUp();
        mathf::Vector3D::Vector3D_globalStaticCreate();
        mathf::Quaternion::Quaternion_globalStaticCreate();
        mathf::Matrix34::Matrix34_globalStaticCreate();
        mathf::Matrix44::Matrix44_globalStaticCreate();
        mathf::DualQuat::DualQuat_globalStaticCreate();
        testsupport::freshResources();
        setStateTable();
        oldSink = debug::Debug::setSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        debug::Debug::setSink(oldSink);
        EXPECT_EQ(mathf::Matrix34::localStackPtr, 0);
        EXPECT_EQ(mathf::DualQuat::localStackPtr, 0);
        EXPECT_EQ(mathf::Matrix44::localStackPtr, 0);
        core::RM::reset();
        MathTest::TearDown();
    }

    // The mesh read from the bytes through the resource table (loaded or refused).
    std::shared_ptr<SkinnedMesh11> load(const std::vector<uint8_t>& bytes, RendererGLES& r) {
        testsupport::putBytes(700, bytes);
        auto mesh = std::make_shared<SkinnedMesh11>();
        mesh->init(r, 700);
        return mesh;
    }
    // Nodes by name under one root, each with the given world transform (no updateWorld).
    static std::shared_ptr<render3d::HNode> skeleton(const std::vector<std::string>& names) {
        respack::SkeletonNode root{"root", std::nullopt, {}};
        for (const auto& n : names) root.children.push_back({n, std::nullopt, {}});
        testsupport::putBytes(701, respack::writeSkeleton(root));
        return render3d::HNode::create(701);
    }

    std::vector<std::string> logLines;
    debug::Debug::Sink oldSink;
};

}  // namespace skintest
