#pragma once
// Writer-made menus for the frame tests: menu 0 holds a disabled scrollable list of three
// buttons and a disabled one, a clickable label beside it and a softkey area; menu 1 an empty
// root; menu 2 an information list without selectable rows; menu 3 is menu 0 whose selection
// follows the most visible row; menu 4 is menu 0's tree whose right softkey can run. Widgets get fixed bounds
// (layoutMenu), since nothing lays them out; the test widget picks by those bounds and records drawing and
// scrolling.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Entry.h"
#include "Pack.h"
#include "base/Format.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "gui/Widget.h"
#include "menu/Menu.h"
#include "support/PixelGraphics.h"
#include "support/ResourceFolder.h"

namespace menutest {

constexpr int kDefinitions = 20, kMenus = 21, kItems = 22, kSoftkeys = 23, kTypes = 24, kNodes = 25;
// Action ids of the tables; the test menu records them and runs nothing for them.
constexpr int ACT = 40, DEACT = 41, CLICK = 42, EXIT = 43, SOFT = 45;
// A condition no class handles: false.
constexpr int OFF = 100;
// Widget-type rows.
constexpr int T_ROOT = 0, T_BUTTON = 1, T_LABEL = 2, T_LIST = 3, T_AREA = 4, T_TEXT = 5;

inline int32_t A(int id, int p) { return core::ActionHandler::createAction(id, p); }

// What the widgets and the menu record, in order.
inline std::vector<std::string>& journal() {
    static std::vector<std::string> lines;
    return lines;
}

// The graphics state the menu leaves: alpha and a translation stack.
class StateGraphics : public PixelGraphics {
  public:
    StateGraphics() : PixelGraphics(1, 1) {}
    int32_t alpha = 255;
    int32_t dx = 0;
    std::vector<int32_t> stack;
    int32_t getAlpha() override { return alpha; }
    void setAlpha(int32_t a) override { alpha = a; }
    void pushTranslation() override { stack.push_back(dx); }
    void popTranslation() override {
        if (!stack.empty()) dx = stack.back(), stack.pop_back();
    }
    void translate(int32_t x, int32_t) override { dx += x; }
};

class TestWidget : public gui::Widget {
  public:
    Ref allocateWidget(int32_t, int32_t, int32_t) override { return std::make_shared<TestWidget>(); }
    void draw(const std::shared_ptr<core::graphics::IGXGraphics>& g) override {
        auto* s = dynamic_cast<StateGraphics*>(g.get());
        journal().push_back(
            core::msg("draw ", getWidgetID(), " alpha=", s ? s->alpha : -1, " dx=", s ? s->dx : 0));
    }
    // Pre-order over the fixed bounds; an exact hit ends its subtree and a later hit wins.
    Ref pick(int32_t x, int32_t y, int32_t flags) override {
        Ref best;
        visit(*this, x, y, flags, best);
        return best;
    }
    void startScrolling(int32_t x, int32_t y) override {
        journal().push_back(core::msg("scroll start ", x, " ", y));
    }
    void setScrollPosition(int32_t x, int32_t y) override {
        journal().push_back(core::msg("scroll to ", x, " ", y));
    }
    void stopScrolling() override { journal().push_back("scroll stop"); }
    void pageUp() override { journal().push_back("page up"); }
    void pageDown() override { journal().push_back("page down"); }
    void ensureVisible(const Ref& child) override { madeVisible = child; }
    Ref getMaxVisibleChild() override { return maxVisible; }
    Ref maxVisible;
    Ref madeVisible;  // the last child asked to be scrolled into view

  private:
    static void visit(gui::Widget& w, int32_t x, int32_t y, int32_t flags, Ref& best) {
        if ((w.getFlags() & flags) == flags && w.getBounds()->contains(x, y)) {
            best = w.shared_from_this();
            return;
        }
        for (int32_t i = 0; i < w.getNumChildren(); ++i)
            if (auto c = w.getChild(i)) visit(*c, x, y, flags, best);
    }
};

// The menu of a game object: items go into the first list when they are selectable, the rest to
// the root; actions of the tables are recorded, the menu's own ids run.
class TestMenu : public menu::Menu {
  public:
    int effect = 5, frames = 15;
    bool swallowEnds = false;  // a hook before the menu takes every up and cancel

    WidgetRef allocateWidget(int32_t, int32_t, int32_t, int32_t) override {
        return std::make_shared<TestWidget>();
    }
    void executeAction(int32_t word) override {
        if (word == -1) return;
        if (getAction(word) >= ACT) {
            journal().push_back(core::msg("action ", getAction(word), " ", getActionParam(word)));
            return;
        }
        menu::Menu::executeAction(word);
    }
    WidgetRef getContainerFor(const WidgetRef& root, const WidgetRef& w) override {
        WidgetRef list = root->findFirst(gui::Widget::FLAG_SCROLLABLE);
        return w->isSelectable() && list ? list : root;
    }
    WidgetRef getSoftkeyArea(const WidgetRef& root) override { return root->findByWidgetType(T_AREA); }
    int32_t getTransitionEffect(int32_t, int32_t) override { return effect; }
    int32_t getTransitionEffectFrames(int32_t, int32_t) override { return frames; }
    void onMenuTransitionFinished(int32_t m, int32_t d) override {
        journal().push_back(core::msg("finished ", m, " ", d));
    }
    void predrawMenu(const std::shared_ptr<core::graphics::IGXGraphics>&, const WidgetRef&,
                     int32_t m) override {
        journal().push_back(core::msg("predraw ", m));
    }
    void postDrawMenu(const std::shared_ptr<core::graphics::IGXGraphics>&, const WidgetRef&,
                      int32_t m) override {
        journal().push_back(core::msg("postdraw ", m));
    }
    void drawLoadingBar(const std::shared_ptr<core::graphics::IGXGraphics>& g) override {
        auto* s = dynamic_cast<StateGraphics*>(g.get());
        journal().push_back(core::msg("loading bar depth=", s ? s->stack.size() : 99));
    }
    bool handleMultitapEvent(int32_t id, int32_t type, int32_t x, int32_t y, int64_t time) override {
        if (swallowEnds && (type == MULTITAP_UP || type == MULTITAP_CANCELLED)) return true;
        const bool taken = menu::Menu::handleMultitapEvent(id, type, x, y, time);
        journal().push_back(taken ? "taken" : "left");
        return taken;
    }

