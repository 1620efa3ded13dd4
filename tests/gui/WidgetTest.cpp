// Widget trees built from writer-made widget-type and widget-node tables: ids, conditions, the
// recursive text and image, tree operations, searches, sibling navigation and child heights.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Entry.h"
#include "Pack.h"
#include "core/app/ActionHandler.h"
#include "core/math/Rect.h"
#include "gui/Widget.h"
#include "support/ResourceFolder.h"

using gui::Widget;
using respack::Entry;

namespace {

// Packs small widget-type and node tables into a resource file, loads them, and builds widget
// trees whose shape, ids, flags and answers are then checked. Fixture tests that need a table-made
// tree call build(), which starts at a node row and follows its child and sibling links; the
// others put trees together by hand with addChild. The node tables refer to type rows by index, so
// a change to the order of the type rows changes the meaning of the trees. Unique ids come from a
// counter shared by the whole process, so tests compare them with the root's id and not with fixed
// numbers, save for one test that needs a fresh process.
constexpr int kTypes = 5;
constexpr int kNodes = 6;
constexpr int kLoopNodes = 7;
constexpr int kDeepNodes = 8;
constexpr int kDeepRows = 30000;

// Conditions answered from a table of ids; the others as the base handler answers them.
class Conditions : public core::ActionHandler {
  public:
    std::map<int32_t, bool> answers;
    // The map is keyed by the id that getCondition takes out of the word, not by the word itself.
    // Looking it up with find adds no entry, so an id without an answer goes on to the base
    // handler instead of turning into a stored false.
    bool evaluateCondition(int32_t word) override {
        auto it = answers.find(getCondition(word));
        return it != answers.end() ? it->second : core::ActionHandler::evaluateCondition(word);
    }
};

// One widget type with only the columns these tests care about. Text and image default to -1 for
// none, while enabled and visible default to condition 2, which no test puts in the answer map, so
// the base handler decides it.
struct TypeRow {
    int type = 0, font = 0, text = -1, image = -1, selectable = 0, enabled = 2, visible = 2, click = 0,
        contentType = 0, fixedHeight = 0;
};

// Each row becomes TYPE_COLUMNS cells laid end to end, with zeros in the columns that are not
// named here. The indices are the column positions the widget code reads, so they must follow any
// change to the table layout.
std::vector<int32_t> typeCells(const std::vector<TypeRow>& rows) {
    std::vector<int32_t> cells;
    for (const auto& r : rows) {
        std::vector<int32_t> c(Widget::TYPE_COLUMNS, 0);
        c[0] = r.type, c[1] = r.font, c[2] = r.text, c[3] = r.image, c[7] = r.selectable;
        c[9] = r.enabled, c[10] = r.visible, c[13] = r.click, c[19] = r.fixedHeight, c[26] = r.contentType;
        cells.insert(cells.end(), c.begin(), c.end());
    }
    return cells;
}

// Node rows (unused, first child, next sibling, unused, type).
std::vector<int32_t> nodeCells(const std::vector<std::array<int32_t, 3>>& rows) {
    // The input triple is first child, next sibling, type row, and -1 ends a chain. For example
    // {4, 2, 1} becomes 0, 4, 2, 0, 1: the first child is row 4, the next sibling row 2, the type
    // row 1.
    std::vector<int32_t> cells;
    for (const auto& [first, next, type] : rows) cells.insert(cells.end(), {0, first, next, 0, type});
    return cells;
}

class Widgets : public ResourceFolder {
  protected:
    // The base set-up runs first, and the pack must be written before loadAll can read it. The
    // assertion is fatal, so a failed load skips the test body instead of letting it build from
    // tables that are not there.
    void SetUp() override {
        ResourceFolder::SetUp();
        respack::Pack pack;
        // 0 container, 1 selectable button (enabled by condition 10), 2 label taking the text,
        // 3 picture-or-text taking text and image, 4 selectable with enabled condition 0,
        // 5 visible by condition 11, 6 wrapped text in font 0.
        pack.put(kTypes, Entry::intTable(Widget::TYPE_COLUMNS, 7,
                                         typeCells({{.type = 4},
                                                    {.type = 4, .selectable = 1, .enabled = 10, .click = -1},
                                                    {.type = 2, .contentType = 1},
                                                    {.type = 3, .contentType = 3},
                                                    {.type = 4, .selectable = 1, .enabled = 0},
                                                    {.type = 4, .visible = 11},
                                                    {.type = 1}})));
        // 0 root -> 1, 2, 3; 1 -> 4 (label); 3 -> 5 -> 6 (picture); 2 a leaf of type 4.
        pack.put(
            kNodes,
            Entry::intTable(
                5, 7,
                nodeCells(
                    {{1, -1, 0}, {4, 2, 1}, {-1, 3, 4}, {5, -1, 5}, {-1, -1, 2}, {6, -1, 0}, {-1, -1, 3}})));
        // Row 1's child is row 0 again: a loop through the child chain.
        pack.put(kLoopNodes, Entry::intTable(5, 2, nodeCells({{1, -1, 0}, {0, -1, 0}})));
        // Each row's only child is the next row: no loop, every row once, but far too deep a tree.
        std::vector<std::array<int32_t, 3>> chain(kDeepRows, {-1, -1, 0});
        // Stops one short of the end so that the last row keeps -1 as its first child. The chain
        // thus has 29999 links and ends without pointing outside the table.
        for (int i = 0; i + 1 < kDeepRows; ++i) chain[i][0] = i + 1;
        pack.put(kDeepNodes, Entry::intTable(5, kDeepRows, nodeCells(chain)));
        write(pack);
        ASSERT_GE(loadAll(), 0);
    }

