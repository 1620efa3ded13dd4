// Static meshes on a recording GL: the buffer objects Mesh11 makes from a mesh resource, the
// layout rewrites, the material mapping and draw order, the pass loop, the bounding-tree culling
// with its plane masks and hints, and every corrupt resource refused at load.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MeshWriter.h"
#include "StageContent.h"
#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/RecordingGL11.h"
#include "render3d/VCamera.h"
#include "render3d/opengles/MaterialHash.h"
#include "render3d/opengles/Mesh11.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/Pbuffer.h"

using render3d::opengles::Mesh11;
using render3d::opengles::RendererGLES;
using respack::MeshData;
using Calls = std::vector<std::string>;

namespace {

// These are resource slots, not buffer names: kPasses and kMaterials hold the tables the renderer
// is pointed at by its properties 1 and 0, and kMesh is overwritten by each load, so two meshes
// never sit in it together.
constexpr int32_t kPasses = 1828, kMaterials = 1885, kMesh = 2400;

// The recorder, which also keeps where each glBufferData read its bytes from.
class BufferGL : public platform::RecordingGL11 {
  public:
    struct Upload {
        intptr_t size;
        const void* data;
    };
    // The call list prints an upload's source as the word "data", so the pointer is kept here for
    // the tests to compare with the mesh's resource bytes. It is compared, not read through.
    std::vector<Upload> uploads;
    void glBufferData(int32_t target, intptr_t size, const void* data, int32_t usage) override {
        uploads.push_back({size, data});
        RecordingGL11::glBufferData(target, size, data, usage);
    }
};

// Writes down the box tests: the node's centre x, the hint it was given and the mask before.
class RecordingCamera : public render3d::VCamera {
  public:
    Calls tests;
    int32_t centeredBoxInFrustum(int32_t cx, int32_t cy, int32_t cz, int32_t hx, int32_t hy, int32_t hz,
                                 int32_t hint) override {
        // The mask is written down before the base class runs, because the test itself can narrow
        // the active planes. Logged afterwards, it would show the mask handed to the children
        // instead of the one this box was tested with.
        tests.push_back("x" + std::to_string(cx) + " hint " + std::to_string(hint) + " mask " +
                        std::to_string(getActivePlanes()));
        return VCamera::centeredBoxInFrustum(cx, cy, cz, hx, hy, hz, hint);
    }
};

class Renderer : public render3d::opengles::RendererGLES11 {
  public:
    // GL and camera go straight into the inherited members, so a mesh can be loaded and drawn with
    // no display binding and no frame begun.
    Renderer(std::shared_ptr<platform::GL11> gl, std::shared_ptr<render3d::VCamera> camera) {
        mGL = std::move(gl);
        mCamera = std::move(camera);
    }
};

// The mesh's hooks written down: the pass prepared, each index range, the end of a pass.
class HookMesh : public Mesh11 {
  public:
    // One list for three hooks, so a test checks their order against each other as well as their
    // arguments.
    Calls hooks;
    int32_t prepareRender(RendererGLES&, int32_t pass) override {
        hooks.push_back("pass " + std::to_string(pass));
        return 0;
    }
    void render(int32_t byteOffset, int32_t count) override {
        // The first number is a byte offset into 16-bit indices, the second an index count: "6+3"
        // is the triangle that starts at index 3.
        hooks.push_back(std::to_string(byteOffset) + "+" + std::to_string(count));
    }
    using Mesh11::render;
    void postRenderPass(int32_t) override { hooks.push_back("end"); }
    // The drawing's uploads and unbinding are the concrete mesh's, not the pass loop's.
    void preRender(RendererGLES&, int32_t) override {}
    void postRender(int32_t) override {}
    const std::array<float, 4>& uv0Bias() const { return mUV0Bias; }
    int32_t uv0Type() const { return mUV0Type; }
    int32_t uv0Offset() const { return mUV0Offset; }
    int32_t vertexDataOffset() const { return mVertexDataOffset; }
};

// A pass row: unlit, untextured, with its coordinate generation.
std::vector<int32_t> pass(int32_t gen = 0) {
    // The row has 29 cells, which must match the column count given in setMaterials; the
    // coordinate generation is cell 10, counted from 0.
    return {0x1D01, 1,      0,      1,      1,      0x203,  0,      0x302,  0x303,  0,
            gen,    0,      0,      -1,     -1,     0,      0,      0x2600, 0x2600, 0x2600,
            0x2600, 0x812F, 0x812F, 0x812F, 0x812F, 0x2100, 0x2100, 0,      0};
}

// Materials "m0" to "m3" with sort keys 2, 0, 1, 0: m0 draws with passes 0 and 1, m1 with pass 2,
// m2 with pass 3 (reflection coordinates), m3 with pass 1; "two" (key 0) is passes 0 and 2.
void setMaterials() {
    // The rows are laid end to end, 4 times 29 cells, and a row's position is the pass number the
    // materials refer to. Row 3 is the one with generation 0x8000.
    std::vector<int32_t> passes;
    for (int32_t gen : {0, 0, 0, 0x8000}) {
        std::vector<int32_t> row = pass(gen);
        passes.insert(passes.end(), row.begin(), row.end());
    }
    core::RM::setResource(core::newArray<int32_t>(passes), kPasses, 4, 29, 4);
    using render3d::opengles::materialNameHash;
    // A row is the name's hash, the sort key, then up to four pass numbers filled up with -1. The
    // row's position matters too: "two" is row 4, and that is the number a test passes to render
    // to draw with it as an override.
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{
                              materialNameHash(std::string_view("m0")),  2, 0, 1,  -1, -1,    //
                              materialNameHash(std::string_view("m1")),  0, 2, -1, -1, -1,    //
                              materialNameHash(std::string_view("m2")),  1, 3, -1, -1, -1,    //
                              materialNameHash(std::string_view("m3")),  0, 1, -1, -1, -1,    //
                              materialNameHash(std::string_view("two")), 0, 0, 2,  -1, -1}),  //
                          kMaterials, 4, 6, 5);
}

