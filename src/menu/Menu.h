#pragma once
// The menu system, fourth class of the game object's chain. A menu is a row of the menus table;
// one current menu at a time is shown as a widget tree built from the tables that the menu
// definitions name. Every menu remembers the menu it was pushed from (its caller) for the way
// back, runs its entry and exit action words, and offers hooks that the game fills.
//
// Game thread only (a frame's tick, paint and queued touches), under the game-thread lock.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Types.h"
#include "core/app/GCanvas.h"

namespace core {
class Rect;
}
namespace gui {
class Widget;
}

namespace menu {

// Marks the menu part of the game object; it has no operations.
class MenuFeatures {
  public:
    virtual ~MenuFeatures() = default;
};

class Menu : public core::GCanvas, public virtual MenuFeatures {
  public:
    using WidgetRef = std::shared_ptr<gui::Widget>;

    // Entries of the menu definitions.
    static constexpr int32_t DEF_MENUS = 0;
    static constexpr int32_t DEF_ITEMS = 1;
    static constexpr int32_t DEF_SOFTKEYS = 2;
    static constexpr int32_t DEF_WIDGET_TYPES = 3;
    static constexpr int32_t DEF_WIDGET_NODES = 4;
    static constexpr int32_t DEF_SCROLL_UP = 6;
    static constexpr int32_t DEF_SCROLL_DOWN = 7;
    // Columns of the menus table.
    static constexpr int32_t MENU_ROOT = 0;
    static constexpr int32_t MENU_SOFTKEY_0 = 1;
    static constexpr int32_t MENU_SOFTKEY_1 = 2;
    static constexpr int32_t MENU_ENTRY_ACTION = 3;
    static constexpr int32_t MENU_EXIT_ACTION = 4;
    static constexpr int32_t MENU_CUSTOM = 5;
    static constexpr int32_t MENU_FLAGS = 6;
    static constexpr int32_t MENU_FLAG_REMEMBER = 1;
    // Column of the menu items table naming the menu of a row.
    static constexpr int32_t ITEM_MENU = 8;
    // Callers are signed bytes.
    static constexpr int32_t MAX_MENU_ID = 127;

    Menu();
    ~Menu() override;
    const char* getClassTypeName() const override { return "menu.Menu"; }

    // Loads sub-pack 0.
    void initialize() override;
    // Action 9 reads the next part of the resource pack; others go to the canvas.
    using core::GCanvas::executeAction;
    void executeAction(int32_t word) override;
    // Condition 5: the resource pack is completely read; others go to the canvas.
    bool evaluateCondition(int32_t word) override;
    // Input of the current menu, then a deferred change.
    void tick() override;
    void draw(const std::shared_ptr<core::graphics::IGXGraphics>& g) override;
    void screenSizeChanged(int32_t width, int32_t height) override;

    // ---- configuration
    virtual void setMenuDefinitions(int32_t resource) { mMenuDefinitions = resource; }
    virtual void setTextMapping(int32_t resource) { mTextMapping = resource; }
    virtual void setVisualOptions(int32_t resource) { mVisualOptions = resource; }
    virtual void setViewPort(int32_t x, int32_t y, int32_t width, int32_t height);

    // ---- menu changes (directions: 0 instant, 1 forwards, -1 backwards). Menu ids outside the
    // menus table or above 127 are ignored (logged once).
    virtual void changeMenu(int32_t menu, int32_t direction);
    // Runs at the next tick; a later request replaces an earlier one.
    virtual void changeMenuSync(int32_t menu, int32_t direction);
    virtual void pushMenu(int32_t menu, int32_t direction);
    virtual void pushMenu(int32_t menu) { pushMenu(menu, 1); }
    // Back to the caller; nothing when the current menu has none.
    virtual void popMenu();
    // The menu becomes current with nothing built or run.
    virtual void pushHiddenMenu(int32_t menu);
    virtual void popHiddenMenu();
    virtual int32_t getMenuCaller(int32_t menu);
    virtual void setMenuCaller(int32_t menu, int32_t caller);
    // Whether the callers, followed from the current menu, reach menu.
    virtual bool isMenuOnStack(int32_t menu);
    virtual void executeExitAction(int32_t menu);
    virtual bool isMenuFlagSet(int32_t menu, int32_t mask);
    virtual void rememberSelectedItem();

    // ---- queries and flags
    virtual int32_t getCurrentMenu() { return mCurrentMenu; }
    virtual int32_t getPreviousMenu() { return mPreviousMenu; }
    virtual WidgetRef getGuiRoot() { return mGuiRoot; }
    virtual WidgetRef getGuiLastRoot() { return mGuiLastRoot; }
    virtual WidgetRef getSelection() { return mSelection; }
    virtual int32_t getSoftkeyAreaWidth() { return mSoftkeyAreaWidth; }
    virtual int32_t getSoftkeyAreaHeight() { return mSoftkeyAreaHeight; }
    virtual WidgetRef findWidget(int32_t widgetType);
    virtual int32_t getMenuInitialSelection(int32_t menu);
    virtual void setMenuInitialSelection(int32_t menu, int32_t itemId);
    virtual void setMenuHidded(bool hidden) { mMenuHidden = hidden; }
    virtual void setMenuDirty() { mMenuDirty = true; }
    virtual bool isMenuDirty() { return mMenuDirty; }
    virtual int32_t getMenuTransitionTime() { return mTransitionTime; }
    virtual int32_t getTransitionDirection() { return mTransitionDirection; }
    virtual bool isMenuTransitionActive();
    virtual void refreshDialog();
    virtual int32_t getLanguage() { return mLanguage; }
    virtual void languageChanged() {}
    virtual void updateVisualOptions() {}
    // The options record (nine ints of store 0): the menu's defaults, reads and writes.
    virtual int32_t getOption(int32_t index) { return 0; }
    virtual void setOption(int32_t index, int32_t value) {}
    virtual void setInitialOptions(bool reset) {}
    virtual void initRMS() {}
    // Advances a running transition by one drawn frame; at its end the menu left is dropped, its
    // exit action runs and onMenuTransitionFinished follows.
    virtual void updateTransitions(int32_t effect, int32_t frames);