    // Each call makes new widgets and moves the shared id counter on, so two trees from the same
    // table never share ids.
    Widget::Ref build(int table = kNodes, int row = 0) {
        auto root = std::make_shared<Widget>();
        root->initWidget(kTypes, table, row);
        return root;
    }

    // gtest makes a new fixture object for each test, so answers set in one test do not reach the
    // next.
    Conditions handler;
};

}  // namespace

TEST(WidgetIds, FirstWidgetOfARunIsOne) {
    // Marks the child process. If the counter is already above zero there too, the assertion on
    // this variable fails the test instead of starting yet another process.
    constexpr const char* kFresh = "VORTANA_WIDGET_IDS_FRESH";
    if (Widget::sNextUniqueID != 0) {
        // Other tests of this process made widgets: the check runs alone in a process of its own.
        ASSERT_EQ(std::getenv(kFresh), nullptr) << "widgets were made before any test ran";
        // Runs this same program again through the Linux link to its own executable, with the
        // filter naming only this test. The filter must follow a renaming of the test: one that
        // matches nothing runs no tests, which gtest by default reports as success.
        const std::string run = std::string(kFresh) + "=1 '" +
                                std::filesystem::read_symlink("/proc/self/exe").string() +
                                "' --gtest_filter=WidgetIds.FirstWidgetOfARunIsOne >/dev/null 2>&1";
        EXPECT_EQ(std::system(run.c_str()), 0) << "the run of this test alone failed";
        return;
    }
    Widget a, b;
    EXPECT_EQ(a.getUniqueID(), 1);
    EXPECT_EQ(b.getUniqueID(), 2);
}

TEST_F(Widgets, TreeShapeFromNodeRowsAndIdsCountUp) {
    auto root = build();
    ASSERT_EQ(root->getNumChildren(), 3);
    EXPECT_EQ(root->getChild(0)->getWidgetID(), 1);
    EXPECT_EQ(root->getChild(0)->getChild(0)->getWidgetType(), 2);
    EXPECT_EQ(root->getChild(2)->getChild(0)->getChild(0)->getWidgetID(), 6);
    EXPECT_EQ(root->getChild(1)->getNumChildren(), 0) << "a leaf has no child array";

    // Every widget got the next id, depth first; a rebuilt tree gets new ones.
    const int first = root->getUniqueID();
    // Depth first means the button's label is numbered before the button's sibling. The seven
    // nodes take first to first + 6, which is why a second tree must start above first + 6.
    EXPECT_EQ(root->getChild(0)->getUniqueID(), first + 1);
    EXPECT_EQ(root->getChild(0)->getChild(0)->getUniqueID(), first + 2);
    EXPECT_EQ(root->getChild(1)->getUniqueID(), first + 3);
    EXPECT_EQ(root->getChild(0)->getParentUniqueID(), first);
    EXPECT_EQ(root->getParentUniqueID(), 0);
    EXPECT_GT(build()->getUniqueID(), first + 6);
}