void setStateTable() {
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{
                              0x0B50, 0, 0, 0x0B71, 0, 0, 0x0B60, 0, 0, 0x0BE2, 0, 0, 0x0B44, 0, 0,
                              0x8037, 0, 0, 0x8074, 1, 0, 0x8075, 1, 0, 0x8076, 1, 0}),
                          RendererGLES::STATE_TABLE, 4, 3, 9);
}

constexpr int kStride = 20;

// Triangles side by side along x, triangle t around (200 t, 0, z), one vertex each corner:
// int16 positions (bias scale 1), int8 normals at 6, int16 set-0 coordinates at 10, RGBA at 16.
// Sub-mesh s holds triangles [first, first + count) as the list gives them.
MeshData triangles(int32_t count, std::vector<std::pair<std::string, int32_t>> subMeshes, int32_t z = 5000) {
    // Bit 0x10, the second coordinate set, is left off here although uv1 is described below; a
    // test that wants that set turns the bit on itself.
    MeshData m;
    m.flags = 0x2 | 0x4 | 0x8 | 0x20;
    m.vertexCount = 3 * count;
    m.stride = kStride;
    m.position = {3, 0, {1, 0, 0, 0}};
    m.normal = {2, 6, {}};
    // Both sets read the same bytes at offset 10 and differ in the bias alone (0.5 in uv1), so the
    // bias tells which of the two descriptions a mesh ended up using.
    m.uv0 = {3, 10, {1.0f / 4096, 0, 0, 0}};
    m.uv1 = {3, 10, {1.0f / 4096, 0.5f, 0, 0}};
    m.colour = {8, 16, {}};
    for (int32_t t = 0; t < count; ++t) {
        // Coordinates are narrowed to 16 bits, so 200 t + 50 has to stay at or below 32767, which
        // allows t up to 163; z has the same limit.
        const int16_t corner[3][3] = {{int16_t(200 * t), 0, int16_t(z)},
                                      {int16_t(200 * t + 50), 0, int16_t(z)},
                                      {int16_t(200 * t), 50, int16_t(z)}};
        for (int c = 0; c < 3; ++c) {
            std::vector<uint8_t> v(kStride, 0);
            for (int k = 0; k < 3; ++k) {
                // Vertex data is low byte first, unlike the big-endian header words, because the
                // mesh hands these bytes to GL as they stand.
                v[2 * k] = corner[c][k] & 0xFF;
                v[2 * k + 1] = (corner[c][k] >> 8) & 0xFF;
            }
            // Byte 8 is the third normal component, so the normal is (0, 0, 127), along +z. The
            // cells left at zero are padding and the texture coordinates.
            v[8] = 127;
            v[16] = v[17] = v[18] = v[19] = 0xFF;
            m.vertexData.insert(m.vertexData.end(), v.begin(), v.end());
            // Vertices are not shared, so index i is simply vertex i, and triangle t takes indices
            // 3t to 3t + 2.
            m.indices.push_back(static_cast<uint16_t>(3 * t + c));
        }
    }
    int32_t first = 0;
    for (auto& [name, n] : subMeshes) {
        // The list counts triangles while a sub-mesh range counts indices, hence the factor 3.
        // With {"m1", 1}, {"m0", 2} the ranges are 0 + 3 and 3 + 6. The counts should add up to
        // `count`, as nothing here checks them.
        m.subMeshes.push_back({name, 3 * first, 3 * n, {}});
        first += n;
    }
    return m;
}

