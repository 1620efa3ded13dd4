// The GL renderer's frame and state cache: the set-up on the first begin, presents, the state
// table's counters and material binding on a recording GL, and the frame's clears read back from
// a pbuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/app/MainThread.h"
#include "core/math/MathFixture.h"
#include "core/resources/RM.h"
#include "platform/EGL10.h"
#include "platform/RealGL11.h"
#include "platform/RecordingGL11.h"
#include "render3d/opengles/GLESFixture.h"
#include "render3d/opengles/MaterialHash.h"
#include "render3d/opengles/Object3D.h"
#include "render3d/opengles/RendererGLES11.h"
#include "render3d/opengles/TextureInfo.h"
#include "support/Pbuffer.h"
#include "support/PixelGraphics.h"

using glestest::basePass;
using glestest::Calls;
using glestest::FakeDisplay;
using glestest::setStateTable;
using render3d::opengles::RendererGLES;

namespace {

// Runs a renderer against a fake display that records EGL and GL calls as strings, then compares
// those strings, the renderer's counters and its return values. The fixture installs the state
// table and the display before it makes the renderer, and tests put pass and material tables into
// RM before naming them through properties 0 and 1. The last test leaves the fixture and reads
// pixels from a real context instead. This loop, which always reports itself suspended, is
// installed as the main thread to show that a frame is then not presented.
class SuspendedLoop : public core::MainThread {
  public:
    bool isSuspended() override { return true; }
};

// Opens the state, pass and material caches to the tests.
class Renderer : public render3d::opengles::RendererGLES11 {
  public:
    using RendererGLES::mBoundFlags;
    using RendererGLES::mStates;
    using RendererGLES::mUnitRecords;
};

// Resource ids the tests store their tables under: passes have 29 columns, materials 6 and
// backgrounds 5. Passes and materials reach a renderer through setRendererProperty, backgrounds
// through setBackground.
constexpr int32_t kPasses = 1828, kMaterials = 1885, kBackgrounds = 2006;

// Gives each test a fresh fake display and renderer. Members are destroyed in reverse order, so
// the renderer goes before the display and graphics it was used with.
class RendererGLESTest : public mathtest::MathTest {
  protected:
    // The order matters: the base creates the math statics, the state table follows, and the
    // display is installed before a renderer exists that could ask for it.
    void SetUp() override {
        MathTest::SetUp();
        setStateTable();
        platform::EGL10::setEGL(display);
        renderer = std::make_unique<Renderer>();
    }
    // Takes the display and any suspended loop out of the process-wide statics, so that neither
    // leaks into the next test. The renderer itself lives on until the fixture is destroyed.
    void TearDown() override {
        platform::EGL10::setEGL(nullptr);
        core::MainThread::setInstance(nullptr);
        MathTest::TearDown();
    }
    // Installs the pass table and a material table of one material per pass.
    void setPasses(const std::vector<std::vector<int32_t>>& rows) {
        // Rows are laid end to end, so each must hold exactly 29 cells or those after it shift.
        std::vector<int32_t> cells, materials;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            cells.insert(cells.end(), rows[i].begin(), rows[i].end());
            // A material row is a name hash, a 0 and four pass slots, with -1 for an empty slot.
            // Two passes give {100, 0, 0, -1, -1, -1} and {101, 0, 1, -1, -1, -1}.
            materials.insert(materials.end(), {int32_t(100 + i), 0, int32_t(i), -1, -1, -1});
        }
        core::RM::setResource(core::newArray<int32_t>(cells), kPasses, 4, 29, int32_t(rows.size()));
        core::RM::setResource(core::newArray<int32_t>(materials), kMaterials, 4, 6, int32_t(rows.size()));
        // The tables are named after they are stored, so that the ids lead to the new rows.
        renderer->setRendererProperty(0, kMaterials);
        renderer->setRendererProperty(1, kPasses);
    }
    // Returns a copy, so a list taken earlier keeps its contents when the recorder is cleared or
    // goes on recording.
    Calls glCalls() const { return display->gl->calls(); }

    std::shared_ptr<FakeDisplay> display = std::make_shared<FakeDisplay>();
    std::shared_ptr<PixelGraphics> graphics = std::make_shared<PixelGraphics>(1, 1);
    std::unique_ptr<Renderer> renderer;  // made once the statics and the state table exist
};