TEST_F(Widgets, ALoopingNodeTableBuildsAFiniteTree) {
    // Row 0 leads to row 1 and row 1 back to row 0. At most two widgets may come out, one for each
    // row, and the builder has to log that it cut the loop.
    auto root = build(kLoopNodes);
    int widgets = 0;
    for (Widget::Ref w = root; w; w = w->getChild(0)) ++widgets;
    EXPECT_LE(widgets, 2);
    EXPECT_FALSE(logLines.empty());
}

TEST_F(Widgets, ANodeTreeDeeperThanTheBuilderHoldsIsCutWithOneLine) {
    auto root = build(kDeepNodes);
    int depth = 0;
    for (Widget::Ref w = root; w; w = w->getChild(0)) ++depth;
    // The root sits at depth 0 and is counted as well, hence the extra one. The log must hold a
    // single line, however many rows are left out below the cut.
    EXPECT_EQ(depth, Widget::MAX_TREE_DEPTH + 1);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("nest deeper than"), std::string::npos) << logLines[0];
}

TEST_F(Widgets, ConditionsSetVisibilityAndEnabledFlags) {
    auto root = build();
    auto button = root->getChild(0);    // enabled by condition 10
    auto never = root->getChild(1);     // enabled condition 0
    auto hideable = root->getChild(2);  // visible by condition 11

    // The steps depend on their order, since handleConditions reports a change of visibility
    // against the state the step before left. Step three hides the widget and is reported, step
    // four repeats the same answers and is not, and step five shows it again and is.
    struct Step {
        bool c10, c11;
        bool reported;
        bool buttonEnabled, hideableVisible, hideableEnabled;
    } steps[] = {
        {true, true, false, true, true, true},
        {false, true, false, false, true, true},    // enabled flag alone: not reported
        {false, false, true, false, false, false},  // losing visibility disables too
        {false, false, false, false, false, false},
        {true, true, true, true, true, true},
    };
    for (const auto& s : steps) {
        // Replaces the whole map, so only ids 10 and 11 are answered here and other conditions
        // still reach the base handler.
        handler.answers = {{10, s.c10}, {11, s.c11}};
        EXPECT_EQ(root->handleConditions(handler), s.reported) << s.c10 << s.c11;
        EXPECT_EQ(button->isEnabled(), s.buttonEnabled);
        EXPECT_EQ(hideable->isVisible(), s.hideableVisible);
        EXPECT_EQ(hideable->isEnabled(), s.hideableEnabled);
        EXPECT_TRUE(never->isVisible());
        EXPECT_FALSE(never->isEnabled()) << "enabled condition 0 never enables";
    }
    // A condition word of -1 names no condition and is false.
    button->setEnabledCondition(-1);
    root->handleConditions(handler);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(Widgets, TextAndImageGoToTheFirstTakerOnEachPath) {
    // Two different numbers are sent down so that a text stored as an image, or the reverse, would
    // show. The root and the plain containers have content type 0 and let the values pass to their
    // descendants.
    auto root = build();
    root->setTextRecursive(77);
    root->setImageRecursive(88);
    auto label = root->getChild(0)->getChild(0);                 // content type 1
    auto picture = root->getChild(2)->getChild(0)->getChild(0);  // content type 3, below a container
    EXPECT_EQ(label->getText(), 77);
    EXPECT_EQ(picture->getText(), 77);
    EXPECT_EQ(picture->getImage(), 88);
    EXPECT_EQ(label->getImage(), -1) << "content type 1 takes no image";
    EXPECT_EQ(root->getChild(1)->getText(), -1);
}

TEST_F(Widgets, TypeRowFlags) {
    auto root = build();
    auto button = root->getChild(0);
    EXPECT_TRUE(button->isSelectable());
    EXPECT_TRUE(button->isClickable()) << "click action -1 makes a widget clickable";
    EXPECT_EQ(button->getClickAction(), -1);
    button->setClickAction(0);
    EXPECT_FALSE(button->isClickable());
    EXPECT_FALSE(root->isSelectable());
    // No call to handleConditions has been made on this tree, so apart from the FLAG_SHOWN bits
    // the root must have no flags at all.
    EXPECT_EQ(root->getFlags() & ~Widget::FLAG_SHOWN, 0) << "a container without conditions run";
}

TEST_F(Widgets, SearchesArePreOrderAndFindWidgetsStoresMatchesOnly) {
    auto root = build();
    root->getChild(0)->setMenuItemID(4);
    EXPECT_EQ(root->findByWidgetType(0), root);
    EXPECT_EQ(root->findByWidgetType(3), root->getChild(2)->getChild(0)->getChild(0));
    EXPECT_EQ(root->findByID(2), root->getChild(1));
    EXPECT_EQ(root->findByMenuItemID(4), root->getChild(0));
    EXPECT_EQ(root->findByClickAction(-1), root->getChild(0));
    EXPECT_EQ(root->findFirst(Widget::FLAG_SELECTABLE), root->getChild(0));
    EXPECT_EQ(root->findFirst(4, -1), root->getChild(1));
    EXPECT_EQ(root->find(root->getChild(2)->getUniqueID()), root->getChild(2));
    // Type 1 occurs only in type row 6, which no node uses. findByType looks at the type column,
    // while findByWidgetType looks at the index of the type row.
    EXPECT_EQ(root->findByType(1), nullptr);

    // The answer is the index after the last slot filled, not the number of matches. Type row 0
    // has two nodes, the root and node row 5: from slot 0 the answer is 2, with one slot it stops
    // at 1, and from slot 3 of 4 only one fits and the answer is 4. A start equal to the capacity
    // stores nothing and comes back unchanged.
    struct Case {
        int typeRow, capacity, start, answer;
    } cases[] = {{0, 4, 0, 2}, {0, 1, 0, 1}, {0, 4, 3, 4}, {0, 4, 4, 4}, {6, 4, 0, 0}};
    for (const auto& c : cases) {
        auto out = core::newArray<Widget::Ref>(static_cast<std::size_t>(c.capacity));
        EXPECT_EQ(root->findWidgetsByWidgetType(c.typeRow, out, c.start), c.answer) << c.typeRow;
        for (int i = 0; i < c.capacity; ++i) {
            auto w = (*out)[i];
            if (i < c.start || i >= c.answer)
                EXPECT_EQ(w, nullptr) << "slot " << i << " holds a widget that does not match";
            else
                EXPECT_EQ(w->getWidgetType(), c.typeRow);
        }
    }
    auto two = core::newArray<Widget::Ref>(2);
    EXPECT_EQ(root->findWidgetsByWidgetType(0, two, 0), 2);
    EXPECT_EQ((*two)[0], root);
    EXPECT_EQ((*two)[1], root->getChild(2)->getChild(0));
}

TEST_F(Widgets, AddSetAndRemoveChildren) {
    auto parent = std::make_shared<Widget>();
    auto a = std::make_shared<Widget>(), b = std::make_shared<Widget>(), c = std::make_shared<Widget>();
    parent->addChild(a);
    parent->addChild(c);
    // Inserting at 1 moves c from index 1 to 2, and the loop below checks that the stored child
    // indices were renumbered along with the array.
    parent->addChild(1, b);
    parent->addChild(5, std::make_shared<Widget>());  // past the end: ignored
    parent->addChild(nullptr);
    ASSERT_EQ(parent->getNumChildren(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parent->getChild(i)->getChildIndex(), i);
        EXPECT_EQ(parent->getChild(i)->getParentUniqueID(), parent->getUniqueID());
    }
    EXPECT_EQ(parent->getChild(1), b);
    parent->setChild(3, a);  // outside the array: ignored
    EXPECT_EQ(parent->getNumChildren(), 3);

    parent->removeChild(b);
    ASSERT_EQ(parent->getNumChildren(), 2);
    EXPECT_EQ(parent->getChild(1), c);
    EXPECT_EQ(c->getChildIndex(), 1);
    EXPECT_EQ(b->getChildIndex(), -1);
    EXPECT_EQ(b->getParentUniqueID(), 0);

    // With one child, only that child is removed; a stranger leaves it in place.
    auto single = std::make_shared<Widget>(), only = std::make_shared<Widget>();
    single->addChild(only);
    single->removeChild(b);
    ASSERT_EQ(single->getNumChildren(), 1);
    EXPECT_EQ(single->getChild(0), only);
    single->removeChild(only);
    EXPECT_EQ(single->getNumChildren(), 0);
    EXPECT_EQ(only->getParentUniqueID(), 0);
}

TEST_F(Widgets, SiblingNavigationWraps) {
    auto root = std::make_shared<Widget>(), list = std::make_shared<Widget>();
    // The list needs a parent of its own, because sibling searches answer none when the widget
    // they are called on has no parent, as the last check shows with root.
    root->addChild(list);
    std::vector<Widget::Ref> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(std::make_shared<Widget>());
        items.back()->setSelectable(i != 2);
        list->addChild(items.back());
    }
    const int sel = Widget::FLAG_SELECTABLE;
    EXPECT_EQ(list->getNextSiblingOf(items[1], sel, false), items[3]) << "skips the unselectable";
    EXPECT_EQ(list->getNextSiblingOf(items[3], sel, false), nullptr);
    EXPECT_EQ(list->getNextSiblingOf(items[3], sel, true), items[0]);
    EXPECT_EQ(list->getPrevSiblingOf(items[0], sel, true), items[3]);
    EXPECT_EQ(list->getPrevSiblingOf(items[0], sel, false), nullptr);
    EXPECT_EQ(list->getPrevSiblingOf(items[3], 0, false), items[2]) << "flags 0 match any";
    // No other item matches this flag, so the wrapping search goes all the way round and ends at
    // the item it started from.
    EXPECT_EQ(list->getNextSiblingOf(items[0], Widget::FLAG_ENABLED, true), items[0]);

    auto alone = std::make_shared<Widget>(), one = std::make_shared<Widget>();
    root->addChild(alone);
    alone->addChild(one);
    EXPECT_EQ(alone->getNextSiblingOf(one, 0, true), one);
    EXPECT_EQ(alone->getPrevSiblingOf(one, 0, true), one);
    EXPECT_EQ(alone->getNextSiblingOf(one, 0, false), nullptr);
    EXPECT_EQ(root->getNextSiblingOf(list, 0, true), nullptr) << "a parent without a parent answers none";
}

