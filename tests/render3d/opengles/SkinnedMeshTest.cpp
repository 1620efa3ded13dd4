// The skinned mesh: its reader and the checks that refuse bad resources, the blend of the joints
// (one joint, the running dual-quaternion lerp, the sign of nearly opposite quaternions), the
// binding of joints by name, skinning once per frame and the draws on a recording GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SkinnedFixtures.h"
#include "platform/DataInputStream.h"
#include "platform/InputStream.h"
#include "platform/RecordingGL11.h"
#include "render3d/opengles/Joint.h"

using namespace skintest;
using Raw = respack::SkinnedMeshResource;

namespace {

// Small hand-made meshes are encoded to bytes, loaded back through the resource table and bound to
// a skeleton whose world transforms a test sets directly. The positions are then skinned by
// applySkin or by a render, and the result is compared with points worked out by hand, or the
// calls recorded by the GL with the expected draws. A skeleton has to be set before skinning, and
// a render skins at most once per frame number, so tests that want fresh positions advance the
// frame. The refusal tests start from a mesh that loads and spoil one thing at a time. The last
// two tests go one step further back and check the writer that turns a model into such bytes.
constexpr float kPi = 3.14159265f;

// Two joints "a" and "b" (identity inverse binds), one group of one vertex at p; no sub-meshes.
Raw oneVertex(int16_t influences, std::vector<float> weights, std::array<float, 3> p) {
    // The group's joint list and the weight row are both maxInfluences = 2 long even when
    // influences is 1; the second slot is then filler. Callers therefore pass two weights every
    // time, as in {1, 0}.
    Raw r;
    r.joints = {{"a", translation(0, 0, 0)}, {"b", translation(0, 0, 0)}};
    r.vertexCount = 1;
    r.vertices = {p[0], p[1], p[2]};
    r.maxInfluences = 2;
    r.groups = {{influences, 1, {0, 1}}};
    r.weights = std::move(weights);
    return r;
}

// A valid mesh of every stream: two joints, four vertices with normals in two groups, two
// sub-meshes of one triangle each, both texture-coordinate sets, colours and rotations.
Raw fullMesh() {
    // The counts depend on each other: 4 vertices of 6 floats (position, then normal) make 24
    // floats, the groups cover 2 + 2 = 4 vertices, and the weights are one row of maxInfluences
    // per group, so 2 x 2 = 4. The ranges are pairs of start and count into the index list: 0 + 3
    // and 3 + 3 end exactly at its 6 indices. A case that changes one of these without the others
    // gets a mesh the reader refuses.
    Raw r;
    r.flags = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40;
    r.joints = {{"a", translation(0, 0, 0)}, {"b", translation(-1, 0, 0)}};
    r.bias = {2.0f, 0.5f, 0.0f, 0.0f};
    r.vertexCount = 4;
    r.vertices = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
    r.maxInfluences = 2;
    r.groups = {{1, 2, {0, 0}}, {2, 2, {0, 1}}};
    r.weights = {1, 0, 1, 0.5f};
    r.materials = {"m0", "m1"};
    r.ranges = {0, 3, 3, 3};
    r.indices = {0, 1, 2, 1, 3, 2};
    r.set0 = {3, {1.0f / 4096, 0, 0, 0}, std::vector<uint8_t>(4 * 2 * 2, 7)};  // shorts
    r.set1 = {16, {1, 0, 0, 0}, std::vector<uint8_t>(4 * 2 * 4, 0)};           // floats
    r.colourType = 8;
    r.colours = std::vector<uint8_t>(4 * 4, 255);
    r.rotations = std::vector<float>(4 * 4, 0.5f);
    return r;
}

// Keeps the draw calls in order and cuts each one before its index type, so the mode and index
// count remain and the type and offset don't matter. The cut also removes the closing bracket,
// which is why expected strings look like "glDrawElements(0x0004, 3".
std::vector<std::string> draws(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.rfind("glDrawElements", 0) == 0) out.push_back(c.substr(0, c.find(", 0x1403")));
    return out;
}