// Compares whole strings: a call with the same name but other arguments is not counted.
int count(const Calls& calls, const std::string& call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TEST_F(RendererGLESTest, TheFirstBeginSetsDisplayAndGLUpOnceAndLaterFramesOnlyWaitForNativeDrawing) {
    EXPECT_TRUE(display->calls.empty()) << "construction makes no display call";
    for (int frame = 0; frame < 3; ++frame) {
        renderer->begin(graphics, 0);
        renderer->end(0);
    }
    // The config asks for 8 bits each of red, green and blue, no alpha, 16 bits of depth and a
    // surface type of window (4).
    const Calls setUp = {"eglGetDisplay",
                         "eglInitialize",
                         "eglChooseConfig 12324=8 12323=8 12322=8 12321=0 12325=16 12339=4 ",
                         "eglCreateContext",
                         "eglCreateWindowSurface",
                         "eglMakeCurrent"};
    Calls expected = setUp;
    // Each frame adds one pair of waits, so three frames make 6 + 3 x 2 = 12 calls. Presents do
    // not appear here, as the fake counts them apart.
    for (int frame = 0; frame < 3; ++frame) expected.insert(expected.end(), {"eglWaitNative", "eglWaitGL"});
    EXPECT_EQ(display->calls, expected);
    const Calls gl = glCalls();
    ASSERT_GE(gl.size(), 3u);
    // The fog hint set to fastest, dithering off and normal rescaling on come before any other GL
    // call.
    EXPECT_EQ(Calls(gl.begin(), gl.begin() + 3),
              (Calls{"glHint(0x0C54, 0x1101)", "glDisable(0x0BD0)", "glEnable(0x803A)"}));
    // Culling and depth test go on once; the fog row is already off.
    EXPECT_EQ(count(gl, "glEnable(0x0B44)"), 1);
    EXPECT_EQ(count(gl, "glEnable(0x0B71)"), 1);
    EXPECT_EQ(count(gl, "glDisable(0x0B60)"), 0);
    EXPECT_EQ(renderer->getMode(), 2);
    // begin restarts the counters, so these are the third frame's: culling, depth test and fog
    // were all found as wanted, giving 0 applied and 3 skipped.
    EXPECT_EQ(renderer->getStateChangesApplied(), 0);
    EXPECT_EQ(renderer->getStateChangesSkipped(), 3);
}

TEST_F(RendererGLESTest, OnlyAnOpenFrameEndedWithoutFlagOneWhileTheLoopRunsIsPresented) {
    struct Case {
        const char* name;
        bool begin, suspended;
        int32_t flags;
        int presents;
    } cases[] = {
        {"end(0)", true, false, 0, 1},
        {"end(1)", true, false, 1, 0},
        {"end(0) while suspended", true, true, 0, 0},
        {"end without begin", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A display per case starts the present count at zero. It has to be installed before the
        // case's own renderer is made; the fixture's renderer plays no part here.
        auto d = std::make_shared<FakeDisplay>();
        platform::EGL10::setEGL(d);
        // Passing null removes the suspended loop of an earlier case; with no loop installed the
        // frame counts as running.
        core::MainThread::setInstance(c.suspended ? std::make_shared<SuspendedLoop>() : nullptr);
        Renderer r;
        if (c.begin) r.begin(graphics, 0);
        std::size_t before = d->gl->calls().size();
        r.end(c.flags);
        EXPECT_EQ(d->presents, c.presents);
        // An end without a begin must not set the display up late: no EGL call is made and the GL
        // record keeps its length.
        if (!c.begin) {
            EXPECT_TRUE(d->calls.empty());
            EXPECT_EQ(d->gl->calls().size(), before);
        }
    }
}

TEST_F(RendererGLESTest, BeginClearsColourFromTheGraphicsOnceAndDepthWithTheMaskRestored) {
    // 0x33, 0x66 and 0x99 are 51, 102 and 153, which over 255 give 0.2, 0.4 and 0.6. The extra
    // digits expected below are float rounding, so the strings pin the arithmetic too.
    graphics->color = static_cast<int32_t>(0xFF336699);
    renderer->begin(graphics, 3);
    const Calls gl = glCalls();
    // The first begin records its set-up ahead of the clears, so only the last eight calls are
    // compared. glClear(0x0100) clears depth and obeys the depth mask, which is why the mask is
    // opened around it.
    const Calls tail(gl.end() - 8, gl.end());
    // Depth first (through the mask, back to the cache), then the colour; the base clears
    // nothing again but depth.
    EXPECT_EQ(tail, (Calls{"glDepthMask(true)", "glClear(0x0100)", "glDepthMask(false)",
                           "glClearColor(0.200000018, 0.400000036, 0.600000024, 1)", "glClear(0x4000)",
                           "glDepthMask(true)", "glClear(0x0100)", "glDepthMask(false)"}));
    // Counted over the whole record, not just the tail, so an earlier colour clear would show up
    // as well.
    EXPECT_EQ(count(gl, "glClear(0x4000)"), 1);
}

TEST_F(RendererGLESTest, StateSwitchesGoThroughTheEnabledColumnAndCountAppliedAndSkipped) {
    renderer->begin(graphics, 0);
    // Empties the GL record but not the renderer's counters, which still hold the two switches
    // applied and the one skipped by begin.
    display->gl->clear();
    renderer->enableState(RendererGLES::STATE_BLEND);
    renderer->enableState(RendererGLES::STATE_BLEND);
    renderer->enableState(RendererGLES::STATE_VERTEX_ARRAY);
    renderer->disableState(RendererGLES::STATE_BLEND);
    // Lighting is already off, so this is the second skip of the test; the repeated blend enable
    // was the first.
    renderer->disableState(RendererGLES::STATE_LIGHTING);
    EXPECT_EQ(glCalls(), (Calls{"glEnable(0x0BE2)", "glEnableClientState(0x8074)", "glDisable(0x0BE2)"}));
    // The frame's start switched culling and depth test on and found fog off.
    EXPECT_EQ(renderer->getStateChangesApplied(), 2 + 3);
    EXPECT_EQ(renderer->getStateChangesSkipped(), 1 + 2);
    // The state table has three cells per row with the enabled flag in the last, so row 6 keeps
    // its flag in cell 6 x 3 + 2 = 20.
    EXPECT_EQ((*renderer->mStates)[6 * 3 + 2], 1);
    // A new frame finds culling and depth test still on, so nothing is applied and the count
    // starts again from 0.
    renderer->begin(graphics, 0);
    EXPECT_EQ(renderer->getStateChangesApplied(), 0);
}

TEST_F(RendererGLESTest, BindMaterialTurnsPassColumnsIntoStateAndReturnsTheOfferedPartOfItsFlags) {
    // Builds a pass from the base row by overwriting the given columns, so each case names just
    // what differs.
    auto with = [](std::initializer_list<std::pair<int, int32_t>> cells) {
        std::vector<int32_t> row = basePass();
        for (auto [c, v] : cells) row[static_cast<std::size_t>(c)] = v;
        return row;
    };
    // Offers every one of the low 16 flags, so the result shows what the pass itself wants. Cases
    // with a narrower request show the cut: generation bits 0x6000 against an offer of 0x400A
    // leave 0x4000 next to the 0x2, and the set flag 0x8 is dropped although it was offered.
    const int32_t all = 0xFFFF;
    struct Case {
        const char* name;
        std::vector<int32_t> pass;
        int32_t requested;
        int32_t result;
    } cases[] = {
        {"untextured unlit", basePass(), all, 0x2 | 0x80},
        {"lit: normals", with({{2, 1}}), all, 0x2 | 0x4 | 0x80},
        {"unit 0 set 1", with({{13, -2}, {15, 1}}), all, 0x2 | 0x408 | 0x80},
        {"unit 0 asked for no coordinates", with({{13, -2}}), 0x2, 0x2},
        {"unit 1 -2 stays on", with({{14, -2}}), all, 0x2 | 0x810 | 0x80},
        {"unit 1 -1 is off though offered", with({{14, -1}}), all, 0x2 | 0x80},
        {"generation bits replace the set flags", with({{13, -2}, {10, 0x2000}}), 0x2 | 0x2000, 0x2 | 0x2000},
        {"generated as far as offered", with({{13, -2}, {10, 0x6000}}), 0x2 | 0x4000 | 0x8, 0x2 | 0x4000},
        {"DOT3 needs light vectors", with({{9, 1}}), 0x2 | 0x40, 0x2 | 0x40},
        {"vertex colours", with({{27, 1}}), 0x2 | 0x20 | 0x80, 0x2 | 0x20 | 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new renderer has no current pass, so no case can be answered from the pass bound by
        // the case before.
        Renderer r;
        r.begin(graphics, 0);
        // The table holds one row and no material table is set. bindMaterial therefore takes the
        // index of a pass row, here 0, and not that of a material.
        core::RM::setResource(core::newArray<int32_t>(c.pass), kPasses, 4, 29, 1);
        r.setRendererProperty(1, kPasses);
        EXPECT_EQ(r.bindMaterial(0, c.requested), c.result);
    }
}

TEST_F(RendererGLESTest, RebindingTheSamePassCostsNoGLCallAndNeverLosesTheStreamsOfThePass) {
    std::vector<int32_t> lit = basePass();
    lit[2] = 1;
    lit[13] = -2;
    setPasses({lit});
    renderer->begin(graphics, 0);
    // 0xE is 0x2 | 0x4 | 0x8: positions, normals for the lit column and the first coordinate set
    // for unit 0.
    EXPECT_EQ(renderer->bindMaterial(0, 0xE), 0xE);
    display->gl->clear();
    EXPECT_EQ(renderer->bindMaterial(0, 0xE), 0xE);
    EXPECT_TRUE(glCalls().empty());
    // A caller without normals narrows the arrays; the next one with them gets them back.
    EXPECT_EQ(renderer->bindMaterial(0, 0x2 | 0x8), 0x2 | 0x8);
    // 0x8075 is the normal array. The offer lost 0x4, so the array has to go off even though the
    // pass is still the current one.
    EXPECT_EQ(count(glCalls(), "glDisableClientState(0x8075)"), 1);
    EXPECT_EQ(renderer->bindMaterial(0, 0xE), 0x2 | 0x4 | 0x8);
    // The record was last emptied after the first bind, so this single enable is the one that
    // brings the normals back.
    EXPECT_EQ(count(glCalls(), "glEnableClientState(0x8075)"), 1);
    // Changing the arrays of the current pass is not a new bind: four calls so far count as one.
    EXPECT_EQ(renderer->getMaterialBinds(), 1);
    // Forgets the current pass, so the next bind of the same row goes through in full and is
    // counted.
    renderer->flushMaterial();
    renderer->bindMaterial(0, 0xE);
    EXPECT_EQ(renderer->getMaterialBinds(), 2);
}

TEST_F(RendererGLESTest, EachUnitsParametersAndEnvironmentLandOnThatUnit) {
    std::vector<int32_t> dot3 = basePass();
    dot3[9] = 1;
    dot3[13] = -2;
    dot3[14] = -2;
    setPasses({dot3});
    renderer->begin(graphics, 0);
    // With unit 0 active at the start, a bind that trusted the active unit would put unit 1's
    // settings on unit 0. The switch to unit 1 must therefore show up in the record first.
    renderer->setActiveTexture(platform::gl::TEXTURE0);  // left active by an earlier upload
    display->gl->clear();
    renderer->bindMaterial(0, 0x2 | 0x8 | 0x10 | 0x40);
    const Calls gl = glCalls();
    // Gives the position of the first matching call, or the size of the record if there is none.
    // The chain of comparisons ends below that size, so it also proves that each call was made.
    auto at = [&](const std::string& call) {
        return static_cast<int>(std::find(gl.begin(), gl.end(), call) - gl.begin());
    };
    const int unit1 = at("glActiveTexture(0x84C1)");
    const int combine1 = at("glTexEnvf(0x2300, 0x8581, 5890)");  // SRC1_RGB = TEXTURE on unit 1
    const int unit0 = at("glActiveTexture(0x84C0)");
    const int dot3Rgb = at("glTexEnvf(0x2300, 0x8571, 34478)");  // COMBINE_RGB = DOT3_RGB
    ASSERT_LT(unit1, static_cast<int>(gl.size()));
    EXPECT_LT(unit1, combine1);
    EXPECT_LT(combine1, unit0);
    EXPECT_LT(unit0, dot3Rgb);
    EXPECT_LT(dot3Rgb, static_cast<int>(gl.size()));
}

TEST_F(RendererGLESTest, MipmapFiltersAreDemotedOnTexturesWithoutMipmapsAndKeptOnTexturesWithThem) {
    std::vector<int32_t> pass = basePass();
    pass[13] = -2;
    // GL treats a texture without its mipmap levels as incomplete under such a filter and does not
    // sample it, hence the demotion to plain LINEAR, 0x2601.
    pass[19] = 0x2703;  // LINEAR_MIPMAP_LINEAR min filter
    setPasses({pass});
    for (int mipmaps : {0, 1}) {
        SCOPED_TRACE(mipmaps);
        Renderer r;
        // Without mipmaps the unit's record is left as the constructor made it, which must count
        // as a texture that has none.
        if (mipmaps) {
            r.mUnitRecords[0] = std::make_shared<render3d::opengles::TextureInfo>();
            r.mUnitRecords[0]->hasMipmaps = 1;
        }
        r.begin(graphics, 0);
        r.setRendererProperty(1, kPasses);
        display->gl->clear();
        r.bindMaterial(0, 0x2 | 0x8);
        EXPECT_EQ(count(glCalls(), mipmaps ? "glTexParameterx(0x0DE1, 0x2801, 0x2703)"
                                           : "glTexParameterx(0x0DE1, 0x2801, 0x2601)"),
                  1);
    }
    // Demotion keeps the filter used within a level and drops the choice between levels: 0x2702,
    // nearest within a level, becomes 0x2600, while 0x2701, linear within a level, becomes 0x2601.
    // A filter without mipmaps passes through.
    const struct {
        int32_t filter, demoted;
    } filters[] = {{0x2700, 0x2600}, {0x2702, 0x2600}, {0x2701, 0x2601}, {0x2703, 0x2601}, {0x2600, 0x2600}};
    for (auto f : filters) {
        EXPECT_EQ(renderer->filterTextureFilter(0, f.filter), f.demoted);
        EXPECT_EQ(renderer->filterTextureFilter(1, f.filter), f.filter);
    }
}

TEST_F(RendererGLESTest, MaterialLookupsPassListsAndUpdatesStayInsideTheirTables) {
    setPasses({basePass(), basePass()});
    // Material 0 lists pass 0; material 1 lists pass 1. Add a third without passes and a fourth
    // naming a pass outside the table.
    core::RM::setResource(
        core::newArray<int32_t>(std::vector<int32_t>{100, 0, 0,  -1, -1, -1, 101, 0, 1, 0, -1, -1,
                                                     102, 0, -1, 0,  0,  0,  103, 0, 1, 7, 0,  0}),
        kMaterials, 4, 6, 4);
    renderer->setRendererProperty(0, kMaterials);
    EXPECT_EQ(renderer->getMaterialIDFromHash(101), 1);
    EXPECT_EQ(renderer->getMaterialIDFromHash(999), -1);
    // Slots are read in their stored order, so {1, 0, -1, -1} gives pass 1 before pass 0.
    EXPECT_EQ(renderer->getMaterialPasses(1)->vec(), (std::vector<int32_t>{1, 0}));
    // A -1 ends the list: the zeros behind it are not taken for pass 0.
    EXPECT_EQ(renderer->getMaterialPasses(2)->length(), 0);
    // Pass 7 does not exist in a table of two and ends the list as well; were it merely skipped,
    // the zeros behind it would add pass 0 twice.
    EXPECT_EQ(renderer->getMaterialPasses(3)->vec(), (std::vector<int32_t>{1}));
    // The arguments are material, slot, column and value. Slot 1 of material 1 is pass 0, which
    // material 0 lists too, so the change reaches both.
    EXPECT_EQ(renderer->updateMaterial(1, 1, 4, 0), 1);  // pass 0's depth write
    EXPECT_EQ(renderer->getMaterialPassValue(0, 4), 0);
    EXPECT_EQ(renderer->updateMaterial(2, 0, 4, 5), 0);  // no pass in that slot
    EXPECT_EQ(renderer->updateMaterial(9, 0, 4, 5), 0);  // no such material
    EXPECT_EQ(renderer->updateMaterial(3, 1, 4, 5), 0);  // pass 7 is outside the table
    // An index outside the table gives no flags at all, so a caller has no array to supply.
    EXPECT_EQ(renderer->bindMaterial(7, 0xFF), 0);
    // Property 2 changes nothing, not even the current pass.
    renderer->begin(graphics, 0);
    renderer->bindMaterial(0, 0x2);
    display->gl->clear();
    renderer->setRendererProperty(2, 2126);
    renderer->bindMaterial(0, 0x2);
    EXPECT_TRUE(glCalls().empty());
}

TEST_F(RendererGLESTest, SmallOperationsOfTheFrame) {
    EXPECT_EQ(renderer->getNextBuffer(), 1);
    EXPECT_EQ(renderer->getNextBuffer(), 2);
    EXPECT_EQ(renderer->getNextBuffer(), 3);
    EXPECT_TRUE(renderer->supports(1));
    EXPECT_FALSE(renderer->supports(0));
    EXPECT_FALSE(renderer->supports(2));
    // Ten cells are five slots of two values each, -1 marking a free one.
    core::IntArray slots = core::newArray<int32_t>(std::vector<int32_t>(10, -1));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(renderer->allocate(slots, 10 + i, i), i);
    const std::vector<int32_t> full = slots->vec();
    // A full table gives -1 and must stay untouched, which the comparison with the saved copy
    // checks.
    EXPECT_EQ(renderer->allocate(slots, 99, 99), -1);
    EXPECT_EQ(slots->vec(), full);
    // Freeing slot 2 makes it the one free slot, so the next allocation must return 2.
    renderer->deallocate(slots, 2);
    EXPECT_EQ(renderer->allocate(slots, 42, 7), 2);
    EXPECT_STREQ(renderer->createMesh(1)->getClassName(), "render3d.opengles.Mesh11");
    EXPECT_STREQ(renderer->createMesh(2)->getClassName(), "render3d.opengles.SkinnedMesh11");
    EXPECT_EQ(render3d::opengles::materialNameHash(std::u16string_view(u"belt")),
              render3d::opengles::materialNameHash(std::string_view("belt")));
    // The hash multiplies by 31 and adds each character: b, e, l, t are 98, 101, 108, 116, giving
    // 3020043 or 0x2E150B. Wide and narrow strings must agree, or names would miss their table
    // rows.
    EXPECT_EQ(render3d::opengles::materialNameHash(std::string_view("belt")), 0x2E150B);
}

TEST(RendererGLESReadBack, BeginClearsToTheGraphicsColourWithoutABackgroundAndToTheRowColourWithOne) {
    // There is no fixture here, so the math statics have to be made by hand before a renderer is.
    mathtest::createMathStatics();
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{1, int32_t(0xFF30A050), -1, -1, 1024}),
                          kBackgrounds, 4, 5, 1);
    for (bool background : {false, true}) {
        SCOPED_TRACE(background);
        setStateTable();  // a new context starts with GL's defaults
        testsupport::Pbuffer screen(64, 48);
        ASSERT_TRUE(screen.egl);
        platform::EGL10::setEGL(screen.egl);
        auto graphics = std::make_shared<PixelGraphics>(1, 1);
        graphics->color = static_cast<int32_t>(0xFF336699);
        {
            // Every call of the renderer checked against the real GL.
            auto recorder = std::make_shared<platform::RecordingGL11>(std::make_shared<platform::RealGL11>());
            recorder->setCheckErrors(true);
            // Set before the renderer's first begin, so that its set-up calls are checked for
            // errors as well.
            screen.egl->setGL(recorder);
            Renderer r;
            // The clear happens in begin, so the background has to be chosen first. Its row colour
            // then replaces the one from the graphics.
            if (background) r.setBackground(kBackgrounds, 0);
            r.begin(graphics, 3);
            ASSERT_TRUE(r.isGLReady());
            // Pixels are read through the renderer's own GL, which exists once begin has made the
            // context.
            screen.gl = std::make_shared<platform::RecordingGL11>(r.getGL());
            // Two points near opposite corners and the centre of the 64 x 48 surface show that the
            // clear reaches across it.
            for (auto [x, y] : {std::pair{2, 2}, {61, 45}, {32, 24}})
                EXPECT_EQ(screen.pixel(x, y), background ? 0x30A050u : 0x336699u);
            EXPECT_EQ(recorder->errors(), Calls{});
            EXPECT_EQ(recorder->glGetError(), 0);
            r.end(0);
            EXPECT_EQ(screen.egl->presentCount(), 1);
            // Shut down while the pbuffer's display is still installed; the inner scope ends the
            // renderer's life before the display is withdrawn.
            r.shutDown();
        }
        // The message is evaluated only when the check fails, so failures[0] is never read from an
        // empty list.
        EXPECT_TRUE(screen.failures.empty()) << screen.failures[0];
        platform::EGL10::setEGL(nullptr);
    }
}

}  // namespace
