// Region trees built from writer-made layout tables: hiding, picking exactly and by nearness,
// conditions and their reports, world bounds, searches, drawing order and guarded child ranges.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "Entry.h"
#include "Pack.h"
#include "core/app/ActionHandler.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "layout/Region.h"
#include "layout/RegionHandler.h"
#include "support/RecordingGraphics.h"
#include "support/ResourceFolder.h"

using layout::Region;

namespace {

// x, y, w, h, child count, first child, type, visual, visible, enabled, activate, click.
using Row = std::array<int32_t, 12>;

// Resource ids of the four tables SetUp puts into the pack. kTree is a well-formed tree; the other
// three each carry a child range that Region must refuse.
constexpr int kTree = 5;
constexpr int kSelfCover = 6;
constexpr int kAncestorCover = 7;
constexpr int kPastTable = 8;

// Answers conditions from a map the test can change between updates, counts how often each word is
// asked and lists the ids reported as changed, in order, with repeats kept.
class Handler : public layout::RegionHandler {
  public:
    std::map<int32_t, bool> answers;
    std::map<int32_t, int> asked;
    std::vector<int32_t> changed;
    // A word without an answer counts as false. It is looked up with find, so asking adds nothing
    // to answers, while asked gains a key for every word that reaches the handler, which lets a
    // test prove that a word was not asked.
    bool evaluateCondition(int32_t word) override {
        ++asked[word];
        auto it = answers.find(word);
        return it != answers.end() && it->second;
    }
    void onRegionStateChanged(const std::shared_ptr<Region>& r) override { changed.push_back(r->getId()); }
};

// Joins the rows into one cell list for an integer table 12 columns wide. The row order matters: a
// region's id is its row index, and a region's children are the consecutive rows that begin at its
// first-child column.
respack::Entry table(const std::vector<Row>& rows) {
    std::vector<int32_t> cells;
    for (const auto& r : rows) cells.insert(cells.end(), r.begin(), r.end());
    return respack::Entry::intTable(12, static_cast<int>(rows.size()), cells);
}

// Writes, loads and builds everything anew for each test, so a test may remove regions or change
// answers without touching the next one.
class Regions : public ResourceFolder {
  protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        core::Rect::Rect_globalStaticCreate();
        core::Point::Point_globalStaticCreate();
        Region::Region_globalStaticCreate();
        respack::Pack pack;
        // 0 root (10,20 200x100) -> 1, 2, 3, 4.
        //   1 type 5 at (0,0 50x50), enabled by 31, click 7 -> 5 (type 5 at 5,5 10x10, click 7)
        //   2 type 5 at (40,0 50x50), overlaps 1 from x 40 to 50; click 8
        //   3 type 2 (invisible) -> 6 (type 5, visible condition 32)
        //   4 type 6 at (100,60 20x20), visible by 33, sprite visual -> 7 (type 6, 2,3 4x4)
        pack.put(kTree, table({{10, 20, 200, 100, 4, 1, 1, -1, 0, 0, 0, 0},
                               {0, 0, 50, 50, 1, 5, 5, -1, 0, 31, 0, 7},
                               {40, 0, 50, 50, 0, 0, 5, 12, 0, 0, 0, 8},
                               {0, 60, 50, 30, 1, 6, 2, -1, 0, 0, 0, 0},
                               {100, 60, 20, 20, 1, 7, 6, core::RM::encodeSprite(3, 1), 33, 0, 0, 0},
                               {5, 5, 10, 10, 0, 0, 5, -1, 0, 0, 0, 7},
                               {0, 0, 50, 30, 0, 0, 5, -1, 32, 0, 0, 0},
                               {2, 3, 4, 4, 0, 0, 6, -1, 0, 0, 0, 0}}));
        // Two children from row 0 on would be rows 0 and 1, so the root's range includes the root
        // itself.
        pack.put(kSelfCover,
                 table({{0, 0, 9, 9, 2, 0, 1, -1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 1, -1, 0, 0, 0, 0}}));
        // Row 0 has row 1 as its child, and row 1 names row 0 as its own: followed blindly, the
        // two would nest without end.
        pack.put(kAncestorCover,
                 table({{0, 0, 9, 9, 1, 1, 1, -1, 0, 0, 0, 0}, {0, 0, 9, 9, 1, 0, 1, -1, 0, 0, 0, 0}}));
        // Three children from row 1 on would be rows 1 to 3, but the table ends at row 1.
        pack.put(kPastTable,
                 table({{0, 0, 9, 9, 3, 1, 1, -1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 1, -1, 0, 0, 0, 0}}));
        // The order is fixed: the pack must be written before loadAll can read it, and the tables
        // must be loaded before Region::create asks for kTree. A failed load ends SetUp here, and
        // the test body is not run.
        write(pack);
        ASSERT_GE(loadAll(), 0);
        root = Region::create(kTree, 0);
        // With all three answers true, region 1 is enabled and regions 4 and 6 are visible by
        // their own conditions. This update already asks each word once, so the counts in asked
        // start from 1 in the tests.
        handler.answers = {{31, true}, {32, true}, {33, true}};
        root->updateConditions(handler, actions);
    }