TEST_F(Widgets, ChildHeightsSkipHiddenChildren) {
    auto parent = std::make_shared<Widget>();
    EXPECT_EQ(parent->getMinChildHeight(), 0);
    EXPECT_EQ(parent->getMaxChildHeight(), 0);
    std::vector<Widget::Ref> kids;
    // 20 and 21 differ by one pixel and still count as even heights, while 40 does not. Hiding the
    // third child therefore turns the answer from false to true.
    for (int h : {20, 21, 40}) {
        kids.push_back(std::make_shared<Widget>());
        kids.back()->getBounds()->set(0, 0, 10, h);
        parent->addChild(kids.back());
    }
    EXPECT_EQ(parent->getMinChildHeight(), 20);
    EXPECT_EQ(parent->getMaxChildHeight(), 40);
    EXPECT_FALSE(parent->hasEvenChildHeights());
    kids[2]->setVisible(false);
    EXPECT_TRUE(parent->hasEvenChildHeights());
    EXPECT_EQ(parent->getMaxChildHeight(), 21);
    EXPECT_EQ(parent->getVisibleChildCount(), 2);
    // The index is exclusive: the search from 3 begins at child 2, finds it hidden and settles on
    // child 1.
    EXPECT_EQ(parent->getPrevVisibleChild(3), kids[1]);
    for (auto& k : kids) k->setVisible(false);
    EXPECT_EQ(parent->getMinChildHeight(), 0) << "no visible row has no height";
    // With children present but all hidden, the maximum stays at INT_MIN, unlike the 0 given for a
    // widget without children. Code that uses this height must allow for both.
    EXPECT_EQ(parent->getMaxChildHeight(), INT_MIN);
    EXPECT_EQ(parent->getPrevVisibleChild(3), nullptr);
}

TEST_F(Widgets, ScrollIndicatorsKeepTheHeightsOfRealImages) {
    // The node table stands in as an image here, and its 7 rows give the height 7. The second call
    // depends on this one: only a height that is already set can show that a negative reference
    // leaves it alone.
    Widget::setScrollIndicators(kNodes, -1);
    EXPECT_EQ(Widget::sScrollIndicatorUpImage, kNodes);
    EXPECT_EQ(Widget::sScrollIndicatorUpHeight, 7);
    EXPECT_EQ(Widget::sScrollIndicatorDownImage, -1);
    EXPECT_EQ(Widget::sScrollIndicatorDownHeight, 0);
    Widget::setScrollIndicators(-1, -1);
    EXPECT_EQ(Widget::sScrollIndicatorUpHeight, 7) << "a negative reference keeps the height";
}
