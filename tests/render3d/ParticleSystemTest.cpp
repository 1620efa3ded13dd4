// The particle pool: life and death, emission modes, drag, colours, the enumeration, the full
// pool, the renderer's one system, and definition rows it refuses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "render3d/AbstractRenderer.h"
#include "render3d/ParticleSystem3D.h"
#include "support/ResourceBytes.h"

using core::Point3D;
using core::math::FM;
using render3d::ParticleSystem3D;
using P = render3d::ParticleSystem3D;

namespace {

// Ids under which the tables are registered. The system is built from the first two, while a
// definition row names the colour and sequence tables in its own cells.
constexpr int32_t kSprites = 60, kDefinitions = 61, kColours = 62, kSequence = 63;
constexpr int32_t ONE = FM::ONE;

using Row = std::vector<int32_t>;

// A still, white particle of 30 ticks, one per emission, with no follow-ups.
Row baseRow() {
    // Starts from zeros and then sets the cells where 0 would be refused or would mean something
    // else.
    Row r(P::DEFINITION_COLUMNS, 0);
    r[P::D_SEQUENCE] = -1;
    // Lives are fixed point, so a tick takes off ONE and not 1.
    r[P::D_LIFE] = 30 * ONE;
    r[P::D_COUNT] = 1;
    r[P::D_START_SIZE] = r[P::D_END_SIZE] = 100;
    // As a colour, -1 is 0xFFFFFFFF, opaque white. A definition has three start colours, and
    // giving them one value makes the choice among them irrelevant.
    r[P::D_START_COLOUR] = r[P::D_START_COLOUR + 1] = r[P::D_START_COLOUR + 2] = -1;
    r[P::D_END_COLOUR] = -1;
    r[P::D_COLOUR_TABLE] = -1;
    // These cells hold definition rows, so 0 would name the first row; -1 is what means no
    // follow-up.
    r[P::D_DEATH] = r[P::D_DEATH2] = r[P::D_TRAIL] = -1;
    // A drag of ONE leaves the velocity unchanged, whereas the 0 from the fill would scale it
    // away.
    r[P::D_DRAG_MIN] = r[P::D_DRAG_MAX] = ONE;
    // With mode 4 a particle keeps the velocity passed to addParticle and gets no push of its own,
    // which makes positions easy to predict.
    r[P::D_MODE] = 4;
    return r;
}

// Takes the row by value, so the caller's row is not changed. The columns are not checked and must
// lie below the row's size.
Row with(Row r, std::map<int32_t, int32_t> cells) {
    for (auto [c, v] : cells) r[static_cast<std::size_t>(c)] = v;
    return r;
}

// The row count follows from the number of cells. A width of 0 is allowed and gives 0 rows without
// dividing by zero, which is how a table that exists but is empty gets registered.
void putTable(int32_t id, int32_t columns, const std::vector<int32_t>& cells) {
    core::RM::setResource(core::newArray<int32_t>(cells), id, 4, columns,
                          columns ? static_cast<int32_t>(cells.size()) / columns : 0);
}

class Particles : public mathtest::MathTest {
  protected:
    void SetUp() override {
        MathTest::SetUp();
        testsupport::freshResources();
        ParticleSystem3D::ParticleSystem3D_globalStaticCreate();
        // The sink captures the fixture, so TearDown has to restore the old one before the log
        // member is destroyed.
        oldSink = debug::Debug::setSink([this](const std::string& l) { log.push_back(l); });
        // Four sprite entries: texture, u, v, w, h, pass.
        putTable(kSprites, 6, {1,  0, 0, 1024, 1024, 2, 2, 0, 0, 512,  512,  2,
                               -1, 0, 0, 1024, 1024, 2, 3, 0, 0, 1024, 1024, 3});
        // The colour table is one row of four columns, while the sequence after it is four rows of
        // one column: colours are read along a row, sequence steps down the rows.
        putTable(kColours, 4,
                 {int32_t(0xFF000001), int32_t(0xFF000002), int32_t(0xFF000003), int32_t(0xFF000004)});
        putTable(kSequence, 1, {1, 2, 3, 0});
    }
    void TearDown() override {
        debug::Debug::setSink(oldSink);
        core::RM::reset();
        MathTest::TearDown();
    }
    // Joins the rows into one table and registers it under the same id as before, so a later call
    // replaces the earlier definitions. Rows must have the full width or the cells after them
    // would shift.
    ParticleSystem3D make(const std::vector<Row>& rows) {
        std::vector<int32_t> cells;
        for (const Row& r : rows) cells.insert(cells.end(), r.begin(), r.end());
        putTable(kDefinitions, P::DEFINITION_COLUMNS, cells);
        return ParticleSystem3D(kSprites, kDefinitions);
    }
    // A slot counts as live while its life is 0 or more, so a particle in its last tick is still
    // included. This can differ from getAlive when particles were emitted during a tick.
    static std::vector<int32_t> liveSlots(const ParticleSystem3D& s) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < ParticleSystem3D::MAX_PARTICLES; ++i)
            if (s.particle(i)[P::P_LIFE] >= 0) out.push_back(i);
        return out;
    }
    // Resets first, so it can be called repeatedly, but it leaves the enumeration at its end. Code
    // that wants records afterwards must reset again.
    static int32_t countRecords(ParticleSystem3D& s) {
        s.resetEnumeration();
        int32_t n = 0;
        while (s.zptr_enumerate()) ++n;
        return n;
    }
    std::vector<std::string> log;
    debug::Debug::Sink oldSink;
};

