// Menu changes on writer-made menu tables: the order of the hooks, deferred changes, pushes and
// pops with the remembered selection, hidden menus, the caller chain and ids the table lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Entry.h"
#include "Pack.h"
#include "base/Format.h"
#include "core/math/FM.h"
#include "gui/Widget.h"
#include "menu/Menu.h"
#include "support/ResourceFolder.h"

using respack::Entry;

namespace {

// Resource ids of the tables. The definitions row lists the ids of the other tables, so
// setMenuDefinitions needs just the one id.
constexpr int kDefinitions = 20, kMenus = 21, kItems = 22, kSoftkeys = 23, kTypes = 24, kNodes = 25;
constexpr int kBigDefinitions = 26, kBigMenus = 27;
constexpr int ENTRY = 40, EXIT = 41, CLICK = 50;

int32_t A(int id, int p) { return core::ActionHandler::createAction(id, p); }

// A game object reduced to the menu: it records every hook and every action word it is asked to run.
class TestMenu : public menu::Menu {
  public:
    std::vector<std::string> log;
    // Makes getContainerFor return null, to test where an item goes when no container is named.
    bool noContainer = false;

    // The word is recorded but not run: no base call follows, so an entry, exit or click action
    // cannot change the menu behind a test's back.
    void executeAction(int32_t word) override {
        log.push_back(core::msg("action ", getAction(word), " ", getActionParam(word)));
    }
    // Recorded and then passed on, so that the transition itself runs with the values of the real
    // menu.
    int32_t getTransitionEffect(int32_t a, int32_t b) override {
        log.push_back(core::msg("effect ", a, " ", b));
        return menu::Menu::getTransitionEffect(a, b);
    }
    int32_t getTransitionEffectFrames(int32_t a, int32_t b) override {
        log.push_back(core::msg("frames ", a, " ", b));
        return menu::Menu::getTransitionEffectFrames(a, b);
    }
    void onPreMenuChanged(int32_t a, int32_t b) override { log.push_back(core::msg("pre ", a, " ", b)); }
    void onMenuCreated(const WidgetRef&, int32_t m) override { log.push_back(core::msg("created ", m)); }
    void createCustomMenu(const WidgetRef&, int32_t m, int32_t id) override {
        log.push_back(core::msg("custom ", m, " ", id));
    }
    void itemCreated(const WidgetRef& w) override { log.push_back(core::msg("item ", w->getMenuItemID())); }
    void onPostMenuChanged(int32_t m) override { log.push_back(core::msg("post ", m)); }
    void onMenuTransitionFinished(int32_t m, int32_t d) override { log.push_back(core::msg("finished ", m)); }
    WidgetRef getContainerFor(const WidgetRef& root, const WidgetRef&) override {
        return noContainer ? nullptr : root;
    }

