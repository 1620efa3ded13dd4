#pragma once
// The one widget class: menus, lists, buttons, labels and pictures are trees of widgets built
// from two tables. A row of the widget-type table says what a widget shows and does; a row of the
// widget-node table places a widget in a tree (column 1 first child, column 2 next sibling,
// column 4 type row). A widget knows its parent only by the parent's unique id.
//
// Game thread only; the statics are not guarded.
#include <climits>
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace core {
class ActionHandler;
class Point;
class Rect;
namespace graphics {
class IGXGraphics;
}
}  // namespace core

namespace gui {

class Widget : public std::enable_shared_from_this<Widget> {
  public:
    using Ref = std::shared_ptr<Widget>;

    // Kinds of content (widget-type column 0).
    static constexpr int32_t TYPE_IMAGE = 0;
    static constexpr int32_t TYPE_TEXT = 1;
    static constexpr int32_t TYPE_LINE = 2;
    static constexpr int32_t TYPE_IMAGE_OR_TEXT = 3;
    static constexpr int32_t TYPE_CONTAINER = 4;

    // Widget flags.
    static constexpr int32_t FLAG_SHOWN = 1;
    static constexpr int32_t FLAG_HIDDEN = 2;
    static constexpr int32_t FLAG_HIDDEN_TOO = 4;
    static constexpr int32_t FLAG_SELECTABLE = 8;
    static constexpr int32_t FLAG_CLICKABLE = 16;
    static constexpr int32_t FLAG_ENABLED = 32;
    static constexpr int32_t FLAG_SCROLLABLE = 64;
    static constexpr int32_t FLAG_FILL = 128;
    static constexpr int32_t FLAG_CENTER_SELECTION = 256;
    static constexpr int32_t FLAG_REMEMBERABLE = 512;

    // Content-type bits (widget-type column 26).
    static constexpr int32_t CONTENT_TEXT = 1;
    static constexpr int32_t CONTENT_IMAGE = 2;

    static constexpr int32_t TYPE_COLUMNS = 27;
    static constexpr int32_t NODE_FIRST_CHILD = 1;
    static constexpr int32_t NODE_NEXT_SIBLING = 2;
    // Deeper node trees are damage: menus nest a few levels, and every walk of the tree recurses.
    static constexpr int32_t MAX_TREE_DEPTH = 32;
    static constexpr int32_t NODE_TYPE = 4;

    Widget();
    virtual ~Widget();
    virtual const char* getClassTypeName() const { return "gui.Widget"; }

    // ---- construction from the tables
    // A new widget; the arguments let a caller choose by table row and are not read here.
    virtual Ref allocateWidget(int32_t typeTable, int32_t nodeTable, int32_t row);
    // Builds the subtree of a node row, depth first along the sibling chains.
    virtual void initWidget(int32_t typeTable, int32_t nodeTable, int32_t row);
    virtual void initFromType(int32_t typeTable, int32_t typeRow);

    // ---- conditions
    // Evaluates the visible and enabled conditions of the whole subtree; true when a widget's
    // visibility changed (a change of the enabled flag alone is not reported).
    virtual bool handleConditions(core::ActionHandler& handler);
    // Evaluates the conditions, then sizes and places this widget and its subtree in area.
    virtual void validate(const core::Rect& area, core::ActionHandler& handler);
    virtual void updateVisibility(const core::Rect& area) {}
    virtual void ensureIsChild(const Ref& widget) {}

