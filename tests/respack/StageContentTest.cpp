// The stage's generated meshes read back with the game's reader, their bounding trees against
// their triangles, and the checks of the object and stage tables that name them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "StageContent.h"
#include "core/math/MathFixture.h"
#include "render3d/opengles/Mesh11.h"

using namespace respack;

namespace {

// Line breaks are kept, so counting them before a match gives the line in the source.
std::string readSource(const std::string& name) {
    std::ifstream in(std::string(VORTANA_SOURCE_DIR) + "/content/render3d/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens the mesh's fields to the checks.
class Reader : public render3d::opengles::Mesh11 {
  public:
    using Mesh::mBoundingTrees;
    using Mesh::mNodeCounts;
};

}  // namespace

// Builds each shape, writes it, reads it back and compares the counts. Shapes with a cull mode
// other than 0 also have their bounding trees walked from the root, to prove that no triangle is
// lost, doubled or outside its boxes.
TEST(StageContent, EveryStageMeshReadsBackWithTheGameReader) {
    mathtest::createMathStatics();
    struct Case {
        const char* shape;
        int32_t vertices, indices, subMeshes, cullMode;
    } cases[] = {
        {"floor", 256, 384, 1, 0}, {"backdrop", 16, 24, 1, 0}, {"speaker", 96, 144, 2, 1},
        {"pillar", 32, 48, 1, 0},  {"dome", 102, 480, 1, 0},
    };
    // A shape added to kStageShapes without a row here fails the test.
    ASSERT_EQ(std::size(cases), kStageShapes.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        MeshData data = stageMesh(c.shape);
        std::vector<uint8_t> bytes = writeMesh(data);
        auto a = core::newArray<int8_t>(bytes.size());
        std::memcpy(a->data(), bytes.data(), bytes.size());
        Reader m;
        ASSERT_NO_THROW(m.read(a));
        EXPECT_EQ(m.getVertexCount(), c.vertices);
        EXPECT_EQ(m.getIndexCount(), c.indices);
        EXPECT_EQ(m.getSubMeshCount(), c.subMeshes);
        EXPECT_EQ(m.getCullMode(), c.cullMode);
        // Compared as a whole, 0x2E, so an extra flag fails as well as a missing one.
        EXPECT_EQ(m.getFlags(), 0x2 | 0x4 | 0x8 | 0x20);
        // Of the shapes above only the speaker goes on to the tree checks.
        if (c.cullMode == 0) continue;

        // Each triangle of a sub-mesh lies in exactly one leaf, inside every box on its way down.
        const auto positions = meshPositions(data);
        for (int32_t s = 0; s < m.getSubMeshCount(); ++s) {
            const core::IntArray& nodes = (*m.mBoundingTrees)[s];
            // Has a slot for every triangle of the mesh, not just of this sub-mesh, so a leaf that
            // reaches into another sub-mesh shows up.
            std::vector<int> seen(data.indices.size() / 3, 0);
            // Node 0 is the root. This stack and `ancestors` are pushed and popped together, so
            // their last elements belong to the same node.
            std::vector<int32_t> stack{0};
            std::vector<std::vector<int32_t>> ancestors{{}};
            while (!stack.empty()) {
                int32_t k = stack.back();
                std::vector<int32_t> up = ancestors.back();
                stack.pop_back();
                ancestors.pop_back();
                // The node joins its own path, so a leaf's triangles are tested against the leaf's
                // box too.
                up.push_back(k);
                // A node is ten integers: the box centre in 0 to 2, its half sizes in 3 to 5, the
                // triangle count in 6, the first triangle in 7 and the two children in 8 and 9.
                const int32_t* w = nodes->data() + 10 * k;
                // A count of zero or less marks an inner node, whose children are visited instead
                // of triangles.
                if (w[6] <= 0) {
                    for (int32_t child : {w[8], w[9]}) {
                        stack.push_back(child);
                        ancestors.push_back(up);
                    }
                    continue;
                }
                // Triangle numbers count from the start of the mesh, so they index data.indices
                // without a sub-mesh offset.
                for (int32_t t = w[7]; t < w[7] + w[6]; ++t) {
                    ++seen[static_cast<std::size_t>(t)];
                    for (int corner = 0; corner < 3; ++corner)
                        for (int32_t box : up) {
                            const int32_t* b = nodes->data() + 10 * box;
                            // The corners of triangle t are indices 3t to 3t + 2; triangle 5 uses
                            // 15, 16 and 17.
                            const auto& p = positions[data.indices[3 * static_cast<std::size_t>(t) + corner]];
                            for (int axis = 0; axis < 3; ++axis)
                                EXPECT_LE(std::abs(p[axis] - b[axis]), b[3 + axis])
                                    << "triangle " << t << " outside node " << box;
                        }
                }
            }
            const auto& range = data.subMeshes[static_cast<std::size_t>(s)];
            for (std::size_t t = 0; t < seen.size(); ++t) {
                // The range counts indices, not triangles, so t is multiplied by 3. A range of 72
                // indices from index 72 would hold triangles 24 to 47.
                const bool inRange = 3 * static_cast<int32_t>(t) >= range.firstIndex &&
                                     3 * static_cast<int32_t>(t) < range.firstIndex + range.indexCount;
                EXPECT_EQ(seen[t], inRange ? 1 : 0) << "sub-mesh " << s << " triangle " << t;
            }
            // A tree of one node would pass the checks above without ever testing a split.
            EXPECT_GT((*m.mNodeCounts)[s], 1) << "more than one leaf";
        }
    }
    EXPECT_THROW(stageMesh("tower"), Error);
}

TEST(StageContent, ObjectAndStageRowsNameMeshesAndObjectsWithTheirFileAndLine) {
    // Parses both files, with one text replaced in one of them, and lets any ContentError out to
    // the caller.
    auto check = [](const std::string& file, const std::string& from, const std::string& to) {
        BuildContext ctx;
        for (const char* name : {"objects.res", "stage.res"}) {
            std::string text = readSource(name);
            if (name == file) {
                std::size_t at = text.find(from);
                EXPECT_NE(at, std::string::npos) << from;
                // The guard is needed because the expectation above does not stop the lambda, and
                // replace() at npos would throw an unrelated exception.
                if (at != std::string::npos) text.replace(at, from.size(), to);
            }
            ctx.set.parse(text, name);
        }
        ctx.set.resolve();
        checkStageContent(ctx);
    };
    EXPECT_NO_THROW(check("stage.res", "", ""));
    // The second fault sits just past the limit: 18 rows are numbered 0 to 17, so 18 is the first
    // number refused.
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* error;
    } cases[] = {
        {"objects.res", "o13: 0 none 0 none 1", "o13: 0 none 0 1887 1",
         "object 13 of type 1 names resource 1887, which no 'gen mesh' line makes"},
        {"stage.res", "object_definitions.o3 none", "object_definitions.o3 18",
         "stage part 18 is no row of the object definition table 1886 (18 rows) nor none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        try {
            check(c.file, c.from, c.to);
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            std::string all = readSource(c.file);
            // The replacements contain no line breaks, so the line found in the unchanged file is
            // also the line of the fault.
            int line = 1 + static_cast<int>(std::count(
                               all.begin(), all.begin() + static_cast<long>(all.find(c.from)), '\n'));
            EXPECT_EQ(std::string(e.what()).rfind(std::string(c.file) + ":" + std::to_string(line) + ":", 0),
                      0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(StageContent, AMeshGeneratorNeedsAKnownShape) {
    mathtest::createMathStatics();
    BuildContext ctx;
    SourceGenerator g;
    g.kind = "mesh";
    g.name = "m";
    g.id = 1890;
    // Set by hand because no source is parsed here; the error must begin its report with this
    // position.
    g.pos = {"stage.res", 7};
    g.args["shape"] = "speaker";
    Entry e = meshGenerator(g, ctx);
    EXPECT_EQ(e.code, BYTES);
    g.args["shape"] = "tower";
    try {
        meshGenerator(g, ctx);
        ADD_FAILURE() << "accepted";
    } catch (const ContentError& err) {
        EXPECT_NE(std::string(err.what()).find("stage.res:7:"), std::string::npos) << err.what();
        // The expected text stops after "pillar", so shapes listed after it do not matter here.
        EXPECT_NE(std::string(err.what()).find("shape=SHAPE needs one of: floor backdrop speaker pillar"),
                  std::string::npos)
            << err.what();
    }
}
