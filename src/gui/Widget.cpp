/*
 * Builds a tree of widgets from two resource tables, lays it out, draws it, scrolls it and finds
 * the widget at a point. initWidget creates the tree; validate then applies the conditions,
 * measures and places it, and draw relies on the bounds and line breaks this leaves behind. Bounds
 * are kept unscrolled: drawing adds the scroll offset as a translation, and picking takes it off
 * the point. Drawing also advances the ticker and the scroll glide, so both run at the pace of the
 * frames. The scroll indicators and the current best pick are shared by all widgets, and the
 * indicator heights must be set before a layout.
 */
#include "gui/Widget.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Format.h"
#include "core/app/ActionHandler.h"
#include "core/app/GCanvas.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "localization/Text.h"

namespace gui {

// Incremented before use, so the first widget gets 1 and 0 stays free to mean "no parent".
int32_t Widget::sNextUniqueID = 0;
// A negative id means no image, and draw then shows no indicator for that direction.
int32_t Widget::sScrollIndicatorUpImage = -1;
int32_t Widget::sScrollIndicatorDownImage = -1;
int32_t Widget::sScrollIndicatorUpHeight = 0;
int32_t Widget::sScrollIndicatorDownHeight = 0;
// The running result of one pick, passed through the recursion as shared state. It owns the widget
// it points to, which is why pick clears it again at the end.
Widget::Ref Widget::sBestPick;
int32_t Widget::sBestPickDistance = INT32_MAX;

namespace {

// The key is coarser than the message where widgets are involved: it carries the widget type,
// while the message names the single widget by its unique id.
void fault(const std::string& key, const std::string& message) { debug::Debug::logOnce(key, message); }

}  // namespace

// The id first, then the bounds, as the construction step makes them.
Widget::Widget() {
    mUniqueID = ++sNextUniqueID;
    mBounds = std::make_shared<core::Rect>(0, 0, 0, 0);
}

Widget::~Widget() = default;

// ------------------------------------------------------------------------------- construction

Widget::Ref Widget::allocateWidget(int32_t, int32_t, int32_t) { return std::make_shared<Widget>(); }

// The type table describes how widgets look and behave; the node table links its rows into a tree
// by first child and next sibling.
void Widget::initWidget(int32_t typeTable, int32_t nodeTable, int32_t row) {
    // A tree holds each row once: more widgets than rows means the chains loop.
    int32_t budget = core::RM::getHeight(nodeTable);
    // The budget goes down the recursion by reference, so all branches draw on the same count.
    buildFromNode(typeTable, nodeTable, row, budget, 0);
}

// Sets this widget up from its row, collects the rows of its children by following the sibling
// chain, then allocates each child and lets it build its own subtree. A bad row is reported and
// leaves a widget without type data in the tree, so the siblings around it are still built.
void Widget::buildFromNode(int32_t typeTable, int32_t nodeTable, int32_t row, int32_t& budget,
                           int32_t depth) {
    // Set before the range check, so findByID can find even a widget whose row is bad.
    mWidgetID = row;
    --budget;
    const int32_t rows = core::RM::getHeight(nodeTable);
    if (row < 0 || row >= rows) {
        fault(core::msg("widget-node ", nodeTable, " row ", row),
              core::msg("widget-node table ", nodeTable, ": row ", row, " outside its ", rows, " rows"));
        return;
    }
    initFromType(typeTable, core::RM::getValue(nodeTable, row, NODE_TYPE));
    std::vector<int32_t> childRows;
    for (int32_t c = core::RM::getValue(nodeTable, row, NODE_FIRST_CHILD); c >= 0;
         c = core::RM::getValue(nodeTable, c, NODE_NEXT_SIBLING)) {
        if (c >= rows) {
            fault(core::msg("widget-node ", nodeTable, " row ", c),
                  core::msg("widget-node table ", nodeTable, ": row ", c, " outside its ", rows, " rows"));
            break;
        }
        // With 3 rows in the table the root leaves a budget of 2: two children are accepted, and a
        // third link can only mean that the chain repeats. The children collected up to then are
        // kept.
        if (static_cast<int32_t>(childRows.size()) >= budget) {
            fault(core::msg("widget-node ", nodeTable, " loop ", row),
                  core::msg("widget-node table ", nodeTable, ": the rows under row ", row, " run in a loop"));
            break;
        }
        childRows.push_back(c);
    }
    if (childRows.empty()) return;
    // The budget bounds the count, not the depth: a long chain of first children would take the
    // stack down with it.
    if (depth >= MAX_TREE_DEPTH) {
        fault(core::msg("widget-node ", nodeTable, " depth ", row),
              core::msg("widget-node table ", nodeTable, ": the rows under row ", row, " nest deeper than ",
                        MAX_TREE_DEPTH, " levels"));
        return;
    }
    // The array must have its full length first, since setChild fills existing slots and never
    // grows it.
    mChildren = core::newArray<Ref>(childRows.size());
    for (std::size_t i = 0; i < childRows.size(); ++i) {
        Ref child = allocateWidget(typeTable, nodeTable, childRows[i]);
        child->buildFromNode(typeTable, nodeTable, childRows[i], budget, depth + 1);
        setChild(static_cast<int32_t>(i), child);
    }
}

// Copies one row of the type table into the fields. The width is checked together with the row, so
// the column reads below stay inside the table; on a fault the fields keep their initial values,
// apart from mWidgetType.
void Widget::initFromType(int32_t typeTable, int32_t typeRow) {
    mWidgetType = typeRow;
    const int32_t rows = core::RM::getHeight(typeTable);
    if (typeRow < 0 || typeRow >= rows || core::RM::getWidth(typeTable) < TYPE_COLUMNS) {
        fault(core::msg("widget-type ", typeTable, " row ", typeRow),
              core::msg("widget-type table ", typeTable, ": no row ", typeRow, " of ", TYPE_COLUMNS,
                        " columns (", rows, " rows)"));
        return;
    }
    auto col = [&](int32_t c) { return core::RM::getValue(typeTable, typeRow, c); };
    mType = col(0);
    mFont = col(1);
    mText = col(2);
    mImage = col(3);
    mLayout = col(4);
    mAnchor = col(5);
    mAlignment = col(6);
    mEnabledCondition = col(9);
    mVisibleCondition = col(10);
    mActivateAction = col(11);
    mDeactivateAction = col(12);
    mClickAction = col(13);
    mSpacingX = col(15);
    mSpacingY = col(16);
    mListItem = col(17);
    mFixedWidth = col(18);
    mFixedHeight = col(19);
    mColor = col(20);
    mPositionMode = col(24);
    // The point exists only for a non-zero mode, and applyAbsolutePosition takes a missing point
    // to mean that the layout decides the place.
    if (mPositionMode != 0) mPosition = std::make_shared<core::Point>(col(22), col(23));
    mSizeFlags = col(25);
    mContentType = col(26);
    setSelectable(col(7) == 1);
    setRememberable(col(8) == 1);
    // One column drives two flags: 1 makes the widget scroll, 2 makes it scroll with the selection
    // held in the centre.
    setScrollable(col(14) > 0);
    setCenterSelection(col(14) == 2);
    setFill(col(21) == 1);
    // Clickable is derived from the action and not read from the table; setClickAction keeps the
    // same rule later on.
    setClickable(mClickAction != 0);
}

// --------------------------------------------------------------------------------- conditions

bool Widget::handleConditions(core::ActionHandler& handler) {
    // Starts from the current state, so a widget without a visible condition still passes its own
    // visibility on to the enabled test below.
    bool v = isVisible();
    bool changed = false;
    if (mVisibleCondition != 0) {
        const bool before = isVisible();
        v = handler.evaluateCondition(mVisibleCondition);
        setVisible(v);
        changed = before != isVisible();
    }
    // A widget that is not visible ends up disabled whatever its enabled condition says. Without
    // an enabled condition the flag is left alone.
    if (mEnabledCondition != 0) setEnabled(handler.evaluateCondition(mEnabledCondition) ? v : false);
    if (mChildren)
        for (auto& child : *mChildren)
            if (child && child->handleConditions(handler)) changed = true;
    // Reports changes of visibility only, here or further down the tree; a changed enabled state
    // does not count.
    return changed;
}

// ------------------------------------------------------------------------------------- tree

void Widget::setChild(int32_t index, const Ref& widget) {
    if (!widget || !mChildren || index < 0 || index >= mChildren->length()) {
        fault(core::msg("widget setChild ", mWidgetType),
              core::msg("widget ", mUniqueID, ": setChild at ", index, " outside its ", getNumChildren(),
                        " children"));
        return;
    }
    (*mChildren)[index] = widget;
    // The child knows its parent by id and not by reference, so parent and child do not keep each
    // other alive.
    widget->mParentUniqueID = mUniqueID;
    widget->mChildIndex = index;
}

void Widget::addChild(const Ref& widget) {
    if (!widget) return;
    const int32_t n = getNumChildren();
    // Adding a child copies the list into an array one longer; setChild then fills the free last
    // slot and links the child.
    auto grown = core::newArray<Ref>(static_cast<std::size_t>(n) + 1);
    for (int32_t i = 0; i < n; ++i) (*grown)[i] = (*mChildren)[i];
    mChildren = grown;
    setChild(n, widget);
}

void Widget::addChild(int32_t index, const Ref& widget) {
    if (!widget) return;
    const int32_t n = getNumChildren();
    if (index < 0 || index > n) {
        fault(core::msg("widget addChild ", mWidgetType),
              core::msg("widget ", mUniqueID, ": addChild at ", index, " outside 0 to ", n));
        return;
    }
    auto grown = core::newArray<Ref>(static_cast<std::size_t>(n) + 1);
    // Leaves a gap at the index: inserting at 1 into A, B, C gives A, gap, B, C, and setChild
    // fills the gap.
    for (int32_t i = 0; i < n; ++i) (*grown)[i < index ? i : i + 1] = (*mChildren)[i];
    mChildren = grown;
    setChild(index, widget);
    // The children behind the gap have moved up by one, and removeChild and the sibling steps
    // trust mChildIndex, so the indices are written again.
    for (int32_t i = 0; i <= n; ++i) (*mChildren)[i]->mChildIndex = i;
}

void Widget::removeChild(const Ref& widget) {
    if (!widget) return;
    const int32_t n = getNumChildren();
    const int32_t at = widget->mChildIndex;
    // Parent id, index and the slot's content must all agree. An index left over from another
    // parent could otherwise take out the wrong child.
    if (widget->mParentUniqueID != mUniqueID || at < 0 || at >= n || (*mChildren)[at] != widget) {
        fault(core::msg("widget removeChild ", mWidgetType),
              core::msg("widget ", mUniqueID, ": removeChild of widget ", widget->mUniqueID,
                        ", which is not its child"));
        return;
    }
    if (n < 2) {
        // The last child takes the array with it; a null array and a count of 0 mean the same
        // everywhere here.
        mChildren.reset();
    } else {
        auto shrunk = core::newArray<Ref>(static_cast<std::size_t>(n) - 1);
        for (int32_t i = 0, j = 0; i < n; ++i) {
            if (i == at) continue;
            (*shrunk)[j] = (*mChildren)[i];
            (*shrunk)[j]->mChildIndex = j;
            ++j;
        }
        mChildren = shrunk;
    }
    // Unlinked completely: ids start at 1, so parent 0 matches no widget and removing the same
    // child twice ends in the fault above.
    widget->mChildIndex = -1;
    widget->mParentUniqueID = 0;
}

// Answers null for a bad index, including the -1 of a removed child, so callers can compare the
// result without a range check of their own.
Widget::Ref Widget::getChild(int32_t index) {
    if (!mChildren || index < 0 || index >= mChildren->length()) return nullptr;
    return (*mChildren)[index];
}

int32_t Widget::getNumChildren() { return mChildren ? mChildren->length() : 0; }

// --------------------------------------------------------------------------------- searches

template <class Match>
Widget::Ref Widget::findMatching(const Match& match) {
    // Tests the widget before its children and goes depth first, so the match nearest the start of
    // the tree order wins. The widget must be owned by a shared pointer for shared_from_this to
    // work.
    if (match(*this)) return shared_from_this();
    if (mChildren)
        for (auto& child : *mChildren)
            if (child)
                if (Ref found = child->findMatching(match)) return found;
    return nullptr;
}

// Looks for one particular widget. Unique ids are given out per object, while findByID goes by
// node table row, and two trees built from the same table share those rows.
Widget::Ref Widget::find(int32_t id) {
    return findMatching([id](Widget& w) { return w.getUniqueID() == id; });
}
Widget::Ref Widget::findByID(int32_t row) {
    return findMatching([row](Widget& w) { return w.mWidgetID == row; });
}
// Goes by the kind of widget, such as text or container, which is column 0 of the type row;
// findByWidgetType goes by the number of that row.
Widget::Ref Widget::findByType(int32_t type) {
    return findMatching([type](Widget& w) { return w.mType == type; });
}
Widget::Ref Widget::findByWidgetType(int32_t row) {
    return findMatching([row](Widget& w) { return w.mWidgetType == row; });
}
Widget::Ref Widget::findByMenuItemID(int32_t item) {
    return findMatching([item](Widget& w) { return w.getMenuItemID() == item; });
}
Widget::Ref Widget::findByClickAction(int32_t action) {
    return findMatching([action](Widget& w) { return w.getClickAction() == action; });
}
// -1 leaves a criterion out. Otherwise all the bits in flags have to be set on the same widget,
// not just one of them.
Widget::Ref Widget::findFirst(int32_t widgetType, int32_t flags) {
    return findMatching([widgetType, flags](Widget& w) {
        return (widgetType == -1 || w.mWidgetType == widgetType) &&
               (flags == -1 || (w.mFlags & flags) == flags);
    });
}

// Fills the array in tree order and returns the next free place, which each child gets as its
// start. Starting at 0 with two matches returns 2. A full array ends the search, so a result equal
// to its length may mean that there were more.
int32_t Widget::findWidgetsByWidgetType(int32_t row, const core::ArrayRef<Ref>& out, int32_t start) {
    if (!out || start >= out->length()) return start;
    // Only matches take a place, so no slot ever holds a widget of another type.
    if (mWidgetType == row) (*out)[start++] = shared_from_this();
    if (mChildren)
        for (auto& child : *mChildren)
            if (child) start = child->findWidgetsByWidgetType(row, out, start);
    return start;
}

// ----------------------------------------------------------------------- sibling navigation

namespace {

// Walks from the widget in one direction to the next sibling that has all the flags. Of three
// children, stepping forward from index 2 with wrap tries 0, then 1, and then arrives back at 2. A
// parent that has no parent itself gives null.
Widget::Ref stepSiblings(Widget& parent, const Widget::Ref& widget, int32_t flags, bool wrap, int32_t step) {
    if (parent.getParentUniqueID() == 0 || !widget) return nullptr;
    const int32_t n = parent.getNumChildren();
    const int32_t from = widget->getChildIndex();
    // The start must really be a child at that index. The wrapped walk ends only on meeting it
    // again.
    if (from < 0 || from >= n || parent.getChild(from) != widget) return nullptr;
    for (int32_t i = from + step;; i += step) {
        if (i >= n || i < 0) {
            if (!wrap) return nullptr;
            i = i < 0 ? n - 1 : 0;
        }
        // After a full round the widget itself is the answer, without a test of its flags.
        if (i == from) return widget;
        Widget::Ref c = parent.getChild(i);
        if (c && (c->getFlags() & flags) == flags) return c;
    }
}

}  // namespace

Widget::Ref Widget::getNextSiblingOf(const Ref& widget, int32_t flags, bool wrap) {
    return stepSiblings(*this, widget, flags, wrap, 1);
}

Widget::Ref Widget::getPrevSiblingOf(const Ref& widget, int32_t flags, bool wrap) {
    return stepSiblings(*this, widget, flags, wrap, -1);
}

// --------------------------------------------------------------------------------- child queries

int32_t Widget::childHeight(Widget& child) {
    // A text counts as one line of its font, whatever its bounds say; other kinds count with the
    // height the layout gave them.
    if (child.mType == TYPE_TEXT) return localization::Text::getFontHeight(child.mFont);
    return child.mBounds->getHeight();
}

// The index itself is excluded, and one past the end starts the search at the last child.
Widget::Ref Widget::getPrevVisibleChild(int32_t index) {
    for (int32_t i = std::min(index, getNumChildren()) - 1; i >= 0; --i) {
        Ref c = (*mChildren)[i];
        if (c && !c->isHidden()) return c;
    }
    return nullptr;
}

int32_t Widget::getVisibleChildCount() {
    int32_t n = 0;
    if (mChildren)
        for (auto& c : *mChildren)
            if (c && !c->isHidden()) ++n;
    return n;
}

int32_t Widget::getMinChildHeight() {
    int32_t best = INT32_MAX;
    bool any = false;
    if (mChildren)
        for (auto& c : *mChildren)
            if (c && !c->isHidden()) {
                best = std::min(best, childHeight(*c));
                any = true;
            }
    // Callers add spacing to it: an all-hidden list has rows of height 0, not INT_MAX.
    return any ? best : 0;
}

int32_t Widget::getMaxChildHeight() {
    if (getNumChildren() == 0) return 0;
    int32_t best = INT32_MIN;
    for (auto& c : *mChildren)
        if (c && !c->isHidden()) best = std::max(best, childHeight(*c));
    return best;
}

// Heights are compared with the first child that is not hidden, one pixel of difference allowed:
// 20, 21, 19 count as even although the last two are 2 apart. With nothing to compare the answer
// is true. setVisibleArea relies on this before it fits whole rows.
bool Widget::hasEvenChildHeights() {
    bool first = true;
    int32_t h0 = 0;
    if (mChildren)
        for (auto& c : *mChildren) {
            if (!c || c->isHidden()) continue;
            const int32_t h = childHeight(*c);
            if (first) {
                h0 = h;
                first = false;
            } else if (h - h0 > 1 || h0 - h > 1) {
                return false;
            }
        }
    return true;
}

void Widget::ensureEvenChildHeight() {
    const int32_t h = getMaxChildHeight();
    if (mChildren)
        for (auto& c : *mChildren)
            if (c) c->setFixedSize(0, h);
}

// ----------------------------------------------------------------------------- text and image

void Widget::setText(int32_t text) {
    mText = text;
    // A new line starts its ticker from the beginning, with the pause. The line breaks and the
    // bounds still belong to the old text until the next layout.
    mTickerCounter = 0;
}

void Widget::setImage(int32_t image) {
    mImage = image;
    mTickerCounter = 0;
}

void Widget::setTextRecursive(int32_t text) {
    // The first widget on a branch that takes text gets it and the search goes no deeper there,
    // but sibling branches are still visited.
    if (mContentType & CONTENT_TEXT) {
        setText(text);
        return;
    }
    if (mChildren)
        for (auto& c : *mChildren)
            if (c) c->setTextRecursive(text);
}

void Widget::setImageRecursive(int32_t image) {
    // Follows the same rule as setTextRecursive, with widgets that take an image.
    if (mContentType & CONTENT_IMAGE) {
        setImage(image);
        return;
    }
    if (mChildren)
        for (auto& c : *mChildren)
            if (c) c->setImageRecursive(image);
}

void Widget::setClickAction(int32_t action) {
    mClickAction = action;
    setFlag(FLAG_CLICKABLE, action != 0);
}

// ------------------------------------------------------------------------------------ flags

void Widget::setFlag(int32_t bit, bool on) {
    if (on)
        mFlags |= bit;
    else
        mFlags &= ~bit;
}

void Widget::setVisible(bool visible) {
    // Two bits hold the state and are always written as opposites here; setting one alone would
    // leave a widget both shown and hidden, or neither.
    setFlag(FLAG_SHOWN, visible);
    setFlag(FLAG_HIDDEN, !visible);
}

void Widget::setScrollable(bool b) {
    // The four points are created together, so a test of mScrollPosition stands for all of them.
    // They stay when scrolling is switched off, and switching it on again continues at the old
    // offset.
    if (b && !mScrollPosition) {
        mScrollPosition = std::make_shared<core::Point>(0, 0);
        mScrollTarget = std::make_shared<core::Point>(0, 0);
        mScrollAnchor = std::make_shared<core::Point>(0, 0);
        mScrollVelocity = std::make_shared<core::Point>(0, 0);
    }
    setFlag(FLAG_SCROLLABLE, b);
}

// ------------------------------------------------------------------------------------- layout
// Temporaries are stack values: layout and drawing recurse deeper than a pool holds.
namespace {
// Takes the four edges themselves, whereas the Rect constructor is given left, top, width and
// height in this code.
core::Rect edges(int32_t l, int32_t t, int32_t r, int32_t b) {
    core::Rect x;
    x.left = l;
    x.top = t;
    x.right = r;
    x.bottom = b;
    return x;
}
// Takes the spacing off both sides: a width of 100 with a spacing of 5 leaves 90.
core::Rect shrunk(const core::Rect& a, int32_t sx, int32_t sy) {
    return edges(a.left + sx, a.top + sy, a.right - sx, a.bottom - sy);
}
}  // namespace

// The entry point of a layout. Conditions are settled first, because the layout modes pass over
// hidden children; then the widget is measured inside the area less its spacing, and finally
// placed in the full area.
void Widget::validate(const core::Rect& area, core::ActionHandler& handler) {
    handleConditions(handler);
    calculateSize(shrunk(area, mSpacingX, mSpacingY));
    // A container has already been laid out in the area's coordinates, so only the other kinds,
    // measured from the origin, still need placing.
    if (mType == TYPE_CONTAINER) return;
    core::Rect r = *mBounds;
    area.placeRect(r, mAnchor);
    *mBounds = r;
    moveChildren(r.left, r.top);
}

// Measures the widget by its content, then lets fixed sizes override that, then adds the spacing.
// The spacing comes on top of a fixed size as well: a fixed width of 100 with a spacing of 3 gives
// 106. A container gets no spacing added here.
void Widget::calculateSize(const core::Rect& area) {
    mBounds->set(0, 0, 0, 0);
    calculateBounds(area);
    if (mFixedWidth > 0) mBounds->right = mBounds->left + mFixedWidth;
    if (mFixedHeight > 0) mBounds->bottom = mBounds->top + mFixedHeight;
    if (mFixedWidth > 0 || mFixedHeight > 0) fixedSizeRepostion();
    if (mType != TYPE_CONTAINER) {
        mBounds->right += 2 * mSpacingX;
        mBounds->bottom += 2 * mSpacingY;
    }
}

void Widget::calculateBounds(const core::Rect& area) {
    auto wrapped = [&] {
        if (mText < 0) return;
        const int32_t w = mFixedWidth > 0 ? mFixedWidth : area.getWidth();
        // The spacing is left out here because calculateSize adds it afterwards: a width of 200
        // with a spacing of 5 breaks the text at 190 and ends at 200 at most.
        const int32_t max = w - 2 * mSpacingX;
        mLineBreaks = localization::Text::breakLine(mText, mFont, max);
        mBounds->right =
            mBounds->left + std::min(localization::Text::getTextWidth(mText, mLineBreaks, mFont), max);
        mBounds->bottom = mBounds->top + localization::Text::getTextHeight(mText, mLineBreaks, mFont);
    };
    switch (mType) {
        case TYPE_IMAGE:
            extractImgSprWidthHeight();
            break;
        case TYPE_TEXT:
            wrapped();
            break;
        case TYPE_LINE:
            // The width is capped at the area and the text is not broken; drawContent runs a
            // longer string through as a ticker.
            if (mText >= 0) {
                mBounds->left = area.left;
                mBounds->right =
                    std::min(area.right, area.left + localization::Text::getStringWidth(mText, mFont));
                mBounds->bottom = mBounds->top + localization::Text::getFontHeight(mFont);
            }
            break;
        case TYPE_IMAGE_OR_TEXT:
            if (mImage == -1)
                wrapped();
            else
                extractImgSprWidthHeight();
            break;
        case TYPE_CONTAINER:
            layout(area);
            break;
        default:
            break;
    }
    // With bit 16 the edges wait for postLayout, when the parent's final bounds are known.
    if ((mSizeFlags & 16) == 0) applySizeFlags(area);
}

void Widget::extractImgSprWidthHeight() {
    if (mImage == -1) return;
    // Only an image id can be loaded here, as values below -1 are encoded sprites. The load is
    // skipped when the width is already known, since the size is all that is needed.
    if (mImage >= 0 && !core::RM::isLoaded(mImage) && core::RM::getWidth(mImage) == 0) core::RM::load(mImage);
    mBounds->right = mBounds->left + core::RM::getImgSprWidth(mImage);
    mBounds->bottom = mBounds->top + core::RM::getImgSprHeight(mImage);
}

// Each of the low four bits pins one edge to the area. Bits 1 and 4 together stretch the widget
// over the full width.
void Widget::applySizeFlags(const core::Rect& area) {
    if (mSizeFlags & 1) mBounds->left = area.left;
    if (mSizeFlags & 2) mBounds->top = area.top;
    if (mSizeFlags & 4) mBounds->right = area.right;
    if (mSizeFlags & 8) mBounds->bottom = area.bottom;
}

// Called by the parent once its own bounds are final, so the widget stretches to what the parent
// became and not to the area it was offered.
void Widget::postLayout(const core::Rect& area) {
    if (mSizeFlags & 16) applySizeFlags(area);
}

void Widget::fixedSizeRepostion() {
    // The child was placed for the measured size, so after a fixed size it is put in place again.
    // With several children their arrangement is left as it was.
    if (getNumChildren() == 1 && (*mChildren)[0]) placeChild(*(*mChildren)[0], *mBounds);
}

// Lays a container out in steps: an optional start size from its image, the mode in the low byte
// of mLayout, minimum sizes from the image, room for the scroll indicators, and last the visible
// area of a scrolling widget. The later steps need the bounds of the earlier ones.
void Widget::layout(const core::Rect& area) {
    mBounds->set(0, 0, 0, 0);
    const bool image = mImage != -1;
    // Gives layoutInPlace something to work in: for mLayout 0x405 the image size becomes the
    // bounds, and mode 5 then places the children inside them.
    if (image && (mLayout & 0xC00) != 0)
        mBounds->set(0, 0, std::min(area.getWidth(), core::RM::getImgSprWidth(mImage) + 2 * mSpacingX),
                     std::min(area.getHeight(), core::RM::getImgSprHeight(mImage) + 2 * mSpacingY));
    const int32_t mode = mLayout & 0xFF;
    switch (mode) {
        case 0:
            layoutMinimize(area);
            break;
        case 1:
            layoutMaximize(area);
            break;
        case 2:
            layoutHFlow(area);
            break;
        case 3:
            layoutBulletPoints(area);
            break;
        case 4:
            layoutVFlow(area);
            break;
        case 5:
            layoutInPlace(area);
            break;
        case 6:
            layoutInplaceMaximize(area);
            break;
        case 7:
            layoutInplaceMinimize(area);
            break;
        default:
            break;
    }
    // Bit 0x100 makes the image height plus spacing a minimum, and 0x200 below does so for the
    // width. Children are placed again only when the bounds have grown.
    if (image && (mLayout & 0x100)) {
        const int32_t need = core::RM::getImgSprHeight(mImage) + 2 * mSpacingY;
        if (mBounds->getHeight() < need) {
            mBounds->bottom = std::max(mBounds->bottom, mBounds->top + need);
            replaceChildren();
        }
    }
    if (image && (mLayout & 0x200)) {
        const int32_t need = core::RM::getImgSprWidth(mImage) + 2 * mSpacingX;
        if (mBounds->getWidth() < need) {
            mBounds->right = std::max(mBounds->right, mBounds->left + need);
            replaceChildren();
        }
    }
    if (isScrollable()) {
        // The content goes up by the height of the upper indicator and the bounds then grow by
        // both. With heights 10 and 8, bounds from 0 to 100 become -10 to 108. drawContainer and
        // pick add the 10 back, so the offset has to stay the same in all three places.
        move(0, -sScrollIndicatorUpHeight);
        mBounds->bottom += sScrollIndicatorUpHeight + sScrollIndicatorDownHeight;
    }
    if (getNumChildren() > 0) {
        // What remains of the bounds after the fixed siblings have taken their strips is what the
        // scrolling widget may show. A scrolling direct child takes precedence over one found
        // deeper. In modes 6 and 7 only siblings that overlap it cost it room.
        if (Ref s = findFirst(FLAG_SCROLLABLE)) {
            core::Rect r = *mBounds;
            const bool inPlace = mode == 6 || mode == 7;
            for (auto& c : *mChildren) {
                if (!c) continue;
                if (c->isScrollable())
                    s = c;
                else if (!inPlace || c->mBounds->intersects(*s->mBounds))
                    subtractChildArea(r, *c);
            }
            s->setVisibleArea(r);
        }
        // Comes last, because children with bit 16 stretch to the bounds as they are now.
        for (auto& c : *mChildren)
            if (c) c->postLayout(*mBounds);
    }
}

// Wraps the container around its children. Each child is first tried in the whole remaining area,
// and only if it overlaps the visible child before it is that one's strip removed and the child
// measured again, so a text may break anew in the smaller width.
void Widget::layoutMinimize(const core::Rect& area) {
    core::Rect a = shrunk(area, mSpacingX, mSpacingY);
    core::Rect acc = *mBounds;
    for (int32_t i = 0; i < getNumChildren(); ++i) {
        Ref c = (*mChildren)[i];
        if (!c || c->isHidden()) continue;
        sizeChild(*c, a);
        placeChild(*c, a);
        if (i == 0) {
            acc = *c->mBounds;
        } else {
            Ref p = getPrevVisibleChild(i);
            if (p && c->mBounds->intersects(*p->mBounds)) {
                subtractChildArea(a, *p);
                sizeChild(*c, a);
                placeChild(*c, a);
            }
            acc.unionRect(*c->mBounds);
        }
    }
    *mBounds = acc;
}

// Fills the area like a dock: every child takes a strip at the edge it is anchored to and the next
// one gets the rest, so the order of the children decides the result. A child without an edge
// anchor leaves the rest unchanged.
void Widget::layoutMaximize(const core::Rect& area) {
    *mBounds = area;
    core::Rect a = area;
    for (int32_t i = 0; i < getNumChildren(); ++i) {
        Ref c = (*mChildren)[i];
        if (!c || c->isHidden()) continue;
        sizeChild(*c, a);
        placeChild(*c, a);
        subtractChildArea(a, *c);
    }
}

// Stacks the children from top to bottom. With a spacing of 2 and heights of 10 and 20 they start
// at 2 and 14, and a third would start at 36. The area's height is no limit for the stack.
void Widget::layoutVFlow(const core::Rect& area) {
    const core::Rect a(0, 0, area.getWidth(), area.getHeight());
    core::Rect acc = *mBounds;
    int32_t y = mSpacingY;
    const int32_t n = getNumChildren();
    for (int32_t i = 0; i < n; ++i) {
        Ref c = (*mChildren)[i];
        if (!c || c->isHidden()) continue;
        sizeChild(*c, a);
        c->move(0, y);
        acc.unionRect(*c->mBounds);
        y += mSpacingY + c->mBounds->getHeight();
    }
    *mBounds = acc;
    // Only now is the widest child known, and the others are anchored within that width.
    anchorChildrenHorizontal(acc.getWidth(), 0, n);
}

namespace {
// The rows of the two flow modes; bullets size texts beside the child before them.
template <class Size>
core::Rect flowRows(Widget& w, const core::Rect& bounds, const core::Rect& area, int32_t sx, int32_t sy,
                    const Size& size) {
    // Puts children side by side and starts a row when the next one does not fit. In a width of
    // 100 with a spacing of 4, a child of 45 starts at 4 and moves x to 53; another of 45 would
    // need 53 + 4 + 45 = 102 and wraps.
    int32_t x = sx, y = sy, h = bounds.getHeight() + 2 * sy, rowStart = 0;
    const int32_t maxW = area.getWidth();
    const int32_t n = w.getNumChildren();
    core::Rect acc = bounds;
    for (int32_t i = 0; i < n; ++i) {
        Widget::Ref c = w.getChild(i);
        if (!c || c->isHidden()) continue;
        size(*c);
        // A reference, so the union below sees the child where it has been moved to.
        const core::Rect& b = *c->getBounds();
        if (maxW < x + sx + b.getWidth()) {
            // The row is complete only here, and its height is needed to anchor its children;
            // afterwards h is free for the next row.
            w.anchorChildrenVertical(h, rowStart, i);
            y += h;
            rowStart = i;
            h = 0;
            x = 0;
        }
        h = std::max(h, b.getHeight() + 2 * sy);
        c->move(x, y);
        acc.unionRect(b);
        x += sx + b.getWidth();
    }
    // The last row has no following child to close it.
    w.anchorChildrenVertical(h, rowStart, n);
    return acc;
}
}  // namespace

void Widget::layoutHFlow(const core::Rect& area) {
    *mBounds = flowRows(*this, *mBounds, area, mSpacingX, mSpacingY, [&](Widget& c) { sizeChild(c, area); });
}

// Lets a text wrap beside its bullet. With a bullet 12 wide and a spacing of 3, the text is
// measured from 15 to the area's width less 3, so it usually stays in the same row and does not
// fall below the bullet.
void Widget::layoutBulletPoints(const core::Rect& area) {
    int32_t previousRight = 0;
    *mBounds = flowRows(*this, *mBounds, area, mSpacingX, mSpacingY, [&](Widget& c) {
        if (c.mContentType == 0 || c.mContentType == 1)
            sizeChild(c,
                      edges(previousRight + mSpacingX, area.top, area.getWidth() - mSpacingX, area.bottom));
        else
            sizeChild(c, area);
        // Read before flowRows moves the child, so this is its extent as measured and not its
        // final place in the row.
        previousRight = c.mBounds->right;
    });
}

// With bounds already set from an image, the children are placed inside them. Without, they are
// measured against the area and left where they are, and the bounds grow around them.
void Widget::layoutInPlace(const core::Rect& area) {
    const bool empty = mBounds->isEmpty();
    const core::Rect a = shrunk(empty ? area : *mBounds, mSpacingX, mSpacingY);
    core::Rect acc = *mBounds;
    for (int32_t i = 0; i < getNumChildren(); ++i) {
        Ref c = (*mChildren)[i];
        if (!c || c->isHidden()) continue;
        sizeChild(*c, a);
        if (!empty) placeChild(*c, a);
        acc.unionRect(*c->mBounds);
    }
    *mBounds = acc;
}

// Gives every child the whole area and then pushes it clear of the visible children before it, so
// earlier children keep their places. The direction follows the alignment of the earlier child.
void Widget::layoutInplaceMaximize(const core::Rect& area) {
    *mBounds = area;
    const core::Rect a = area;
    for (int32_t i = 0; i < getNumChildren(); ++i) {
        Ref c = (*mChildren)[i];
        if (!c || c->isHidden()) continue;
        sizeChild(*c, a);
        placeChild(*c, a);
        core::Rect t = a;
        // A live reference: the moves below change it, and the later overlap tests depend on that.
        core::Rect& cb = *c->mBounds;
        for (int32_t j = 0; j < i; ++j) {
            Ref e = (*mChildren)[j];
            if (!e || e->isHidden()) continue;
            const core::Rect& eb = *e->mBounds;
            const int32_t al = e->mAlignment;
            if (cb.intersects(eb)) {
                // One pixel is left between the two: with the earlier child's bottom at 20, this
                // one's top goes to 21. The block after it then finds nothing left to move.
                if (al & 16)
                    c->move(0, eb.bottom + 1 - cb.top);
                else if (al & 32)
                    c->move(0, eb.top - 1 - cb.bottom);
                // Without a vertical alignment the child leaves on the side where it already is:
                // at 70 to 90 against a top of 80 it moves up by 11, to 59 to 79. The max keeps
                // its top from going above 0.
                if (cb.top < eb.top)
                    c->move(0, std::max(-cb.top, eb.top - cb.bottom - 1));
                else
                    c->move(0, eb.bottom + 1 - cb.top);
            }
            // A scrolling child is moved vertically only.
            if (!c->isScrollable()) {
                if (cb.intersects(eb)) {
                    if (al & 4)
                        c->move(eb.right - cb.left, 0);
                    else if (al & 8)
                        c->move(eb.left - cb.right, 0);
                }
                // The last resort against a centred neighbour: its strip is cut from what is left
                // and the child is placed in the rest. The cuts add up over the earlier siblings.
                if (cb.intersects(eb) && (al & 3) != 0) {
                    subtractChildArea(t, *e);
                    placeChild(*c, t);
                }
            }
        }
    }
}

// Places the children as mode 6 does, then shrinks the bounds from the full area to the union of
// the children. The first one replaces the start value, so that never enters the union.
void Widget::layoutInplaceMinimize(const core::Rect& area) {
    layoutInplaceMaximize(area);
    core::Rect acc =
        edges(core::Rect::EMPTY_EDGE, core::Rect::EMPTY_EDGE, core::Rect::EMPTY_EDGE, core::Rect::EMPTY_EDGE);
    bool first = true;
    if (mChildren)
        for (auto& c : *mChildren) {
            if (!c) continue;
            if (first)
                acc = *c->mBounds;
            else
                acc.unionRect(*c->mBounds);
            first = false;
        }
    *mBounds = first ? core::Rect(0, 0, 0, 0) : acc;
}

// Changes the place and never the size: of the clipped rectangle only the left and top are used. A
// child that would start 10 to the left of the area starts at its left edge instead and runs out
// on the right. Going through move takes the subtree along.
void Widget::placeChild(Widget& c, const core::Rect& area) {
    const core::Rect& cb = *c.mBounds;
    core::Rect r(0, 0, cb.getWidth(), cb.getHeight());
    area.placeRect(r, c.mAnchor);
    if (!area.contains(r)) r.intersect(area);
    c.move(r.left - cb.left, r.top - cb.top);
}

// Cuts off the strip a child occupies, plus spacing. Vertical anchors are tested first, so a child
// anchored to the top left takes a strip across the full width. Without an edge anchor nothing is
// cut.
void Widget::subtractChildArea(core::Rect& area, Widget& c) {
    const core::Rect& cb = *c.mBounds;
    if (c.mAnchor & 16)
        area.top = cb.bottom + mSpacingY;
    else if (c.mAnchor & 32)
        area.bottom = cb.top - mSpacingY;
    else if (c.mAnchor & 4)
        area.left = cb.right + mSpacingX;
    else if (c.mAnchor & 8)
        area.right = cb.left - mSpacingX;
}

// Each child gets a strip of its own height that starts at its own left edge, so only its
// horizontal place can change.
void Widget::anchorChildrenHorizontal(int32_t width, int32_t from, int32_t to) {
    for (int32_t i = std::max(from, 0); i < std::min(to, getNumChildren()); ++i)
        if (Ref c = (*mChildren)[i])
            placeChild(*c, core::Rect(c->mBounds->left, c->mBounds->top, width, c->mBounds->getHeight()));
}

// The strip starts one spacing above the child, because flowRows put it that far below the row's
// top. For a spacing of 2 and a tallest child of 20 the strip is 24 high, and a centred child of
// 10 sits 7 below its top.
void Widget::anchorChildrenVertical(int32_t height, int32_t from, int32_t to) {
    for (int32_t i = std::max(from, 0); i < std::min(to, getNumChildren()); ++i)
        if (Ref c = (*mChildren)[i])
            placeChild(*c, core::Rect(c->mBounds->left, c->mBounds->top - mSpacingY, c->mBounds->getWidth(),
                                      height));
}

void Widget::replaceChildren() {
    if (mChildren)
        for (auto& c : *mChildren)
            if (c) placeChild(*c, *mBounds);
}

// Bounds are not relative to the parent, so the children and the visible area have to move along.
// mMaxVisibleArea stays where it is.
void Widget::move(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    moveChildren(dx, dy);
    mBounds->move(dx, dy);
    if (mVisibleArea) mVisibleArea->move(dx, dy);
}

void Widget::moveTo(int32_t x, int32_t y) { move(x - mBounds->left, y - mBounds->top); }

void Widget::moveChildren(int32_t dx, int32_t dy) {
    if (mChildren)
        for (auto& c : *mChildren)
            if (c) c->move(dx, dy);
}

void Widget::applyAbsolutePosition() {
    if (!mPosition) return;
    auto canvas = core::GCanvas::getGCanvasInstance();
    // Without a canvas the screen counts as 0 by 0, so negative positions are not shifted and
    // fractions become 0.
    applyAbsolutePosition(canvas ? canvas->getScreenWidth() : 0, canvas ? canvas->getScreenHeight() : 0);
}

// Moves the point named by the anchor to the fixed position. Only the difference is applied, so
// the repeated calls while drawing do nothing once the widget is in place.
void Widget::applyAbsolutePosition(int32_t screenWidth, int32_t screenHeight) {
    if (!mPosition) return;
    int32_t px = mPosition->x, py = mPosition->y;
    if (mPositionMode == 2) {
        // In mode 2 the position is in 1/1024 of the screen: 512 on a width of 480 gives 240. The
        // product is taken in 64 bits so it cannot overflow.
        px = static_cast<int32_t>((int64_t{px} * screenWidth) >> 10);
        py = static_cast<int32_t>((int64_t{py} * screenHeight) >> 10);
    }
    // Negative values count from the far edge: -10 on a width of 480 gives 470.
    if (px < 0) px += screenWidth;
    if (py < 0) py += screenHeight;
    const core::Rect& b = *mBounds;
    const int32_t x = (mAnchor & 4) ? b.left : (mAnchor & 8) ? b.right : (b.left + b.right) >> 1;
    const int32_t y = (mAnchor & 16) ? b.top : (mAnchor & 32) ? b.bottom : (b.top + b.bottom) >> 1;
    move(px - x, py - y);
}

// Sets the window through which a list shows its content, and trims it to whole rows if the rows
// are even. For three rows of 20, a spacing of 2 and a height of 50, vh is 52 and a row 22; two
// rows fit, which makes the window 42 high and leaves 8 over.
void Widget::setVisibleArea(const core::Rect& area) {
    if (!mVisibleArea) mVisibleArea = std::make_shared<core::Rect>(0, 0, 0, 0);
    if (getNumChildren() == 0) return;
    core::Rect& va = *mVisibleArea;
    va = area;
    if (mMaxVisibleArea) va.intersect(*mMaxVisibleArea);
    mScrollEnabled = isScrollable();
    if (!isScrollable()) return;
    va.intersect(*mBounds);
    // Keeps the indicators' strips outside the window, where drawScrollIndicators puts the images.
    va.top += sScrollIndicatorUpHeight;
    va.bottom -= sScrollIndicatorDownHeight;
    // Uneven rows cannot be trimmed to a whole number, and such a list stays scrollable whether or
    // not it all fits.
    if (!hasEvenChildHeights()) return;
    // The last row has no spacing after it, so one is added here to count all rows alike; fit
    // takes it off again.
    const int32_t vh = va.getHeight() + mSpacingY;
    const int32_t row = getMinChildHeight() + mSpacingY;
    const int32_t k = getVisibleChildCount();
    mScrollEnabled = int64_t{k} * row > vh;
    // Rows of no height have no whole-row fit.
    if (row <= 0 || row >= vh) return;
    const int32_t fit = (vh / row) * row - mSpacingY;
    if (fit > mBounds->getHeight()) return;
    const int32_t old = va.getHeight();
    va.bottom = va.top + fit;
    // The leftover height stays below a list anchored to the top. A vertically centred one moves
    // down by half of it, otherwise by all; move also shifts the window.
    if (mAnchor & 16) return;
    int32_t d = old - fit;
    if (mAnchor & 2) d >>= 1;
    move(0, d);
}

// Only stores the limit; it takes effect when setVisibleArea runs next.
void Widget::setMaxVisibleArea(const core::Rect& rect) {
    if (!mMaxVisibleArea)
        mMaxVisibleArea = std::make_shared<core::Rect>(rect);
    else
        *mMaxVisibleArea = rect;
}

// ------------------------------------------------------------------------------------ drawing
namespace {
// In 1/1024 pixel per draw, about 4 pixels. The pause is in the same unit, so a line stands still
// for some 43 draws before it runs.
constexpr int32_t TICKER_STEP = 4200;
constexpr int32_t TICKER_PAUSE = 180000;
constexpr int32_t ROW_LIGHT = 0x40c0c0c0;
constexpr int32_t ROW_DARK = 0x40101010;
}  // namespace

// Draws the widget at its anchor point and then advances its scrolling. The second part does not
// depend on visibility, so a glide also goes on in a widget that is not shown.
void Widget::draw(const std::shared_ptr<core::graphics::IGXGraphics>& g) {
    const int32_t old = g->setColor(mColor);
    bool up = false, down = false;
    if (isScrollable() && mVisibleArea && !isCenterSelection() &&
        (sScrollIndicatorUpImage >= 0 || sScrollIndicatorDownImage >= 0)) {
        // An offset of 0 shows the top and m the end. With m at -200, a target of 0 gives only the
        // lower indicator, -200 only the upper one, and values between them give both.
        const int32_t m = lowestScrollOffset();
        down = m < mScrollTarget->y && sScrollIndicatorDownImage >= 0;
        up = mScrollTarget->y < 0 && sScrollIndicatorUpImage >= 0;
    }
    if (isVisible()) {
        // A widget at a fixed place goes there before its point is taken: taken from the bounds
        // the layout left, the first frame after a layout would draw it where it does not stand.
        applyAbsolutePosition();
        const core::Rect& b = *mBounds;
        core::Point p(b.left, b.top);
        b.placePoint(p, mAnchor);
        if (mAnchor & 4)
            p.x += mSpacingX;
        else if (mAnchor & 8)
            p.x -= mSpacingX;
        if (mAnchor & 16)
            p.y += mSpacingY;
        else if (mAnchor & 32)
            p.y -= mSpacingY;
        if (mFlags & FLAG_FILL) {
            // A widget at most one pixel high is drawn as a line.
            if (b.getHeight() <= 1)
                g->drawLine(b.left, b.top, b.right, b.top);
            else
                g->fillRect(b.left, b.top, b.getWidth(), b.getHeight() + 1);
        }
        drawContent(g, p.x, p.y, up, down);
    }
    g->setColor(old);
    if (isScrollable() && mVisibleArea) {
        updateScrollPosition();
        // A running glide eases the position inside updateScrollPosition. Without one it is done
        // here, so targets set by paging or ensureVisible are reached too.
        if (mScrollDecay < 1) easeScrollPosition();
    }
}

void Widget::drawContent(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t x, int32_t y, bool up,
                         bool down) {
    applyAbsolutePosition();
    const int32_t al = mAlignment;
    auto wrapped = [&] {
        const int32_t oldFont = g->getFont();
        g->setFont(mFont);
        g->drawText(mText, mLineBreaks, x, y, al);
        g->setFont(oldFont);
    };
    switch (mType) {
        case TYPE_IMAGE:
            if (mImage != -1) drawImgSprContent(g, mImage, x, y, al);
            break;
        case TYPE_TEXT:
            if (mText >= 0) wrapped();
            break;
        case TYPE_LINE:
            if (mText >= 0) {
                const int32_t oldFont = g->getFont();
                g->setFont(mFont);
                const int32_t sw = localization::Text::getStringWidth(mText, mFont);
                const int32_t bw = mBounds->getWidth();
                if (sw <= bw - 2 * mSpacingX) {
                    g->drawString(mText, x, y, al);
                } else {
                    // Past the pause the string runs left, by the counter's excess in 1/1024
                    // pixel.
                    if (mTickerCounter > TICKER_PAUSE) x -= (mTickerCounter - TICKER_PAUSE) >> 10;
                    g->drawString(mText, x, y, al);
                    const int32_t gap = bw / 3;
                    const int32_t end = x + sw;
                    // Once the end of the string is a third of the width inside the right edge, a
                    // second copy follows it at that distance. When the copy reaches the start,
                    // the counter falls back to the end of the pause, so the first string takes
                    // over from it without stopping.
                    if (end <= mBounds->right - gap) {
                        const int32_t x2 = end + gap;
                        g->drawString(mText, x2, y, al);
                        if (x2 <= mSpacingX + mBounds->left) mTickerCounter = TICKER_PAUSE;
                    }
                    mTickerCounter += TICKER_STEP;
                }
                g->setFont(oldFont);
            }
            break;
        case TYPE_IMAGE_OR_TEXT:
            if (mImage != -1)
                drawImgSprContent(g, mImage, x, y, al);
            else
                wrapped();
            break;
        case TYPE_CONTAINER:
            if (mImage != -1) {
                // The background image is drawn in full white, not in the widget's colour, which
                // is put back before the children.
                const int32_t oldColor = g->setColor(static_cast<int32_t>(0xffffffff));
                drawImgSprContent(g, mImage, x, y, al);
                g->setColor(oldColor);
            }
            drawContainer(g);
            // Drawn after drawContainer has removed its clip, since the indicators lie outside the
            // visible area.
            if (up || down) drawScrollIndicators(g, up, down);
            break;
        default:
            break;
    }
}

void Widget::drawImgSprContent(const std::shared_ptr<core::graphics::IGXGraphics>& g, int32_t image,
                               int32_t x, int32_t y, int32_t al) {
    // Values below -1 are sprites, with both the sprite and its frame encoded in the number.
    if (image < -1) {
        g->drawSpriteAligned(core::RM::decodeSprite(image), x, y, core::RM::decodeSpriteFrame(image), al);
    } else if (mSizeFlags & 32) {
        const int32_t bw = mBounds->getWidth(), bh = mBounds->getHeight();
        // The scaled call takes no alignment, so the corner is worked out here from the size of
        // the bounds.
        if (al & 1)
            x -= bw >> 1;
        else if (al & 8)
            x -= bw;
        if (al & 2)
            y -= bh >> 1;
        else if (al & 32)
            y -= bh;
        g->drawImageRegionScaled(image, x, y, bw, bh, 0, 0, core::RM::getWidth(image),
                                 core::RM::getHeight(image));
    } else {
        g->drawImageAligned(image, x, y, al);
    }
}

void Widget::drawContainer(const std::shared_ptr<core::graphics::IGXGraphics>& g) {
    int32_t savedX = 0, savedY = 0;
    if (auto t = g->getTranslation()) savedX = t->x, savedY = t->y;
    if (mVisibleArea) {
        const core::Rect& va = *mVisibleArea;
        g->pushClip();
        // Set before the translation, so the window stays still while the content moves in it. It
        // reaches one spacing higher to show the background of the top row.
        g->clipRect(va.left, va.top - mSpacingY, va.getWidth(), va.getHeight() + mSpacingY + 1);
        // Adds back the indicator height that layout moved the content up by.
        g->translate(getScrollPositionX(), getScrollPositionY() + sScrollIndicatorUpHeight);
    }
    const int32_t n = getNumChildren();
    int32_t row = 0, last = 0;
    bool separators = false;
    // Row backgrounds are drawn in a pass of their own, before the children. Children that are not
    // visible are not counted, so the two colours keep alternating.
    for (int32_t i = 0; i < n; ++i) {
        Ref c = (*mChildren)[i];
        if (!c || !c->isVisible()) continue;
        const core::Rect& cb = *c->mBounds;
        if (mListItem == 1) {
            const int32_t old = g->setColor(row % 2 == 0 ? ROW_LIGHT : ROW_DARK);
            g->fillRect(cb.left, cb.top - mSpacingY / 2, cb.getWidth(), cb.getHeight() + mSpacingY);
            g->setColor(old);
            ++row;
            last = i;
        } else if (mListItem == 2) {
            const int32_t old = g->setColor(ROW_DARK);
            const int32_t y = cb.top - (mSpacingY >> 1);
            g->drawLine(mBounds->left, y, mBounds->right, y);
            g->setColor(old);
            ++row;
            last = i;
            separators = true;
        }
    }
    // The loop drew a dark line above each row; these light ones mark the top of the first child
    // and the bottom of the last visible row.
    if (separators) {
        const int32_t old = g->setColor(ROW_LIGHT);
        if (Ref first = (*mChildren)[0]) {
            const int32_t y = first->mBounds->top - (mSpacingY >> 1);
            g->drawLine(mBounds->left, y, mBounds->right, y);
        }
        if (Ref end = (*mChildren)[last]) {
            const int32_t y = end->mBounds->bottom + (mSpacingY >> 1);
            g->drawLine(mBounds->left, y, mBounds->right, y);
        }
        g->setColor(old);
    }
    if (isCenterSelection() && mVisibleArea) {
        const core::Rect& va = *mVisibleArea;
        const int32_t cy = va.top + va.getHeight() / 2;
        const int32_t vh = va.getHeight();
        for (int32_t i = 0; i < n; ++i) {
            Ref c = (*mChildren)[i];
            if (!c) continue;
            // A list with no height has no centre to fade from.
            if (vh <= 0) {
                c->draw(g);
                continue;
            }
            auto t = g->getTranslation();
            // The child's bounds are unscrolled, so the translation is added to get its real
            // distance from the centre.
            const int64_t d = std::abs(int64_t{t ? t->y : 0} - cy + c->mBounds->getCenterY());
            // Fades with the distance: in a window 200 high a child 50 from the centre gets 255 -
            // 128 = 127, and at the window's edge about nothing is left. The result is multiplied
            // with the alpha already set, so nested fades combine.
            const int32_t a = static_cast<int32_t>(255 - (d * 512) / vh);
            const int32_t oldAlpha = g->getAlpha();
            g->setAlpha(static_cast<int32_t>((int64_t{a} * oldAlpha) >> 8));
            c->draw(g);
            g->setAlpha(oldAlpha);
        }
    } else {
        for (int32_t i = 0; i < n; ++i)
            if (Ref c = (*mChildren)[i]) c->draw(g);
    }
    g->setTranslation(savedX, savedY);
    // Tests the same condition as the pushClip above, which keeps the two in pairs.
    if (mVisibleArea) g->popClip();
}

void Widget::drawScrollIndicators(const std::shared_ptr<core::graphics::IGXGraphics>& g, bool up, bool down) {
    if (!mVisibleArea) return;
    const core::Rect& va = *mVisibleArea;
    int32_t x = va.left + mSpacingX, h = 0;
    if (mAnchor & 8) {
        x = va.right - mSpacingX;
        h = 0x08;
    } else if (mAnchor & 1) {
        x = va.getCenterX();
        h = 0x01;
    }
    // Bottom alignment at the top edge puts the image above the window, and top alignment at the
    // lower edge puts the other one below it.
    if (up) g->drawImageAligned(sScrollIndicatorUpImage, x, va.top, 0x20 | h);
    if (down) g->drawImageAligned(sScrollIndicatorDownImage, x, va.bottom, 0x10 | h);
}

// ---------------------------------------------------------------------------------- scrolling
int32_t Widget::lowestScrollOffset() {
    // Both indicator heights are added because layout made the bounds larger by them. A content of
    // 300 with indicators of 10 and 8 has bounds of 318; with a window of 100 that gives -200. A
    // content shorter than the window gives a positive number.
    return sScrollIndicatorUpHeight + sScrollIndicatorDownHeight +
           (mVisibleArea ? mVisibleArea->getHeight() : 0) - mBounds->getHeight();
}

int32_t Widget::getScrollPositionX() { return isScrollable() && mScrollPosition ? mScrollPosition->x : 0; }
int32_t Widget::getScrollPositionY() { return isScrollable() && mScrollPosition ? mScrollPosition->y : 0; }

void Widget::startScrolling(int32_t x, int32_t y) {
    if (!mScrollEnabled || !mScrollPosition) return;
    // Remembers where the content was grabbed. Taken at y 120 with the offset at -20 the anchor is
    // 140, so a pointer at 100 later means an offset of -40.
    mScrollAnchor->set(x - mScrollPosition->x, y - mScrollPosition->y);
    mScrollDecay = -1;
    mDragging = true;
}

void Widget::setScrollPosition(int32_t x, int32_t y) {
    if (!mScrollEnabled || !mScrollPosition) return;
    const int32_t nx = x - mScrollAnchor->x, ny = y - mScrollAnchor->y;
    setScrollPositionTarget(nx, ny);
    // The last step of the drag becomes the speed of the glide after release, so it has to be
    // taken before the position is overwritten.
    mScrollVelocity->set(nx - mScrollPosition->x, ny - mScrollPosition->y);
    mScrollPosition->set(nx, ny);
}

void Widget::stopScrolling() {
    // Starts the glide; updateScrollPosition lets the value fall from here.
    mScrollDecay = core::math::FM::ONE;
    mDragging = false;
}

bool Widget::isScrolling() { return mScrollDecay >= 0 ? true : mDragging; }

void Widget::setScrollPositionTarget(int32_t x, int32_t y) {
    if (!mScrollTarget) return;
    mScrollTarget->set(x, y);
    // A drag may pull the content past its ends, and a centred list may leave them to bring its
    // first or last row to the middle. After release the next step of the glide brings the target
    // back within the limits.
    if (!mVisibleArea || mDragging || isCenterSelection()) return;
    const int32_t m = lowestScrollOffset();
    if (mScrollTarget->y < m) mScrollTarget->y = m;
    // Must follow the lower limit: for a content shorter than the window that limit is positive,
    // and this line then settles it at 0.
    if (mScrollTarget->y > 0) mScrollTarget->y = 0;
}

void Widget::updateScrollPosition() {
    if (mScrollDecay <= 0 || !mScrollPosition) return;
    easeScrollPosition();
    // Scales a speed by the decay, rounding towards zero for both signs. A plain shift would turn
    // -300 into -1 and not 0, and a glide towards negative offsets would not run out.
    auto step = [this](int32_t v) {
        return v < 0 ? -static_cast<int32_t>((-int64_t{v} * mScrollDecay) >> 10)
                     : static_cast<int32_t>((int64_t{v} * mScrollDecay) >> 10);
    };
    const int32_t sx = step(mScrollVelocity->x);
    int32_t sy = step(mScrollVelocity->y);
    if (sy == 0) {
        const int32_t p = getMinChildHeight() + mSpacingY;
        // Off a row boundary the glide creeps on by a pixel a frame in the fling's direction.
        if (p > 0 && mScrollTarget->y % p != 0) {
            sy = mScrollVelocity->y >= 0 ? 1 : -1;
            // Keeps the glide alive until a row boundary: at 1 the line below would end it, while
            // (2 * 900) >> 10 stays at 1.
            mScrollDecay += 1;
        }
    }
    setScrollPositionTarget(mScrollTarget->x + sx, mScrollTarget->y + sy);
    mScrollDecay = static_cast<int32_t>((int64_t{mScrollDecay} * 900) >> 10);
}

void Widget::easeScrollPosition() {
    if (!mScrollPosition) return;
    core::Point& p = *mScrollPosition;
    const core::Point& t = *mScrollTarget;
    if (p.x == t.x && p.y == t.y) return;
    // Halves the distance with every call and jumps the rest: from 0 to 10 it goes 5, 7, 8, 10.
    // Half of a distance of 1 is 0 in integers, so without the jump it would stop short.
    auto ease = [](int32_t& v, int32_t target) {
        v += (target - v) / 2;
        if (std::abs(target - v) < 2) v = target;
    };
    ease(p.x, t.x);
    ease(p.y, t.y);
    mScrolled = true;
}

// Reading clears the mark, so only the first caller after a scroll gets true.
bool Widget::hasBeenScrolled() {
    const bool was = mScrolled;
    mScrolled = false;
    return was;
}

void Widget::pageUp() {
    // Moves by the window less one row, so a row of the old page stays in view: 80 for a window of
    // 100 and rows of 20. Nothing moves if the whole list is already inside the window.
    if (isScrollable() && mVisibleArea && !mVisibleArea->contains(*mBounds))
        setScrollPositionTarget(mScrollPosition->x,
                                mScrollPosition->y + (mVisibleArea->getHeight() - getMinChildHeight()));
    mScrolled = true;
}

void Widget::pageDown() {
    if (isScrollable() && mVisibleArea && !mVisibleArea->contains(*mBounds))
        setScrollPositionTarget(mScrollPosition->x,
                                mScrollPosition->y - (mVisibleArea->getHeight() - getMinChildHeight()));
    mScrolled = true;
}

void Widget::ensureVisible(const Ref& c) {
    // While a drag or a glide is in charge, the selection must not pull the list elsewhere.
    if (!isScrollable() || mScrollDecay >= 0 || mDragging || !c || !mVisibleArea) return;
    // Only a direct child has bounds that fit the calculation below.
    if (getChild(c->mChildIndex) != c) return;
    const core::Rect& va = *mVisibleArea;
    const core::Rect& cb = *c->mBounds;
    if (isCenterSelection()) {
        setScrollPositionTarget(0, va.getCenterY() - cb.getCenterY());
    } else {
        // Looks at where the child will be once the target is reached, and moves no further than
        // needed: with a window from 0 to 100, a child at 120 to 140 leads to -40. A child already
        // inside leaves the vertical target alone.
        core::Rect r = cb;
        r.move(mScrollTarget->x, mScrollTarget->y);
        if (r.top < va.top)
            setScrollPositionTarget(0, va.top - cb.top);
        else if (r.bottom > va.bottom)
            setScrollPositionTarget(0, va.bottom - cb.bottom);
    }
    mScrollTarget->x = 0;
}

// Finds the child with the largest part in the window, judged by the scroll target and not by the
// current position, so the answer is already right while the list still moves. On a tie the
// earlier child stays.
Widget::Ref Widget::getMaxVisibleChild() {
    if (!isScrollable() || !mVisibleArea || !mChildren) return nullptr;
    Ref best;
    // Starts below 0 so that a child with no visible part can still be chosen; null then means
    // that there was no child to choose from.
    int64_t bestArea = -1;
    for (auto& c : *mChildren) {
        if (!c || c->isHidden()) continue;
        core::Rect r = *c->mBounds;
        r.move(mScrollTarget->x, mScrollTarget->y);
        r.intersect(*mVisibleArea);
        // Each side is held at 0 on its own, because two negative sides would multiply to a
        // positive area.
        const int64_t area = int64_t{std::max(0, r.getWidth())} * std::max(0, r.getHeight());
        if (area > bestArea) {
            best = c;
            bestArea = area;
        }
    }
    return best;
}

// ------------------------------------------------------------------------------------ picking
Widget::Ref Widget::pick(int32_t x, int32_t y, int32_t flags) {
    // The recursive form leaves its result in the shared fields. It is copied and the fields are
    // reset afterwards, which gives the next pick a clean start and lets go of the widget.
    pick(x, y, flags, 0, 0);
    Ref best = sBestPick;
    resetPick();
    return best;
}

void Widget::pick(int32_t x, int32_t y, int32_t flags, int32_t tx, int32_t ty) {
    if (mVisibleArea) {
        // Content outside the window cannot be hit, so the whole subtree is left out.
        if (!mVisibleArea->contains(x, y)) return;
        // Undoes the translation of drawContainer step by step: first the indicator height, then
        // the scroll offset. The window test has to come before both.
        y -= sScrollIndicatorUpHeight;
    }
    if (isScrollable()) {
        x -= getScrollPositionX();
        y -= getScrollPositionY();
    }
    if ((mFlags & flags) == flags) {
        if (mBounds->contains(x, y)) {
            sBestPick = shared_from_this();
            sBestPickDistance = 0;
            // A direct hit ends the search below this widget, so a parent with the flags is chosen
            // over its children. Widgets later in the tree are still tried, and a direct hit there
            // replaces this one.
            return;
        }
        core::Rect r = *mBounds;
        // Near misses count as well: the bounds are enlarged and then widened by the parent's
        // spacing. The smallest distance to the border wins, a tie going to the later widget, and
        // a direct hit at distance 0 is not displaced by a farther one.
        r.scaleCentered(1500, 1500);
        r.inflate(tx, ty, tx, ty);
        if (r.contains(x, y)) {
            const int32_t d = mBounds->distanceToBorder(x, y);
            if (d <= sBestPickDistance) {
                sBestPick = shared_from_this();
                sBestPickDistance = d;
            }
        }
    }
    if (mChildren)
        for (auto& c : *mChildren)
            if (c) c->pick(x, y, flags, mSpacingX, mSpacingY);
}

void Widget::resetPick() {
    sBestPick.reset();
    sBestPickDistance = INT32_MAX;
}

// ------------------------------------------------------------------------------------ statics

void Widget::setScrollIndicators(int32_t up, int32_t down) {
    sScrollIndicatorUpImage = up;
    sScrollIndicatorDownImage = down;
    // A negative id leaves the previous height as it was. The heights go into the bounds during
    // layout, so a tree laid out before this call has to be laid out again.
    if (up >= 0) sScrollIndicatorUpHeight = core::RM::getHeight(up);
    if (down >= 0) sScrollIndicatorDownHeight = core::RM::getHeight(down);
}

// Releases the one widget that static state can hold on to.
void Widget::Widget_globalStaticDestroy() { sBestPick.reset(); }

}  // namespace gui