// A bounding tree of one leaf per triangle for every sub-mesh (cull mode 1).
MeshData culled(MeshData m) {
    // The mesh is taken by value, so the caller's copy stays unculled and one test can use both.
    // The tree builder counts in triangles, which is why the index ranges are divided by 3.
    m.cullMode = 1;
    auto positions = respack::meshPositions(m);
    for (auto& s : m.subMeshes)
        s.tree = respack::buildBoundingTree(positions, m.indices, s.firstIndex / 3, s.indexCount / 3, 1);
    return m;
}

core::ByteArray bytesOf(const std::vector<uint8_t>& b) {
    auto a = core::newArray<int8_t>(b.size());
    // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
    // The truncation test does pass an empty resource.
    if (!b.empty()) std::memcpy(a->data(), b.data(), b.size());
    return a;
}

// Each test starts with the state, pass and material tables in the resource manager, a recording
// GL, and a camera at the origin looking at untransformed mesh coordinates. Tests then load a mesh
// and compare GL calls, hooks or box tests with exact lists.
class MeshTest : public mathtest::MathTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first, since the camera made below needs the math statics.
        MathTest::SetUp();
        setStateTable();
        setMaterials();
        camera = std::make_shared<RecordingCamera>();
        renderer = std::make_unique<Renderer>(gl, camera);
        renderer->setRendererProperty(0, kMaterials);
        renderer->setRendererProperty(1, kPasses);
        // With the near plane at 700, the default triangles at z 5000 lie beyond it and a mesh
        // built at z 300 lies wholly in front of it, which the culling test relies on.
        camera->setNearFar(700, 328000);
        camera->setupView(480, 320);
        camera->transformToObjectSpace(core::Point3D(0, 0, 0), nullptr);
    }
    // Loads the mesh through the resource manager and clears the recorder.
    std::shared_ptr<HookMesh> load(const MeshData& m) {
        core::RM::setResource(bytesOf(respack::writeMesh(m)), kMesh, 2, 1, 0);
        auto mesh = std::make_shared<HookMesh>();
        mesh->init(*renderer, kMesh);
        // The mesh is returned even when its resource was refused, so callers assert isLoaded
        // before looking further.
        return mesh;
    }
    std::shared_ptr<BufferGL> gl = std::make_shared<BufferGL>();
    std::shared_ptr<RecordingCamera> camera;  // made once the math statics exist
    std::unique_ptr<Renderer> renderer;
};

}  // namespace