    // Hands over the journal and empties it, so the next check sees just what happened since.
    // Calling it twice for one event loses the entries.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    // Sets the selection directly, which leaves no activate action in the journal.
    void select(WidgetRef w) { mSelection = std::move(w); }
    // The test expects mLeftSoftkey at the bottom right and mRightSoftkey at the bottom left, so
    // the names do not tell the side of the screen.
    WidgetRef softkey(int k) { return k == 0 ? mLeftSoftkey : mRightSoftkey; }
};

// One row of the widget type table; columns not set here stay 0. The rows must have exactly
// TYPE_COLUMNS values, because SetUp strings them together into one flat table.
std::vector<int32_t> typeRow(int type, int selectable, int rememberable, int click) {
    std::vector<int32_t> c(gui::Widget::TYPE_COLUMNS, 0);
    c[0] = type, c[7] = selectable, c[8] = rememberable, c[9] = 2, c[10] = 2, c[13] = click;
    return c;
}

// Builds four small menus and a table of 130, loads them and hands the small set to a fresh menu.
// No menu is open yet, so a test starts with changeMenu.
class Menus : public ResourceFolder {
  protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        respack::Pack pack;
        pack.put(kDefinitions,
                 Entry::intTable(1, 8, {kMenus, kItems, kSoftkeys, kTypes, kNodes, -1, -1, -1}));
        // Menus: root node, softkeys 0 and 1, entry and exit action, custom menu, flags.
        pack.put(kMenus, Entry::intTable(7, 4, {0, -1, -1, A(ENTRY, 0), A(EXIT, 0), -1, 0,  //
                                                2, 0,  1,  A(ENTRY, 1), A(EXIT, 1), 7,  1,  //
                                                0, -1, -1, A(ENTRY, 2), A(EXIT, 2), -1, 0,  //
                                                0, -1, -1, -1,          A(EXIT, 3), -1, 1}));
        // Menu 1: two buttons with a plain container between them; menu 3 one button.
        std::vector<int32_t> items;
        // Appends one item row: the node it is built from comes first, the click action in the
        // sixth column and the owning menu last.
        auto item = [&](int node, int click, int menu) {
            items.insert(items.end(), {node, -1, -1, -1, -1, click, 2, 2, menu});
        };
        // Node 1 is the selectable button and node 3 the plain container. Menu 1 thus gets item
        // ids 0, -1 and 1, and the button of menu 3 gets 0. Menus 0 and 2 have no items.
        item(1, A(CLICK, 0), 1);
        item(3, 0, 1);
        item(1, A(CLICK, 1), 1);
        item(1, A(CLICK, 2), 3);
        pack.put(kItems, Entry::intTable(9, 4, items));
        pack.put(kSoftkeys, Entry::intTable(5, 2, {0, -1, -1, A(19, 0), 2, 0, -1, -1, A(11, 0), 2}));
        // The first type row is neither selectable nor rememberable, the second is both. The last
        // column of a node row picks between them: node 1 ends in 1, the other three in 0.
        std::vector<int32_t> types = typeRow(4, 0, 0, 0);
        for (int32_t v : typeRow(4, 1, 1, -1)) types.push_back(v);
        pack.put(kTypes, Entry::intTable(gui::Widget::TYPE_COLUMNS, 2, types));
        // 0 empty root, 1 button, 2 root with one child 3.
        pack.put(kNodes,
                 Entry::intTable(5, 4, {0, -1, -1, 0, 0, 0, -1, -1, 0, 1, 0, 3, -1, 0, 0, 0, -1, -1, 0, 0}));
        // 130 menus: ids above 127 do not fit the callers' signed bytes.
        pack.put(kBigDefinitions,
                 Entry::intTable(1, 8, {kBigMenus, kItems, kSoftkeys, kTypes, kNodes, -1, -1, -1}));
        std::vector<int32_t> big;
        // Each of these menus has the empty root, no softkeys, no actions and no items, since only
        // the id matters.
        for (int i = 0; i < 130; ++i) big.insert(big.end(), {0, -1, -1, -1, -1, -1, 0});
        pack.put(kBigMenus, Entry::intTable(7, 130, big));
        write(pack);
        ASSERT_GE(loadAll(), 0);
        m = std::make_shared<TestMenu>();
        m->setMenuDefinitions(kDefinitions);
    }
    void TearDown() override {
        m.reset();
        ResourceFolder::TearDown();
    }

    std::shared_ptr<TestMenu> m;
};

}  // namespace

TEST_F(Menus, HookOrderOfForwardBackwardAndInstantChanges) {
    // The entry action runs before the widgets of the new menu are made, and the items follow in
    // row order. The container reports -1 because it is not selectable.
    const std::vector<std::string> hooks = {"effect 0 1", "frames 0 1", "pre 0 1",   "action 40 1", "item 0",
                                            "item -1",    "item 1",     "created 1", "custom 1 7",  "post 1"};
    for (int direction : {1, -1, 0}) {
        // A new object for each direction, so that no root or transition is left from the pass
        // before.
        m = std::make_shared<TestMenu>();
        m->setMenuDefinitions(kDefinitions);
        m->changeMenu(0, 0);
        auto oldRoot = m->getGuiRoot();
        m->take();
        m->changeMenu(1, direction);
        EXPECT_EQ(m->take(), hooks) << "direction " << direction << ": no exit action, no finish hook";
        EXPECT_EQ(m->getCurrentMenu(), 1);
        EXPECT_EQ(m->getPreviousMenu(), 0);
        EXPECT_EQ(m->getTransitionDirection(), direction);
        EXPECT_EQ(m->isMenuTransitionActive(), direction != 0);
        // Progress runs from 0 to FM::ONE. An instant change is complete at once and therefore
        // keeps no old root; the animated ones start at 0 and still hold it.
        EXPECT_EQ(m->getMenuTransitionTime(), direction == 0 ? core::math::FM::ONE : 0);
        EXPECT_EQ(m->getGuiLastRoot(), direction == 0 ? nullptr : oldRoot);
        EXPECT_TRUE(m->isMenuDirty());

        // The root of node row 2 with its child, then the items in row order; only selectable
        // items are numbered.
        auto root = m->getGuiRoot();
        // One child from the node table and three items, which is why the items start at child 1.
        ASSERT_EQ(root->getNumChildren(), 4);
        EXPECT_EQ(root->getChild(1)->getMenuItemID(), 0);
        EXPECT_EQ(root->getChild(2)->getMenuItemID(), -1);
        EXPECT_EQ(root->getChild(3)->getMenuItemID(), 1);
        EXPECT_EQ(root->getChild(3)->getClickAction(), A(CLICK, 1));
        EXPECT_TRUE(root->getChild(3)->isEnabled());
        EXPECT_EQ(m->findWidget(1), root->getChild(1));
        // Softkey 0 bottom-right, softkey 1 bottom-left, with the actions of their rows.
        ASSERT_TRUE(m->softkey(0) && m->softkey(1));
        EXPECT_EQ(m->softkey(0)->getAnchor(), 40);
        EXPECT_EQ(m->softkey(1)->getAnchor(), 36);
        EXPECT_EQ(m->softkey(1)->getClickAction(), A(11, 0));
    }
}