// Matches at the start of the call text, so a name that occurs later inside another call is not
// counted.
int count(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// Joins the fixture to a recording GL. The load here takes a mesh description and hides the base
// one that takes bytes, so tests with raw or damaged bytes must write Fixture::load.
class SkinnedMeshTest : public Fixture {
  protected:
    // The base goes first: it creates the math statics and the fresh resource table before a
    // renderer exists.
    void SetUp() override {
        Fixture::SetUp();
        renderer = std::make_unique<SkinRenderer>();
        renderer->useGL(gl);
    }
    void TearDown() override {
        // The renderer goes before the base tear-down resets the resource table its material and
        // pass tables came from.
        renderer.reset();
        Fixture::TearDown();
    }
    // A mesh the test expects to load.
    std::shared_ptr<SkinnedMesh11> load(const Raw& r) {
        // A failed load is reported but does not stop the test, since a fatal assertion can't be
        // used in a function that returns a value.
        auto mesh = Fixture::load(respack::encodeSkinnedMesh(r), *renderer);
        EXPECT_TRUE(mesh->isLoaded());
        return mesh;
    }
    // Vertices are interleaved, so the stride is 3 floats without normals and 6 with them; the
    // position is the first three either way. The index v counts in the mesh's stored order, which
    // is the order of the groups, and is not range-checked.
    std::array<float, 3> skinned(const SkinnedMesh11& m, int v) const {
        const auto& s = m.getSkinnedVertices();
        const std::size_t at = static_cast<std::size_t>(v * m.getFloatsPerVertex());
        return {s[at], s[at + 1], s[at + 2]};
    }

    std::shared_ptr<platform::RecordingGL11> gl = std::make_shared<platform::RecordingGL11>();
    std::unique_ptr<SkinRenderer> renderer;
};

// The tolerance holds for each component by itself, not for the distance between the points.
void expectNear(const std::array<float, 3>& got, const std::array<float, 3>& want, float tol = 1e-4f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

// The blend is a running one: the first weight of 1 takes the first joint, and each later weight w
// moves the result so far by w towards the next joint. Weights 1 and 0.5 thus give an even mix,
// and 1 and 1 leave just the second joint.
TEST_F(SkinnedMeshTest, EachGroupMovesByItsJointOrTheRunningDualQuaternionBlendOfItsJoints) {
    const float c45 = std::cos(kPi / 4);
    // Half turns about two axes 10 degrees apart in the xy plane: the conversion from the matrix
    // writes them with opposite signs, so the blend must turn the second one round.
    const auto halfTurn = [](float degrees) {
        // A half turn about an axis in the xy plane has a real part near 0 and the axis as its
        // vector part, so which of q and -q comes out depends on how the matrix is converted.
        const float a = degrees * kPi / 180;
        return rotation(std::cos(a), std::sin(a), 0, kPi);
    };
    // The wanted points can be traced by hand. In the first case (1, 0, 0) turns to (0, 1, 0) and
    // moves by 3 to (3, 1, 0), untouched by the weight 0.25. In the second the inverse bind comes
    // first: (2, 0, 0) goes to (1, 0, 0), turns to (0, 1, 0) and moves to (0, 3, 0). In the sign
    // case the mean axis lies at 135 degrees and sends (1, 0, 0) to (0, -1, 0); lerping without
    // turning the sign would give an axis at 45 degrees and the opposite point (0, 1, 0).
    struct Case {
        const char* name;
        int16_t influences;
        std::vector<float> weights;
        std::array<float, 12> a, b, inverseBindA;
        std::array<float, 3> vertex, want;
    } cases[] = {
        {"one joint ignores its weight",
         1,
         {0.25f, 0.0f},
         rotation(0, 0, 1, kPi / 2, 3, 0, 0),
         translation(9, 9, 9),
         translation(0, 0, 0),
         {1, 0, 0},
         {3, 1, 0}},
        {"world times inverse bind",
         1,
         {1, 0},
         rotation(0, 0, 1, kPi / 2, 0, 2, 0),
         translation(0, 0, 0),
         translation(-1, 0, 0),
         {2, 0, 0},
         {0, 3, 0}},
        {"weights 1 and 0.5 mix rotations half and half",
         2,
         {1, 0.5f},
         translation(0, 0, 0),
         rotation(0, 0, 1, kPi / 2),
         translation(0, 0, 0),
         {1, 0, 0},
         {c45, c45, 0}},
        {"weights 1 and 0.5 mix translations half and half",
         2,
         {1, 0.5f},
         translation(0, 0, 0),
         translation(2, 0, 0),
         translation(0, 0, 0),
         {0, 0, 0},
         {1, 0, 0}},
        {"weights 1 and 1 take the second joint",
         2,
         {1, 1},
         translation(5, 0, 0),
         rotation(0, 0, 1, kPi / 2, 0, 1, 0),
         translation(0, 0, 0),
         {1, 0, 0},
         {0, 2, 0}},
        {"opposite signs blend the short way",
         2,
         {1, 0.5f},
         halfTurn(130),
         halfTurn(140),
         translation(0, 0, 0),
         {1, 0, 0},
         {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raw r = oneVertex(c.influences, c.weights, c.vertex);
        // Joint "b" keeps its identity inverse bind in every case, so its world transform acts on
        // the vertex directly.
        r.joints[0].inverseBind = c.inverseBindA;
        auto mesh = load(r);
        auto root = skeleton({"a", "b"});
        // The world transforms are written straight into the nodes. An updateWorld after this
        // would compute them anew from the local ones and lose the case's pose.
        setMatrix(root->findInHierarchy(u"a")->getWorldTransform(), c.a);
        setMatrix(root->findInHierarchy(u"b")->getWorldTransform(), c.b);
        mesh->setSkeleton(root);
        mesh->applySkin(false);
        expectNear(skinned(*mesh, 0), c.want);
    }
    // The sign case is one: the joints' own dual quaternions point into opposite hemispheres.
    mathf::Matrix34 a, b;
    setMatrix(a, halfTurn(130));
    setMatrix(b, halfTurn(140));
    mathf::DualQuat qa, qb;
    qa.set(a);
    qb.set(b);
    // Without this check the sign case could pass for the wrong reason. The axes are 10 degrees
    // apart, so the dot product is about 0.985 in size, and its sign alone tells whether the blend
    // had anything to turn round.
    EXPECT_LT(qa.real.dot(qb.real), 0.0f);
}

// Binding a second skeleton replaces the nodes it has by name and leaves the others alone. Joint
// "b" therefore still points into the first skeleton, while "a" has moved to the second.
TEST_F(SkinnedMeshTest, JointsBindByNameKeepTheirNodeWhenASkeletonLacksItAndUnboundOnesKeepTheBindPose) {
    Raw r = oneVertex(1, {1, 0}, {1, 2, 3});
    // One influence reads just the first slot, so the vertex depends on joint 1, the one the
    // second skeleton lacks.
    r.groups = {{1, 1, {1, 0}}};  // follows "b"
    auto mesh = load(r);
    auto first = skeleton({"a", "b"});
    mesh->setSkeleton(first);
    auto second = skeleton({"a"});
    mesh->setSkeleton(second);
    EXPECT_EQ(mesh->getSkeleton(), second);
    EXPECT_EQ(mesh->getJoint(0)->getNode(), second->findInHierarchy(u"a"));
    EXPECT_EQ(mesh->getJoint(1)->getNode(), first->findInHierarchy(u"b"));

    // A new mesh is needed here: the first one still has a node for "b" from the earlier skeleton,
    // so it would not show the unbound case.
    auto fresh = load(r);
    fresh->setSkeleton(second);
    // Cleared after binding, so the count below covers the two applySkin calls alone. Two calls
    // and one line show that a missing node is reported once and not again each time the mesh is
    // skinned.
    logLines.clear();
    fresh->applySkin(false);
    fresh->applySkin(false);
    expectNear(skinned(*fresh, 0), {1, 2, 3});
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("\"b\" has no skeleton node"), std::string::npos) << logLines[0];
}

// The stream widths differ on purpose: a reader that used one set's width for the other would stop
// short of the end or run past it.
TEST_F(SkinnedMeshTest, TheReaderTakesEachStreamAtItsOwnWidthAndEndsExactlyAtTheEnd) {
    struct Case {
        const char* name;
        std::function<void(Raw&)> change;
        int floatsPerVertex;
    } cases[] = {
        {"every stream, second set wider than the first", [](Raw&) {}, 6},
        {"no normals",
         [](Raw& r) {
             // The flag and the data must change together. Without normals a vertex is 3 floats,
             // so the first 3 of every 6 are kept and 24 floats become 12.
             r.flags &= ~0x4;
             std::vector<float> v;
             for (std::size_t i = 0; i < r.vertices.size(); i += 6)
                 v.insert(v.end(), &r.vertices[i], &r.vertices[i + 3]);
             r.vertices = v;
         },
         3},
        {"byte second set after a float first set",
         [](Raw& r) {
             // After the swap the first set holds floats, 4 x 2 x 4 = 32 bytes, and the second is
             // replaced by one byte per coordinate, 8 in all.
             std::swap(r.set0, r.set1);
             r.set1 = {2, {1, 0, 0, 0}, std::vector<uint8_t>(4 * 2, 1)};
         },
         6},
        {"float colours",
         [](Raw& r) {
             r.flags &= ~0x40;
             r.colourType = 16;
             // Four floats per vertex instead of four bytes: 64 bytes where the full mesh has 16.
             r.colours = std::vector<uint8_t>(4 * 4 * 4, 0);
         },
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raw r = fullMesh();
        c.change(r);
        platform::DataInputStream in(
            std::make_shared<platform::ByteArrayInputStream>(respack::encodeSkinnedMesh(r)));
        SkinnedMesh11 mesh;
        // Reads straight from a stream, without init, so a failure would come out as an exception
        // instead of a log line.
        mesh.read(in);
        // Nothing may be left over; a stream read too narrow would leave bytes behind even if the
        // values before it were right.
        EXPECT_EQ(in.available(), 0);
        EXPECT_EQ(mesh.getFloatsPerVertex(), c.floatsPerVertex);
        EXPECT_EQ(mesh.getVertexCount(), 4);
        EXPECT_EQ(mesh.getBindVertices(), r.vertices);
        // Reading sizes the skinned array like the bind array and leaves it at zero until the
        // first skinning. The normals test further down relies on this to tell untouched normals
        // from skinned ones.
        EXPECT_EQ(mesh.getSkinnedVertices(), std::vector<float>(r.vertices.size(), 0.0f));
    }
}

TEST_F(SkinnedMeshTest, ATransformKindOtherThanOneFailsBeforeAnyJointIsReadAndTheObjectStaysUnloaded) {
    Raw r = fullMesh();
    r.transformKind = 2;
    std::vector<uint8_t> bytes = respack::encodeSkinnedMesh(r);
    // The cut leaves the header up to the transform kind. If the reader went for a joint before
    // checking the kind, it would meet the end of the data and fail with another message.
    bytes.resize(12);  // no joint follows
    platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(bytes));
    SkinnedMesh11 mesh;
    // The same bytes are tried twice: read throws to its caller, while init, reached through load
    // below, turns the failure into one log line and an unloaded mesh.
    try {
        mesh.read(in);
        FAIL() << "no failure";
    } catch (const core::IllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "Only 3x4 transforms supported!");
    }
    logLines.clear();
    EXPECT_FALSE(Fixture::load(bytes, *renderer)->isLoaded());
    EXPECT_EQ(logLines, (std::vector<std::string>{
                            "skinned mesh 700: Only 3x4 transforms supported!; the object is not drawn"}));
}

TEST_F(SkinnedMeshTest, ResourcesThatWouldMakeSkinningOrGLReadOutsideTheirArraysAreRefused) {
    // Refused: unloaded, nothing drawn, one line naming the resource and what is wrong.
    auto refused = [&](const std::vector<uint8_t>& bytes, const std::string& why) {
        logLines.clear();
        auto mesh = Fixture::load(bytes, *renderer);
        EXPECT_FALSE(mesh->isLoaded());
        EXPECT_EQ(mesh->getVertexCount(), 0);
        // The size is asserted before logLines[0] is read, since indexing an empty vector is
        // undefined. The assertion leaves the lambda, not the test, so the remaining cases still
        // run.
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_EQ(logLines[0].rfind("skinned mesh 700: ", 0), 0u) << logLines[0];
        EXPECT_NE(logLines[0].find(why), std::string::npos) << logLines[0];
    };
    // Each case breaks one rule, and its text holds the numbers that break it: groups of 2 and 1
    // vertices cover 3 of 4, and a range of start 3 and count 4 ends at 7, outside the 6 indices.
    // A joint or vertex index equal to the count is already out of range.
    struct Case {
        const char* name;
        std::function<void(Raw&)> change;
        const char* why;
    } cases[] = {
        {"group counts short of V", [](Raw& r) { r.groups[1].vertices = 1; },
         "the groups cover 3 vertices of 4"},
        {"group counts past V", [](Raw& r) { r.groups[1].vertices = 3; }, "the groups cover 5 vertices of 4"},
        {"joint index J", [](Raw& r) { r.groups[1].joints[1] = 2; }, "group 1: joint 2 of 2"},
        {"negative joint index", [](Raw& r) { r.groups[0].joints[0] = -1; }, "group 0: joint -1 of 2"},
        {"influence count above M", [](Raw& r) { r.groups[1].influences = 3; },
         "group 1: 3 influences (at most 2)"},
        {"influence count 0", [](Raw& r) { r.groups[0].influences = 0; }, "group 0: 0 influences"},
        {"group above 32767 vertices", [](Raw& r) { r.groups[0].vertices = 40000; },
         "40000 vertices (at most 32767)"},
        {"range past the index list", [](Raw& r) { r.ranges[3] = 4; }, "sub-mesh 1: indices 3 + 4 outside 6"},
        {"negative range start", [](Raw& r) { r.ranges[0] = -3; }, "sub-mesh 0: indices -3 + 3 outside 6"},
        {"index V", [](Raw& r) { r.indices[4] = 4; }, "index 4: vertex 4 of 4"},
        {"texture coordinates of no GL type", [](Raw& r) { r.set1.typeCode = 5; },
         "texture-coordinate set 1: type code 5"},
        {"negative vertex count", [](Raw& r) { r.vertexCount = -1; }, "vertices -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins with a new valid mesh, so the reason in the log can come from its own
        // change alone.
        Raw r = fullMesh();
        c.change(r);
        refused(respack::encodeSkinnedMesh(r), c.why);
    }
    std::vector<uint8_t> joints = respack::encodeSkinnedMesh(fullMesh());
    // The count is changed in the encoded bytes, leaving the data of two joints behind it. The
    // reader has to compare the count with the bytes that follow instead of trusting it.
    joints[7] = 100;  // the joint count's low byte
    refused(joints, "100 joints in");
    // Every shorter prefix of a valid resource ends early somewhere and is refused.
    const std::vector<uint8_t> whole = respack::encodeSkinnedMesh(fullMesh());
    // Starts at the empty resource and stops one byte short of the whole one, so a cut falls
    // inside each field in turn.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(Fixture::load(cut, *renderer)->isLoaded()) << n << " bytes";
    }
    // The control for the loop above: the uncut bytes load, so the refusals came from the cuts.
    EXPECT_TRUE(Fixture::load(whole, *renderer)->isLoaded());
}

// Two sub-meshes of 3 and 6 indices, drawn with their own materials or one override.
class SkinnedDrawTest : public SkinnedMeshTest {
  protected:
    // The third range, 3 indices from 9 on, has the material name "none", which setMaterials never
    // creates; it is drawn under an override and skipped otherwise. The indices are all 0 because
    // there is one vertex, which is enough where calls are recorded and no pixels are looked at.
    Raw twoSubMeshes() {
        Raw r = oneVertex(1, {1, 0}, {0, 0, 0});
        r.materials = {"m0", "m1", "none"};
        r.indices = std::vector<uint16_t>(3 + 6 + 3, 0);
        r.ranges = {0, 3, 3, 6, 9, 3};
        return r;
    }
};

TEST_F(SkinnedDrawTest, OwnMaterialsDrawSubMeshBySubMeshAndAnOverrideDrawsPassByPass) {
    std::vector<int32_t> flat = basePass(), smooth = basePass(), other = basePass();
    smooth[0] = 0x1D00;
    other[1] = 0;
    // Material 0 has one pass, material 1 two and material 2 three, so the number of draws shows
    // which material was used.
    setMaterials(*renderer, {flat, smooth, other}, {{0}, {1, 2}, {0, 1, 2}});
    auto mesh = load(twoSubMeshes());
    mesh->setSkeleton(skeleton({"a", "b"}));
    renderer->setFrame(1);
    // Forgets the calls made while loading and setting up, so the list holds this render alone.
    gl->clear();
    mesh->render(*renderer, -1);
    EXPECT_EQ(draws(gl->calls()),
              (std::vector<std::string>{"glDrawElements(0x0004, 3", "glDrawElements(0x0004, 6",
                                        "glDrawElements(0x0004, 6"}));
    // Indices are counted once per pass: 3 for the first sub-mesh and 6 twice for the second make
    // 15, or 5 triangles.
    EXPECT_EQ(mesh->getNumTriangles(), 5);
    gl->clear();
    mesh->render(*renderer, 2);
    const std::vector<std::string> passMajor = draws(gl->calls());
    ASSERT_EQ(passMajor.size(), 9u);  // the material-less third sub-mesh too, under the override
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(passMajor[3 * p], "glDrawElements(0x0004, 3");
        EXPECT_EQ(passMajor[3 * p + 1], "glDrawElements(0x0004, 6");
        EXPECT_EQ(passMajor[3 * p + 2], "glDrawElements(0x0004, 3");
    }
    // Each pointer once per draw, whatever the passes; the buffers unbound at the end.
    const auto calls = gl->calls();
    EXPECT_EQ(count(calls, "glVertexPointer"), 1);
    // A buffer left bound would make GL read a later client-memory pointer as an offset into that
    // buffer.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"glBindBuffer(0x8892, 0)", "glBindBuffer(0x8893, 0)"}));
    // The count belongs to the last render and does not add up: 12 indices in 3 passes give 12
    // triangles, without the 5 from before.
    EXPECT_EQ(mesh->getNumTriangles(), 3 * 12 / 3);
}

TEST_F(SkinnedDrawTest, TwoSubMeshesUnderAThreePassOverrideGiveSixDrawsPassMajor) {
    std::vector<int32_t> p0 = basePass(), p1 = basePass(), p2 = basePass();
    p1[0] = 0x1D00;
    p2[1] = 0;
    setMaterials(*renderer, {p0, p1, p2}, {{0, 1, 2}});
    Raw r = twoSubMeshes();
    // Drops the third sub-mesh; names and ranges must shrink together, two range values for each
    // name.
    r.materials.resize(2);
    r.ranges.resize(4);
    auto mesh = load(r);
    mesh->setSkeleton(skeleton({"a", "b"}));
    renderer->setFrame(1);
    gl->clear();
    mesh->render(*renderer, 0);
    // Which pass each draw came under: the shade model and depth-test switches land between.
    std::vector<std::string> seq;
    // Shade-model calls have no index type to cut at, so they are kept whole with their closing
    // bracket. The third pass goes back to the first one's shade model, which puts a marker before
    // its draws as well.
    for (const auto& c : gl->calls()) {
        if (c.rfind("glShadeModel", 0) == 0 || c.rfind("glDrawElements", 0) == 0)
            seq.push_back(c.substr(0, c.find(", 0x1403")));
    }
    EXPECT_EQ(seq, (std::vector<std::string>{
                       "glShadeModel(0x1D01)", "glDrawElements(0x0004, 3", "glDrawElements(0x0004, 6",
                       "glShadeModel(0x1D00)", "glDrawElements(0x0004, 3", "glDrawElements(0x0004, 6",
                       "glShadeModel(0x1D01)", "glDrawElements(0x0004, 3", "glDrawElements(0x0004, 6"}));
    EXPECT_EQ(mesh->getNumTriangles(), 3 * (3 + 6) / 3);
}

TEST_F(SkinnedDrawTest, ThreeSubMeshesOf300IndicesCountAs300Triangles) {
    setMaterials(*renderer, {basePass()}, {{0}});
    Raw r = oneVertex(1, {1, 0}, {0, 0, 0});
    r.materials = {"m0", "m0", "m0"};
    r.indices = std::vector<uint16_t>(900, 0);
    // Each range has 300 indices, or 100 triangles, and the three together give 300; the index
    // list must be 900 long for the last range to fit.
    r.ranges = {0, 300, 300, 300, 600, 300};
    auto mesh = load(r);
    mesh->setSkeleton(skeleton({"a", "b"}));
    renderer->setFrame(1);
    mesh->render(*renderer, -1);
    EXPECT_EQ(mesh->getNumTriangles(), 300);
}

TEST_F(SkinnedDrawTest, AMeshDrawnInTwoScenesOfOneFrameIsSkinnedOnceAndAgainInTheNext) {
    setMaterials(*renderer, {basePass()}, {{0}});
    auto mesh = load(twoSubMeshes());
    auto root = skeleton({"a", "b"});
    mesh->setSkeleton(root);
    // A reference into the node, so setting it between the renders changes what the next skinning
    // would read.
    mathf::Matrix34& a = root->findInHierarchy(u"a")->getWorldTransform();
    renderer->setFrame(1);
    setMatrix(a, translation(1, 0, 0));
    mesh->render(*renderer, -1);
    setMatrix(a, translation(2, 0, 0));
    mesh->render(*renderer, -1);
    // The vertex sits at the origin, so its skinned position is the joint's translation. It still
    // shows 1 although the joint had moved to 2 before the second render, which proves that render
    // reused the first result.
    expectNear(skinned(*mesh, 0), {1, 0, 0});
    EXPECT_EQ(mesh->getLastSkinnedFrame(), 1);
    renderer->setFrame(2);
    mesh->render(*renderer, -1);
    expectNear(skinned(*mesh, 0), {2, 0, 0});
}

// Either reason is enough: a light in the scene, even if the drawn pass is unlit, or a pass that
// needs normals, even with no light.
TEST_F(SkinnedDrawTest, NormalsAreSkinnedWhenTheSceneHasLightsOrADrawnPassReadsThem) {
    std::vector<int32_t> lit = basePass(), sphere = basePass();
    lit[2] = 1;
    sphere[13] = -2;
    sphere[10] = 0x2000;
    struct Case {
        const char* name;
        bool lights;
        int32_t pass;
        bool skinned;
    } cases[] = {
        {"no lights, unlit pass", false, 0, false},
        {"lights, unlit pass", true, 0, true},
        {"no lights, lit pass", false, 1, true},
        {"no lights, sphere-mapped pass", false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one material is given a different pass in each case, so the mesh and its material
        // name can stay the same.
        setMaterials(*renderer, {basePass(), lit, sphere}, {{c.pass}});
        Raw r = oneVertex(1, {1, 0}, {0, 0, 0});
        r.flags |= 0x4;
        r.vertices = {0, 0, 0, 1, 0, 0};
        r.materials = {"m0"};
        r.indices = {0, 0, 0};
        r.ranges = {0, 3};
        // A new mesh for each case starts with zeroed normals and no skinned frame, so using frame
        // 1 again still skins it.
        auto mesh = load(r);
        auto root = skeleton({"a", "b"});
        setMatrix(root->findInHierarchy(u"a")->getWorldTransform(), rotation(0, 0, 1, kPi / 2));
        mesh->setSkeleton(root);
        renderer->setLight(c.lights);
        renderer->setFrame(1);
        renderer->flushMaterial();
        mesh->render(*renderer, -1);
        const auto& v = mesh->getSkinnedVertices();
        // The quarter turn takes the normal (1, 0, 0) to (0, 1, 0). Zeros mean that the normals
        // were left out, not that they were turned wrongly.
        expectNear({v[3], v[4], v[5]},
                   c.skinned ? std::array<float, 3>{0, 1, 0} : std::array<float, 3>{0, 0, 0});
    }
}

}  // namespace

namespace {

TEST_F(SkinnedMeshTest, TheWriterSortsVerticesByGroupAndWritesWeightsTheRunningBlendTurnsBackIntoTheirMean) {
    respack::SkinnedModel model;
    model.joints = {{"a", translation(0, 0, 0)}, {"b", translation(0, 0, 0)}, {"c", translation(0, 0, 0)}};
    // Even vertices get the three joints and odd ones joint 1 alone, so the input alternates
    // between two groups. The lone weight of 4 shows that weights need not add up to 1.
    const std::vector<std::pair<int, float>> three{{0, 0.2f}, {1, 0.3f}, {2, 0.5f}}, one{{1, 4.0f}};
    for (int v = 0; v < 4; ++v) {
        respack::SkinnedModel::Vertex vx;
        vx.position = {static_cast<float>(v), 0, 0};
        vx.influences = v % 2 == 0 ? three : one;
        model.vertices.push_back(vx);
    }
    model.subMeshes = {{"m0", {0, 1, 2, 1, 3, 2}}};
    auto mesh = Fixture::load(respack::writeSkinnedMesh(model), *renderer);
    // The x values name the original vertices: 0 and 2 share the first group, 1 and 3 the second,
    // each in its old order. Indices below are therefore places in the sorted mesh.
    EXPECT_EQ(mesh->getBindVertices(), (std::vector<float>{0, 0, 0, 2, 0, 0, 1, 0, 0, 3, 0, 0}));
    auto root = skeleton({"a", "b", "c"});
    setMatrix(root->findInHierarchy(u"b")->getWorldTransform(), translation(10, 0, 0));
    setMatrix(root->findInHierarchy(u"c")->getWorldTransform(), translation(0, 10, 0));
    mesh->setSkeleton(root);
    mesh->applySkin(false);
    expectNear(skinned(*mesh, 0), {3, 5, 0});   // 0.2 a + 0.3 b + 0.5 c
    expectNear(skinned(*mesh, 1), {5, 5, 0});   // vertex 2
    expectNear(skinned(*mesh, 2), {11, 0, 0});  // vertex 1, b alone
    // Each running weight is the weight divided by the sum so far: 0.2 / 0.2 = 1, 0.3 / 0.5 = 0.6
    // and 0.5 / 1 = 0.5. Played forward, the last step halves what came before, so joint b keeps
    // 0.6 x 0.5 = 0.3 and joint a 0.4 x 0.5 = 0.2.
    EXPECT_EQ(respack::runningWeights({0.2f, 0.3f, 0.5f}), (std::vector<float>{1.0f, 0.6f, 0.5f}));
}

TEST(SkinnedMeshWriter, ModelsTheReaderWouldRefuseOrMisreadAreRefused) {
    auto valid = [] {
        respack::SkinnedModel m;
        m.joints = {{"a", translation(0, 0, 0)}, {"b", translation(0, 0, 0)}};
        m.vertices.resize(3);
        // The vertices made by resize have no influences, which the writer refuses, so each needs
        // one for the model to be valid.
        for (auto& v : m.vertices) v.influences = {{0, 1.0f}};
        m.subMeshes = {{"m0", {0, 1, 2}}};
        return m;
    };
    struct Case {
        const char* name;
        std::function<void(respack::SkinnedModel&)> change;
        const char* why;
    } cases[] = {
        {"no influence", [](auto& m) { m.vertices[1].influences.clear(); }, "vertex 1 has no joint"},
        {"joint past the list",
         [](auto& m) {
             m.vertices[2].influences = {{2, 1.0f}};
         },
         "names joint 2 of 2"},
        {"weight 0",
         [](auto& m) {
             m.vertices[0].influences = {{0, 1.0f}, {1, 0.0f}};
         },
         "not above 0"},
        {"joint named twice", [](auto& m) { m.joints[1].name = "a"; }, "joint \"a\" named twice"},
        {"triangle list of 4", [](auto& m) { m.subMeshes[0].triangles.push_back(0); }, "triangle list of 4"},
        {"vertex outside", [](auto& m) { m.subMeshes[0].triangles[2] = 3; }, "names vertex 3"},
        {"position not finite", [](auto& m) { m.vertices[0].position[1] = NAN; },
         "vertex 0 position not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        respack::SkinnedModel m = valid();
        c.change(m);
        // Just the writer's own error type is caught; an exception of another type would escape
        // and fail the test.
        try {
            respack::writeSkinnedMesh(m);
            FAIL() << "written";
        } catch (const respack::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
    // Shows that the unchanged model is accepted, so each refusal above is due to its one change.
    EXPECT_NO_THROW(respack::writeSkinnedMesh(valid()));
}

}  // namespace
