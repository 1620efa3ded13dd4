// The dancers' models: generated for each dancer, different per dancer, with two influences at
// the joints; and the checks of the dancer and object rows that name them, with file and line.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "AnimationContent.h"
#include "DancerModelContent.h"

using namespace respack;

namespace {

// Two object rows and two dancers (columns 0 to 15), with `from` replaced by `to`.
const char* const kSource = R"(gen dancer model_a 1105 dancer=0
table object_definitions 1886 int32
  columns unused box flags mesh type
  plain: 0 none 0 none 1
  a: 0 none 0 R(model_a) 2
end
table dancers 2693 int32
  columns c0 model c2 c3 c4 c5 c6 c7 c8 c9 c10 c11 c12 c13 c14 scale
  d0: 0 object_definitions.a 0 0 0 0 0 0 0 0 0 0 0 0 0 65536
  d1: 0 object_definitions.a 0 0 0 0 0 0 0 0 0 0 0 0 0 32768
end
)";

// Runs the model checks on the sample text after one edit. Only the first match is replaced, so
// the pattern must be specific enough to hit the intended row. Two empty strings match at position
// 0 and leave the text as it is. The edits stay within a line, which keeps the line numbers in the
// expected messages valid.
void check(const std::string& from, const std::string& to) {
    std::string text = kSource;
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    BuildContext ctx;
    ctx.set.parse(text, "dancers.res");
    ctx.set.resolve();
    checkDancerModels(ctx);
}

}  // namespace

TEST(DancerModelContent, EachDancerHasItsOwnColoursAndBendsAtItsJoints) {
    std::set<std::string> names;
    // Held in a std::function captured by reference so that the lambda can call itself for the
    // children.
    std::function<void(const SkeletonNode&)> collect = [&](const SkeletonNode& n) {
        names.insert(n.name);
        for (const auto& c : n.children) collect(c);
    };
    collect(dancerSkeleton());
    std::set<uint32_t> shirts;
    for (int d = 0; d < kDancerCount; ++d) {
        SCOPED_TRACE(d);
        const SkinnedModel m = dancerModel(d);
        for (const auto& j : m.joints) EXPECT_TRUE(names.count(j.name)) << j.name;
        int blended = 0;
        // Each comparison adds 0 or 1, so this counts the vertices with exactly two influences.
        for (const auto& v : m.vertices) blended += v.influences.size() == 2;
        EXPECT_GT(blended, 100);
        ASSERT_EQ(m.subMeshes.size(), 1u);
        EXPECT_EQ(m.subMeshes[0].material, kDancerMaterial);
        // Index 28 is read from every dancer, so the colours are comparable only while the models
        // list their vertices in the same order.
        shirts.insert(m.vertices[24 + 4].rgba);  // a face of the first shirt box
        EXPECT_FALSE(writeSkinnedMesh(m).empty());
    }
    // The set drops duplicates: two of three dancers sharing this colour would leave a size of 2.
    // Valid dancer numbers end at 2, hence the throw for 3.
    EXPECT_EQ(shirts.size(), 3u);
    EXPECT_THROW(dancerModel(3), Error);
}

TEST(DancerModelContent, DancerAndObjectRowsNameSkinnedModelsWithAScale) {
    EXPECT_NO_THROW(check("", ""));
    struct Case {
        const char* from;
        const char* to;
        const char* error;
    } cases[] = {
        {"d1: 0 object_definitions.a", "d1: 0 object_definitions.plain",
         "dancers.res:10: dancer 1: model 0 is no skinned object of the object definition table 1886"},
        {"d1: 0 object_definitions.a", "d1: 0 5",
         "dancers.res:10: dancer 1: model 5 is no skinned object of the object definition table 1886"},
        {"0 0 0 32768", "0 0 0 0", "dancers.res:10: dancer 1: scale 0 is not above 0"},
        {"R(model_a) 2", "1105 3", ""},
        {"R(model_a) 2", "1106 3",
         "dancers.res:5: skinned object 1 names resource 1106, which no 'gen dancer' line makes"},
    };
    // A row label stands for its index, so "plain" is reported as model 0, while 5 lies past the
    // two object rows. The edit to 1105 with type 3 passes because the plain number equals the
    // generated model's id.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // An empty error text marks an edit that must be accepted.
        if (!*c.error) {
            EXPECT_NO_THROW(check(c.from, c.to));
            continue;
        }
        try {
            check(c.from, c.to);
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            // The whole message must match, including the file and line.
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}
