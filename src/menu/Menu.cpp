/*
 * Builds the widget tree of the current menu from resource tables, lays it out, draws it and turns
 * keys, touches and softkeys into action words. tick handles input and then a deferred menu
 * change; draw paints the tree and moves a running transition on by one step. changeMenu is the
 * centre: it replaces the tree, and the push and pop methods wrap it with a table that records
 * which menu opened which. Widgets and softkeys carry action and condition words, which
 * executeAction and evaluateCondition decode, so a click can itself change the menu in the middle
 * of a method. Options live in an int array that is loaded from a record store at the first game
 * loop start that allows it, and is saved on pause and on exit.
 */
#include "menu/Menu.h"

#include <algorithm>
#include <climits>

#include "base/Format.h"
#include "core/app/Corelet.h"
#include "core/app/IGXCanvas.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "gui/Widget.h"
#include "localization/Locale.h"
#include "localization/Text.h"

namespace menu {

namespace {

// Counts w itself plus all its descendants, skipping null children; a widget without children
// gives 1. changeMenu uses it for its log line.
int32_t countWidgets(gui::Widget& w) {
    int32_t n = 1;
    for (int32_t i = 0; i < w.getNumChildren(); ++i)
        if (auto c = w.getChild(i)) n += countWidgets(*c);
    return n;
}

}  // namespace

// Other methods use these three objects without a null test, so they have to exist from
// construction on.
Menu::Menu()
    : mViewPort(std::make_shared<core::Rect>()),
      mLayoutRect(std::make_shared<core::Rect>()),
      mPressPoint(std::make_shared<core::Point>(0, 0)) {}

Menu::~Menu() = default;

void Menu::initialize() {
    core::GCanvas::initialize();
    core::RM::preloadPack(0);
    // Sub-pack 0 must be resident before the pack is read: without it the game cannot start.
    if (core::RM::hasSubPackFailed(0)) {
        failStart("cannot read the resources: " + core::RM::getSubPackError(0));
        return;
    }
    loadJadParams();
    // With record access the language is chosen later, in loadRMS, once the stored choice is
    // known. Without it loadRMS does not run from onGameloopStart, so the choice is made here.
    if (!isRMSAccessAllowed()) detectLanguage();
    localization::Text::setFontDefinition(FONT_DEFINITIONS);
}

void Menu::loadResourceStep() {
    // The frame that starts the load is drawn first.
    if (!mLoadStarted) {
        mLoadStarted = true;
        mLoading = true;
        return;
    }
    // Read, or failed and reported: nothing more to do.
    if (!mLoading) return;
    // Loading waits while the current menu has flag 4 or a transition is running, so that the load
    // steps do not share frames with either.
    if ((mCurrentMenu >= 0 && isMenuFlagSet(mCurrentMenu, 4)) || mTransitionDirection != 0) return;
    ++mLoadFrames;
    bool more = true;
    // One step makes at most 100 load calls and stops early when load returns false. If the 250th
    // call is the first to return false, the third step ends the load and mLoadFrames is 3.
    for (int32_t i = 0; i < 100 && more; ++i) more = core::RM::load();
    mLoading = more;
    if (more) return;
    // The end of the loop does not tell success from failure, so both states are asked for before
    // anything is built on the resources.
    if (core::RM::hasLoadFailed() || !core::RM::isLoaded()) {
        // An exhausted or damaged pack never completes: the boot would wait for ever.
        const std::string why = core::RM::getLoadError();
        failStart("cannot read the resources: " +
                  (why.empty() ? std::string("the resource pack ended early") : why));
        return;
    }
    debug::Debug::log(
        core::msg("resources: loaded ", core::RM::numResources, " entries in ", mLoadFrames, " frames"));
    // Reached once per load: mLoading is false by now, so later calls return near the top.
    initializeCachedResources();
}

// Used when the resources cannot be read, from initialize and from loadResourceStep. The stop
// flags are set even when there is no corelet to tell.
void Menu::failStart(const std::string& message) {
    mStartFailed = true;
    if (auto corelet = getCorelet()) corelet->notifyFailed(message);
    // No frame runs after the one line: the menus would be built over tables that never loaded.
    mStopRequested.store(true);
    mRunning.store(false);
}

// ------------------------------------------------------------------------------ table access

int32_t Menu::definition(int32_t index) { return core::RM::getValue(mMenuDefinitions, index); }

// After the first menu change the count is the length of the caller table, which was itself sized
// from this method, so ids and table slots stay in step. The cap matters because menu ids are
// stored as int8_t.
int32_t Menu::menuCount() {
    if (mMenuCallers) return mMenuCallers->length();
    return std::min(core::RM::getHeight(definition(DEF_MENUS)), MAX_MENU_ID + 1);
}

// Guards table rows and array slots against a bad menu id. On false the callers return before they
// change any state.
bool Menu::validMenu(int32_t menu, const char* operation) {
    if (menu >= 0 && menu < menuCount()) return true;
    debug::Debug::logOnce(core::msg("menu ", operation, " ", menu),
                          core::msg("menu: ", operation, " of menu ", menu, " ignored: the menus table has ",
                                    menuCount(), " usable rows"));
    return false;
}

int32_t Menu::menuValue(int32_t menu, int32_t column) {
    return core::RM::getValue(definition(DEF_MENUS), menu, column);
}

// ------------------------------------------------------------------------------- frame hooks

void Menu::tick() {
    if (mCurrentMenu >= 0 && !mMenuHidden) handleInput();
    // The deferred change comes after the input, so handleInput finishes on the tree it began
    // with. The request is cleared before changeMenu runs, because an action or hook inside it may
    // defer another change, which clearing afterwards would lose.
    if (mDeferredMenu >= 0) {
        const int32_t menu = mDeferredMenu, direction = mDeferredDirection;
        mDeferredMenu = -1;
        mDeferredDirection = -1;
        changeMenu(menu, direction);
    }
}

void Menu::draw(const std::shared_ptr<core::graphics::IGXGraphics>& g) {
    if (mCurrentMenu >= 0 && !mMenuHidden) drawDialog(g, mCurrentMenu);
}

void Menu::screenSizeChanged(int32_t width, int32_t height) { setViewPort(0, 0, width, height); }

void Menu::setViewPort(int32_t x, int32_t y, int32_t width, int32_t height) {
    mViewPort->set(x, y, width, height);
    // The layout rectangle is kept even without a tree: the next changeMenu validates its new tree
    // against it.
    mLayoutRect->set(*mViewPort);
    if (mGuiRoot) {
        // The anchors are set before validate, since validate lays the tree out with them.
        adaptSoftkeyAnchors(mGuiRoot);
        mGuiRoot->validate(*mLayoutRect, *this);
    }
}

void Menu::refreshDialog() {
    // A refresh asked for while changeMenu is building, for example by the entry action, is
    // dropped. changeMenu validates the finished tree itself.
    if (mBuildingMenu || !mGuiRoot) return;
    mGuiRoot->validate(*mLayoutRect, *this);
    mMenuDirty = true;
}

// mTransitionTime is the progress, from 0 at the start up to FM::ONE, which means that no
// transition is running.
bool Menu::isMenuTransitionActive() { return mTransitionTime < core::math::FM::ONE; }

// ------------------------------------------------------------------------------ menu changes

void Menu::changeMenu(int32_t menu, int32_t direction) {
    // A refused id returns here, before mBuildingMenu is set, so the current menu stays as it is.
    if (!validMenu(menu, "change")) return;
    mBuildingMenu = true;
    // The effect, its frame count and the hook need the menu being left, so they come before
    // mCurrentMenu is overwritten.
    mTransitionEffect = getTransitionEffect(mCurrentMenu, menu);
    mTransitionFrames = getTransitionEffectFrames(mCurrentMenu, menu);
    onPreMenuChanged(mCurrentMenu, menu);
    const int32_t menusTable = definition(DEF_MENUS);
    // The first change creates both tables with one slot per menu. In the callers -1 means that
    // nobody opened the menu, in the selections that nothing is remembered.
    if (!mMenuCallers) {
        gui::Widget::setScrollIndicators(definition(DEF_SCROLL_UP), definition(DEF_SCROLL_DOWN));
        const auto n = static_cast<std::size_t>(menuCount());
        mMenuCallers = core::newArray<int8_t>(n);
        mInitialSelections = core::newArray<int8_t>(n);
        core::RM::fill(mMenuCallers, static_cast<int8_t>(-1));
        core::RM::fill(mInitialSelections, static_cast<int8_t>(-1));
    }
    mTransitionDirection = direction;
    // Direction 0 switches at once, with the progress already at its end. Any other direction
    // keeps the old tree in mGuiLastRoot, so that the transition can still draw it.
    if (direction == 0) {
        mTransitionTime = core::math::FM::ONE;
    } else {
        mGuiLastRoot = mGuiRoot;
        mTransitionTime = 0;
    }
    // Everything that points into the old tree goes with it. A selection or drag left over would
    // let a later key or touch act on a widget of the menu just left.
    mGuiRoot.reset();
    mDragWidget.reset();
    mSelection.reset();
    mLeftSoftkey.reset();
    mRightSoftkey.reset();
    mLeftSoftkeyRow = -1;
    mRightSoftkeyRow = -1;
    mPreviousMenu = mCurrentMenu;
    mCurrentMenu = menu;
    debug::Debug::log(
        core::msg("menu ", mPreviousMenu, " -> ", menu, " dir=", direction, " t=", currentTimeMillis()));
    const int32_t typeTable = definition(DEF_WIDGET_TYPES);
    const int32_t nodeTable = definition(DEF_WIDGET_NODES);
    const int32_t entry = menuValue(menu, MENU_ENTRY_ACTION);
    // The entry action runs when mCurrentMenu already names the new menu but no tree exists yet,
    // so it cannot look up the new widgets.
    if (entry != -1) executeAction(entry);
    WidgetRef root = allocateWidget(-1, -1, -1, -1);
    // Stored before the items are created, so that hooks called during the build can reach the
    // tree, for instance through findWidget.
    mGuiRoot = root;
    root->initWidget(typeTable, nodeTable, menuValue(menu, MENU_ROOT));
    // The order matters: the anchors depend on which softkeys were created, and validate has to
    // see the complete tree with its anchors set.
    createMenuItems(root, typeTable, nodeTable, menusTable, menu);
    createSoftkeys(root, typeTable, menusTable, menu);
    adaptSoftkeyAnchors(root);
    root->validate(*mLayoutRect, *this);
    mBuildingMenu = false;
    debug::Debug::log(core::msg("menu ", menu, " built: ", countWidgets(*root), " widgets from node row ",
                                root->getWidgetID(), " of table ", nodeTable));
    mSoftkeyAreaWidth = 0;
    mSoftkeyAreaHeight = 0;
    // Measured after validate, because the bounds come from the layout. A menu without a softkey
    // area keeps the two zeros set above.
    if (WidgetRef area = getSoftkeyArea(root)) {
        mSoftkeyAreaWidth = area->getBounds()->getWidth();
        mSoftkeyAreaHeight = area->getBounds()->getHeight();
    }
    onPostMenuChanged(mCurrentMenu);
    // Pending keys are used up here, so that the press which led to this menu does not also act on
    // it.
    consumeSoftkeys();
    consumeAnyKey();
    mMenuDirty = true;
}

// Just records the request; tick carries it out after the input. There is one slot, so a second
// request before that replaces the first, and a negative menu cancels it.
void Menu::changeMenuSync(int32_t menu, int32_t direction) {
    mDeferredMenu = menu;
    mDeferredDirection = direction;
}

void Menu::pushMenu(int32_t menu, int32_t direction) {
    // Pushing the current menu is refused: it would become its own caller, and a pop would lead
    // back to itself.
    if (menu == mCurrentMenu || !validMenu(menu, "push")) return;
    // Caller and selection are recorded before changeMenu overwrites mCurrentMenu and drops
    // mSelection. Pushing menu 7 from menu 3 stores 3 in slot 7, and popMenu in menu 7 reads it
    // back.
    if (mMenuCallers) (*mMenuCallers)[menu] = static_cast<int8_t>(mCurrentMenu);
    rememberSelectedItem();
    changeMenu(menu, direction);
}

void Menu::popMenu() {
    const int32_t caller = getMenuCaller(mCurrentMenu);
    if (caller < 0 || !validMenu(caller, "pop to")) {
        debug::Debug::logOnce(core::msg("menu pop ", mCurrentMenu),
                              core::msg("menu: pop from menu ", mCurrentMenu, " ignored: it has no caller"));
        return;
    }
    // With the remember flag the menu being left keeps its selected item id for the next visit;
    // otherwise its slot goes back to -1. The slot can be written without a test, since a caller
    // of 0 or more shows that both tables exist and mCurrentMenu is in range.
    if (isMenuFlagSet(mCurrentMenu, MENU_FLAG_REMEMBER))
        rememberSelectedItem();
    else
        (*mInitialSelections)[mCurrentMenu] = -1;
    changeMenu(caller, -1);
}

void Menu::pushHiddenMenu(int32_t menu) {
    if (menu == mCurrentMenu || !validMenu(menu, "hidden push")) return;
    // The tables are created by the first changeMenu; without them there is no slot to record the
    // caller in.
    if (!mMenuCallers) {
        debug::Debug::logOnce("menu hidden push first",
                              "menu: hidden push before the first menu change ignored");
        return;
    }
    (*mMenuCallers)[menu] = static_cast<int8_t>(mCurrentMenu);
    rememberSelectedItem();
    // A hidden menu becomes current without widgets, entry action or transition. With mGuiRoot
    // empty, handleInput and the touch handler return early and drawDialog has no tree to paint.
    mCurrentMenu = menu;
    mGuiRoot.reset();
}

void Menu::popHiddenMenu() {
    const int32_t caller = getMenuCaller(mCurrentMenu);
    if (caller < 0 || !validMenu(caller, "hidden pop to")) {
        debug::Debug::logOnce(
            core::msg("menu hidden pop ", mCurrentMenu),
            core::msg("menu: hidden pop from menu ", mCurrentMenu, " ignored: it has no caller"));
        return;
    }
    if (isMenuFlagSet(mCurrentMenu, MENU_FLAG_REMEMBER))
        rememberSelectedItem();
    else
        (*mInitialSelections)[mCurrentMenu] = -1;
    // Run directly, because a hidden menu has no transition at whose end updateTransitions would
    // do it.
    executeExitAction(mCurrentMenu);
    mCurrentMenu = caller;
    // The caller becomes current again without a tree of its own; changeMenu is what builds one.
    mGuiRoot.reset();
}

// Gives -1 alike for an id out of range, for a menu without a caller and before the first menu
// change, so one test for a negative value covers all three.
int32_t Menu::getMenuCaller(int32_t menu) {
    if (!mMenuCallers || menu < 0 || menu >= mMenuCallers->length()) return -1;
    return (*mMenuCallers)[menu];
}

void Menu::setMenuCaller(int32_t menu, int32_t caller) {
    if (!mMenuCallers || !validMenu(menu, "set caller")) return;
    // A caller of -1 is accepted and clears the entry, after which popMenu refuses to leave that
    // menu.
    if (caller < -1 || caller >= mMenuCallers->length()) return;
    (*mMenuCallers)[menu] = static_cast<int8_t>(caller);
}

bool Menu::isMenuOnStack(int32_t menu) {
    // Recorded callers may form a cycle without menu in it: no walk is longer than the table.
    int32_t steps = menuCount();
    // The walk starts at the caller of the current menu, not at the menu itself. If 1 opened 3 and
    // 3 opened 5, then in menu 5 the answer is true for 3 and 1 and false for 5.
    for (int32_t c = getMenuCaller(mCurrentMenu); c >= 0 && steps-- > 0; c = getMenuCaller(c))
        if (c == menu) return true;
    return false;
}

void Menu::executeExitAction(int32_t menu) {
    if (!validMenu(menu, "exit action")) return;
    // -1 in the column means that the menu has no exit action.
    const int32_t action = menuValue(menu, MENU_EXIT_ACTION);
    if (action != -1) executeAction(action);
}

bool Menu::isMenuFlagSet(int32_t menu, int32_t mask) {
    // A bad id reads as a flag that is not set, so callers need no check of their own.
    if (!validMenu(menu, "flag test")) return false;
    return (menuValue(menu, MENU_FLAGS) & mask) != 0;
}

void Menu::rememberSelectedItem() {
    // With no selection, or one that is not rememberable, the slot keeps its earlier value instead
    // of being cleared.
    if (!mSelection || !mSelection->isRememberable() || !mInitialSelections) return;
    if (mCurrentMenu < 0 || mCurrentMenu >= mInitialSelections->length()) return;
    (*mInitialSelections)[mCurrentMenu] = static_cast<int8_t>(mSelection->getMenuItemID());
}

Menu::WidgetRef Menu::findWidget(int32_t widgetType) {
    return mGuiRoot ? mGuiRoot->findByWidgetType(widgetType) : nullptr;
}

int32_t Menu::getMenuInitialSelection(int32_t menu) {
    if (!mInitialSelections || menu < 0 || menu >= mInitialSelections->length()) return -1;
    return (*mInitialSelections)[menu];
}

void Menu::setMenuInitialSelection(int32_t menu, int32_t itemId) {
    if (!mInitialSelections || !validMenu(menu, "set selection")) return;
    (*mInitialSelections)[menu] = static_cast<int8_t>(itemId);
}

// --------------------------------------------------------------------------- widget creation

Menu::WidgetRef Menu::allocateWidget(int32_t, int32_t, int32_t, int32_t) {
    // The four arguments are not used here: the widget comes out plain, and the caller initializes
    // it.
    return std::make_shared<gui::Widget>();
}

Menu::WidgetRef Menu::createWidget(int32_t widgetTypeTable, int32_t widgetNodeTable, int32_t itemsTable,
                                   int32_t row) {
    WidgetRef w = allocateWidget(widgetTypeTable, widgetNodeTable, itemsTable, row);
    // Reads one column of the item's row. The column numbers below are the layout of the items
    // table and have to change together with it.
    auto col = [&](int32_t c) { return core::RM::getValue(itemsTable, row, c); };
    w->initWidget(widgetTypeTable, widgetNodeTable, col(0));
    w->setClickAction(col(5));
    w->setActivateAction(col(3));
    w->setDeactivateAction(col(4));
    w->setEnabledCondition(col(6));
    w->setVisibleCondition(col(7));
    // Text and image are set after initWidget and just when the row names one, so a row without
    // them leaves what the widget's node set up.
    if (col(2) >= 0) w->setTextRecursive(col(2));
    if (col(1) != -1) w->setImageRecursive(col(1));
    return w;
}

int32_t Menu::addWidget(const WidgetRef& parent, const WidgetRef& widget, int32_t itemIndex) {
    // Ids go to selectable widgets alone and without gaps. Starting at 0, a selectable, a plain
    // and a selectable widget get 0, none and 1, and the last call returns 2 for the next item.
    if (widget->isSelectable()) widget->setMenuItemID(itemIndex++);
    WidgetRef container = getContainerFor(parent, widget);
    // Without a container named, the item still belongs to the menu: it goes to the root.
    (container ? container : parent)->addChild(widget);
    // Conditions are applied once the widget hangs in the tree, and before itemCreated sees it.
    widget->handleConditions(*this);
    itemCreated(widget);
    return itemIndex;
}

void Menu::createMenuItems(const WidgetRef& root, int32_t widgetTypeTable, int32_t widgetNodeTable,
                           int32_t menusTable, int32_t menu) {
    const int32_t itemsTable = definition(DEF_ITEMS);
    const int32_t rows = core::RM::getHeight(itemsTable);
    int32_t index = 0;
    // Row order decides both the order in which items are added and the item ids. Moving a row
    // therefore changes what a remembered selection id refers to.
    for (int32_t r = 0; r < rows; ++r) {
        if (core::RM::getValue(itemsTable, r, ITEM_MENU) != menu) continue;
        index = addWidget(root, createWidget(widgetTypeTable, widgetNodeTable, itemsTable, r), index);
    }
    onMenuCreated(root, menu);
    const int32_t custom = core::RM::getValue(menusTable, menu, MENU_CUSTOM);
    if (custom >= 0) createCustomMenu(root, menu, custom);
    // Repeated for the whole tree, because onMenuCreated and createCustomMenu may have added
    // widgets whose conditions have not been applied yet.
    root->handleConditions(*this);
}

void Menu::createSoftkeys(const WidgetRef& root, int32_t widgetTypeTable, int32_t menusTable, int32_t menu) {
    // The rows are kept beside the widgets because handleSoftkeyInput takes action and condition
    // from the table row. A softkey thus works by key even when the menu has no area to show it
    // in.
    mLeftSoftkeyRow = core::RM::getValue(menusTable, menu, MENU_SOFTKEY_0);
    mRightSoftkeyRow = core::RM::getValue(menusTable, menu, MENU_SOFTKEY_1);
    mLeftSoftkey = createSoftkeyWidget(widgetTypeTable, mLeftSoftkeyRow, 0);
    mRightSoftkey = createSoftkeyWidget(widgetTypeTable, mRightSoftkeyRow, 1);
    if (WidgetRef area = getSoftkeyArea(root)) {
        area->addChild(mLeftSoftkey);
        area->addChild(mRightSoftkey);
    }
}

Menu::WidgetRef Menu::createSoftkeyWidget(int32_t widgetTypeTable, int32_t row, int32_t k) {
    // A negative row means that the menu has no such softkey, which is normal and not logged. A
    // row beyond the table is logged, and both give no widget.
    if (row < 0) return nullptr;
    const int32_t softkeys = definition(DEF_SOFTKEYS);
    if (row >= core::RM::getHeight(softkeys)) {
        debug::Debug::logOnce(core::msg("menu softkey ", row),
                              core::msg("menu: softkeys table ", softkeys, " has no row ", row));
        return nullptr;
    }
    auto w = std::make_shared<gui::Widget>();
    w->initFromType(widgetTypeTable, getSoftkeyWidgetType(k));
    auto col = [&](int32_t c) { return core::RM::getValue(softkeys, row, c); };
    w->setText(col(2));
    w->setImage(col(1));
    // Columns 3 and 4 are the ones handleSoftkeyInput reads for a key press, so touch and key lead
    // to the same action.
    w->setClickAction(col(3));
    w->setVisibleCondition(col(4));
    return w;
}

void Menu::adaptSoftkeyAnchors(const WidgetRef& root) {
    const WidgetRef keys[2] = {mLeftSoftkey, mRightSoftkey};
    for (int32_t k = 0; k < 2; ++k)
        if (keys[k]) {
            keys[k]->setAnchor(getSoftkeyAnchor(k));
            keys[k]->setAlignment(getSoftkeyAnchor(k));
        }
    if (WidgetRef area = getSoftkeyArea(root)) {
        // With two softkeys the area takes the anchor bits they share: BOTTOM|LEFT and
        // BOTTOM|RIGHT leave BOTTOM. With one it follows that key's side, and with none it stays
        // at the bottom.
        int32_t anchor = core::Rect::BOTTOM;
        if (keys[0] && keys[1])
            anchor = getSoftkeyAnchor(0) & getSoftkeyAnchor(1);
        else if (keys[0])
            anchor = getSoftkeyAnchor(0);
        else if (keys[1])
            anchor = getSoftkeyAnchor(1);
        area->setAnchor(anchor);
        area->setAlignment(anchor);
    }
}

void Menu::setCanvasCommands(int32_t menusTable, int32_t menu) {
    mLeftSoftkeyRow = core::RM::getValue(menusTable, menu, MENU_SOFTKEY_0);
    mRightSoftkeyRow = core::RM::getValue(menusTable, menu, MENU_SOFTKEY_1);
    std::shared_ptr<core::IGXCanvas> canvas = mPlatformCanvas;
    const int32_t rows[2] = {mLeftSoftkeyRow, mRightSoftkeyRow};
    for (int32_t k = 0; k < 2; ++k) {
        core::String label;
        const int32_t text = rows[k] >= 0 ? core::RM::getValue(definition(DEF_SOFTKEYS), rows[k], 2) : -1;
        // Before the first language is set a text id has no text: it counts as empty.
        if (text >= 0)
            if (auto s = localization::Text::t(text)) label = *s;
        // The rows above are updated even without a canvas; just the labels are skipped. With a
        // canvas an empty label is passed on as well, so the previous menu's text does not stay.
        if (!canvas) continue;
        // The side comes from the anchor and not from k, so softkey 0 may be the right one.
        const int32_t anchor = getSoftkeyAnchor(k);
        if (anchor & core::Rect::LEFT) canvas->setLeftSoftkey(label);
        if (anchor & core::Rect::RIGHT) canvas->setRightSoftkey(label);
    }
}

// ---------------------------------------------------------------------- transitions and drawing

void Menu::drawDialog(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t) {
    // Cleared before the drawing, so that whatever changes during this frame, such as a running
    // transition, can ask for another one.
    mMenuDirty = false;
    if (!g) {
        // Nothing to draw on: the frame still counts for the transition.
        updateTransitions(mTransitionEffect, mTransitionFrames);
        return;
    }
    g->pushTranslation();
    // Drawn first, the transition also leaves its translation and alpha in force, and these place
    // and fade the new menu drawn below.
    if (isMenuTransitionActive() && drawOldMenuFirstOnTransition()) drawTransition(g, mTransitionEffect);
    // The hooks may change the menu: this frame keeps drawing the tree it started with.
    if (WidgetRef root = mGuiRoot) {
        // Conditions are tested in each drawn frame, but the layout is repeated just when
        // handleConditions reports a change.
        if (root->handleConditions(*this)) root->validate(*mLayoutRect, *this);
        if (WidgetRef selection = mSelection) {
            if (WidgetRef list = root->findFirst(gui::Widget::FLAG_SCROLLABLE))
                list->ensureVisible(selection);
            // The selection is painted before the tree, so the widgets appear on top of it.
            drawSelection(g, selection);
        }
        predrawMenu(g, root, mCurrentMenu);
        root->draw(g);
        postDrawMenu(g, root, mCurrentMenu);
    }
    if (isMenuTransitionActive() && !drawOldMenuFirstOnTransition()) drawTransition(g, mTransitionEffect);
    // The progress moves after the drawing, so the first frame shows the transition at 0. Its
    // speed follows the number of drawn frames, not the clock.
    updateTransitions(mTransitionEffect, mTransitionFrames);
    // Undoes the slide of the transition, so the loading bar below is not shifted with the menus.
    g->popTranslation();
    if (mLoading) drawLoadingBar(g);
}

void Menu::drawLastMenu(const std::shared_ptr<core::graphics::IGXGraphics>& g) {
    // Held locally, since a hook called below may change the menu and replace mGuiLastRoot.
    WidgetRef last = mGuiLastRoot;
    if (!last) return;
    // The old softkeys are hidden, so that during a transition just those of the new menu are
    // seen.
    if (WidgetRef area = getSoftkeyArea(last)) area->setVisible(false);
    predrawMenu(g, last, mPreviousMenu);
    last->draw(g);
    postDrawMenu(g, last, mPreviousMenu);
}

void Menu::drawTransition(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t effect) {
    using core::math::FM;
    const int32_t p = mTransitionTime, d = mTransitionDirection;
    const int32_t c = FM::clamp(p, 0, FM::ONE);
    const int32_t w = mLayoutRect->getWidth();
    if (d == 0) {
        g->setAlpha(255);
        return;
    }
    // A transition needs a new frame each time, even when nothing else in the menu changes.
    mMenuDirty = true;
    // Effect 2's alphas: the menu left fades out in the first half, the new one in the second.
    int32_t oldAlpha = 0, newAlpha = 0;
    if (p < FM::HALF)
        oldAlpha = (FM::ONE - 2 * c - 1) >> 2;
    else
        newAlpha = ((c - FM::HALF) >> 1) + 1;
    // The distance covered so far, signed by the direction: w = 240, p = 512 and d = 1 give 120.
    // The product is formed in 64 bits so that it cannot overflow before the shift.
    const int32_t slide = static_cast<int32_t>((static_cast<int64_t>(w) * p * d) >> 10);
    switch (effect) {
        // Both menus move side by side: the old one is drawn at -slide, then the origin moves on
        // by one width for the new one. With w = 240, d = 1 and slide = 120 they stand at -120 and
        // 120.
        case 1:
            g->translate(-slide, 0);
            drawLastMenu(g);
            g->translate(d * w, 0);
            break;
        case 2:
            if (mGuiLastRoot) {
                g->setAlpha(oldAlpha);
                drawLastMenu(g);
            }
            g->setAlpha(newAlpha);
            break;
        // Going back fades the old menu out while the new one has full alpha; going forward fades
        // the new one in while the old one stays full. With c = 512 the fading alpha is 127 going
        // back and 128 going forward.
        case 3:
            if (d == -1) {
                oldAlpha = 255 - (c >> 2);
                newAlpha = 255;
            } else {
                oldAlpha = 255;
                newAlpha = c >> 2;
            }
            if (mGuiLastRoot) {
                g->setAlpha(oldAlpha);
                drawLastMenu(g);
            }
            g->setAlpha(newAlpha);
            break;
        // The slide of effect 1 combined with the two alphas of effect 2. Without an old tree the
        // alpha is left alone and just the slide applies.
        case 4:
            g->translate(-slide, 0);
            if (mGuiLastRoot) {
                g->setAlpha(oldAlpha);
                drawLastMenu(g);
                g->setAlpha(newAlpha);
            }
            g->translate(d * w, 0);
            break;
        case 5:
            drawLastMenu(g);
            break;
        default:
            break;
    }
}

void Menu::updateTransitions(int32_t effect, int32_t frames) {
    using core::math::FM;
    int32_t p = mTransitionTime;
    // Effect 1 slows down towards the end by taking a share of what remains: with frames = 16 and
    // 400 left the step is 1 + 400 / 4 = 101, with 3 left it is 1. The added 1 keeps it moving
    // when the division gives 0. The other effects take equal steps, and max keeps the divisor
    // from being 0.
    if (effect == 1)
        p += 1 + (FM::ONE - p) / std::max(1, frames >> 2);
    else
        p += FM::ONE / std::max(1, frames);
    if (p < FM::ONE) {
        mTransitionTime = p;
        return;
    }
    mTransitionTime = FM::ONE;
    // The direction is saved for the hook below before it is cleared.
    const int32_t direction = mTransitionDirection;
    mTransitionDirection = 0;
    // Exit action and hook belong to the end of a transition that had an old tree; without one
    // nothing more happens here.
    if (!mGuiLastRoot) return;
    // Dropped before the exit action, because that action may start another change which stores a
    // new old tree here.
    mGuiLastRoot.reset();
    executeExitAction(mPreviousMenu);
    onMenuTransitionFinished(mPreviousMenu, direction);
}

// ----------------------------------------------------------------------- touch, keys, dialogs

bool Menu::handleMultitapEvent(int32_t touchId, int32_t type, int32_t x, int32_t y, int64_t time) {
    if (core::GCanvas::handleMultitapEvent(touchId, type, x, y, time)) return true;
    // Touch ids start at 1: an event without one belongs to no finger and must not pass for the
    // end of the followed one.
    if (touchId <= 0) return false;
    // The end of the followed finger may never reach the menu (a hook before it took it): once
    // that finger is gone, the menu follows none, or it would ignore every later touch.
    if (mFirstTouchId > 0 && touchId != mFirstTouchId && !isTouchLive(mFirstTouchId)) mFirstTouchId = 0;
    switch (type) {
        case MULTITAP_DOWN: {
            // One finger is followed at a time: while it is down, a second one is refused.
            if (mFirstTouchId > 0) return false;
            const bool taken = handleTouchscreenEvent(TOUCH_PRESS, x, y);
            // A press that nothing took is not followed, so the later moves and the release of
            // that finger are not passed on either.
            if (taken) mFirstTouchId = touchId;
            return taken;
        }
        case MULTITAP_STATIONARY:
        case MULTITAP_MOVED:
            // While no finger is followed mFirstTouchId is 0, which cannot match here because ids
            // of 0 or less have returned above.
            return touchId == mFirstTouchId && handleTouchscreenEvent(TOUCH_DRAG, x, y);
        case MULTITAP_UP:
        case MULTITAP_CANCELLED:
            if (touchId != mFirstTouchId) return false;
            // Cleared before the release is handled, so that a new press can be followed whatever
            // the release leads to.
            mFirstTouchId = 0;
            return handleTouchscreenEvent(TOUCH_RELEASE, x, y);
        default:
            return false;
    }
}

bool Menu::handleTouchscreenEvent(int32_t type, int32_t x, int32_t y) {
    if (core::GCanvas::handleTouchscreenEvent(type, x, y)) return true;
    WidgetRef root = mGuiRoot;
    // Touches are ignored during a transition, when the trees are not drawn where their layout
    // places them.
    if (!root || isMenuTransitionActive()) return false;
    switch (type) {
        case TOUCH_PRESS:
            // Remembered as the origin from which the drag threshold is measured.
            mPressPoint->set(x, y);
            // A press just activates the widget. Its click action waits for the release, so the
            // finger can still slide away or begin a scroll.
            if (WidgetRef w = root->pick(x, y, PICK_SELECTABLE)) {
                itemActivated(w);
                return true;
            }
            // Nothing happens yet, but returning true makes handleMultitapEvent follow the finger,
            // and without that neither the drag nor the release would arrive.
            if (root->pick(x, y, PICK_CLICKABLE)) return true;
            return root->pick(x, y, PICK_SCROLLABLE) != nullptr;
        case TOUCH_DRAG:
            if (WidgetRef dragged = mDragWidget) {
                dragged->setScrollPosition(0, y);
                mMenuDirty = true;
                return true;
            } else {
                // Just the vertical distance counts. It is formed in 64 bits, so extreme
                // coordinates cannot overflow.
                const int64_t dy = static_cast<int64_t>(y) - mPressPoint->y;
                WidgetRef w = root->pick(x, y, PICK_SCROLLABLE);
                // Up to and including DRAG_THRESHOLD in either direction the finger may still be a
                // tap, so scrolling does not start.
                if (!w || (dy >= -DRAG_THRESHOLD && dy <= DRAG_THRESHOLD)) return false;
                mDragWidget = w;
                w->startScrolling(0, y);
                return true;
            }
        case TOUCH_RELEASE:
            mPressPoint->set(0, 0);
            // A release that ends a drag stops the scrolling and clicks nothing, even when the
            // finger is over an item.
            if (WidgetRef dragged = mDragWidget) {
                dragged->stopScrolling();
                mDragWidget.reset();
                deactivateCurrentSelection();
                return true;
            }
            if (WidgetRef w = root->pick(x, y, PICK_SELECTABLE)) {
                // Clicks just when the finger is lifted over the widget that is still selected.
                // Sliding from one item to another and releasing there triggers neither.
                if (w == mSelection) itemSelected(w);
                deactivateCurrentSelection();
                return true;
            }
            // A widget that is clickable but not selectable has no pressed state to compare with,
            // so lifting the finger over it is enough.
            if (WidgetRef w = root->pick(x, y, PICK_CLICKABLE)) {
                itemSelected(w);
                deactivateCurrentSelection();
                return true;
            }
            deactivateCurrentSelection();
            return false;
        default:
            return false;
    }
}

void Menu::handleInput() {
    // Held locally: an action run below may change the menu and reset mGuiRoot while this tree is
    // still in use.
    WidgetRef root = mGuiRoot;
    if (!root) return;
    // The first scrollable widget decides how keys work. Without one, just fire acts, on the
    // current selection.
    WidgetRef dialog = root->findFirst(gui::Widget::FLAG_SCROLLABLE);
    if (!dialog) {
        if (WidgetRef selection = mSelection)
            if (consumeFIRE()) itemSelected(selection);
    } else {
        if (isMenuFlagSet(mCurrentMenu, MENU_FLAG_FOLLOW_VISIBLE)) {
            // itemActivated deactivates the old selection itself: doing it here as well would run
            // its deactivate action twice.
            WidgetRef w = dialog->getMaxVisibleChild();
            if (w && w != mSelection) itemActivated(w);
        }
        // A list without anything selectable is treated as plain text: up and down turn pages
        // instead of moving a selection.
        if (!dialog->findFirst(gui::Widget::FLAG_SELECTABLE))
            handleInfoDialogInput(dialog);
        else
            handleInteractiveDialogInput();
        const bool scrolling = dialog->isScrolling();
        if (dialog->hasBeenScrolled() || scrolling) mMenuDirty = true;
    }
    handleSoftkeyInput();
}

void Menu::handleInfoDialogInput(const WidgetRef& dialog) {
    // At most one branch runs per call, in this order, so a second pending key is left alone here.
    // Left and right are used up without effect.
    if (consumeUP())
        dialog->pageUp();
    else if (consumeDOWN())
        dialog->pageDown();
    else if (consumeLEFT() || consumeRIGHT())
        return;
    else if (consumeFIRE())
        itemSelected(mSelection);
}

void Menu::handleInteractiveDialogInput() {
    WidgetRef selection = mSelection;
    if (!selection) return;
    // Stays empty unless up or down finds a neighbour, so fire and the sideways keys do not move
    // the selection.
    WidgetRef w;
    if (consumeUP())
        w = getPrevGuiElement(selection);
    else if (consumeDOWN())
        w = getNextGuiElement(selection);
    else if (consumeLEFT() || consumeRIGHT())
        return;
    else if (consumeFIRE())
        itemSelected(selection);
    if (w) itemActivated(w);
}

Menu::WidgetRef Menu::getNextGuiElement(const WidgetRef& widget) {
    if (!widget || !mGuiRoot) return nullptr;
    // The parent is looked up by id in the current tree. A widget whose parent is not found there
    // has no neighbours, and the selection stays.
    WidgetRef parent = mGuiRoot->find(widget->getParentUniqueID());
    return parent ? parent->getNextSiblingOf(widget, PICK_SELECTABLE, true) : nullptr;
}

Menu::WidgetRef Menu::getPrevGuiElement(const WidgetRef& widget) {
    if (!widget || !mGuiRoot) return nullptr;
    WidgetRef parent = mGuiRoot->find(widget->getParentUniqueID());
    return parent ? parent->getPrevSiblingOf(widget, PICK_SELECTABLE, true) : nullptr;
}

void Menu::handleSoftkeyInput() {
    int32_t row = -1;
    bool pressed = true;
    // The left softkey wins when both are pending. A press on a side without a row leaves row at
    // -1 and does nothing.
    if (consumeSoftkey(SOFTKEY_LEFT_BITS))
        row = mLeftSoftkeyRow;
    else if (consumeSoftkey(SOFTKEY_RIGHT_BITS))
        row = mRightSoftkeyRow;
    else
        pressed = false;
    const int32_t softkeys = definition(DEF_SOFTKEYS);
    if (pressed && row >= 0 && row < core::RM::getHeight(softkeys)) {
        // The condition that governs the widget's visibility is tested here too, since a key press
        // does not go through the widget and could otherwise run a hidden softkey's action.
        if (evaluateCondition(core::RM::getValue(softkeys, row, 4)))
            executeAction(core::RM::getValue(softkeys, row, 3));
    }
    // Uses up whatever softkey press is left, so that it does not act in a later frame.
    consumeSoftkeys();
}

void Menu::itemActivated(const WidgetRef& widget) {
    // Activating the current selection again does nothing, so its activate action does not repeat
    // while a finger or the scroll position stays on it.
    if (!widget || !widget->isEnabled() || widget == mSelection) return;
    // The old widget's deactivate action runs before the new one's activate action, and both run
    // while mSelection still names the old widget.
    if (WidgetRef old = mSelection) itemDeactivated(old);
    executeAction(widget->getActivateAction());
    mSelection = widget;
    mMenuDirty = true;
}

// Runs the action alone; clearing or replacing mSelection is left to the caller.
void Menu::itemDeactivated(const WidgetRef& widget) {
    if (widget) executeAction(widget->getDeactivateAction());
}

void Menu::itemSelected(const WidgetRef& widget) {
    if (widget && widget->isEnabled()) handleClickAction(widget);
}

void Menu::handleClickAction(const WidgetRef& widget) {
    if (widget) executeAction(widget->getClickAction());
}

void Menu::deactivateCurrentSelection() {
    WidgetRef selection = mSelection;
    if (!selection) return;
    // The action runs before the selection is cleared, so it can still see which widget is
    // affected.
    itemDeactivated(selection);
    mSelection.reset();
}

// ------------------------------------------------------------------- actions and conditions

void Menu::executeAction(int32_t word) {
    // An action word packs a code and a parameter; the meaning of the parameter depends on the
    // code.
    const int32_t p = getActionParam(word);
    switch (getAction(word)) {
        case ACTION_TIMER:
            // The canvas has two millisecond timers.
            if (p == 0 || p == 1)
                timerStart(p, 3500);
            else
                debug::Debug::logOnce(core::msg("menu timer ", p), core::msg("menu: action 1 with timer ", p,
                                                                             " ignored: timers are 0 and 1"));
            break;
        case ACTION_LOAD_STEP:
            loadResourceStep();
            break;
        case ACTION_SELECT:
            itemSelected(mSelection);
            break;
        case ACTION_QUIT:
            stop();
            break;
        case ACTION_CHOOSE_LANGUAGE: {
            // Parameter 6 stands for the language already in use, and -1, no language, then counts
            // as 0. Any other parameter is the language itself.
            const int32_t language = p == 6 ? std::max(0, getLanguage()) : p;
            // A language outside the table would be stored and chosen again at every start.
            if (language < 0 || language >= localization::Text::LANGUAGE_COUNT) {
                debug::Debug::logOnce(core::msg("menu language ", p),
                                      core::msg("menu: action 12 with language ", p, " ignored"));
                break;
            }
            setLanguage(language);
            localization::Text::mapText(0, language, mTextMapping);
            break;
        }
        case ACTION_SOUND:
            // Switches the sound without touching the stored option, unlike ACTION_SOUND_OPTION,
            // which also records the choice and updates its text.
            setSoundEnabled(p != 0);
            break;
        case ACTION_ORIENTATION:
            // The parameter is not used: the orientation comes from the stored option, so the
            // option has to be set before this action runs.
            setScreenOrientation(getOption(OPTION_ORIENTATION));
            break;
        case ACTION_SOUND_OPTION:
            setOption(OPTION_SOUND, p);
            setSoundEnabled(p != 0);
            updateVisualOptions();
            break;
        case ACTION_APPLY_LANGUAGE:
            // The locale is switched first, because languageChanged fills in texts and lays the
            // menu out again.
            localization::Text::setLocale(getLanguage());
            languageChanged();
            break;
        case ACTION_CHANGE_MENU:
            changeMenu(p, 0);
            break;
        case ACTION_PUSH_MENU:
            pushMenu(p);
            break;
        case ACTION_POP_MENU:
            popMenu();
            break;
        case ACTION_LOAD:
            core::RM::load(p);
            break;
        case ACTION_UNLOAD:
            core::RM::unload(p);
            break;
        case ACTION_SAVE_OPTIONS:
            saveOptions();
            break;
        case ACTION_REFRESH:
            refreshDialog();
            break;
        case ACTION_TOGGLE_OPTION:
            toggleOption(p);
            setMenuDirty();
            break;
        default:
            // The base class gets the whole word, not the split parameter, and decodes it itself.
            core::GCanvas::executeAction(word);
            break;
    }
}

bool Menu::evaluateCondition(int32_t word) {
    switch (getCondition(word)) {
        case CONDITION_PACK_LOADED:
            // mLoading also becomes false when a load fails, so it takes isLoaded as well to say
            // that the pack is there.
            return !mLoading && core::RM::isLoaded();
        case CONDITION_NO_LANGUAGE:
            return getLanguage() < 0;
        case CONDITION_TRANSITION:
            return isMenuTransitionActive();
        case CONDITION_NO_TRANSITION:
            return !isMenuTransitionActive();
        default:
            return core::GCanvas::evaluateCondition(word);
    }
}

// ------------------------------------------------------------------------------------ options

bool Menu::validOption(int32_t index, const char* operation) {
    // Also fails while mOptions is still null, which is the case until loadRMS has run.
    if (index >= 0 && index < OPTION_COUNT && mOptions && index < mOptions->length()) return true;
    debug::Debug::logOnce(core::msg("menu option ", operation, " ", index),
                          core::msg("menu: ", operation, " of option ", index, " ignored: ",
                                    mOptions ? "options are 0 to 8" : "the options record does not exist"));
    return false;
}

bool Menu::storeExists(int32_t index) {
    return core::RM::stores && core::RM::storeNames && index >= 0 && index < core::RM::stores->length() &&
           index < core::RM::storeNames->length();
}

// An option that cannot be read gives 0, which looks the same as a stored 0.
int32_t Menu::getOption(int32_t index) { return validOption(index, "read") ? (*mOptions)[index] : 0; }

void Menu::setOption(int32_t index, int32_t value) {
    // Writing the value an option already has returns early, so the store is not marked as changed
    // for nothing.
    if (!validOption(index, "write") || (*mOptions)[index] == value) return;
    if (storeExists(mOptionsStoreIndex)) core::RM::setStoreDirty(mOptionsStoreIndex);
    (*mOptions)[index] = value;
}

void Menu::setInitialOptions(bool reset) {
    if (!mOptions) mOptions = core::newArray<int32_t>(OPTION_COUNT);
    // The language goes to -1, no choice yet. loadRMS checks sound and orientation after this and
    // replaces values outside their ranges.
    if (reset) (*mOptions)[OPTION_LANGUAGE] = -1;
}

void Menu::loadRMS() {
    initRMS();
    const int32_t store = mOptionsStoreIndex;
    if (!storeExists(store)) {
        debug::Debug::logOnce("menu no stores",
                              "menu: no record stores are registered: the options are not kept");
        mOptions.reset();
        setInitialOptions(true);
    } else {
        // The result is dropped on purpose: an error left by an earlier operation must not be
        // taken for one of the read below.
        core::RM::getRMSError();
        mOptions = core::RM::getRMSInts(store);
        const int32_t error = core::RM::getRMSError();
        // Whole ints only: the ints leave out a part-int at the end.
        const core::ByteArray bytes = mOptions ? core::RM::getRMS(store, false) : nullptr;
        if (!mOptions || error == core::RM::RMS_ERROR_NOT_FOUND) {
            mOptions.reset();
            setInitialOptions(true);
        } else if (!bytes || bytes->length() != 4 * OPTION_COUNT) {
            // The length is compared in bytes because a record of 38 bytes also yields nine whole
            // ints and would pass a count of ints. The bad record is deleted and the store marked
            // dirty, so that the rebuilt options replace it.
            debug::Debug::log(core::msg("menu: the options record holds ", bytes ? bytes->length() : 0,
                                        " bytes instead of 36: rebuilt from the defaults"));
            core::RM::deleteRecordStore(store);
            mOptions.reset();
            setInitialOptions(true);
            core::RM::setStoreDirty(store);
        }
    }
    // Values that no reader can use, from an old or damaged record, take their defaults, or the
    // record would bring them back at every start.
    const int32_t language = (*mOptions)[OPTION_LANGUAGE];
    if (language < -1 || language >= localization::Text::LANGUAGE_COUNT) setOption(OPTION_LANGUAGE, -1);
    const int32_t sound = (*mOptions)[OPTION_SOUND];
    if (sound != 0 && sound != 1) setOption(OPTION_SOUND, DEFAULT_SOUND);
    const int32_t orientation = (*mOptions)[OPTION_ORIENTATION];
    // The accepted orientations are 0, 2, 3 and 4; a stored 1, for example, becomes the default.
    if (orientation != 0 && orientation != 2 && orientation != 3 && orientation != 4)
        setOption(OPTION_ORIENTATION, DEFAULT_ORIENTATION);
    mLanguage = (*mOptions)[OPTION_LANGUAGE];
    // Called from onGameloopStart, this runs while mOptionsLoaded is still false, so the language
    // found goes into mLanguage but not into the options.
    detectLanguage();
    setSoundEnabled(getOption(OPTION_SOUND) != 0);
}

void Menu::saveStore(int32_t store, const core::ByteArray& bytes) {
    // Without record access, or without data, nothing is saved and nothing is logged.
    if (!isRMSAccessAllowed() || !bytes) return;
    if (!storeExists(store)) {
        debug::Debug::logOnce(core::msg("menu save ", store),
                              core::msg("menu: store ", store, " is not registered: nothing saved"));
        return;
    }
    // Clears the way for the check at the end, which should report just the errors of this save.
    core::RM::getRMSError();
    core::RM::setRMS(store, bytes);
    core::RM::saveStore(store);
    if (const int32_t error = core::RM::getRMSError())
        debug::Debug::log(core::msg("menu: saving store ", store, " failed with error ", error));
}

void Menu::saveStore(int32_t store, const core::IntArray& ints) {
    if (ints) saveStore(store, core::RM::intsToBytes(ints));
}

void Menu::saveOptions() {
    if (mOptions) saveStore(mOptionsStoreIndex, mOptions);
}

void Menu::updateVisualOptions() {
    const int32_t table = mVisualOptions;
    // Before the pack with this table is loaded there are no texts to fill in, so the call does
    // nothing.
    if (table < 0 || !core::RM::isLoaded(table)) return;
    const int32_t rows = core::RM::getHeight(table);
    for (int32_t r = 0; r < rows; ++r) {
        auto col = [&](int32_t c) { return core::RM::getValue(table, r, c); };
        const int32_t option = col(VISUAL_OPTION);
        if (!validOption(option, "show")) continue;
        const int32_t v = (*mOptions)[option];
        const int32_t text = col(VISUAL_TEXT);
        if (text < 0) continue;
        // Puts the text for value A or B into the option's variable text. A value that matches
        // neither leaves the text as it was.
        if (v == col(VISUAL_VALUE_A))
            localization::Text::prepareVarText(text, col(VISUAL_TEXT_A));
        else if (v == col(VISUAL_VALUE_B))
            localization::Text::prepareVarText(text, col(VISUAL_TEXT_B));
    }
}

void Menu::toggleOption(int32_t option) {
    if (!validOption(option, "toggle")) return;
    const int32_t v = getOption(option);
    // Used when the table is not loaded or has no row for the option: the toggle then goes between
    // 1 and 0.
    int32_t a = 1, b = 0, action = 0;
    const int32_t table = mVisualOptions;
    if (table >= 0 && core::RM::isLoaded(table)) {
        const int32_t row = core::RM::getLink(table, VISUAL_OPTION, option);
        if (row >= 0) {
            a = core::RM::getValue(table, row, VISUAL_VALUE_A);
            b = core::RM::getValue(table, row, VISUAL_VALUE_B);
            action = core::RM::getValue(table, row, VISUAL_ACTION);
        }
    }
    // B switches to A, and any other value goes to B. With a = 1 and b = 0, 0 becomes 1, 1 becomes
    // 0 and a stray 5 becomes 0. When a equals b, an option already at that value does not change
    // and its action is skipped.
    if (v == b) {
        setOption(option, a);
        if (a != b) executeAction(createAction(action, a));
    } else {
        setOption(option, b);
        executeAction(createAction(action, b));
    }
    updateVisualOptions();
}

void Menu::onGameloopStart() {
    core::GCanvas::onGameloopStart();
    // The options are loaded once. While record access is refused the flag stays false, so the
    // next start of the loop tries again.
    if (mOptionsLoaded || !isRMSAccessAllowed()) return;
    loadRMS();
    mOptionsLoaded = true;
}

void Menu::externalPause() {
    core::GCanvas::externalPause();
    // Fingers down at the focus loss end without the menu seeing it.
    mFirstTouchId = 0;
    // Saved already on pause, since the game may be ended without coming back from it.
    saveOptions();
}

void Menu::onExitGame() {
    saveOptions();
    core::GCanvas::onExitGame();
}

// ------------------------------------------------------------ language and application properties

void Menu::setLanguage(int32_t language) {
    mLanguage = language;
    // Before the options are loaded the language is kept in mLanguage alone; setOption would
    // refuse the write or mix it into a record still being read.
    if (mOptionsLoaded) setOption(OPTION_LANGUAGE, language);
}

void Menu::detectLanguage() {
    localization::Locale locale;
    int32_t language =
        locale.chooseLanguage(getCorelet(), localization::Text::getLocales(), getLanguage(), true);
    // A negative result carries the language as -1 - language: -1 becomes 0 and -3 becomes 2.
    if (language < 0) language = -1 - language;
    // Language, then locale, then languageChanged: the last step works with the texts of the new
    // locale.
    setLanguage(language);
    localization::Text::setLocale(language);
    languageChanged();
}

void Menu::languageChanged() {
    // The texts that show option values are filled in again for the new language, before the
    // refresh lays out the widgets that use them.
    if (mOptionsLoaded) updateVisualOptions();
    executeAction(createAction(ACTION_REFRESH, 0));
}

void Menu::loadJadParams() {
    core::String name = readJad(u"MIDlet-Name").value_or(core::String());
    // Just the letters a to z are raised; accented and other letters stay as they are.
    for (char16_t& ch : name)
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
    // Slot 0 is the name and slot 1 the version; a property that is absent becomes an empty
    // string.
    mAppInfo = core::newArray<core::String>({name, readJad(u"MIDlet-Version").value_or(core::String())});
}

std::optional<core::String> Menu::readJad(const core::String& key) {
    std::shared_ptr<core::Corelet> corelet = getCorelet();
    if (!corelet) return std::nullopt;
    std::optional<core::String> value = corelet->getAppProperty(key);
    if (!value) return std::nullopt;
    const core::String& v = *value;
    // Trims characters up to and including the space, control characters too, from both ends. A
    // property made of blanks gives an empty string, while an absent one gives nullopt.
    std::size_t begin = 0, end = v.size();
    while (begin < end && v[begin] <= u' ') ++begin;
    while (end > begin && v[end - 1] <= u' ') --end;
    return v.substr(begin, end - begin);
}

int32_t Menu::readJadInt(const core::String& key, int32_t defaultValue) {
    std::optional<core::String> value = readJad(key);
    if (!value) return defaultValue;
    const core::String& v = *value;
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
    int64_t n = 0;
    // False for an empty value and for a sign alone, so neither is read as 0.
    bool digits = i < v.size();
    for (; i < v.size() && digits; ++i) {
        if (v[i] < u'0' || v[i] > u'9')
            digits = false;
        else
            n = n * 10 + (v[i] - u'0');
        // Stops as soon as n passes 2147483648, long before 64 bits could overflow. That value
        // itself gets through because it is needed for -2147483648.
        if (n > static_cast<int64_t>(INT32_MAX) + 1) digits = false;
    }
    if (digits) {
        n = negative ? -n : n;
        // Settles the one case let through above: 2147483648 without a minus does not fit and ends
        // at the default.
        if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<int32_t>(n);
    }
    // Y and N count as 1 and 0, in capitals and without anything else. Other text gives the
    // default.
    if (v == u"Y") return 1;
    if (v == u"N") return 0;
    return defaultValue;
}

}  // namespace menu