    Handler handler;
    core::ActionHandler actions;
    Region::Ref root;
};

}  // namespace

// The point (20,90) is (10,70) inside the root, which both region 3 (y 60 to 89) and region 6
// cover. Only the invisible parent keeps region 6 from being found.
TEST_F(Regions, InvisibleTypeHidesItsSubtreeButItsConditionsUpdate) {
    // Region 6 lies inside the type-2 region 3: never picked, never drawn.
    EXPECT_EQ(root->pick(10 + 10, 20 + 70, 5), nullptr);
    EXPECT_EQ(root->pickNearest(10 + 10, 20 + 70, 5, 5), nullptr);
    RecordingGraphics g;
    // The graphics object lives on the stack, so the pointer gets a deleter that does nothing; the
    // default one would delete a local variable.
    auto gp = std::shared_ptr<RecordingGraphics>(&g, [](auto*) {});
    root->getRegion(3)->draw(gp);
    EXPECT_TRUE(g.calls.empty());
    // This one question comes from SetUp's update: the walk over the conditions went down into
    // region 3 although it is hidden.
    EXPECT_EQ(handler.asked[32], 1);
    handler.answers[32] = false;
    root->updateConditions(handler, actions);
    EXPECT_EQ(handler.asked[32], 2);
    EXPECT_FALSE(root->getRegion(6)->isVisible());
}

TEST_F(Regions, EdgesOverlapsAndDistances) {
    struct Case {
        int x, y, type, maxDistance;
        int pick, nearest;  // ids, -1 none
    };
    // Screen coordinates; root at (10,20). Region 1 spans x 10..59, region 2 x 50..99, both y 20..69.
    const Case cases[] = {
        {15, 25, 5, 1, 5, 5},     // inside region 5 (15..24): the child before its parent
        {30, 30, 5, 1, 1, 1},     // only region 1
        {55, 30, 5, 1, 2, 2},     // the overlap: the later sibling
        {100, 30, 5, 1, -1, 2},   // right edge of region 2: outside, but at distance 0
        {60, 70, 5, 1, -1, 2},    // bottom edge: the same
        {103, 30, 5, 3, -1, -1},  // 3 away (x gap 3 + y gap 0): exactly the maximum is not found
        {103, 30, 5, 4, -1, 2},   // below a maximum of 4
        {103, 72, 5, 6, -1, 2},   // gaps add: 3 + 2 = 5
        {113, 83, 6, 1, 7, 7},    // region 7 in region 4
    };
    // An id of -1 stands for a null result. The nearest search keeps its best candidate and
    // distance in statics, so each case also checks that they are back at their start values; a
    // leftover could decide the next search.
    for (const auto& c : cases) {
        auto p = root->pick(c.x, c.y, c.type);
        auto n = root->pickNearest(c.x, c.y, c.type, c.maxDistance);
        EXPECT_EQ(p ? p->getId() : -1, c.pick) << c.x << "," << c.y;
        EXPECT_EQ(n ? n->getId() : -1, c.nearest) << c.x << "," << c.y;
        EXPECT_EQ(Region::sBestPick, nullptr);
        EXPECT_EQ(Region::sBestPickDistance, 0x7fffffff);
    }
    // A disabled region is skipped by both.
    handler.answers[31] = false;
    // With region 1 off nothing else qualifies at (30,30): region 5 ends at x 24 and region 2
    // begins at x 50, both farther away than the maximum of 1 allows.
    root->updateConditions(handler, actions);
    EXPECT_EQ(root->pick(30, 30, 5), nullptr);
    EXPECT_EQ(root->pickNearest(30, 30, 5, 1), nullptr);
}