TEST_F(Particles, LivesThirtyTicksDiesOnTheThirtyFirstAndEmitsBothFollowUps) {
    // Row 0 moves by (3, 0, 0) a tick; rows 1 and 2 are its follow-ups.
    ParticleSystem3D s = make({with(baseRow(), {{P::D_DEATH, 1}, {P::D_DEATH2, 2}}),
                               with(baseRow(), {{P::D_SPRITE, 1}}), with(baseRow(), {{P::D_SPRITE, 2}})});
    s.addParticle(0, Point3D(0, 0, 0), Point3D(3, 0, 0));
    EXPECT_EQ(countRecords(s), 1) << "before the first tick";
    for (int t = 1; t <= 30; ++t) {
        s.tick();
        EXPECT_EQ(s.particle(0)[P::P_X], 3 * t) << "moved in tick " << t;
        EXPECT_EQ(s.getAlive(), 1);
        // After tick t the life is 30 - t ticks. At t = 30 it is 0: the particle has still moved
        // and still counts as alive, but it is no longer drawn.
        EXPECT_EQ(countRecords(s), t < 30 ? 1 : 0) << "after tick " << t;
    }
    EXPECT_EQ(s.particle(0)[P::P_LIFE], 0);
    s.tick();
    // The first follow-up takes the freed slot 0 and waits; the second, in slot 1, is aged and
    // moved in the same tick.
    EXPECT_EQ(s.getAlive(), 1);
    EXPECT_EQ(liveSlots(s), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(s.particle(0)[P::P_DEFINITION], 1);
    EXPECT_EQ(s.particle(1)[P::P_DEFINITION], 2);
    // The 31st tick does not move the dying particle, so the follow-ups start at 30 * 3 = 90. Slot
    // 1 has then moved once by the inherited velocity, giving 93.
    EXPECT_EQ(s.particle(0)[P::P_X], 90);
    EXPECT_EQ(s.particle(1)[P::P_X], 93);
    for (int32_t slot : {0, 1}) EXPECT_EQ(s.particle(slot)[P::P_X] - s.particle(slot)[P::P_PREV], 3);
}

TEST_F(Particles, ADeathEmissionOfSeveralParticlesAllStartFromTheDyingOne) {
    // The dying particle's slot is handed to the first new particle, whose push along x changes
    // that slot's velocity; the later ones must still start from the dying particle's.
    ParticleSystem3D s =
        make({with(baseRow(), {{P::D_LIFE, ONE}, {P::D_DEATH, 1}}), with(baseRow(), {{P::D_COUNT, 3},
                                                                                     {P::D_LIFE, 5 * ONE},
                                                                                     {P::D_MODE, 0},
                                                                                     {P::D_DIRECTION, ONE},
                                                                                     {P::D_SPEED_MIN, 10},
                                                                                     {P::D_SPEED_MAX, 10}})});
    // A life of ONE reaches 0 in the first tick, where the particle moves to (11, 22, 33), and
    // runs out in the second, which emits the three new ones.
    s.addParticle(0, Point3D(10, 20, 30), Point3D(1, 2, 3));
    s.tick();
    s.tick();
    ASSERT_EQ(liveSlots(s), (std::vector<int32_t>{0, 1, 2}));
    using V = std::vector<int32_t>;
    auto pos = [&](int slot) {
        const int32_t* p = s.particle(slot);
        return V{p[0], p[1], p[2]};
    };
    auto vel = [&](int slot) {
        const int32_t* p = s.particle(slot);
        // The pool stores positions and not a separate velocity here: cells 0 to 2 are the current
        // point, 3 to 5 the previous one, and their difference is the velocity.
        return V{p[0] - p[3], p[1] - p[4], p[2] - p[5]};
    };
    EXPECT_EQ(pos(0), (V{11, 22, 33})) << "emitted in place, not yet moved";
    // The inherited (1, 2, 3) plus a push of 10 along x gives (11, 2, 3) for the three particles.
    // Had the later ones read slot 0 after it was refilled, their x velocity would be 21. Slots 1
    // and 2 have also moved once, from (11, 22, 33) to (22, 24, 36).
    for (int slot : {0, 1, 2}) EXPECT_EQ(vel(slot), (V{11, 2, 3})) << slot;
    for (int slot : {1, 2}) EXPECT_EQ(pos(slot), (V{22, 24, 36})) << slot;
}

TEST_F(Particles, RingsOfBothSignsTurnOppositeWaysInTheirPlane) {
    const std::vector<Row> rows = {
        with(baseRow(), {{P::D_COUNT, 8}, {P::D_MODE, 2}, {P::D_SPEED_MIN, 100}, {P::D_SPEED_MAX, 100}}),
        with(baseRow(), {{P::D_COUNT, -8}, {P::D_MODE, 2}, {P::D_SPEED_MIN, 100}, {P::D_SPEED_MAX, 100}})};
    ParticleSystem3D s = make(rows);
    s.addParticle(0, Point3D(0, 0, 0));
    s.addParticle(1, Point3D(0, 0, 0));
    // The sign of the count chooses the turning direction and its size the number of particles, so
    // the first ring fills slots 0 to 7 and the second 8 to 15. Neighbours are 128 angle units
    // apart, 1024 over the eight steps.
    for (int k = 0; k < 8; ++k) {
        const int32_t* pos = s.particle(k);
        const int32_t* neg = s.particle(8 + k);
        const int32_t vx = pos[0] - pos[3], vy = pos[1] - pos[4], vz = pos[2] - pos[5];
        EXPECT_EQ(vx, (100 * FM::cos(k * 128)) >> FM::FIX) << k;
        EXPECT_EQ(vy, 0);
        EXPECT_EQ(vz, (100 * FM::sin(k * 128)) >> FM::FIX) << k;
        EXPECT_EQ(neg[0] - neg[3], vx) << k;
        EXPECT_EQ(neg[1] - neg[4], 0);
        // Computed from the negative angle and not as -vz, because the right shift rounds down and
        // the two can differ by one.
        EXPECT_EQ(neg[2] - neg[5], (100 * FM::sin(-k * 128)) >> FM::FIX) << k;
    }
    // Checks the sign directly at k = 2, independent of the formulas above, which would also agree
    // if the sine were 0 throughout.
    EXPECT_GT(s.particle(2)[2] - s.particle(2)[5], 0);
    EXPECT_LT(s.particle(10)[2] - s.particle(10)[5], 0);
}

TEST_F(Particles, DragScalesTheVelocityEveryTickAndGravityAddsToY) {
    struct Case {
        int32_t drag, gravity;
        std::vector<int32_t> xs, ys;
    } cases[] = {
        {ONE, 0, {64, 128, 192}, {0, 0, 0}},
        {512, 0, {32, 48, 56}, {0, 0, 0}},
        {ONE, -2, {64, 128, 192}, {-2, -6, -12}},
    };
    for (const Case& c : cases) {
        // Equal drag limits leave no range to draw from. The drag acts before the move: with 512
        // the speed goes 64, 32, 16, 8, so x reads 32, 48, 56. Gravity -2 builds up as -2, -4, -6
        // and gives y of -2, -6, -12.
        ParticleSystem3D s = make(
            {with(baseRow(), {{P::D_DRAG_MIN, c.drag}, {P::D_DRAG_MAX, c.drag}, {P::D_GRAVITY, c.gravity}})});
        s.addParticle(0, Point3D(0, 0, 0), Point3D(64, 0, 0));
        for (std::size_t t = 0; t < c.xs.size(); ++t) {
            s.tick();
            EXPECT_EQ(s.particle(0)[P::P_X], c.xs[t]) << "drag " << c.drag << " tick " << t + 1;
            EXPECT_EQ(s.particle(0)[P::P_X + 1], c.ys[t]) << "gravity " << c.gravity << " tick " << t + 1;
        }
    }
}

TEST_F(Particles, ModeZeroPushesAlongTheDirectionAtTheDrawnSpeed) {
    ParticleSystem3D s = make({with(baseRow(), {{P::D_MODE, 0},
                                                {P::D_SPEED_MIN, 200},
                                                {P::D_SPEED_MAX, 200},
                                                {P::D_DIRECTION, 0},
                                                {P::D_DIRECTION + 1, ONE},
                                                {P::D_DIRECTION + 2, -ONE / 2}})});
    s.addParticle(0, Point3D(5, 5, 5), Point3D(1, 0, 0));
    const int32_t* p = s.particle(0);
    // Read before a tick, so emission itself must set the previous point. The push is direction
    // times speed over ONE: y gets 200, z gets -512 * 200 / 1024 = -100, and x keeps the inherited
    // 1.
    EXPECT_EQ((std::vector<int32_t>{p[0] - p[3], p[1] - p[4], p[2] - p[5]}),
              (std::vector<int32_t>{1, 200, -100}));
}

TEST_F(Particles, AFullPoolOverwritesTheLeastLifeSearchingFromTheCursor) {
    ParticleSystem3D s = make({baseRow(), with(baseRow(), {{P::D_LIFE, 2 * ONE}})});
    for (int i = 0; i < ParticleSystem3D::MAX_PARTICLES; ++i) s.addParticle(0, Point3D(0, 0, 0));
    EXPECT_EQ(s.getSlotCursor(), ParticleSystem3D::MAX_PARTICLES - 1);
    // Two short lives at slots 10 and 200; the search starts at the cursor (255) and wraps.
    auto shortLife = [&](int slot) { const_cast<int32_t*>(s.particle(slot))[P::P_LIFE] = 3; };
    shortLife(200);
    shortLife(10);
    s.addParticle(1, Point3D(7, 0, 0));
    EXPECT_EQ(s.particle(10)[P::P_DEFINITION], 1) << "the first of two equal least lives from the cursor";
    EXPECT_EQ(s.particle(200)[P::P_DEFINITION], 0);
    EXPECT_EQ(s.getSlotCursor(), ParticleSystem3D::MAX_PARTICLES - 1) << "a full cycle ends where it began";
    // Slot 10 now holds a life of 2 * ONE, which is above the 3 left in slot 200, so the next
    // victim is slot 200.
    s.addParticle(1, Point3D(8, 0, 0));
    EXPECT_EQ(s.particle(200)[P::P_DEFINITION], 1);
}

TEST_F(Particles, TheEnumerationBlendsColourAndSizeAndStopsUntilReset) {
    ParticleSystem3D s = make({with(baseRow(), {{P::D_LIFE, 4 * ONE},
                                                {P::D_START_SIZE, 400},
                                                {P::D_END_SIZE, 0},
                                                {P::D_START_COLOUR, int32_t(0xFF0000FF)},
                                                {P::D_START_COLOUR + 1, int32_t(0xFF0000FF)},
                                                {P::D_START_COLOUR + 2, int32_t(0xFF0000FF)},
                                                {P::D_END_COLOUR, int32_t(0x00FF0000)}}),
                               with(baseRow(), {{P::D_LIFE, 4 * ONE},
                                                {P::D_PREMULTIPLY, 1},
                                                {P::D_START_COLOUR, int32_t(0x80FF0000)},
                                                {P::D_START_COLOUR + 1, int32_t(0x80FF0000)},
                                                {P::D_START_COLOUR + 2, int32_t(0x80FF0000)},
                                                {P::D_END_COLOUR, int32_t(0x80FF00FF)}})});
    s.addParticle(0, Point3D(10, 20, 30));
    s.addParticle(1, Point3D(0, 0, 0));
    // With three quarters of the life left, the size is 400 * 3 / 4 = 300. Alpha and blue fall
    // from 255 to 191, or 0xBF, and red rises to 63, or 0x3F.
    s.tick();  // life 3 of 4
    s.resetEnumeration();
    core::IntArray rec = s.zptr_enumerate();
    ASSERT_TRUE(rec);
    EXPECT_EQ((*rec)[0], 0);
    EXPECT_EQ((*rec)[1], 300);
    EXPECT_EQ((*rec)[2], 10);
    EXPECT_EQ((*rec)[4], 30);
    EXPECT_EQ(static_cast<uint32_t>((*rec)[5]), 0xBF3F00BFu) << "a quarter of the way to the end colour";
    EXPECT_EQ((*rec)[6], 1);
    // This call overwrites the record that rec points to, so the first particle's values have to
    // be read before it.
    core::IntArray second = s.zptr_enumerate();
    EXPECT_EQ(second, rec) << "one reused record";
    // Premultiplied: red 255 * alpha 128 >> 8, blue a quarter of the way up then premultiplied.
    EXPECT_EQ(static_cast<uint32_t>((*rec)[5]), 0x807F001Fu);
    EXPECT_FALSE(s.zptr_enumerate());
    EXPECT_FALSE(s.zptr_enumerate()) << "still empty until resetEnumeration";
    s.resetEnumeration();
    EXPECT_TRUE(s.zptr_enumerate());
}

TEST_F(Particles, AColourTableRowIsWalkedOnceALifeAndTheSequenceStepsTheSprite) {
    ParticleSystem3D s = make(
        {with(baseRow(), {{P::D_LIFE, 4 * ONE}, {P::D_COLOUR_TABLE, kColours}, {P::D_SEQUENCE, kSequence}})});
    s.addParticle(0, Point3D(0, 0, 0));
    std::vector<uint32_t> colours;
    std::vector<int32_t> sprites;
    // Reads before ticking, so the lives seen are 4, 3, 2 and 1, one for each colour of the row.
    // The sprite goes from entry 0 to sequence[1] = 2, then to sequence[3] = 0, and so alternates.
    for (int t = 0; t < 4; ++t) {
        s.resetEnumeration();
        core::IntArray rec = s.zptr_enumerate();
        ASSERT_TRUE(rec) << t;
        colours.push_back(static_cast<uint32_t>((*rec)[5]));
        sprites.push_back((*rec)[0]);
        s.tick();
    }
    EXPECT_EQ(colours, (std::vector<uint32_t>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}));
    EXPECT_EQ(sprites, (std::vector<int32_t>{0, 2, 0, 2})) << "entry = sequence[(entry + 1) mod rows]";
}