    // ---- layout: every operation works on mBounds in place; areas are not changed
    virtual void calculateSize(const core::Rect& area);
    virtual void calculateBounds(const core::Rect& area);
    virtual void extractImgSprWidthHeight();
    virtual void applySizeFlags(const core::Rect& area);
    virtual void postLayout(const core::Rect& area);
    virtual void fixedSizeRepostion();
    // A container's sizing: its layout mode, image-size bits, indicator strips, visible area.
    virtual void layout(const core::Rect& area);
    virtual void layoutMinimize(const core::Rect& area);
    virtual void layoutMaximize(const core::Rect& area);
    virtual void layoutHFlow(const core::Rect& area);
    virtual void layoutBulletPoints(const core::Rect& area);
    virtual void layoutVFlow(const core::Rect& area);
    virtual void layoutInPlace(const core::Rect& area);
    virtual void layoutInplaceMaximize(const core::Rect& area);
    virtual void layoutInplaceMinimize(const core::Rect& area);
    // Moves child to its anchored place in area, its top-left corner never outside the area's.
    virtual void placeChild(Widget& child, const core::Rect& area);
    // Cuts the side the child uses (by its anchor) off area, with this widget's spacing.
    virtual void subtractChildArea(core::Rect& area, Widget& child);
    virtual void anchorChildrenHorizontal(int32_t width, int32_t from, int32_t to);
    virtual void anchorChildrenVertical(int32_t height, int32_t from, int32_t to);
    virtual void replaceChildren();
    // Moves the subtree and the visible area.
    virtual void move(int32_t dx, int32_t dy);
    virtual void moveTo(int32_t x, int32_t y);
    virtual void moveChildren(int32_t dx, int32_t dy);
    // Moves the widget's anchor point to its absolute position, against the game's screen size.
    virtual void applyAbsolutePosition();
    void applyAbsolutePosition(int32_t screenWidth, int32_t screenHeight);
    virtual void setVisibleArea(const core::Rect& area);
    virtual void setMaxVisibleArea(const core::Rect& rect);

    // ---- drawing; steps the ticker of a one-line text and the scrolling of a list
    virtual void draw(const std::shared_ptr<core::graphics::IGXGraphics>& g);
    virtual void drawContent(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t x, int32_t y,
                             bool up, bool down);
    virtual void drawImgSprContent(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t image,
                                   int32_t x, int32_t y, int32_t anchor);
    virtual void drawContainer(const std::shared_ptr<core::graphics::IGXGraphics>& g);
    virtual void drawScrollIndicators(const std::shared_ptr<core::graphics::IGXGraphics>& g, bool up,
                                      bool down);

    // ---- picking: exact hits first, else the nearest widget whose enlarged bounds hold the point
    // The widget of this subtree under (x, y) whose flags hold all of flags, or null.
    virtual Ref pick(int32_t x, int32_t y, int32_t flags);
    // The recursive step; the point is in the coordinates of the parent's content.
    virtual void pick(int32_t x, int32_t y, int32_t flags, int32_t toleranceX, int32_t toleranceY);
    static void resetPick();

    // ---- scrolling
    virtual int32_t getScrollPositionX();
    virtual int32_t getScrollPositionY();
    // A drag of a list: its start, each further point, its release.
    virtual void startScrolling(int32_t x, int32_t y);
    virtual void setScrollPosition(int32_t x, int32_t y);
    virtual void stopScrolling();
    virtual bool isScrolling();
    // Outside a drag the y of the target is kept between the lowest offset and 0.
    virtual void setScrollPositionTarget(int32_t x, int32_t y);
    // One frame of the kinetic glide.
    virtual void updateScrollPosition();
    // Halves the distance to the target.
    virtual void easeScrollPosition();
    // Whether the list moved since the last ask.
    virtual bool hasBeenScrolled();
    virtual void pageUp();
    virtual void pageDown();
    // Brings a child of this list into view.
    virtual void ensureVisible(const Ref& child);
    // The child of this list that shows most once it has settled, or null.
    virtual Ref getMaxVisibleChild();

    // ---- tree
    // Out-of-range indices and null widgets are ignored (logged once).
    virtual void setChild(int32_t index, const Ref& widget);
    virtual void addChild(const Ref& widget);
    virtual void addChild(int32_t index, const Ref& widget);
    // Only a child of this widget is removed; anything else is ignored.
    virtual void removeChild(const Ref& widget);
    virtual Ref getChild(int32_t index);
    virtual int32_t getNumChildren();
    virtual int32_t getChildIndex() { return mChildIndex; }
    virtual int32_t getParentUniqueID() { return mParentUniqueID; }
    virtual int32_t getParentHash() { return mParentUniqueID; }
    virtual int32_t getUniqueID() { return mUniqueID; }

