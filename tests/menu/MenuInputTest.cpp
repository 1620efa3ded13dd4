// Menu input: fingers through the canvas's multitap queue turned into press, drag and release,
// the picks and their actions, touches during transitions and after a lost end, keys in
// interactive and information dialogs, and the softkeys.
#include "core/app/GCanvas.h"
#include "menu/MenuFixture.h"

using namespace menutest;
using core::GCanvas;

namespace {

constexpr int DOWN = GCanvas::MULTITAP_DOWN, MOVE = GCanvas::MULTITAP_MOVED,
              HOLD = GCanvas::MULTITAP_STATIONARY, UP = GCanvas::MULTITAP_UP,
              CANCEL = GCanvas::MULTITAP_CANCELLED;

struct Touch {
    int finger, type, x, y;
    std::vector<std::string> expected;  // what the event leaves in the journal
};

// Button i is centred at (100, 30 + 50 i); the label at (300, 30); nothing at (400, 300).
const Touch B0{1, DOWN, 100, 30, {"action 40 0", "taken"}};

}  // namespace

class MenuInput : public MenuFrames {
  protected:
    void touch(int finger, int type, int x, int y) {
        m->multiTapEvent(finger, type, x, y, 0);
        m->processCachedEvents();
    }
    void play(const std::string& name, const std::vector<Touch>& touches) {
        for (size_t i = 0; i < touches.size(); ++i) {
            const Touch& t = touches[i];
            touch(t.finger, t.type, t.x, t.y);
            EXPECT_EQ(take(), t.expected) << name << ", event " << i;
        }
    }
    // A frame without keys first: the canvas masks a key consumed in the frame before.
    void key(int32_t bits) {
        m->updateInput();
        m->simulateVKeyPress(bits);
        m->updateInput();
        m->tick();
    }
};

TEST_F(MenuInput, TouchSequences) {
    struct Case {
        std::string name;
        std::vector<Touch> touches;
    } cases[] = {
        {"tap: activate on press, click and deactivate on release",
         {B0, {1, UP, 100, 30, {"action 42 0", "action 41 0", "taken"}}}},
        {"release over another item deactivates without a click",
         {B0, {1, UP, 100, 80, {"action 41 0", "taken"}}}},
        {"a second finger is ignored while the first is followed",
         {B0,
          {2, DOWN, 100, 80, {"left"}},
          {2, MOVE, 100, 130, {"left"}},
          {2, UP, 100, 80, {"left"}},
          {1, HOLD, 100, 30, {"left"}},
          {1, UP, 100, 30, {"action 42 0", "action 41 0", "taken"}}}},
        {"15 px is no drag, 16 px is; the release ends it without a click",
         {B0,
          {1, MOVE, 100, 45, {"left"}},
          {1, MOVE, 100, 46, {"scroll start 0 46", "taken"}},
          {1, MOVE, 100, 90, {"scroll to 0 90", "taken"}},
          {1, MOVE, 150, 90, {"scroll to 0 90", "taken"}},
          {1, UP, 100, 30, {"scroll stop", "action 41 0", "taken"}}}},
        {"upwards too",
         {{1, DOWN, 100, 130, {"action 40 2", "taken"}},
          {1, MOVE, 100, 114, {"scroll start 0 114", "taken"}}}},
        {"horizontal movement never drags",
         {B0,
          {1, MOVE, 190, 30, {"left"}},
          {1, MOVE, 20, 44, {"left"}},
          {1, UP, 100, 30, {"action 42 0", "action 41 0", "taken"}}}},
        {"a clickable, non-selectable widget clicks on release, wherever the press began",
         {B0, {1, UP, 300, 30, {"action 42 9", "action 41 0", "taken"}}}},
        {"a press on it is taken with nothing done",
         {{1, DOWN, 300, 30, {"taken"}}, {1, UP, 300, 30, {"action 42 9", "taken"}}}},
        {"a press on nothing follows no finger; the next down is tried",
         {{1, DOWN, 400, 300, {"left"}},
          {1, UP, 400, 300, {"left"}},
          {2, DOWN, 100, 30, {"action 40 0", "taken"}}}},
        {"a release over nothing deactivates and is not taken",
         {B0, {1, UP, 400, 300, {"action 41 0", "left"}}}},
        {"a disabled item is not picked; its disabled list still drags",
         {{1, DOWN, 100, 180, {"taken"}},
          {1, MOVE, 100, 197, {"scroll start 0 197", "taken"}},
          {1, UP, 100, 197, {"scroll stop", "taken"}}}},
        {"a cancel ends the finger like an up",
         {B0, {1, CANCEL, 100, 30, {"action 42 0", "action 41 0", "taken"}}}},
    };
    for (const auto& c : cases) {
        show(0);
        play(c.name, c.touches);
        // Every case ends with its fingers up, so the next case starts with no finger followed.
        for (int f = 1; f <= 2; ++f) touch(f, UP, 400, 300);
        take();
    }
}

