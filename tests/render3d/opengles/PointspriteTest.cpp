// Point sprites: batch sizes, flushes on pass and texture changes, corners, texture coordinates
// and binds on a recording GL; a particle read back from a pbuffer at its projected place and
// size, and a sprite textured after a texture change.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/MainThread.h"
#include "core/math/MathFixture.h"
#include "core/math/Matrix33.h"
#include "core/resources/RM.h"
#include "platform/EGL10.h"
#include "platform/RealGL11.h"
#include "platform/RecordingGL11.h"
#include "render3d/IParticleSystem3D.h"
#include "render3d/opengles/GLESFixture.h"
#include "render3d/opengles/PointspriteRenderer11.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/Pbuffer.h"
#include "support/PixelGraphics.h"

using glestest::Calls;
using render3d::opengles::PointspriteRenderer11;

namespace {

constexpr int32_t kPasses = 1828;
constexpr int32_t kRedTexture = 100, kGreenTexture = 101;

using Record = std::array<int32_t, 7>;

// A particle system that yields the records it is given.
class ScriptedSystem : public render3d::IParticleSystem3D {
  public:
    ScriptedSystem(std::vector<int32_t> entries, std::vector<Record> records)
        : entries(core::newArray<int32_t>(entries)), records(std::move(records)) {}
    int32_t getMaxParticles() override { return 256; }
    core::IntArray getParticleDefinitions() override { return entries; }
    void reset() override {}
    void addParticle(int32_t, const core::Point3D&) override {}
    void addParticle(int32_t, const core::Point3D&, const core::Point3D&) override {}
    void tick() override {}
    void setBulletFactor(int32_t) override {}
    void resetEnumeration() override { next = 0; }
    core::IntArray zptr_enumerate() override {
        if (next >= records.size()) return nullptr;
        const Record& r = records[next++];
        for (int i = 0; i < 7; ++i) (*out)[i] = r[static_cast<std::size_t>(i)];
        return out;
    }
    core::IntArray entries;
    std::vector<Record> records;
    std::size_t next = 0;
    core::IntArray out = core::newArray<int32_t>(7);
};

Record at(int32_t entry, int32_t size, int32_t x, int32_t y, int32_t z, uint32_t argb) {
    return {entry, size, x, y, z, static_cast<int32_t>(argb), 1};
}

// Pass 0: the sprite pass (unit 0 keeps the bound texture, NEAREST, vertex colours, no depth
// test, no blending); pass 1 the same without texture; pass 2 as 0 without vertex colours.
void setPasses() {
    std::vector<int32_t> cells;
    for (int p = 0; p < 3; ++p) {
        std::vector<int32_t> row = glestest::basePass();
        row[1] = 0;
        row[3] = 0;
        row[4] = 0;
        row[13] = p == 1 ? -1 : -2;
        row[27] = p == 2 ? 0 : 1;
        cells.insert(cells.end(), row.begin(), row.end());
    }
    core::RM::setResource(core::newArray<int32_t>(cells), kPasses, 4, 29, 3);
}

// An own-header raw RGBA texture of one level, 4x4 of one colour.
void putSolidTexture(int32_t id, uint32_t rgb) {
    std::vector<int8_t> b;
    for (uint16_t v : {4, 4, 4, 4, 1, 0x1908, 0x1401}) {
        b.push_back(static_cast<int8_t>(v >> 8));
        b.push_back(static_cast<int8_t>(v & 0xFF));
    }
    b.push_back(32);
    b.push_back(1);
    for (int i = 0; i < 16; ++i)
        for (uint8_t c : {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(0xFF)})
            b.push_back(static_cast<int8_t>(c));
    core::RM::setResource(core::newArray<int8_t>(b), id, 18 | 0x8000, 4, 4);
}

// Entries: 0 red texture pass 0, 1 green texture pass 0, 2 no texture pass 1, 3 red texture pass
// 2 (no colours), 4 red texture with the left half only.
const std::vector<int32_t> kEntries = {kRedTexture, 0,   0, 1024, 1024, 0, kGreenTexture, 0, 0, 1024, 1024, 0,
                                       -1,          0,   0, 1024, 1024, 1, kRedTexture,   0, 0, 1024, 1024, 2,
                                       kRedTexture, 256, 0, 512,  1024, 0};

class CountingRenderer : public render3d::opengles::RendererGLES11 {
  public:
    void flushMaterial() override {
        ++flushes;
        RendererGLES11::flushMaterial();
    }
    int flushes = 0;
};

// The draw calls of a recording as their quad counts.
std::vector<int> draws(const Calls& calls) {
    std::vector<int> out;
    for (const std::string& c : calls)
        if (c.rfind("glDrawElements", 0) == 0) out.push_back(std::atoi(c.c_str() + c.find(", ") + 2) / 6);
    return out;
}

int count(const Calls& calls, const std::string& prefix) {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
}

class PointspriteTest : public mathtest::MathTest {
  protected:
    void SetUp() override {
        MathTest::SetUp();
        glestest::setStateTable();
        setPasses();
        putSolidTexture(kRedTexture, 0xFF0000);
        putSolidTexture(kGreenTexture, 0x00FF00);
        platform::EGL10::setEGL(display);
        renderer = std::make_unique<CountingRenderer>();
        renderer->setRendererProperty(1, kPasses);
        renderer->begin(graphics, 0);
    }
    void TearDown() override {
        renderer.reset();
        core::MainThread::setInstance(nullptr);
        platform::EGL10::setEGL(nullptr);
        MathTest::TearDown();
    }
    PointspriteRenderer11& batcher() {
        return dynamic_cast<PointspriteRenderer11&>(*renderer->getPointspriteRenderer());
    }
    Calls drawn(const std::vector<Record>& records) {
        auto system = std::make_shared<ScriptedSystem>(kEntries, records);
        display->gl->clear();
        renderer->flushes = 0;
        renderer->drawParticles(system);
        return display->gl->calls();
    }