    void setProgress(int32_t p) { mTransitionTime = p; }
    void setLoading(bool b) { mLoading = b; }
    int32_t followedFinger() const { return mFirstTouchId; }
};

inline std::vector<int32_t> typeRow(int type, int selectable, int enabled, int click, int scroll) {
    std::vector<int32_t> c(gui::Widget::TYPE_COLUMNS, 0);
    c[0] = type, c[7] = selectable, c[8] = selectable, c[9] = enabled, c[10] = 2, c[13] = click,
    c[14] = scroll;
    return c;
}

class MenuFrames : public ResourceFolder {
  protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        journal().clear();
        respack::Pack pack;
        pack.put(kDefinitions,
                 respack::Entry::intTable(1, 8, {kMenus, kItems, kSoftkeys, kTypes, kNodes, -1, -1, -1}));
        pack.put(kMenus, respack::Entry::intTable(7, 5, {0, 0,  1,  -1, A(EXIT, 0), -1, 0,  //
                                                         5, -1, -1, -1, A(EXIT, 1), -1, 0,  //
                                                         6, -1, -1, -1, -1,         -1, 0,  //
                                                         0, 0,  1,  -1, -1,         -1, 2,  //
                                                         0, 0,  2,  -1, -1,         -1, 0}));
        std::vector<int32_t> items;
        for (int menu : {0, 3}) {
            for (int i = 0; i < 4; ++i)
                items.insert(items.end(),
                             {3, -1, -1, A(ACT, i), A(DEACT, i), A(CLICK, i), i == 3 ? OFF : 2, 2, menu});
            items.insert(items.end(), {4, -1, -1, A(ACT, 9), A(DEACT, 9), A(CLICK, 9), 2, 2, menu});
        }
        pack.put(kItems, respack::Entry::intTable(9, 10, items));
        pack.put(kSoftkeys, respack::Entry::intTable(5, 3,
                                                     {0, -1, -1, A(SOFT, 0), 2,    //
                                                      0, -1, -1, A(SOFT, 1), OFF,  //
                                                      0, -1, -1, A(SOFT, 2), 2}));
        std::vector<int32_t> types;
        for (const auto& row : {typeRow(4, 0, 2, 0, 0), typeRow(4, 1, 2, -1, 0), typeRow(1, 0, 2, -1, 0),
                                typeRow(4, 0, OFF, 0, 1), typeRow(4, 0, 2, 0, 0), typeRow(1, 0, 2, 0, 0)})
            types.insert(types.end(), row.begin(), row.end());
        pack.put(kTypes, respack::Entry::intTable(gui::Widget::TYPE_COLUMNS, 6, types));
        // 0 root: list 1, area 2; 3 button; 4 label; 5 empty root; 6 root: list 7 with text 8.
        pack.put(kNodes, respack::Entry::intTable(5, 9, {0, 1,  -1, 0, T_ROOT,    //
                                                         0, -1, 2,  0, T_LIST,    //
                                                         0, -1, -1, 0, T_AREA,    //
                                                         0, -1, -1, 0, T_BUTTON,  //
                                                         0, -1, -1, 0, T_LABEL,   //
                                                         0, -1, -1, 0, T_ROOT,    //
                                                         0, 7,  -1, 0, T_ROOT,    //
                                                         0, 8,  -1, 0, T_LIST,    //
                                                         0, -1, -1, 0, T_TEXT}));
        write(pack);
        ASSERT_GE(loadAll(), 0);
        m = std::make_shared<TestMenu>();
        m->setMenuDefinitions(kDefinitions);
        m->setViewPort(0, 0, 480, 320);
        g = std::make_shared<StateGraphics>();
    }
    void TearDown() override {
        m.reset();
        journal().clear();
        ResourceFolder::TearDown();
    }

    // The list at (0, 0, 200, 200), button i at (10, 10 + 50 i, 180, 40), the label beside it.
    void layoutMenu() {
        auto root = m->getGuiRoot();
        if (auto list = root->findFirst(gui::Widget::FLAG_SCROLLABLE)) list->getBounds()->set(0, 0, 200, 200);
        for (int i = 0; i < 4; ++i)
            if (auto b = root->findByMenuItemID(i)) b->getBounds()->set(10, 10 + 50 * i, 180, 40);
        if (auto label = root->findByWidgetType(T_LABEL)) label->getBounds()->set(250, 10, 100, 40);
    }
    void show(int menu) {
        m->changeMenu(menu, 0);
        layoutMenu();
        journal().clear();
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(journal());
        return out;
    }

    std::shared_ptr<TestMenu> m;
    std::shared_ptr<StateGraphics> g;
};

}  // namespace menutest
