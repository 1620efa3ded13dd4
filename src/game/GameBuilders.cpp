// The screens that show the game's data: the progress reset's confirmation, a dancer's profile,
// the achievements and one achievement, an unlock, a score field and the cheats. Each builder adds
// widgets of the widget-type and widget-node tables to a freshly built menu or a popup's regions.
#include "connected/HighscoreService.h"
#include "core/app/ActionHandler.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "game/Game.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "localization/Text.h"

namespace game {

namespace {

constexpr int32_t kWidgetTypes = 1242;
constexpr int32_t kWidgetNodes = 1243;
constexpr int32_t kDancers = 2693;
constexpr int32_t kAchievements = 2142;
constexpr int32_t kUnlocks = 2123;
constexpr int32_t kCheats = 2200;
constexpr int32_t kRegionLabelType = 39;  // the widget type of a region's words
constexpr int32_t kAchievementSprite = 143;

constexpr int32_t kLayoutMaximize = 1;
constexpr int32_t kLayoutVFlow = 4;
constexpr int32_t kLayoutInplaceMaximize = 6;

// A row outside the table, or a column past its width, gives -1. Callers can therefore pass a
// selection index unchecked, and a text or sprite cell that does not exist arrives as -1. Columns
// are expected to be non-negative.
int32_t cell(int32_t table, int32_t row, int32_t column) {
    if (row < 0 || row >= core::RM::getHeight(table) || column >= core::RM::getWidth(table)) return -1;
    return core::RM::getValue(table, row, column);
}

// The size of a menu layout region's world bounds; zero when the layout lacks the row.
void fixSizeToRegion(const gui::Widget::Ref& widget, const std::shared_ptr<layout::Region>& layout,
                     int32_t row) {
    core::Rect r;
    // When the widget or layout is null, or the row is not found, the widget keeps the size it
    // already had.
    if (!widget || !layout || !layout->getWorldBounds(row, r)) return;
    widget->setFixedSize(r.getWidth(), r.getHeight());
}

}  // namespace

// Gives one bare widget from a row of the type table. Its caller sets the layout, spacing and
// children.
Game::WidgetRef Game::newTypeWidget(int32_t typeRow) {
    auto w = std::make_shared<gui::Widget>();
    w->initFromType(kWidgetTypes, typeRow);
    return w;
}

// Starts from a row of the node table, which is read together with the type table. Callers look up
// the parts of the result by child index or by widget type, and test for null because a node need
// not have them.
Game::WidgetRef Game::newNodeWidget(int32_t nodeRow) {
    auto w = std::make_shared<gui::Widget>();
    w->initWidget(kWidgetTypes, kWidgetNodes, nodeRow);
    return w;
}

// Stacks a red-tinted panel with the warning text, a spacer and the confirm button in a vertical
// flow. The whole tree is built before it is attached, so a null root just drops it on return.
void Game::createConfirmResetMenu(const WidgetRef& root) {
    const int32_t m = mMenuMargin;
    const WidgetRef frame = newTypeWidget(17);
    frame->setLayout(kLayoutVFlow);
    frame->setAnchor(3);
    frame->setAlignment(3);

    const WidgetRef panel = newTypeWidget(17);
    panel->setLayout(kLayoutVFlow);
    panel->setSpacing(m, m);
    panel->setColor(0x40ff0000);
    panel->setFill(true);

    // The width leaves four margins free: a view 480 wide with a margin of 10 gives 440. Without a
    // viewport the screen width is used.
    const int32_t w = (mViewPort ? mViewPort->getWidth() : getScreenWidth()) - 4 * m;
    // Builds a new widget at each call, because the same gap is needed at three places in the tree
    // and each place gets its own child.
    auto spacer = [&] {
        const WidgetRef s = newTypeWidget(44);
        s->setFixedSize(w, 6 * m);
        return s;
    };
    auto line = [&](int32_t text) {
        const WidgetRef l = newTypeWidget(14);
        l->setTextRecursive(text);
        return l;
    };
    panel->addChild(spacer());
    panel->addChild(line(374));
    // The second line of the warning appears when an online service exists and reports that it is
    // supported.
    if (mOnlineService && mOnlineService->isSupported()) panel->addChild(line(375));
    panel->addChild(spacer());

    const WidgetRef button = newNodeWidget(11);
    button->setTextRecursive(373);
    // Nothing is reset while the menu is built; the button just carries action 34 with parameter
    // 1.
    button->setClickAction(core::ActionHandler::createAction(34, 1));

    frame->addChild(panel);
    frame->addChild(spacer());
    frame->addChild(button);
    if (root) root->addChild(frame);
}

// Fills regions 121, 129 and 130 of the character popup instead of a root widget. A region that
// layoutRegion cannot find is skipped and the others are still filled.
void Game::createCharacterDetailMenu() {
    const int32_t d = mDetailCharacter;
    const int32_t m = mMenuMargin;
    if (const RegionRef portrait = layoutRegion(mCharacterPopup, 121, "dancer detail"))
        portrait->setVisual(cell(kDancers, d, 9));

    const WidgetRef left = newTypeWidget(35);
    const WidgetRef right = newTypeWidget(35);
    left->setSpacing(0, m);
    right->setSpacing(0, m);
    const WidgetRef name = newTypeWidget(38);
    name->setTextRecursive(cell(kDancers, d, 10));

    // Child 0 of node 20 takes the label and child 1 the value from the dancer's column. A missing
    // child leaves that half of the row as the node table made it.
    auto row = [&](int32_t label, int32_t column) {
        const WidgetRef r = newNodeWidget(20);
        if (const WidgetRef l = r->getChild(0)) l->setTextRecursive(label);
        if (const WidgetRef v = r->getChild(1)) v->setTextRecursive(cell(kDancers, d, column));
        return r;
    };
    left->addChild(name);
    left->addChild(row(351, 11));
    left->addChild(row(349, 12));
    right->addChild(row(352, 13));
    right->addChild(row(350, 14));

    if (const RegionRef r = layoutRegion(mCharacterPopup, 129, "dancer detail")) r->setWidget(left);
    if (const RegionRef r = layoutRegion(mCharacterPopup, 130, "dancer detail")) r->setWidget(right);
}

void Game::createAchievementsMenu(const WidgetRef& root) {
    if (!root) return;
    const int32_t m = mMenuMargin;
    const int32_t rows = core::RM::getHeight(kAchievements);
    for (int32_t a = 0; a < rows; ++a) {
        // Bit a of mAchieved belongs to row a of the table: a value of 5 marks rows 0 and 2. Rows
        // from 64 up have no bit and show as not achieved; the bound also keeps the shift below
        // the width of the type.
        const bool achieved = a < 64 && ((static_cast<uint64_t>(mAchieved) >> a) & 1) != 0;
        const int32_t titleFont = achieved ? 8 : 9;
        const int32_t textFont = achieved ? 10 : 11;
        // Achieved icons are drawn in full white, the others in grey with alpha 0xc0.
        const int32_t iconColour =
            achieved ? static_cast<int32_t>(0xffffffff) : static_cast<int32_t>(0xc0808080);

        const WidgetRef item = newNodeWidget(25);
        const WidgetRef icon = item->findByWidgetType(52);
        const WidgetRef title = item->findByWidgetType(54);
        const WidgetRef text = item->findByWidgetType(55);
        if (icon) {
            icon->setImageRecursive(core::RM::encodeSprite(kAchievementSprite, cell(kAchievements, a, 3)));
            icon->setColor(iconColour);
            icon->setSpacing(m, m);
        }
        if (title) {
            title->setTextRecursive(cell(kAchievements, a, 0));
            title->setFont(titleFont);
        }
        if (text) {
            text->setTextRecursive(cell(kAchievements, a, 1));
            text->setFont(textFont);
        }
        root->addChild(item);
        if (icon) {
            icon->setAnchor(20);
            icon->setAlignment(20);
        }
    }
    root->setSpacing(0, m);
}

// The root itself takes the click, so a tap beside the texts also triggers action 61. The two
// texts get their sizes from regions 150 and 151 of the menu layout.
void Game::createAchievementMenu(const WidgetRef& root) {
    if (!root) return;
    const int32_t a = mSelectedAchievement;
    root->setLayout(kLayoutInplaceMaximize);
    root->setClickAction(core::ActionHandler::createAction(61, 0));
    root->setClickable(true);

    const WidgetRef title = newNodeWidget(26);
    title->setLayout(kLayoutMaximize);
    title->setTextRecursive(cell(kAchievements, a, 0));
    root->addChild(title);

    const WidgetRef text = newNodeWidget(27);
    text->setLayout(kLayoutMaximize);
    text->setTextRecursive(cell(kAchievements, a, 1));
    root->addChild(text);

    fixSizeToRegion(title, mMenuLayout, 150);
    fixSizeToRegion(text, mMenuLayout, 151);
}

void Game::createUnlocksMenu(const WidgetRef& root) {
    if (!root) return;
    const int32_t u = mSelectedUnlock;
    const int32_t name = cell(kUnlocks, u, 0);
    const int32_t description = cell(kUnlocks, u, 1);
    // The name goes into the description text before the widget below is given that text's id. If
    // either cell is missing this is skipped.
    if (name != -1 && description >= 0) localization::Text::prepareVarText(description, name);

    root->setLayout(kLayoutInplaceMaximize);
    root->setClickAction(core::ActionHandler::createAction(62, 0));
    root->setClickable(true);

    const WidgetRef text = newNodeWidget(27);
    text->setLayout(kLayoutMaximize);
    text->setTextRecursive(description);
    root->addChild(text);
    fixSizeToRegion(text, mMenuLayout, 177);
}

// The label is returned unattached, and the caller puts it into its region.
Game::WidgetRef Game::createRegionLabel(int32_t text) {
    const WidgetRef w = newTypeWidget(kRegionLabelType);
    w->setLayout(kLayoutInplaceMaximize);
    w->setTextRecursive(text);
    return w;
}

// The text goes to child 0 of the node, not to the returned widget, which is the field around it.
Game::WidgetRef Game::createHighscoreWidget(int32_t text) {
    const WidgetRef w = newNodeWidget(24);
    w->setLayout(kLayoutInplaceMaximize);
    if (const WidgetRef child = w->getChild(0)) child->setTextRecursive(text);
    return w;
}

void Game::createCheatsMenu(const WidgetRef& root) {
    if (!root) return;
    const int32_t rows = core::RM::getHeight(kCheats);
    int32_t position = 0;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t name = cell(kCheats, i, 0);
        // Rows without a name get no button. The action still carries the table row: if row 1 is
        // unnamed, the second button is made for row 2 and sends 2, while position follows what
        // addWidget returned.
        if (name <= 0) continue;
        const WidgetRef button = newNodeWidget(11);
        button->setTextRecursive(name);
        button->setClickAction(core::ActionHandler::createAction(5, i));
        position = addWidget(root, button, position);
    }
}

}  // namespace game