    std::shared_ptr<glestest::FakeDisplay> display = std::make_shared<glestest::FakeDisplay>();
    std::shared_ptr<PixelGraphics> graphics = std::make_shared<PixelGraphics>(1, 1);
    std::unique_ptr<CountingRenderer> renderer;
};

TEST_F(PointspriteTest, BatchesFlushWhenFullOnEveryPassChangeAndOnEveryTextureChange) {
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::vector<int> draws;
        int flushMaterials;
    } cases[] = {
        // One more: the entry's texture is made here, and a new texture forgets the bound pass.
        {"300 of one entry", std::vector<Record>(300, at(0, 8, 0, 0, -100, 0xFFFFFFFF)), {128, 128, 44}, 3},
        {"alternating passes",
         {at(0, 8, 0, 0, 0, 0), at(2, 8, 0, 0, 0, 0), at(0, 8, 0, 0, 0, 0), at(2, 8, 0, 0, 0, 0)},
         {1, 1, 1, 1},
         8},
        {"alternating textures of one pass",
         {at(0, 8, 0, 0, 0, 0), at(1, 8, 0, 0, 0, 0), at(0, 8, 0, 0, 0, 0)},
         {1, 1, 1},
         4},
        {"entries outside the table are skipped",
         {at(0, 8, 0, 0, 0, 0), at(5, 8, 0, 0, 0, 0), at(-1, 8, 0, 0, 0, 0)},
         {1},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh batcher state: each case starts from another pass and texture.
        batcher().renderPointSprite(0, kGreenTexture, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0);
        batcher().flush();
        Calls calls = drawn(c.records);
        EXPECT_EQ(draws(calls), c.draws);
        EXPECT_EQ(renderer->flushes, c.flushMaterials);
        EXPECT_EQ(calls.front(), "glPushMatrix()");
        EXPECT_EQ(calls.back(), "glPopMatrix()");
    }
}

TEST_F(PointspriteTest, TexturesAreBoundOnlyForEntriesWithOneAndColoursOnlyForPassesWithThem) {
    struct Case {
        const char* name;
        int32_t entry;
        int binds, colourPointers;
    } cases[] = {
        {"textured, coloured", 0, 1, 1},
        {"negative texture", 2, 0, 1},
        {"pass without vertex colours", 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn({at(1, 8, 0, 0, 0, 0)});  // leave another texture bound
        Calls calls = drawn({at(c.entry, 8, 0, 0, 0, 0xFF00FF00)});
        EXPECT_EQ(count(calls, "glBindTexture"), c.binds);
        EXPECT_EQ(count(calls, "glColorPointer"), c.colourPointers);
        EXPECT_EQ(count(calls, "glVertexPointer(3, 0x1406, 20"), 1);
        EXPECT_EQ(count(calls, "glTexCoordPointer(2, 0x1406, 20"), 1);
    }
}

TEST_F(PointspriteTest, CornersFollowTheBillboardAndTextureCoordinatesTheEntry) {
    PointspriteRenderer11& b = batcher();
    drawn({});  // the renderer takes the system's entries
    b.onCameraChanged(core::Matrix33());
    EXPECT_EQ(b.getBillboard(), (std::array<int32_t, 9>{-1024, 0, 0, 0, -1024, 0, 0, 0, -1024}));
    struct Case {
        const char* name;
        int32_t entry, size;
        std::array<float, 3> c0, c2;
        float u0, u1;
    } cases[] = {
        {"size 20, the whole width", 0, 20, {110, 60, 0}, {90, 40, 0}, 0.0f, 1.0f},
        {"size 1: zero area", 0, 1, {100, 50, 0}, {100, 50, 0}, 0.0f, 1.0f},
        {"size -4", 0, -4, {98, 48, 0}, {102, 52, 0}, 0.0f, 1.0f},
        {"the middle half", 4, 20, {110, 60, 0}, {90, 40, 0}, 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.flush();
        renderer->renderPointSprite(c.entry, c.size, 100, 50, 0, int32_t(0x80402010));
        ASSERT_EQ(b.getCount(), 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(b.vertex(0)[k], c.c0[static_cast<std::size_t>(k)]) << k;
            EXPECT_EQ(b.vertex(2)[k], c.c2[static_cast<std::size_t>(k)]) << k;
        }
        EXPECT_EQ(b.vertex(0)[3], c.u0);
        EXPECT_EQ(b.vertex(1)[3], c.u1);
        EXPECT_EQ(b.vertex(0)[4], 0.0f);
        EXPECT_EQ(b.vertex(2)[4], 1.0f);
    }
    // A camera turned a quarter about y: X = (0, 0, -1), Z = (1, 0, 0); quads span X and Y.
    core::Matrix33 turned;
    turned.X = core::Point3D(0, 0, -1024);
    turned.Z = core::Point3D(1024, 0, 0);
    b.onCameraChanged(turned);
    EXPECT_EQ(b.getBillboard(), (std::array<int32_t, 9>{0, 0, -1024, 0, -1024, 0, 1024, 0, 0}));
    b.flush();
    renderer->renderPointSprite(0, 20, 100, 50, 0, 0);
    EXPECT_EQ(b.vertex(0)[0], 100.0f);
    EXPECT_EQ(b.vertex(0)[1], 60.0f);
    EXPECT_EQ(b.vertex(0)[2], -10.0f);
    b.flush();
}

// ------------------------------------------------------------------------------------ read-back

// A renderer on a 64x64 pbuffer in a 3D frame cleared black, with a projection of its own:
// glFrustumf(-100, 100, -100, 100, 100, 10000) and an identity model-view, so eye point
// (x, y, -z) lands at screen pixel (32 + 32 * x / z, 32 - 32 * y / z) (the identity camera's
// billboard keeps quads upright and square).
class ReadBack : public glestest::ReadBack {
  public:
    ReadBack()
        : glestest::ReadBack(64, 64, kPasses, [] {
              setPasses();
              putSolidTexture(kRedTexture, 0xFF0000);
              putSolidTexture(kGreenTexture, 0x00FF00);
          }) {
        if (!ready()) return;
        std::shared_ptr<platform::GL11> gl = renderer->getGL();
        gl->glViewport(0, 0, 64, 64);
        gl->glMatrixMode(platform::gl::PROJECTION);
        gl->glLoadIdentity();
        gl->glFrustumf(-100, 100, -100, 100, 100, 10000);
        gl->glMatrixMode(platform::gl::MODELVIEW);
        gl->glLoadIdentity();
    }
    void draw(const std::vector<Record>& records) {
        renderer->drawParticles(std::make_shared<ScriptedSystem>(kEntries, records));
    }
    uint32_t pixel(int x, int y) const { return screen.pixel(x, y); }
};

TEST(PointspriteReadBack, AParticleShowsItsColourInsideItsProjectedSquareAndNotOutside) {
    ReadBack r;
    ASSERT_TRUE(r.ready());
    // Eye point (300, 200, -1000) at pixel (41.6, 25.6); size 400 spans 12.8 pixels there, so the
    // square covers x 35.2 .. 48 and y 19.2 .. 32.
    r.draw({at(2, 400, 300, 200, -1000, 0xFF20C040)});
    for (auto [x, y] : {std::pair{41, 25}, {37, 21}, {46, 21}, {37, 30}, {46, 30}})
        EXPECT_EQ(r.pixel(x, y), 0x20C040u) << x << "," << y;
    for (auto [x, y] : {std::pair{33, 25}, {50, 25}, {41, 17}, {41, 34}, {10, 10}})
        EXPECT_EQ(r.pixel(x, y), 0u) << x << "," << y;
}

TEST(PointspriteReadBack, ASpriteAfterATextureChangeIsTextured) {
    ReadBack r;
    ASSERT_TRUE(r.ready());
    // Left red, right green, both white-tinted: each shows its own texture.
    r.draw({at(0, 400, -400, 0, -1000, 0xFFFFFFFF), at(1, 400, 400, 0, -1000, 0xFFFFFFFF)});
    EXPECT_EQ(r.pixel(19, 32), 0xFF0000u);
    EXPECT_EQ(r.pixel(45, 32), 0x00FF00u);
    EXPECT_EQ(r.pixel(32, 32), 0u);
}

}  // namespace