TEST_F(Menus, DeferredChangeRunsAtTheNextTickAndTheLastRequestWins) {
    m->changeMenu(0, 0);
    m->take();
    // Both calls only store a request: the current menu and the journal stay as they are until
    // tick(), and the second call replaces the first.
    m->changeMenuSync(2, 1);
    m->changeMenuSync(3, -1);
    EXPECT_EQ(m->getCurrentMenu(), 0);
    EXPECT_TRUE(m->take().empty());
    m->tick();
    EXPECT_EQ(m->getCurrentMenu(), 3);
    EXPECT_EQ(m->getTransitionDirection(), -1);
    auto log = m->take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "pre 0 3"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "pre 0 2"), 0);
    m->tick();
    EXPECT_TRUE(m->take().empty()) << "the request ran once";
}

TEST_F(Menus, PushOfTheCurrentMenuDoesNothing) {
    m->changeMenu(0, 0);
    m->pushMenu(1);
    auto root = m->getGuiRoot();
    m->take();
    // Direction -1 differs from the first push on purpose. Had the second push run, the direction
    // would be -1, the root a new one and menu 1 its own caller.
    m->pushMenu(1, -1);
    EXPECT_TRUE(m->take().empty());
    EXPECT_EQ(m->getGuiRoot(), root);
    EXPECT_EQ(m->getMenuCaller(1), 0);
    EXPECT_EQ(m->getTransitionDirection(), 1);
}

TEST_F(Menus, PopRemembersTheSelectionOnlyWithFlagOne) {
    struct Case {
        int menu;
        int expected;  // remembered item id after the pop
    } cases[] = {{1, 1}, {3, 0}, {2, -1}};
    for (const auto& c : cases) {
        m->changeMenu(0, 0);
        m->pushMenu(c.menu);
        // The 5 is a marker that no expected result equals, so the pop must have written the
        // value. Menus 1 and 3 have the flag and store the id of the selection; menu 2 has not and
        // ends at -1.
        m->setMenuInitialSelection(c.menu, 5);
        // The last item of the menu, or a stand-alone rememberable widget for the menu without items.
        auto root = m->getGuiRoot();
        auto sel = root->findByMenuItemID(c.menu == 1 ? 1 : 0);
        // Menu 2 has no items to find. The widget made here is rememberable with id 3, so the
        // expected -1 shows that the missing flag decides, not the widget.
        if (!sel) {
            sel = std::make_shared<gui::Widget>();
            sel->setRememberable(true);
            sel->setMenuItemID(3);
        }
        m->select(sel);
        m->take();
        m->popMenu();
        EXPECT_EQ(m->getMenuInitialSelection(c.menu), c.expected) << "menu " << c.menu;
        EXPECT_EQ(m->getCurrentMenu(), 0);
        EXPECT_EQ(m->getTransitionDirection(), -1);
        EXPECT_EQ(m->getMenuCaller(c.menu), 0) << "the caller stays recorded";
        // Entries 0 and 1 are the effect and frames hooks, so the third names the change: "pre 1
        // 0" for menu 1.
        EXPECT_EQ(m->take().at(2), "pre " + std::to_string(c.menu) + " 0");
    }
}