TEST_F(Particles, ABulletFactorAboveOneKeepsTheLifeFractionInRange) {
    ParticleSystem3D s = make({with(baseRow(), {{P::D_START_COLOUR, int32_t(0xFFFFFFFF)},
                                                {P::D_START_COLOUR + 1, int32_t(0xFFFFFFFF)},
                                                {P::D_START_COLOUR + 2, int32_t(0xFFFFFFFF)},
                                                {P::D_END_COLOUR, 0}})});
    s.addParticle(0, Point3D(0, 0, 0), Point3D(8, 0, 0));
    // The previous point is x = -8, so three times the step of 8 lands on -8 + 24 = 16. The
    // position may run past the particle, but the colour and size must stay at their start values.
    s.setBulletFactor(3 * ONE);
    s.resetEnumeration();
    core::IntArray rec = s.zptr_enumerate();
    ASSERT_TRUE(rec);
    EXPECT_EQ(static_cast<uint32_t>((*rec)[5]), 0xFFFFFFFFu) << "no wrapped alpha";
    EXPECT_EQ((*rec)[1], 100);
    EXPECT_EQ((*rec)[2], 16) << "the drawn point extrapolates with the bullet factor";
}

TEST_F(Particles, BadDefinitionRowsAreRefusedWithoutACrash) {
    struct Case {
        const char* what;
        std::map<int32_t, int32_t> cells;
    } cases[] = {
        {"life 0 is not above 0", {{P::D_LIFE, 0}}},
        {"particle count of 0", {{P::D_MODE, 1}, {P::D_COUNT, 0}}},
        {"sprite entry 4 outside", {{P::D_SPRITE, 4}}},
        {"sprite sequence table 99", {{P::D_SEQUENCE, 99}}},
        {"colour table 98", {{P::D_COLOUR_TABLE, 98}}},
        {"death definition 5", {{P::D_DEATH, 5}}},
        {"second death definition 2", {{P::D_DEATH2, 2}}},
        {"trail definition 9", {{P::D_TRAIL, 9}}},
    };
    // Table 98 is registered without cells and 99 is not registered, so the cases cover both an
    // empty table and a missing one.
    putTable(98, 0, {});
    for (const Case& c : cases) {
        log.clear();
        // The good row in front shows that a refused row does not spoil its neighbours. With two
        // rows, definition 2 is the first index out of range.
        ParticleSystem3D s = make({baseRow(), with(baseRow(), c.cells)});
        EXPECT_TRUE(s.isDefinitionUsable(0)) << c.what;
        EXPECT_FALSE(s.isDefinitionUsable(1)) << c.what;
        s.addParticle(1, Point3D(0, 0, 0));
        s.tick();
        EXPECT_EQ(s.getAlive(), 0) << c.what;
        bool named = false;
        // Looks for the reason as a part of the line, so the rest of the message may change
        // without breaking the test.
        for (const std::string& l : log) named |= l.find(c.what) != std::string::npos;
        EXPECT_TRUE(named) << c.what;
    }
    // A table of the wrong width has no usable row; unknown rows emit nothing.
    putTable(kDefinitions, 26, Row(26, 1));
    ParticleSystem3D narrow(kSprites, kDefinitions);
    EXPECT_EQ(narrow.getDefinitionCount(), 0);
    narrow.addParticle(0, Point3D(0, 0, 0));
    narrow.addParticle(-1, Point3D(0, 0, 0));
    narrow.tick();
    EXPECT_EQ(narrow.getAlive(), 0);
}