TEST_F(Regions, EnabledChangeIsReportedOnceAndVisibilityNever) {
    EXPECT_TRUE(handler.changed.empty());
    handler.answers[31] = false;
    handler.answers[33] = false;  // region 4 hides: no report
    root->updateConditions(handler, actions);
    // Conditions 31 and 33 both turned false, yet only region 1 is listed, since 31 is an enabled
    // condition and 33 a visible one.
    EXPECT_EQ(handler.changed, std::vector<int32_t>{1});
    // The answers are the same as before, so this update must add no second report.
    root->updateConditions(handler, actions);
    EXPECT_EQ(handler.changed, std::vector<int32_t>{1});
    // Switching back on is a change too, hence a second entry for region 1.
    handler.answers[31] = true;
    root->updateConditions(handler, actions);
    EXPECT_EQ(handler.changed, (std::vector<int32_t>{1, 1}));
    EXPECT_FALSE(root->getRegion(4)->isVisible());
    EXPECT_EQ(handler.asked.count(0), 0u);  // condition 0 is never asked
}

// World coordinates add up the offsets of the region and all its ancestors. For region 7 that is
// 10 for the root, 100 for region 4 and 2 of its own, so left is 112.
TEST_F(Regions, WorldBoundsAndCentreOfAGrandchild) {
    core::Rect r;
    ASSERT_TRUE(root->getWorldBounds(7, r));
    EXPECT_EQ(r.left, 10 + 100 + 2);
    EXPECT_EQ(r.top, 20 + 60 + 3);
    EXPECT_EQ(r.getWidth(), 4);
    core::Rect byRef;
    // The overload that takes a region instead of an id must give the same bounds.
    ASSERT_TRUE(root->getWorldBounds(root->getRegion(7), byRef));
    EXPECT_EQ(byRef.left, r.left);
    core::Point c;
    ASSERT_TRUE(root->getWorldCenter(5, c));
    // Root 10, region 1 adds 0, region 5 adds 5, and half of its width of 10 adds another 5: 20.
    EXPECT_EQ(c.x, 10 + 5 + 5);
    EXPECT_EQ(c.y, 20 + 5 + 5);
    // No row 99 exists; an unknown id gives false.
    EXPECT_FALSE(root->getWorldBounds(99, r));
}

TEST_F(Regions, SearchesByClickActionAndType) {
    std::vector<Region::Ref> byClick, byType;
    root->findRegionsByClickAction(7, byClick);
    ASSERT_EQ(byClick.size(), 1u);  // region 1 for its subtree; region 5 is not gathered too
    EXPECT_EQ(byClick[0]->getId(), 1);
    // Unlike the click search, this one goes on below a match: region 5 follows its parent 1. The
    // order is depth first, parent before children, and region 6 is found although its parent is
    // invisible.
    root->findRegionsByType(5, byType);
    std::vector<int32_t> ids;
    for (auto& r : byType) ids.push_back(r->getId());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 5, 2, 6}));
    EXPECT_EQ(root->findRegionByClickAction(8)->getId(), 2);
    EXPECT_EQ(root->getRegion(6)->getId(), 6);
    // The argument is a region id and the result a position: the root's children are 1, 2, 3, 4,
    // so region 3 is at index 2.
    EXPECT_EQ(root->getChildIndex(3), 2);
}