TEST_F(Menus, HiddenPushAndPopLeaveNoRootAndRunTheExitAction) {
    m->changeMenu(0, 0);
    m->take();
    m->pushHiddenMenu(2);
    EXPECT_EQ(m->getCurrentMenu(), 2);
    EXPECT_EQ(m->getGuiRoot(), nullptr);
    EXPECT_EQ(m->getMenuCaller(2), 0);
    EXPECT_EQ(m->getPreviousMenu(), -1);
    EXPECT_TRUE(m->take().empty()) << "no entry action, no hooks";
    // Unlike an ordinary change, this pop runs the exit action of the menu it leaves. It returns
    // to the recorded caller 0 but builds no widgets, so there is still no root.
    m->popHiddenMenu();
    EXPECT_EQ(m->take(), std::vector<std::string>{"action 41 2"});
    EXPECT_EQ(m->getCurrentMenu(), 0);
    EXPECT_EQ(m->getGuiRoot(), nullptr);
    EXPECT_EQ(m->getPreviousMenu(), -1);
}

// The walk begins with the caller of menu 3, not with menu 3 itself. With 3 called by 1 and 1 by
// 0, asking for 0 goes 3, 1, 0 and succeeds. Asking for 3 fails unless the chain leads back to it,
// as when 3 is its own caller.
TEST_F(Menus, MenuOnStackFollowsTheCallersFromTheCurrentMenu) {
    m->changeMenu(3, 0);
    struct Case {
        std::vector<std::pair<int, int>> callers;
        int asked;
        bool onStack;
    } cases[] = {
        {{{3, 1}, {1, 0}, {0, -1}}, 1, true},
        {{{3, 1}, {1, 0}, {0, -1}}, 0, true},
        {{{3, 1}, {1, 0}, {0, -1}}, 3, false},  // the current menu is not its own caller
        {{{3, 1}, {1, 0}, {0, -1}}, 2, false},
        {{{3, 3}}, 3, true},
        {{{3, 1}, {1, 3}, {0, -1}}, 0, false},  // a cycle without the menu asked for ends
        {{{3, -1}}, 3, false},
    };
    for (const auto& c : cases) {
        // Clears all four callers, since a row sets only some of them and the rest would remain
        // from the row before.
        for (int i = 0; i < 4; ++i) m->setMenuCaller(i, -1);
        for (auto [menu, caller] : c.callers) m->setMenuCaller(menu, caller);
        EXPECT_EQ(m->isMenuOnStack(c.asked), c.onStack) << c.asked;
    }
}

TEST_F(Menus, IdsTheTableCannotHoldAreIgnored) {
    m->changeMenu(0, 0);
    m->take();
    // Without a caller there is nowhere to return to: the journal stays empty and menu 0 stays
    // open.
    m->popMenu();  // menu 0 has no caller
    // The small table has rows 0 to 3, so 4 is the first id past its end; -1 is the value for no
    // menu.
    for (int bad : {4, -1, 200}) {
        m->changeMenu(bad, 1);
        m->pushMenu(bad);
        m->pushHiddenMenu(bad);
        m->setMenuCaller(bad, 0);
        EXPECT_EQ(m->getMenuCaller(bad), -1);
        EXPECT_FALSE(m->isMenuFlagSet(bad, 1));
    }
    EXPECT_TRUE(m->take().empty());
    EXPECT_EQ(m->getCurrentMenu(), 0);

    auto big = std::make_shared<TestMenu>();
    big->setMenuDefinitions(kBigDefinitions);
    // Row 128 exists among the 130, yet the change is refused because the id would not fit a
    // signed byte; 127 is the largest that does. The current menu is still -1, as before any
    // change.
    big->changeMenu(128, 0);
    EXPECT_EQ(big->getCurrentMenu(), -1);
    big->changeMenu(127, 0);
    EXPECT_EQ(big->getCurrentMenu(), 127);
    big->pushMenu(0);
    // The largest id comes back from the caller table unchanged.
    EXPECT_EQ(big->getMenuCaller(0), 127);
}

TEST_F(Menus, ItemsWithoutANamedContainerGoToTheRoot) {
    // Menu 3 has an empty root and one button, so the single child found below must be that item.
    m->noContainer = true;
    m->changeMenu(3, 0);
    auto root = m->getGuiRoot();
    ASSERT_EQ(root->getNumChildren(), 1);
    EXPECT_EQ(root->getChild(0)->getMenuItemID(), 0);
}