TEST_F(Particles, TrailsFollowWhileTheLifeIsAboveTheThreshold) {
    ParticleSystem3D s =
        make({with(baseRow(), {{P::D_LIFE, 4 * ONE}, {P::D_TRAIL, 1}, {P::D_TRAIL_THRESHOLD, 2 * ONE}}),
              with(baseRow(), {{P::D_LIFE, 100 * ONE}})});
    s.addParticle(0, Point3D(0, 0, 0), Point3D(1, 0, 0));
    for (int t = 0; t < 4; ++t) s.tick();
    // Lives after the ticks: 3, 2, 1, 0; a trail is added while above 2 (after tick 1 only).
    EXPECT_EQ(liveSlots(s).size(), 2u);
}

class RendererParticles : public Particles {};

// Gives the operations empty bodies so that the base can be instantiated. Unlike the recording
// renderer it leaves isParticleScene alone, because the base's answer is what the test asks for.
class PlainRenderer : public render3d::AbstractRenderer {
  public:
    void reloadObject(int32_t, int32_t) override {}
    void defineTexture(int32_t) override {}
    void lockTexture(int32_t) override {}
    void setLightColor(int32_t, int32_t, int32_t) override {}
    void drawObjectScaled(int32_t, const core::Matrix33&, const Point3D&, const Point3D*) override {}
    void drawParticles(const std::shared_ptr<render3d::IParticleSystem3D>&) override {}
    void drawLine(const Point3D&, const Point3D&, int32_t) override {}
    int32_t updateMaterial(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    void flushTextureLRU(int32_t) override {}
    void flush() override {}
};

TEST_F(RendererParticles, TheFirstCallMakesTheSystemAndTheSceneIsTheParticleScene) {
    // Called for its side effect of registering the definitions; the system it returns is dropped.
    make({baseRow()});
    PlainRenderer r;
    EXPECT_FALSE(r.getParticleSystem());
    auto first = r.createParticleSystem(kSprites, kDefinitions);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getMaxParticles(), 256);
    EXPECT_EQ(r.createParticleSystem(1, 2), first) << "later calls ignore their tables";
    // Takes index 0, so the particle scene gets index 1 and cannot be mistaken for a default of 0.
    r.createScene(1, 0, 0);
    const int32_t scene = r.addParticleSystem();
    EXPECT_EQ(scene, 1);
    EXPECT_TRUE(r.isParticleScene(1));
    EXPECT_FALSE(r.isParticleScene(0));
    r.clearScenes();
    EXPECT_FALSE(r.isParticleScene(1));
    EXPECT_EQ(r.getParticleSystem(), first) << "clearScenes keeps the system";
}

}  // namespace