    // ---- searches: pre-order, hidden widgets included; null when nothing matches
    virtual Ref find(int32_t uniqueId);
    virtual Ref findByID(int32_t nodeRow);
    virtual Ref findByType(int32_t type);
    virtual Ref findByWidgetType(int32_t typeRow);
    virtual Ref findByMenuItemID(int32_t itemId);
    virtual Ref findByClickAction(int32_t action);
    // Widget type -1 matches any type, flags -1 any flags.
    virtual Ref findFirst(int32_t widgetType, int32_t flags);
    virtual Ref findFirst(int32_t flags) { return findFirst(-1, flags); }
    // Stores the widgets of that type into the array from start on while it has room; answers
    // the next free index.
    virtual int32_t findWidgetsByWidgetType(int32_t typeRow, const core::ArrayRef<Ref>& out, int32_t start);

    // ---- sibling navigation: the next (previous) child after widget whose flags hold all of
    // flags; at the end null, or with wrap the search goes on from the other end and may come
    // back to widget itself.
    virtual Ref getNextSiblingOf(const Ref& widget, int32_t flags, bool wrap);
    virtual Ref getPrevSiblingOf(const Ref& widget, int32_t flags, bool wrap);

    // ---- child queries (hidden children skipped)
    virtual Ref getPrevVisibleChild(int32_t index);
    virtual int32_t getVisibleChildCount();
    // 0 without children, and (unlike the largest height) also when every child is hidden.
    virtual int32_t getMinChildHeight();
    virtual int32_t getMaxChildHeight();
    virtual bool hasEvenChildHeights();
    virtual void ensureEvenChildHeight();

    // ---- text and image, handed down to the first widget that takes them
    virtual void setText(int32_t text);
    virtual int32_t getText() { return mText; }
    virtual void setTextRecursive(int32_t text);
    virtual void setImage(int32_t image);
    virtual int32_t getImage() { return mImage; }
    virtual void setImageRecursive(int32_t image);

    // ---- accessors
    virtual int32_t getWidgetID() { return mWidgetID; }
    virtual int32_t getMenuItemID() { return mMenuItemID; }
    virtual void setMenuItemID(int32_t id) { mMenuItemID = id; }
    virtual int32_t getWidgetType() { return mWidgetType; }
    virtual int32_t getType() { return mType; }
    virtual int32_t getFont() { return mFont; }
    virtual void setFont(int32_t font) { mFont = font; }
    virtual void setLayout(int32_t layout) { mLayout = layout; }
    virtual int32_t getAnchor() { return mAnchor; }
    virtual void setAnchor(int32_t anchor) { mAnchor = anchor; }
    virtual int32_t getAlignment() { return mAlignment; }
    virtual void setAlignment(int32_t alignment) { mAlignment = alignment; }
    virtual int32_t getSpacingX() { return mSpacingX; }
    virtual int32_t getSpacingY() { return mSpacingY; }
    virtual void setSpacing(int32_t x, int32_t y) {
        mSpacingX = x;
        mSpacingY = y;
    }
    virtual void setFixedSize(int32_t width, int32_t height) {
        mFixedWidth = width;
        mFixedHeight = height;
    }
    virtual void setColor(int32_t color) { mColor = color; }
    virtual int32_t getContentType() { return mContentType; }
    virtual int32_t getSizeFlags() { return mSizeFlags; }
    virtual void setSizeFlags(int32_t flags) { mSizeFlags = flags; }
    virtual void setListItem(int32_t style) { mListItem = style; }
    virtual bool isListItem() { return mListItem != 0; }
    virtual int32_t getClickAction() { return mClickAction; }
    virtual void setClickAction(int32_t action);
    virtual int32_t getActivateAction() { return mActivateAction; }
    virtual void setActivateAction(int32_t action) { mActivateAction = action; }
    virtual int32_t getDeactivateAction() { return mDeactivateAction; }
    virtual void setDeactivateAction(int32_t action) { mDeactivateAction = action; }
    virtual void setEnabledCondition(int32_t condition) { mEnabledCondition = condition; }
    virtual void setVisibleCondition(int32_t condition) { mVisibleCondition = condition; }
    // The live rectangles, not copies.
    virtual std::shared_ptr<core::Rect> getBounds() { return mBounds; }
    virtual std::shared_ptr<core::Rect> getVisibleArea() { return mVisibleArea; }