TEST_F(MeshTest, BufferNamesComeFromTheRendererInTheOrderReflectionColourMorphVertexIndex) {
    MeshData plain = triangles(2, {{"m0", 2}});
    // Material m2 brings in the reflection pass, and the tangent and morph blocks added below
    // bring the other optional buffers. That makes five names: reflection 1, colour 2, morph 3,
    // vertex 4, index 5.
    MeshData everything = triangles(2, {{"m2", 2}});
    everything.flags |= 0x40 | 0x100;
    everything.tangentVertices = {0, 5};
    everything.tangentFrames = {{1, 0, 0, 0}, {0, 1, 0, 0}};
    // A target holds three components for each of the 6 vertices, hence 18 values.
    everything.morphTargets = {std::vector<int16_t>(18, 1), std::vector<int16_t>(18, 2)};
    struct Case {
        const char* name;
        MeshData mesh;
        uint32_t vertex, index, colour, morph, reflection;
    } cases[] = {
        {"vertex and index", plain, 1, 2, 0, 0, 0},
        {"reflection, colours and morph first", everything, 4, 5, 2, 3, 1},
        {"a culled mesh has no index buffer", culled(plain), 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Names are counted by the renderer, so a new one per case makes them start at 1 again.
        // The GL recorder is shared between the cases and has to be cleared by hand.
        renderer = std::make_unique<Renderer>(gl, camera);
        renderer->setRendererProperty(0, kMaterials);
        renderer->setRendererProperty(1, kPasses);
        gl->clear();
        gl->uploads.clear();
        auto mesh = load(c.mesh);
        ASSERT_TRUE(mesh->isLoaded());
        EXPECT_EQ(mesh->getVertexBuffer(), c.vertex);
        EXPECT_EQ(mesh->getIndexBuffer(), c.index);
        EXPECT_EQ(mesh->getColourBuffer(), c.colour);
        EXPECT_EQ(mesh->getMorphBuffer(), c.morph);
        EXPECT_EQ(mesh->getReflectionBuffer(), c.reflection);
        const int8_t* bytes = mesh->getResourceBytes()->data();
        const std::string v = std::to_string(c.vertex), vertexBytes = std::to_string(6 * kStride);
        Calls want;
        // Indices go up first, if the mesh has an index buffer, then the vertices, and both
        // targets end bound to 0. The reflection, colour and morph buffers have names by now but
        // get no data during init.
        if (c.index)
            want = {"glBindBuffer(0x8893, " + std::to_string(c.index) + ")",
                    "glBufferData(0x8893, 12, data, 0x88E4)"};
        want.insert(want.end(), {"glBindBuffer(0x8892, " + v + ")",
                                 "glBufferData(0x8892, " + vertexBytes + ", data, 0x88E4)",
                                 "glBindBuffer(0x8893, 0)", "glBindBuffer(0x8892, 0)"});
        EXPECT_EQ(gl->calls(), want);
        // Straight out of the kept resource bytes: the index list at 12, the vertices at the end.
        ASSERT_EQ(gl->uploads.size(), c.index ? 2u : 1u);
        if (c.index) {
            // Three four-byte words, the flags, vertex count and index count, come before the
            // index list.
            EXPECT_EQ(gl->uploads[0].data, bytes + 12);
        }
        EXPECT_EQ(gl->uploads.back().data, bytes + mesh->getResourceBytes()->length() - 6 * kStride);
        // A mesh has either an index buffer or an index batch. The batch is for culled meshes,
        // whose visible triangles differ from draw to draw: 6 indices of 2 bytes make 12.
        EXPECT_EQ(mesh->getIndexBatch() ? mesh->getIndexBatch()->length() : 0, c.index ? 0 : 12);
        gl->clear();
        mesh->freeJ();
        // All five names go in one call, zeros included, since GL ignores the name 0 when
        // deleting.
        EXPECT_EQ(gl->calls(), (Calls{"glDeleteBuffers(5, [" + v + ", " + std::to_string(c.index) + ", " +
                                      std::to_string(c.colour) + ", " + std::to_string(c.morph) + ", " +
                                      std::to_string(c.reflection) + "])"}));
    }
}

TEST_F(MeshTest, AnOddIndexCountIsPaddedAndItsBatchHasTwoBytesMore) {
    MeshData m = culled(triangles(3, {{"m1", 1}, {"m0", 2}}));
    auto mesh = load(m);
    ASSERT_TRUE(mesh->isLoaded());
    EXPECT_EQ(mesh->getIndexCount(), 9);
    EXPECT_EQ(mesh->getSubMeshCount(), 2);
    // The ranges are pairs of first index and index count, one pair per sub-mesh in resource
    // order, not draw order.
    EXPECT_EQ(mesh->getRanges()->vec(), (std::vector<int32_t>{0, 3, 3, 6}));
    // Nine indices take 18 bytes, and the padding index of an odd count makes it 20.
    EXPECT_EQ(mesh->getIndexBatch()->length(), 20);
    EXPECT_EQ(mesh->getDrawOrder()->vec(), (std::vector<int32_t>{0, 1}));  // keys 0 and 2
    gl->clear();
    load(triangles(3, {{"m1", 3}}));
    // The uncut index buffer gets the 18 bytes without the padding. Call 0 is the bind before it.
    EXPECT_EQ(gl->calls().at(1), "glBufferData(0x8893, 18, data, 0x88E4)");
}

TEST_F(MeshTest, OnlyTheSecondCoordinateSetIsDrawnAsTheFirst) {
    MeshData m = triangles(1, {{"m1", 1}});
    m.flags = (m.flags & ~0x8) | 0x10;
    // The first set's description is made useless on purpose: if any of it survived the rewrite,
    // the type, offset or bias checks below would show it.
    m.uv0 = {16, 0, {9, 9, 9, 9}};
    auto mesh = load(m);
    ASSERT_TRUE(mesh->isLoaded());
    // Bit 0x10 has turned into 0x8, so the drawing code sees an ordinary first set that carries
    // the second set's layout.
    EXPECT_EQ(mesh->getFlags(), 0x2 | 0x4 | 0x8 | 0x20);
    EXPECT_EQ(mesh->uv0Type(), platform::gl::SHORT);
    EXPECT_EQ(mesh->uv0Offset(), 10);
    EXPECT_EQ(mesh->uv0Bias(), (std::array<float, 4>{1.0f / 4096, 0.5f, 0, 0}));
    // Both sets stay as they are.
    m.flags |= 0x8;
    EXPECT_EQ(load(m)->getFlags(), 0x2 | 0x4 | 0x8 | 0x10 | 0x20);
}

TEST_F(MeshTest, OwnMaterialsDrawSubMeshByKeyOrderAndAnOverrideDrawsPassByPass) {
    // Keys 2, 0, 1 and none (an unknown material keeps key 0 and draws nothing of its own).
    auto mesh = load(triangles(4, {{"m0", 1}, {"m1", 1}, {"m2", 1}, {"nope", 1}}));
    ASSERT_TRUE(mesh->isLoaded());
    EXPECT_EQ(mesh->getDrawOrder()->vec(), (std::vector<int32_t>{1, 3, 2, 0}));
    EXPECT_EQ(mesh->getGeneratedFlags(), 0x8000);
    EXPECT_EQ(mesh->getReflectionBuffer(), 1u);
    EXPECT_FALSE(mesh->needsCulling());
    gl->clear();
    mesh->render(*renderer, -1);
    // Order {1, 3, 2, 0} gives m1 at byte 6, nothing for "nope", m2 at byte 12, then m0 with both
    // of its passes before the walk ends.
    EXPECT_EQ(mesh->hooks, (Calls{"pass 2", "6+3", "end", "pass 3", "12+3", "end", "pass 0", "0+3", "end",
                                  "pass 1", "0+3", "end"}));
    EXPECT_EQ(gl->calls(), (Calls{"glTranslatef(0, 0, 0)", "glScalef(1, 1, 1)"})) << "the bias first";
    // The triangle count stays 0 because HookMesh replaces the index-range hook, where a concrete
    // mesh would draw.
    EXPECT_EQ(mesh->getNumTriangles(), 0) << "the base issues nothing itself";
    mesh->hooks.clear();
    mesh->render(*renderer, 4);  // "two": passes 0 and 2
    // With an override the pass is the outer loop: pass 0 goes over the whole draw order before
    // pass 2 begins. The sub-mesh with the unknown material, at byte 18, is drawn here as well,
    // since its own material no longer matters.
    EXPECT_EQ(mesh->hooks, (Calls{"pass 0", "6+3",  "end", "pass 0", "18+3", "end", "pass 0", "12+3", "end",
                                  "pass 0", "0+3",  "end", "pass 2", "6+3",  "end", "pass 2", "18+3", "end",
                                  "pass 2", "12+3", "end", "pass 2", "0+3",  "end"}));
}

TEST_F(MeshTest, EqualKeysKeepTheOrderTheSelectionSortLeaves) {
    // Keys 1, 1, 0: the first swap moves sub-mesh 0 behind sub-mesh 1.
    auto mesh = load(triangles(3, {{"m2", 1}, {"m2", 1}, {"m1", 1}}));
    // A stable sort would give {2, 0, 1}. The order of equal keys is visible in what is drawn
    // last, so replacing the sort would change the result.
    EXPECT_EQ(mesh->getDrawOrder()->vec(), (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(MeshTest, ATreeWhollyOutsideDrawsNothingAndItsRejectingPlaneIsTriedFirstNextFrame) {
    auto mesh = load(culled(triangles(2, {{"two", 2}}, 300)));  // nearer than the near plane
    ASSERT_TRUE(mesh->isLoaded());
    EXPECT_TRUE(mesh->needsCulling());
    mesh->render(*renderer, -1);
    // The pass is still prepared and ended when the tree rejects everything; just the index ranges
    // are absent.
    EXPECT_EQ(mesh->hooks, (Calls{"pass 0", "end", "pass 2", "end"}));
    // Material "two" has two passes, so the tree is walked twice. The first walk has no remembered
    // plane (-2) and is rejected by plane 4; the second gets 4 as its hint. The box spans x 0 to
    // 250, so its centre is 125.
    EXPECT_EQ(camera->tests, (Calls{"x125 hint -2 mask 63", "x125 hint 4 mask 63"}));
    // Hints are kept by sub-mesh, then by node, so this is the root of sub-mesh 0.
    EXPECT_EQ((*(*mesh->getPlaneHints())[0])[0], 4);
    EXPECT_EQ((*(*mesh->getPlaneHints())[0])[1], -2) << "the children were never tested";
    EXPECT_EQ(camera->getActivePlanes(), 0x3F) << "the mask is left as it was found";
}

TEST_F(MeshTest, ChildrenAreTestedAgainstThePlanesTheirParentLeftActive) {
    // Four triangles along x from 0 to 650 at z 1000: the view's right side crosses the root, the
    // left half lies inside every plane, the right half crosses again.
    auto mesh = load(culled(triangles(4, {{"m1", 4}}, 1000)));
    ASSERT_TRUE(mesh->isLoaded());
    camera->resetActivePlanes();
    mesh->hooks.clear();
    camera->tests.clear();
    // A single pass is called directly so that the tree is walked once, from a full mask and with
    // fresh hints.
    mesh->renderPass(*renderer, 0, 2);
    // Root (crossing plane 0 only), left child wholly inside: its leaves untested; the right child
    // is tested with the root's mask, not the left child's 0.
    ASSERT_GE(camera->tests.size(), 3u);
    // The root spans x 0 to 650, centre 325. Its children span 0 to 250 and 400 to 650, centres
    // 125 and 525. Mask 1 means that just plane 0 is still to be tested below the root.
    EXPECT_EQ(camera->tests[0], "x325 hint -2 mask 63");
    EXPECT_EQ(camera->tests[1], "x125 hint -2 mask 1");
    // If the mask were not put back after the left child, this would read mask 0, and the fourth
    // triangle would be drawn although it lies outside.
    EXPECT_EQ(camera->tests[2], "x525 hint -2 mask 1");
    // The leaves of the first three triangles drawn, the fourth (past the side) not.
    EXPECT_EQ(mesh->hooks, (Calls{"pass 2", "0+3", "6+3", "12+3", "end"}));
    EXPECT_EQ(camera->tests.size(), 5u) << "root, both children, the right child's two leaves";
    EXPECT_EQ(camera->getActivePlanes(), 0x3F);
}

TEST_F(MeshTest, TheMeshKeepsTheResourceBytesAfterTheSlotIsUnloaded) {
    auto mesh = load(culled(triangles(2, {{"m1", 2}})));
    const int8_t* data = mesh->getResourceBytes()->data();
    core::RM::unload(kMesh);
    EXPECT_FALSE(core::RM::isLoaded(kMesh));
    // The mesh alone holds them now, where the GL read them and the index batch will read them.
    EXPECT_EQ(mesh->getResourceBytes().use_count(), 1);
    EXPECT_EQ(mesh->getResourceBytes()->data(), data);
    EXPECT_EQ(mesh->getResourceBytes()->length(), mesh->vertexDataOffset() + 6 * kStride);
    // The flags are the first big-endian word, so byte 3 is its low byte: 0x2E for this mesh.
    EXPECT_EQ((*mesh->getResourceBytes())[3], 0x2 | 0x4 | 0x8 | 0x20);
}

TEST_F(MeshTest, EveryTruncationOfAWholeResourceIsRefused) {
    MeshData m = culled(triangles(2, {{"m0", 1}, {"m1", 1}}));
    // These bits switch on the optional blocks filled in below, so that the cuts fall inside each
    // kind of block the reader knows.
    m.flags |= 0x40 | 0x80 | 0x100;
    m.skipped = {1, 2, 3};
    m.tangentVertices = {0, 5};
    m.tangentFrames = {{1, 0, 0, 0}, {0, 1, 0, 0}};
    m.islands = {{{0, 1, 2}, {1, 2, 3}, {0, 1, 0}}, {{3, 4}, {0, 0, 0}, {1, 0, 0}}};
    m.morphTargets = {std::vector<int16_t>(18, 1), std::vector<int16_t>(18, 2)};
    m.padCount = 3;
    const std::vector<uint8_t> whole = respack::writeMesh(m);
    Mesh11 reader;
    // The whole resource has to read without throwing first; otherwise the throws below would say
    // nothing about the cuts.
    reader.read(bytesOf(whole));
    // The vertex data is found from the end, so a cut there reads as fewer pad bytes: cut only
    // up to the layout's end.
    const std::size_t layoutEnd = whole.size() - 6 * kStride - 3;
    for (std::size_t n = 0; n < layoutEnd; ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        Mesh11 mesh;
        EXPECT_THROW(mesh.read(bytesOf(cut)), core::IOException);
    }
    for (std::size_t n = layoutEnd; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        Mesh11 mesh;
        EXPECT_THROW(mesh.read(bytesOf(cut)), core::IOException) << n;
    }
}

TEST_F(MeshTest, AFaultyLayoutOrTreeRefusesTheMeshWithOneLogLine) {
    // The layout block before the vertex data: stride, five attributes with three biases, pad count.
    constexpr std::size_t kLayout = 2 + 20 + 4 + 20 + 20 + 4 + 2;
    // Despite its name, `fromEnd` counts forward from the start of the 72-byte layout block, so 0
    // is the stride. The position is worked out for a mesh of 6 vertices with no pad bytes.
    auto patch16 = [](std::size_t fromEnd, int value) {
        return [fromEnd, value](std::vector<uint8_t>& b) {
            std::size_t at = b.size() - 6 * kStride - kLayout + fromEnd;
            b[at] = static_cast<uint8_t>(value >> 8);
            b[at + 1] = static_cast<uint8_t>(value);
        };
    };
    auto none = [](std::vector<uint8_t>&) {};
    // A node is ten words. The cases below change word 7, a leaf's first triangle, and words 8 and
    // 9, the children. Triangle 2 in a leaf of one needs indices 6 to 8, past a list of 6.
    auto node = [](int k, int word, int32_t value) {
        return [=](MeshData& m) { m.subMeshes[0].tree[static_cast<std::size_t>(10 * k + word)] = value; };
    };
    struct Case {
        const char* name;
        std::function<void(MeshData&)> mesh;
        std::function<void(std::vector<uint8_t>&)> bytes;
        const char* why;
    } cases[] = {
        {"an index not below V", [](MeshData& m) { m.indices[4] = 6; }, none,
         "index 4 is 6, not below the 6 vertices"},
        {"a range past the index list", [](MeshData& m) { m.subMeshes[0].indexCount = 9; }, none,
         "sub-mesh 0 range 0 + 9 outside the 6 indices"},
        {"no indices", [](MeshData& m) { m.indices.clear(); }, none, "index count 0"},
        {"a colour past the stride", [](MeshData& m) { m.colour.offset = 17; }, none,
         "colour at 17 (4 x 1 bytes) does not fit the stride of 20"},
        {"a position type without GL type", [](MeshData& m) { m.position.type = 5; }, none,
         "position type code 5 has no GL type"},
        {"vertices longer than the resource", [](MeshData&) {}, patch16(0, 2000), "vertices of 2000 bytes"},
        {"a normal past a patched stride", [](MeshData&) {}, patch16(0, 8), "normal at 6 (3 x 1 bytes)"},
        {"one morph target",
         [](MeshData& m) {
             m.flags |= 0x100;
             m.morphTargets = {std::vector<int16_t>(18, 1)};
         },
         none, "1 morph targets"},
        {"a morph target count whose bytes overflow",
         [](MeshData& m) {
             m.flags |= 0x100;
             m.morphTargets = {std::vector<int16_t>(18, 1), std::vector<int16_t>(18, 2)};
         },
         [](std::vector<uint8_t>& b) {
             auto put32 = [&](std::size_t at, uint32_t v) {
                 for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
             };
             // V is the second header word. Raising it keeps the indices valid, so loading gets as
             // far as the morph block. There 6 bytes times 2^30 vertices times nearly 2^31 targets
             // is about 1.4e19, more than a signed 64-bit integer can hold.
             put32(4, 0x40000000);  // V
             // The target count is the word just before the two targets of 36 bytes each, which
             // lie directly in front of the layout.
             put32(b.size() - 6 * kStride - kLayout - 2 * 36 - 4, 0x7FFFFFFF);
         },
         "morph target count 2147483647 does not fit"},
        {"a tangent vertex not below V",
         [](MeshData& m) {
             m.flags |= 0x40;
             m.tangentVertices = {6};
             m.tangentFrames = {{1, 0, 0, 0}};
         },
         none, "tangent frame vertex 6 outside the 6 vertices"},
        {"nine node words",
         [](MeshData& m) {
             m.nodeWords = 9;
             // The tree shrinks with the word count, 30 words to 27 for three nodes, so the
             // block's length still fits and the node width is the one fault.
             for (auto& s : m.subMeshes) s.tree.resize(s.tree.size() / 10 * 9);
         },
         none, "9 node words, below 10"},
        {"a child before its parent", node(0, 8, 0), none, "node 0: child 0 not after it"},
        {"a child past the node count", node(0, 9, 3), none, "node 0: child 3 not after it inside 3 nodes"},
        {"a leaf past the index list", node(2, 7, 2), none, "node 2: triangles 2 + 1 outside the 6 indices"},
        {"a node with two parents", node(0, 9, 1), none, "node 1 has two parents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same mesh: 6 vertices, 6 indices and a tree of 3 nodes, the
        // numbers the messages quote. Faults in the mesh are made before writing, faults in the
        // bytes after it.
        MeshData m = culled(triangles(2, {{"m1", 2}}));
        c.mesh(m);
        std::vector<uint8_t> bytes = respack::writeMesh(m);
        c.bytes(bytes);
        core::RM::setResource(bytesOf(bytes), kMesh, 2, 1, 0);
        std::vector<std::string> lines;
        debug::Debug::Sink old = debug::Debug::setSink([&](const std::string& l) { lines.push_back(l); });
        gl->clear();
        auto mesh = std::make_shared<HookMesh>();
        mesh->init(*renderer, kMesh);
        // The old sink goes back before any check, because a failing ASSERT leaves the test at
        // once and would leave the sink pointing at a dead `lines`.
        debug::Debug::setSink(old);
        EXPECT_FALSE(mesh->isLoaded());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("mesh resource 2400: "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        // The resource is checked in full before the first GL call, so a refused mesh leaves no
        // half-filled buffers behind.
        EXPECT_TRUE(gl->calls().empty());
        EXPECT_EQ(mesh->getResourceBytes(), nullptr);
        // Drawing a refused mesh has to be harmless both with its own materials and with an
        // override; not even a pass is prepared.
        mesh->render(*renderer, -1);
        mesh->render(*renderer, 4);
        EXPECT_TRUE(mesh->hooks.empty());
    }
}

TEST_F(MeshTest, ResourceTypeCodesAndTheirByteWidths) {
    Mesh11 m;
    // Codes 5 and 0 have no GL type and come out with width 0, the case the layout check turns
    // into a refusal.
    const std::pair<int32_t, int32_t> types[] = {{2, 1},  {3, 2},  {4, 4}, {8, 1},
                                                 {13, 2}, {16, 4}, {5, 0}, {0, 0}};
    for (auto [code, width] : types) {
        SCOPED_TRACE(code);
        EXPECT_EQ(m.getGLByteWidth(m.getGLTypeFromResType(code)), width);
    }
    EXPECT_EQ(m.getGLTypeFromResType(2), platform::gl::BYTE);
    EXPECT_EQ(m.getGLTypeFromResType(13), platform::gl::UNSIGNED_SHORT);
    EXPECT_EQ(m.getGLTypeFromResType(5), 0);
    EXPECT_TRUE(m.genFlagNeedsBuffer(0x8000));
    // Bit 0x2000 beside 0x8000 takes away the need for a buffer, so the bits cannot be judged one
    // at a time.
    EXPECT_FALSE(m.genFlagNeedsBuffer(0x2000 | 0x8000));
    EXPECT_STREQ(m.getClassName(), "render3d.opengles.Mesh11");
}

TEST_F(MeshTest, TheRealGLTakesTheStageMeshesBuffersWithoutAnError) {
    testsupport::Pbuffer screen(16, 16);
    ASSERT_TRUE(screen.open());
    Renderer real(screen.gl, camera);
    real.setRendererProperty(0, kMaterials);
    real.setRendererProperty(1, kPasses);
    for (const std::string& shape : respack::kStageShapes) {
        SCOPED_TRACE(shape);
        core::RM::setResource(bytesOf(respack::writeMesh(respack::stageMesh(shape))), kMesh, 2, 1, 0);
        Mesh11 mesh;
        mesh.init(real, kMesh);
        EXPECT_TRUE(mesh.isLoaded());
        // The buffers are freed inside the loop while the context is still open, so the error
        // check at the end covers the deletes as well as the uploads.
        mesh.freeJ();
    }
    EXPECT_EQ(screen.gl->errors(), Calls{});
    EXPECT_EQ(screen.gl->glGetError(), 0);
}