TEST_F(Regions, DrawClipsTranslatesAndRestoresTheColour) {
    RecordingGraphics g;
    auto gp = std::shared_ptr<RecordingGraphics>(&g, [](auto*) {});
    // A colour unlike any the regions use, so that its return after each image shows up in the
    // recorded calls.
    g.color = 0x11223344;
    root->getRegion(2)->setColor(0xFF00FF00);
    // Only region 4 is scaled. Its sprite is then drawn at the centre of its box, 100 + 20 / 2 =
    // 110 and 60 + 20 / 2 = 70.
    root->getRegion(4)->setDrawingScale(2048);
    root->draw(gp);
    // A region is clipped in its parent's coordinates before the translation for its children, and
    // both are undone in reverse order. Regions without children push no translation, those
    // without a visual set no colour, and the invisible region 3 leaves no trace.
    const std::vector<std::string> expected = {"pushClip",
                                               "clipRect 10,20,200,100",
                                               "pushTranslation",
                                               "translate 10,20",
                                               "pushClip",
                                               "clipRect 0,0,50,50",
                                               "pushTranslation",
                                               "translate 0,0",
                                               "pushClip",
                                               "clipRect 5,5,10,10",
                                               "popClip",
                                               "popTranslation",
                                               "popClip",
                                               "pushClip",
                                               "clipRect 40,0,50,50",
                                               "setColor FF00FF00",
                                               "drawImage 12,40,0",
                                               "setColor 11223344",
                                               "popClip",
                                               "pushClip",
                                               "clipRect 100,60,20,20",
                                               "setColor FFFFFFFF",
                                               "drawSpriteScaled 3,110,70,1,3,2048",
                                               "setColor 11223344",
                                               "pushTranslation",
                                               "translate 100,60",
                                               "pushClip",
                                               "clipRect 2,3,4,4",
                                               "popClip",
                                               "popTranslation",
                                               "popClip",
                                               "popTranslation",
                                               "popClip"};
    EXPECT_EQ(g.calls, expected);
}

// A bad range is dropped whole, not shortened: in both tables row 1 alone would be a valid child,
// yet the root gets none.
TEST_F(Regions, ChildRangesThatLoopOrPassTheTableGiveNoChildren) {
    EXPECT_EQ(Region::create(kSelfCover, 0)->getNumChildren(), 0);
    EXPECT_EQ(Region::create(kPastTable, 0)->getNumChildren(), 0);
    // The child is built, its range back to the root is refused.
    auto a = Region::create(kAncestorCover, 0);
    ASSERT_EQ(a->getNumChildren(), 1);
    EXPECT_EQ(a->getChild(0)->getNumChildren(), 0);
}

TEST_F(Regions, RemoveChildAndFramesWithoutASprite) {
    auto one = root->getRegion(1);  // one child, region 5
    one->removeChild(root->getRegion(7));
    EXPECT_EQ(one->getNumChildren(), 1);  // not its child: kept
    one->removeChild(root->getRegion(5));
    EXPECT_EQ(one->getNumChildren(), 0);
    // The later children move up: 1, 2, 3, 4 becomes 1, 3, 4, so index 1 now holds region 3.
    root->removeChild(root->getRegion(2));
    ASSERT_EQ(root->getNumChildren(), 3);
    EXPECT_EQ(root->getChild(1)->getId(), 3);
    // Visual -1: one frame, frame 0, and setFrame leaves it alone.
    auto none = root->getRegion(3);
    EXPECT_EQ(none->getNumFrames(), 1);
    EXPECT_EQ(none->getFrame(), 0);
    none->setFrame(2);
    EXPECT_EQ(none->getVisual(), -1);
    auto sprite = root->getRegion(4);
    // The frame comes from the visual, encodeSprite(3, 1). Setting frame 0 must keep sprite 3 and
    // change just the frame part.
    EXPECT_EQ(sprite->getFrame(), 1);
    sprite->setVisualFrame(0);
    EXPECT_EQ(sprite->getVisual(), core::RM::encodeSprite(3, 0));
}
