#include "menu/Menu.h"

#include "base/Format.h"
#include "core/app/Corelet.h"
#include "core/app/IGXCanvas.h"
#include "core/math/FM.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "gui/Widget.h"
#include "localization/Text.h"

namespace menu {

namespace {

int32_t countWidgets(gui::Widget& w) {
    int32_t n = 1;
    for (int32_t i = 0; i < w.getNumChildren(); ++i)
        if (auto c = w.getChild(i)) n += countWidgets(*c);
    return n;
}

}  // namespace

Menu::Menu() : mViewPort(std::make_shared<core::Rect>()), mLayoutRect(std::make_shared<core::Rect>()) {}

Menu::~Menu() = default;

void Menu::initialize() {
    core::GCanvas::initialize();
    core::RM::preloadPack(0);
    // Sub-pack 0 must be resident before the pack is read: without it the game cannot start.
    if (core::RM::hasSubPackFailed(0))
        failStart("cannot read the resources: " + core::RM::getSubPackError(0));
}

void Menu::executeAction(int32_t word) {
    switch (getAction(word)) {
        case 9:
            loadResourceStep();
            break;
        default:
            core::GCanvas::executeAction(word);
            break;
    }
}

bool Menu::evaluateCondition(int32_t word) {
    switch (getCondition(word)) {
        case 5:
            return !mLoading && core::RM::isLoaded();
        default:
            return core::GCanvas::evaluateCondition(word);
    }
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
    if ((mCurrentMenu >= 0 && isMenuFlagSet(mCurrentMenu, 4)) || mTransitionDirection != 0) return;
    ++mLoadFrames;
    bool more = true;
    for (int32_t i = 0; i < 100 && more; ++i) more = core::RM::load();
    mLoading = more;
    if (more) return;
    if (core::RM::hasLoadFailed() || !core::RM::isLoaded()) {
        // An exhausted or damaged pack never completes: the boot would wait for ever.
        const std::string why = core::RM::getLoadError();
        failStart("cannot read the resources: " +
                  (why.empty() ? std::string("the resource pack ended early") : why));
        return;
    }
    debug::Debug::log(
        core::msg("resources: loaded ", core::RM::numResources, " entries in ", mLoadFrames, " frames"));
    initializeCachedResources();
}

void Menu::failStart(const std::string& message) {
    if (auto corelet = getCorelet()) corelet->notifyFailed(message);
}

// ------------------------------------------------------------------------------ table access

int32_t Menu::definition(int32_t index) { return core::RM::getValue(mMenuDefinitions, index); }

int32_t Menu::menuCount() {
    if (mMenuCallers) return mMenuCallers->length();
    return std::min(core::RM::getHeight(definition(DEF_MENUS)), MAX_MENU_ID + 1);
}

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

void Menu::drawDialog(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t menu) {
    mMenuDirty = false;
    updateTransitions(mTransitionEffect, mTransitionFrames);
    if (mLoading) drawLoadingBar(g);
}

void Menu::updateTransitions(int32_t effect, int32_t frames) {
    const int32_t one = core::math::FM::ONE;
    if (effect == 1)
        mTransitionTime += 1 + (one - mTransitionTime) / std::max(1, frames >> 2);
    else
        mTransitionTime += one / std::max(1, frames);
    if (mTransitionTime < one) return;
    mTransitionTime = one;
    const int32_t direction = mTransitionDirection;
    mTransitionDirection = 0;
    if (!mGuiLastRoot) return;
    mGuiLastRoot.reset();
    executeExitAction(mPreviousMenu);
    onMenuTransitionFinished(mPreviousMenu, direction);
}

void Menu::screenSizeChanged(int32_t width, int32_t height) { setViewPort(0, 0, width, height); }

void Menu::setViewPort(int32_t x, int32_t y, int32_t width, int32_t height) {
    mViewPort->set(x, y, width, height);
    mLayoutRect->set(*mViewPort);
    if (mGuiRoot) {
        adaptSoftkeyAnchors(mGuiRoot);
        mGuiRoot->validate(*mLayoutRect, *this);
    }
}

void Menu::refreshDialog() {
    if (mBuildingMenu || !mGuiRoot) return;
    mGuiRoot->validate(*mLayoutRect, *this);
    mMenuDirty = true;
}

bool Menu::isMenuTransitionActive() { return mTransitionTime < core::math::FM::ONE; }

// ------------------------------------------------------------------------------ menu changes

void Menu::changeMenu(int32_t menu, int32_t direction) {
    if (!validMenu(menu, "change")) return;
    mBuildingMenu = true;
    mTransitionEffect = getTransitionEffect(mCurrentMenu, menu);
    mTransitionFrames = getTransitionEffectFrames(mCurrentMenu, menu);
    onPreMenuChanged(mCurrentMenu, menu);
    const int32_t menusTable = definition(DEF_MENUS);
    if (!mMenuCallers) {
        gui::Widget::setScrollIndicators(definition(DEF_SCROLL_UP), definition(DEF_SCROLL_DOWN));
        const auto n = static_cast<std::size_t>(menuCount());
        mMenuCallers = core::newArray<int8_t>(n);
        mInitialSelections = core::newArray<int8_t>(n);
        core::RM::fill(mMenuCallers, static_cast<int8_t>(-1));
        core::RM::fill(mInitialSelections, static_cast<int8_t>(-1));
    }
    mTransitionDirection = direction;
    if (direction == 0) {
        mTransitionTime = core::math::FM::ONE;
    } else {
        mGuiLastRoot = mGuiRoot;
        mTransitionTime = 0;
    }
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
    if (entry != -1) executeAction(entry);
    WidgetRef root = allocateWidget(-1, -1, -1, -1);
    mGuiRoot = root;
    root->initWidget(typeTable, nodeTable, menuValue(menu, MENU_ROOT));
    createMenuItems(root, typeTable, nodeTable, menusTable, menu);
    createSoftkeys(root, typeTable, menusTable, menu);
    adaptSoftkeyAnchors(root);
    root->validate(*mLayoutRect, *this);
    mBuildingMenu = false;
    debug::Debug::log(core::msg("menu ", menu, " built: ", countWidgets(*root), " widgets from node row ",
                                root->getWidgetID(), " of table ", nodeTable));
    mSoftkeyAreaWidth = 0;
    mSoftkeyAreaHeight = 0;
    if (WidgetRef area = getSoftkeyArea(root)) {
        mSoftkeyAreaWidth = area->getBounds()->getWidth();
        mSoftkeyAreaHeight = area->getBounds()->getHeight();
    }
    onPostMenuChanged(mCurrentMenu);
    consumeSoftkeys();
    consumeAnyKey();
    mMenuDirty = true;
}

void Menu::changeMenuSync(int32_t menu, int32_t direction) {
    mDeferredMenu = menu;
    mDeferredDirection = direction;
}

void Menu::pushMenu(int32_t menu, int32_t direction) {
    if (menu == mCurrentMenu || !validMenu(menu, "push")) return;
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
    if (isMenuFlagSet(mCurrentMenu, MENU_FLAG_REMEMBER))
        rememberSelectedItem();
    else
        (*mInitialSelections)[mCurrentMenu] = -1;
    changeMenu(caller, -1);
}

void Menu::pushHiddenMenu(int32_t menu) {
    if (menu == mCurrentMenu || !validMenu(menu, "hidden push")) return;
    if (!mMenuCallers) {
        debug::Debug::logOnce("menu hidden push first",
                              "menu: hidden push before the first menu change ignored");
        return;
    }
    (*mMenuCallers)[menu] = static_cast<int8_t>(mCurrentMenu);
    rememberSelectedItem();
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
    executeExitAction(mCurrentMenu);
    mCurrentMenu = caller;
    mGuiRoot.reset();
}

int32_t Menu::getMenuCaller(int32_t menu) {
    if (!mMenuCallers || menu < 0 || menu >= mMenuCallers->length()) return -1;
    return (*mMenuCallers)[menu];
}

void Menu::setMenuCaller(int32_t menu, int32_t caller) {
    if (!mMenuCallers || !validMenu(menu, "set caller")) return;
    if (caller < -1 || caller >= mMenuCallers->length()) return;
    (*mMenuCallers)[menu] = static_cast<int8_t>(caller);
}

bool Menu::isMenuOnStack(int32_t menu) {
    // Recorded callers may form a cycle without menu in it: no walk is longer than the table.
    int32_t steps = menuCount();
    for (int32_t c = getMenuCaller(mCurrentMenu); c >= 0 && steps-- > 0; c = getMenuCaller(c))
        if (c == menu) return true;
    return false;
}

void Menu::executeExitAction(int32_t menu) {
    if (!validMenu(menu, "exit action")) return;
    const int32_t action = menuValue(menu, MENU_EXIT_ACTION);
    if (action != -1) executeAction(action);
}

bool Menu::isMenuFlagSet(int32_t menu, int32_t mask) {
    if (!validMenu(menu, "flag test")) return false;
    return (menuValue(menu, MENU_FLAGS) & mask) != 0;
}

void Menu::rememberSelectedItem() {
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
    return std::make_shared<gui::Widget>();
}

Menu::WidgetRef Menu::createWidget(int32_t widgetTypeTable, int32_t widgetNodeTable, int32_t itemsTable,
                                   int32_t row) {
    WidgetRef w = allocateWidget(widgetTypeTable, widgetNodeTable, itemsTable, row);
    auto col = [&](int32_t c) { return core::RM::getValue(itemsTable, row, c); };
    w->initWidget(widgetTypeTable, widgetNodeTable, col(0));
    w->setClickAction(col(5));
    w->setActivateAction(col(3));
    w->setDeactivateAction(col(4));
    w->setEnabledCondition(col(6));
    w->setVisibleCondition(col(7));
    if (col(2) >= 0) w->setTextRecursive(col(2));
    if (col(1) != -1) w->setImageRecursive(col(1));
    return w;
}

int32_t Menu::addWidget(const WidgetRef& parent, const WidgetRef& widget, int32_t itemIndex) {
    if (widget->isSelectable()) widget->setMenuItemID(itemIndex++);
    WidgetRef container = getContainerFor(parent, widget);
    // Without a container named, the item still belongs to the menu: it goes to the root.
    (container ? container : parent)->addChild(widget);
    widget->handleConditions(*this);
    itemCreated(widget);
    return itemIndex;
}

void Menu::createMenuItems(const WidgetRef& root, int32_t widgetTypeTable, int32_t widgetNodeTable,
                           int32_t menusTable, int32_t menu) {
    const int32_t itemsTable = definition(DEF_ITEMS);
    const int32_t rows = core::RM::getHeight(itemsTable);
    int32_t index = 0;
    for (int32_t r = 0; r < rows; ++r) {
        if (core::RM::getValue(itemsTable, r, ITEM_MENU) != menu) continue;
        index = addWidget(root, createWidget(widgetTypeTable, widgetNodeTable, itemsTable, r), index);
    }
    onMenuCreated(root, menu);
    const int32_t custom = core::RM::getValue(menusTable, menu, MENU_CUSTOM);
    if (custom >= 0) createCustomMenu(root, menu, custom);
    root->handleConditions(*this);
}

void Menu::createSoftkeys(const WidgetRef& root, int32_t widgetTypeTable, int32_t menusTable, int32_t menu) {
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
        if (!canvas) continue;
        const int32_t anchor = getSoftkeyAnchor(k);
        if (anchor & core::Rect::LEFT) canvas->setLeftSoftkey(label);
        if (anchor & core::Rect::RIGHT) canvas->setRightSoftkey(label);
    }
}

}  // namespace menu