    // ---- flags
    virtual void setFlag(int32_t bit, bool on);
    virtual bool isVisible() { return (mFlags & (FLAG_HIDDEN | FLAG_HIDDEN_TOO)) == 0; }
    virtual bool isHidden() { return (mFlags & FLAG_HIDDEN) != 0; }
    virtual void setVisible(bool visible);
    virtual void setSelectable(bool b) { setFlag(FLAG_SELECTABLE, b); }
    virtual bool isSelectable() { return (mFlags & FLAG_SELECTABLE) != 0; }
    virtual void setRememberable(bool b) { setFlag(FLAG_REMEMBERABLE, b); }
    virtual bool isRememberable() { return (mFlags & FLAG_REMEMBERABLE) != 0; }
    virtual void setEnabled(bool b) { setFlag(FLAG_ENABLED, b); }
    virtual bool isEnabled() { return (mFlags & FLAG_ENABLED) != 0; }
    virtual void setClickable(bool b) { setFlag(FLAG_CLICKABLE, b); }
    virtual bool isClickable() { return (mFlags & FLAG_CLICKABLE) != 0; }
    virtual void setCenterSelection(bool b) { setFlag(FLAG_CENTER_SELECTION, b); }
    virtual bool isCenterSelection() { return (mFlags & FLAG_CENTER_SELECTION) != 0; }
    virtual void setFill(bool b) { setFlag(FLAG_FILL, b); }
    // The first call with true makes the scroll state.
    virtual void setScrollable(bool b);
    virtual bool isScrollable() { return (mFlags & FLAG_SCROLLABLE) != 0; }
    int32_t getFlags() const { return mFlags; }

    // ---- statics
    // Images of the scroll indicators; the height of each that is 0 or more is kept.
    static void setScrollIndicators(int32_t up, int32_t down);
    static void Widget_globalStaticDestroy();

    static int32_t sNextUniqueID;
    static int32_t sScrollIndicatorUpImage;
    static int32_t sScrollIndicatorDownImage;
    static int32_t sScrollIndicatorUpHeight;
    static int32_t sScrollIndicatorDownHeight;
    static Ref sBestPick;
    static int32_t sBestPickDistance;

  protected:
    // The y offset at which the end of the content meets the end of the visible area.
    int32_t lowestScrollOffset();
    void sizeChild(Widget& child, const core::Rect& area) { child.calculateSize(area); }
    // The height a child counts with in the child queries.
    int32_t childHeight(Widget& child);
    // initWidget with a budget of rows shared by the whole build, so a looping table stops, and
    // the depth of `row` in the tree, so a deep one does too.
    void buildFromNode(int32_t typeTable, int32_t nodeTable, int32_t row, int32_t& budget, int32_t depth);
    template <class Match>
    Ref findMatching(const Match& match);

    int32_t mWidgetID = 0;
    int32_t mMenuItemID = -1;
    int32_t mWidgetType = 0;
    int32_t mType = 0;
    int32_t mFont = 0;
    int32_t mText = 0;
    int32_t mImage = 0;
    int32_t mLayout = 0;
    int32_t mAnchor = 0;
    int32_t mAlignment = 0;
    int32_t mSpacingX = 0;
    int32_t mSpacingY = 0;
    int32_t mFixedWidth = 0;
    int32_t mFixedHeight = 0;
    int32_t mColor = 0;
    int32_t mEnabledCondition = 2;
    int32_t mVisibleCondition = 2;
    int32_t mContentType = 0;
    int32_t mSizeFlags = 0;
    int32_t mListItem = 0;
    int32_t mFlags = 0;
    int32_t mClickAction = 0;
    int32_t mActivateAction = 0;
    int32_t mDeactivateAction = 0;
    std::shared_ptr<core::Rect> mBounds;
    std::shared_ptr<core::Rect> mVisibleArea;
    std::shared_ptr<core::Rect> mMaxVisibleArea;
    std::shared_ptr<core::Point> mPosition;
    int32_t mPositionMode = 0;
    std::shared_ptr<core::Point> mScrollPosition;
    std::shared_ptr<core::Point> mScrollTarget;
    std::shared_ptr<core::Point> mScrollAnchor;
    std::shared_ptr<core::Point> mScrollVelocity;
    int32_t mScrollDecay = -1;
    bool mScrollEnabled = false;
    bool mDragging = false;
    bool mScrolled = false;
    int32_t mTickerCounter = 0;
    core::ShortArray mLineBreaks;
    int32_t mParentUniqueID = 0;
    int32_t mChildIndex = 0;
    core::ArrayRef<Ref> mChildren;
    int32_t mUniqueID = 0;
};

}  // namespace gui
