// The background's sky dome and the chrome stage part as the game's reader sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "SkyContent.h"
#include "StageContent.h"
#include "core/math/MathFixture.h"
#include "render3d/opengles/MaterialHash.h"
#include "render3d/opengles/Mesh11.h"

using namespace respack;

namespace {

// The using-declaration makes an inherited member public, so the tests can look at the hashes the
// reader stored.
class Reader : public render3d::opengles::Mesh11 {
  public:
    using Mesh::mMaterialHashes;
};

// Copies the bytes unchanged into the signed array that read() takes, then hands the caller the
// filled mesh.
std::unique_ptr<Reader> read(const std::vector<uint8_t>& bytes) {
    auto a = core::newArray<int8_t>(bytes.size());
    std::memcpy(a->data(), bytes.data(), bytes.size());
    auto m = std::make_unique<Reader>();
    m->read(a);
    return m;
}

// The material is checked after a trip through writeMesh and the reader, the geometry and colours
// directly on the generated vertex data.
TEST(SkyContent, TheDomeSurroundsTheOriginAndDarkensFromTheHorizonToTheZenith) {
    mathtest::createMathStatics();
    MeshData dome = skyDomeMesh();
    auto m = read(writeMesh(dome));
    EXPECT_EQ((*m->mMaterialHashes)[0], render3d::opengles::materialNameHash(std::string_view("sky")));
    // Start values no vertex can have: positions fit 16 bits and a colour sum lies between 0 and
    // 765, so the first vertex replaces them.
    float lowest = 1e9f, highest = -1e9f;
    int brightestAt = 0, darkestAt = 0, brightest = -1, darkest = 1000;
    for (int32_t v = 0; v < dome.vertexCount; ++v) {
        const uint8_t* x = dome.vertexData.data() + static_cast<std::ptrdiff_t>(v) * dome.stride;
        float p[3];
        // The coordinates are little-endian 16-bit numbers in bytes 0 to 5. The cast restores the
        // sign: 0xFF 0xFF is 65535 before it and -1 after.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<int16_t>(x[2 * c] | (x[2 * c + 1] << 8));
        // Whole-number coordinates meet the radius only roughly, hence the tolerance.
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), kSkyRadius, 2) << v;
        lowest = std::min(lowest, p[1]);
        highest = std::max(highest, p[1]);
        const int sum = x[16] + x[17] + x[18];
        EXPECT_EQ(x[19], 0xFF);
        // The strict comparison keeps the first of several equally bright vertices.
        if (sum > brightest) brightest = sum, brightestAt = static_cast<int>(p[1]);
        if (sum < darkest) darkest = sum, darkestAt = static_cast<int>(p[1]);
    }
    // A skirt below the horizon hides the edge of the floor; the zenith is the darkest.
    EXPECT_LT(lowest, 0);
    EXPECT_NEAR(highest, kSkyRadius, 1);
    EXPECT_LE(brightestAt, 0);
    EXPECT_NEAR(darkestAt, kSkyRadius, 1);
}

// The generator arguments are set as a source line would give them; the hash of sub-mesh 0 must
// then be that of the given material.
TEST(SkyContent, AMaterialArgumentDrawsEverySubMeshWithThatMaterial) {
    mathtest::createMathStatics();
    BuildContext ctx;
    SourceGenerator g;
    g.kind = "mesh";
    g.name = "m";
    g.id = 1893;
    g.args["shape"] = "pillar";
    g.args["material"] = "chrome";
    Entry e = meshGenerator(g, ctx);
    ASSERT_EQ(e.code, BYTES);
    auto m = read(e.bytes);
    EXPECT_EQ((*m->mMaterialHashes)[0], render3d::opengles::materialNameHash(std::string_view("chrome")));
    // Reflection coordinates need 16-bit positions and byte normals.
    EXPECT_EQ(m->getFlags() & 0x6, 0x6);
}

}  // namespace
