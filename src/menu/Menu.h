#pragma once
// The menu system, fourth class of the game object's chain. A menu is a row of the menus table;
// one current menu at a time is shown as a widget tree built from the tables that the menu
// definitions name. Every menu remembers the menu it was pushed from (its caller) for the way
// back, runs its entry and exit action words, and offers hooks that the game fills.
//
// Game thread only (a frame's tick, paint and queued touches), under the game-thread lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/Types.h"
#include "core/app/GCanvas.h"

namespace core {
class Point;
class Rect;
}  // namespace core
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

    // Loads sub-pack 0, reads the application properties and installs the fonts.
    void initialize() override;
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
    // ---- transitions and drawing
    // One frame of the menu system: the menu, the menu left while a transition runs, the
    // transition's progress and the loading bar.
    virtual void drawDialog(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t menu);
    // Draws the menu left for one frame and leaves the alpha and translation for the new one.
    virtual void drawTransition(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t effect);
    // Advances the progress by one drawn frame; completes the transition at ONE.
    virtual void updateTransitions(int32_t effect, int32_t frames);

    // ---- touch, keys and dialogs
    // Follows one finger and turns its events into touchscreen press, drag and release.
    bool handleMultitapEvent(int32_t touchId, int32_t type, int32_t x, int32_t y, int64_t time) override;
    bool handleTouchscreenEvent(int32_t type, int32_t x, int32_t y) override;
    // Key input of the current menu, then its softkeys.
    virtual void handleInput();
    virtual void handleSoftkeyInput();
    // A dialog without selectable widgets: up and down page, fire clicks the selection.
    virtual void handleInfoDialogInput(const WidgetRef& dialog);
    // Up and down move the selection, fire clicks it.
    virtual void handleInteractiveDialogInput();
    // The next (previous) selectable, enabled sibling of widget, wrapping at the ends.
    virtual WidgetRef getNextGuiElement(const WidgetRef& widget);
    virtual WidgetRef getPrevGuiElement(const WidgetRef& widget);
    virtual void itemActivated(const WidgetRef& widget);
    virtual void itemDeactivated(const WidgetRef& widget);
    virtual void itemSelected(const WidgetRef& widget);
    virtual void handleClickAction(const WidgetRef& widget);
    virtual void deactivateCurrentSelection();

    // ---- actions and conditions of the menu; others go to the canvas
    using core::GCanvas::executeAction;
    void executeAction(int32_t word) override;
    bool evaluateCondition(int32_t word) override;

    // ---- the options record, nine ints in the record store mOptionsStoreIndex. Indices
    // outside 0 to 8 are ignored (logged once); before the record exists every option reads 0.
    virtual int32_t getOption(int32_t index);
    // Marks the store dirty only when the value changes.
    virtual void setOption(int32_t index, int32_t value);
    virtual void setInitialOptions(bool reset);
    virtual void initRMS() {}
    virtual void loadRMS();
    virtual void saveStore(int32_t store, const core::ByteArray& bytes);
    virtual void saveStore(int32_t store, const core::IntArray& ints);
    // Writes the options record now, when the record exists.
    void saveOptions();
    virtual bool isRMSAccessAllowed() { return true; }
    virtual void setOptionsStoreIndex(int32_t index) { mOptionsStoreIndex = index; }
    // The variable texts of the visual options show the options' values.
    virtual void updateVisualOptions();
    // Alternates the option between the values A and B of its visual option row.
    virtual void toggleOption(int32_t option);
    // Loads the options record once, when the game loop starts.
    void onGameloopStart() override;
    // Focus loss: the canvas's pause, then the options record is saved.
    void externalPause() override;
    void onExitGame() override;

    // ---- language and application properties
    virtual int32_t getLanguage() { return mLanguage; }
    // Once the options record is loaded the choice is stored in option 7.
    virtual void setLanguage(int32_t language);
    virtual void detectLanguage();
    virtual void languageChanged();
    virtual void loadJadParams();
    // The property without surrounding white space; nothing when it does not exist.
    virtual std::optional<core::String> readJad(const core::String& key);
    virtual int32_t readJadInt(const core::String& key, int32_t defaultValue);
    // [0] "MIDlet-Name" in upper case, [1] "MIDlet-Version"; null before initialize.
    core::ArrayRef<core::String> getAppInfo() const { return mAppInfo; }

    // Menu action and condition ids.
    static constexpr int32_t ACTION_TIMER = 1;
    static constexpr int32_t ACTION_LOAD_STEP = 9;
    static constexpr int32_t ACTION_SELECT = 10;
    static constexpr int32_t ACTION_QUIT = 11;
    static constexpr int32_t ACTION_CHOOSE_LANGUAGE = 12;
    static constexpr int32_t ACTION_SOUND = 13;
    static constexpr int32_t ACTION_ORIENTATION = 14;
    static constexpr int32_t ACTION_SOUND_OPTION = 15;
    static constexpr int32_t ACTION_APPLY_LANGUAGE = 16;
    static constexpr int32_t ACTION_CHANGE_MENU = 17;
    static constexpr int32_t ACTION_PUSH_MENU = 18;
    static constexpr int32_t ACTION_POP_MENU = 19;
    static constexpr int32_t ACTION_LOAD = 20;
    static constexpr int32_t ACTION_UNLOAD = 21;
    static constexpr int32_t ACTION_SAVE_OPTIONS = 22;
    static constexpr int32_t ACTION_REFRESH = 23;
    static constexpr int32_t ACTION_TOGGLE_OPTION = 24;
    static constexpr int32_t CONDITION_PACK_LOADED = 5;
    static constexpr int32_t CONDITION_NO_LANGUAGE = 6;
    static constexpr int32_t CONDITION_TRANSITION = 8;
    static constexpr int32_t CONDITION_NO_TRANSITION = 9;
    // Options.
    static constexpr int32_t OPTION_COUNT = 9;
    static constexpr int32_t OPTION_SOUND = 5;
    static constexpr int32_t OPTION_LANGUAGE = 7;
    static constexpr int32_t OPTION_ORIENTATION = 8;
    static constexpr int32_t DEFAULT_SOUND = 1;
    static constexpr int32_t DEFAULT_ORIENTATION = 2;
    static constexpr int32_t FONT_DEFINITIONS = 1241;
    // Columns of the visual options table.
    static constexpr int32_t VISUAL_OPTION = 0;
    static constexpr int32_t VISUAL_TEXT = 1;
    static constexpr int32_t VISUAL_TEXT_A = 3;
    static constexpr int32_t VISUAL_TEXT_B = 4;
    static constexpr int32_t VISUAL_VALUE_A = 5;
    static constexpr int32_t VISUAL_VALUE_B = 6;
    static constexpr int32_t VISUAL_ACTION = 7;
    // Touch: the pick masks, the drag threshold in pixels and the softkey bits.
    static constexpr int32_t PICK_SELECTABLE = 0x28;
    static constexpr int32_t PICK_CLICKABLE = 0x30;
    static constexpr int32_t PICK_SCROLLABLE = 0x40;
    static constexpr int32_t DRAG_THRESHOLD = 15;
    static constexpr int32_t SOFTKEY_LEFT_BITS = 0x40000;
    static constexpr int32_t SOFTKEY_RIGHT_BITS = 0x280000;
    static constexpr int32_t MENU_FLAG_FOLLOW_VISIBLE = 2;

  protected:
    // The game cannot go on without its data: one message, then the application quits, with no
    // frame run after it.
    void failStart(const std::string& message);
    bool hasStartFailed() const { return mStartFailed; }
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
    int32_t mTransitionEffect = 0;
    int32_t mTransitionFrames = 0;
    int32_t mTransitionTime = 0;
    int32_t mTransitionDirection = 0;
    // The followed finger (0 none) and the point of the last press.
    int32_t mFirstTouchId = 0;
    std::shared_ptr<core::Point> mPressPoint;
    core::IntArray mOptions;
    int32_t mOptionsStoreIndex = 0;
    bool mOptionsLoaded = false;
    int32_t mLanguage = -1;
    // The resource pack is being read step by step.
    bool mLoading = false;
    core::ArrayRef<core::String> mAppInfo;

  private:
    bool validOption(int32_t index, const char* operation);
    // The record stores are registered and index is one of them.
    static bool storeExists(int32_t index);
    void drawLastMenu(const std::shared_ptr<core::graphics::IGXGraphics>& g);
    void loadResourceStep();
    bool mLoadStarted = false;
    bool mStartFailed = false;
    int32_t mLoadFrames = 0;
};

}  // namespace menu