TEST_F(MenuInput, TouchesDuringATransitionStayUnconsumed) {
    show(0);
    play("press", {B0});
    m->changeMenu(3, 1);
    layoutMenu();
    take();
    // The followed finger's release is left to the game, and ends the finger all the same.
    play("during", {{1, UP, 100, 30, {"left"}}, {2, DOWN, 100, 80, {"left"}}, {2, UP, 100, 80, {"left"}}});
    while (m->isMenuTransitionActive()) m->draw(g);
    take();
    play("after", {{3, DOWN, 100, 80, {"action 40 1", "taken"}}});
}

TEST_F(MenuInput, ALostEndDoesNotLeaveTheMenuDeaf) {
    // A hook before the menu takes the up: once that finger is gone the menu follows the next.
    show(0);
    play("press", {B0});
    m->swallowEnds = true;
    touch(1, UP, 100, 30);
    m->swallowEnds = false;
    play("next finger", {{2, DOWN, 100, 80, {"action 41 0", "action 40 1", "taken"}}});

    // A focus loss drops the followed finger even while the canvas still counts it as down.
    touch(2, UP, 400, 300);
    show(0);
    play("press", {{3, DOWN, 100, 30, {"action 40 0", "taken"}}});
    m->externalPause();
    play("after the focus loss", {{4, DOWN, 100, 80, {"action 41 0", "action 40 1", "taken"}}});
    EXPECT_GT(m->followedFinger(), 0);
}

TEST_F(MenuInput, KeysMoveTheSelectionThroughAnInteractiveDialog) {
    show(0);
    key(GCanvas::KEY_DOWN);
    EXPECT_TRUE(take().empty()) << "nothing moves without a selection";
    play("select", {B0});
    struct Step {
        int32_t key;
        std::vector<std::string> expected;
    } steps[] = {
        {GCanvas::KEY_DOWN, {"action 41 0", "action 40 1"}},
        {GCanvas::KEY_UP, {"action 41 1", "action 40 0"}},
        // Up from the first row wraps to the last enabled one: the disabled row is passed over.
        {GCanvas::KEY_UP, {"action 41 0", "action 40 2"}},
        {GCanvas::KEY_DOWN, {"action 41 2", "action 40 0"}},
        {GCanvas::KEY_LEFT, {}},
        {GCanvas::KEY_FIRE, {"action 42 0"}},
    };
    auto list =
        std::dynamic_pointer_cast<TestWidget>(m->getGuiRoot()->findFirst(gui::Widget::FLAG_SCROLLABLE));
    ASSERT_TRUE(list);
    for (const auto& s : steps) {
        key(s.key);
        EXPECT_EQ(take(), s.expected) << "key " << s.key;
        // The frame scrolls the list to the selection a key moved to.
        list->madeVisible.reset();
        m->draw(g);
        take();
        EXPECT_EQ(list->madeVisible.get(), m->getSelection().get()) << "key " << s.key;
    }
}

TEST_F(MenuInput, KeysPageAnInformationDialogOneKeyATick) {
    show(2);
    key(GCanvas::KEY_UP | GCanvas::KEY_DOWN);
    EXPECT_EQ(take(), std::vector<std::string>{"page up"});
    m->tick();
    EXPECT_EQ(take(), std::vector<std::string>{"page down"}) << "the later key stayed pending";
    key(GCanvas::KEY_FIRE);
    EXPECT_TRUE(take().empty()) << "fire without a selection";
}

TEST_F(MenuInput, SoftkeysRunTheirActionWhenTheirConditionHolds) {
    struct Case {
        int menu;
        int32_t bits;
        std::vector<std::string> expected;
    } cases[] = {
        {0, GCanvas::KEY_SOFT_LEFT, {"action 45 0"}},
        {0, GCanvas::KEY_SOFT_RIGHT, {}},  // its condition is false
        {0, GCanvas::KEY_SOFT_LEFT | GCanvas::KEY_SOFT_RIGHT, {"action 45 0"}},
        // Menu 4's right softkey row can run: both right-softkey bits reach it.
        {4, GCanvas::KEY_SOFT_RIGHT, {"action 45 2"}},
        {4, 0x200000, {"action 45 2"}},
        {4, 0x100000, {}},
    };
    for (const auto& c : cases) {
        show(c.menu);
        m->softkeyPressed(c.bits);
        m->tick();
        EXPECT_EQ(take(), c.expected) << "menu " << c.menu << ", bits " << c.bits;
        m->tick();
        EXPECT_TRUE(take().empty()) << "the other presses were dropped";
    }
}

TEST_F(MenuInput, SelectionFollowsTheMostVisibleRowDeactivatingOnce) {
    show(3);
    play("select", {B0});
    auto root = m->getGuiRoot();
    auto list = std::dynamic_pointer_cast<TestWidget>(root->findFirst(gui::Widget::FLAG_SCROLLABLE));
    ASSERT_TRUE(list);
    list->maxVisible = root->findByMenuItemID(1);
    m->tick();
    EXPECT_EQ(take(), (std::vector<std::string>{"action 41 0", "action 40 1"}));
    m->tick();
    EXPECT_TRUE(take().empty());
    // A disabled row does not take the selection, and the current one stays active.
    list->maxVisible = root->findByMenuItemID(3);
    m->tick();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(m->getSelection(), root->findByMenuItemID(1));
}