    // ---- widget creation
    virtual WidgetRef allocateWidget(int32_t widgetTypeTable, int32_t widgetNodeTable, int32_t itemsTable,
                                     int32_t itemRow);
    virtual WidgetRef createWidget(int32_t widgetTypeTable, int32_t widgetNodeTable, int32_t itemsTable,
                                   int32_t itemRow);
    // Adds an item widget to its container (the root when none is named); the next item index.
    virtual int32_t addWidget(const WidgetRef& parent, const WidgetRef& widget, int32_t itemIndex);
    virtual void createMenuItems(const WidgetRef& root, int32_t widgetTypeTable, int32_t widgetNodeTable,
                                 int32_t menusTable, int32_t menu);
    virtual void createSoftkeys(const WidgetRef& root, int32_t widgetTypeTable, int32_t menusTable,
                                int32_t menu);
    virtual WidgetRef createSoftkeyWidget(int32_t widgetTypeTable, int32_t softkeyRow, int32_t softkeyIndex);
    virtual void adaptSoftkeyAnchors(const WidgetRef& root);
    virtual int32_t getSoftkeyAnchor(int32_t softkeyIndex) { return softkeyIndex == 1 ? 36 : 40; }
    virtual void setCanvasCommands(int32_t menusTable, int32_t menu);

    // ---- hooks
    virtual void onPreMenuChanged(int32_t oldMenu, int32_t newMenu) {}
    virtual void onMenuCreated(const WidgetRef& root, int32_t menu) {}
    virtual void createCustomMenu(const WidgetRef& root, int32_t menu, int32_t customId) {}
    virtual void itemCreated(const WidgetRef& widget) {}
    virtual void onPostMenuChanged(int32_t menu) {}
    virtual WidgetRef getContainerFor(const WidgetRef& root, const WidgetRef& widget) { return nullptr; }
    virtual WidgetRef getSoftkeyArea(const WidgetRef& root) { return nullptr; }
    virtual int32_t getSoftkeyWidgetType(int32_t softkeyIndex) { return 0; }
    virtual int32_t getTransitionEffect(int32_t oldMenu, int32_t newMenu) { return 5; }
    virtual int32_t getTransitionEffectFrames(int32_t oldMenu, int32_t newMenu) { return 15; }
    virtual bool drawOldMenuFirstOnTransition() {
        return !(mTransitionEffect == 3 && mTransitionDirection == -1);
    }
    virtual void onMenuTransitionFinished(int32_t oldMenu, int32_t direction) {}
    virtual void predrawMenu(const std::shared_ptr<core::graphics::IGXGraphics>& g, const WidgetRef& root,
                             int32_t menu) {}
    virtual void postDrawMenu(const std::shared_ptr<core::graphics::IGXGraphics>& g, const WidgetRef& root,
                              int32_t menu) {}
    virtual void drawSelection(const std::shared_ptr<core::graphics::IGXGraphics>& g,
                               const WidgetRef& selection) {}
    virtual void drawLoadingBar(const std::shared_ptr<core::graphics::IGXGraphics>& g) {}
    // One frame of the menu system: the menu, its transition and the transition's progress.
    virtual void drawDialog(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t menu);
    // Touches, keys and softkeys of the current menu.
    virtual void handleInput() {}

  protected:
    // The game cannot go on without its data: one message, then the application quits.
    void failStart(const std::string& message);
    int32_t definition(int32_t index);
    // Rows of the menus table, at most 128 counted.
    int32_t menuCount();
    // A menu id of the table that fits a signed byte; logs the first bad id of each kind.
    bool validMenu(int32_t menu, const char* operation);
    int32_t menuValue(int32_t menu, int32_t column);

    int32_t mMenuDefinitions = -1;
    int32_t mTextMapping = -1;
    int32_t mVisualOptions = -1;
    int32_t mCurrentMenu = -1;
    int32_t mPreviousMenu = -1;
    WidgetRef mGuiRoot;
    WidgetRef mGuiLastRoot;
    WidgetRef mSelection;
    WidgetRef mDragWidget;
    core::ByteArray mMenuCallers;
    core::ByteArray mInitialSelections;
    int32_t mLeftSoftkeyRow = -1;
    int32_t mRightSoftkeyRow = -1;
    WidgetRef mLeftSoftkey;
    WidgetRef mRightSoftkey;
    int32_t mSoftkeyAreaWidth = 0;
    int32_t mSoftkeyAreaHeight = 0;
    std::shared_ptr<core::Rect> mViewPort;
    std::shared_ptr<core::Rect> mLayoutRect;
    bool mBuildingMenu = false;
    bool mMenuHidden = false;
    bool mMenuDirty = false;
    int32_t mDeferredMenu = -1;
    int32_t mDeferredDirection = -1;
    // Transition state; the transitions themselves advance it.
    int32_t mTransitionEffect = 0;
    int32_t mTransitionFrames = 0;
    int32_t mTransitionTime = 0;
    int32_t mTransitionDirection = 0;
    // Reading of the resource pack by action 9.
    bool mLoading = false;
    int32_t mLanguage = -1;
    // The application's name in upper case and its version; null until read.
    core::ArrayRef<core::String> mAppInfo;

  private:
    void loadResourceStep();
    bool mLoadStarted = false;
    int32_t mLoadFrames = 0;
};

}  // namespace menu
