#include "gui/Widget.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Format.h"
#include "core/app/ActionHandler.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "localization/Text.h"

namespace gui {

int32_t Widget::sNextUniqueID = 0;
int32_t Widget::sScrollIndicatorUpImage = -1;
int32_t Widget::sScrollIndicatorDownImage = -1;
int32_t Widget::sScrollIndicatorUpHeight = 0;
int32_t Widget::sScrollIndicatorDownHeight = 0;
Widget::Ref Widget::sBestPick;
int32_t Widget::sBestPickDistance = INT32_MAX;

namespace {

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

void Widget::initWidget(int32_t typeTable, int32_t nodeTable, int32_t row) {
    // A tree holds each row once: more widgets than rows means the chains loop.
    int32_t budget = core::RM::getHeight(nodeTable);
    buildFromNode(typeTable, nodeTable, row, budget);
}

void Widget::buildFromNode(int32_t typeTable, int32_t nodeTable, int32_t row, int32_t& budget) {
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
        if (static_cast<int32_t>(childRows.size()) >= budget) {
            fault(core::msg("widget-node ", nodeTable, " loop ", row),
                  core::msg("widget-node table ", nodeTable, ": the rows under row ", row, " run in a loop"));
            break;
        }
        childRows.push_back(c);
    }
    if (childRows.empty()) return;
    mChildren = core::newArray<Ref>(childRows.size());
    for (std::size_t i = 0; i < childRows.size(); ++i) {
        Ref child = allocateWidget(typeTable, nodeTable, childRows[i]);
        child->buildFromNode(typeTable, nodeTable, childRows[i], budget);
        setChild(static_cast<int32_t>(i), child);
    }
}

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
    if (mPositionMode != 0) mPosition = std::make_shared<core::Point>(col(22), col(23));
    mSizeFlags = col(25);
    mContentType = col(26);
    setSelectable(col(7) == 1);
    setRememberable(col(8) == 1);
    setScrollable(col(14) > 0);
    setCenterSelection(col(14) == 2);
    setFill(col(21) == 1);
    setClickable(mClickAction != 0);
}

// --------------------------------------------------------------------------------- conditions

bool Widget::handleConditions(core::ActionHandler& handler) {
    bool v = isVisible();
    bool changed = false;
    if (mVisibleCondition != 0) {
        const bool before = isVisible();
        v = handler.evaluateCondition(mVisibleCondition);
        setVisible(v);
        changed = before != isVisible();
    }
    if (mEnabledCondition != 0) setEnabled(handler.evaluateCondition(mEnabledCondition) ? v : false);
    if (mChildren)
        for (auto& child : *mChildren)
            if (child && child->handleConditions(handler)) changed = true;
    return changed;
}

void Widget::validate(const core::Rect&, core::ActionHandler& handler) { handleConditions(handler); }

// ------------------------------------------------------------------------------------- tree

void Widget::setChild(int32_t index, const Ref& widget) {
    if (!widget || !mChildren || index < 0 || index >= mChildren->length()) {
        fault(core::msg("widget setChild ", mWidgetType),
              core::msg("widget ", mUniqueID, ": setChild at ", index, " outside its ", getNumChildren(),
                        " children"));
        return;
    }
    (*mChildren)[index] = widget;
    widget->mParentUniqueID = mUniqueID;
    widget->mChildIndex = index;
}

void Widget::addChild(const Ref& widget) {
    if (!widget) return;
    const int32_t n = getNumChildren();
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
    for (int32_t i = 0; i < n; ++i) (*grown)[i < index ? i : i + 1] = (*mChildren)[i];
    mChildren = grown;
    setChild(index, widget);
    for (int32_t i = 0; i <= n; ++i) (*mChildren)[i]->mChildIndex = i;
}

void Widget::removeChild(const Ref& widget) {
    if (!widget) return;
    const int32_t n = getNumChildren();
    const int32_t at = widget->mChildIndex;
    if (widget->mParentUniqueID != mUniqueID || at < 0 || at >= n || (*mChildren)[at] != widget) {
        fault(core::msg("widget removeChild ", mWidgetType),
              core::msg("widget ", mUniqueID, ": removeChild of widget ", widget->mUniqueID,
                        ", which is not its child"));
        return;
    }
    if (n < 2) {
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
    widget->mChildIndex = -1;
    widget->mParentUniqueID = 0;
}

Widget::Ref Widget::getChild(int32_t index) {
    if (!mChildren || index < 0 || index >= mChildren->length()) return nullptr;
    return (*mChildren)[index];
}

int32_t Widget::getNumChildren() { return mChildren ? mChildren->length() : 0; }

// --------------------------------------------------------------------------------- searches

template <class Match>
Widget::Ref Widget::findMatching(const Match& match) {
    if (match(*this)) return shared_from_this();
    if (mChildren)
        for (auto& child : *mChildren)
            if (child)
                if (Ref found = child->findMatching(match)) return found;
    return nullptr;
}

Widget::Ref Widget::find(int32_t id) {
    return findMatching([id](Widget& w) { return w.getUniqueID() == id; });
}
Widget::Ref Widget::findByID(int32_t row) {
    return findMatching([row](Widget& w) { return w.mWidgetID == row; });
}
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
Widget::Ref Widget::findFirst(int32_t widgetType, int32_t flags) {
    return findMatching([widgetType, flags](Widget& w) {
        return (widgetType == -1 || w.mWidgetType == widgetType) &&
               (flags == -1 || (w.mFlags & flags) == flags);
    });
}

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

Widget::Ref stepSiblings(Widget& parent, const Widget::Ref& widget, int32_t flags, bool wrap, int32_t step) {
    if (parent.getParentUniqueID() == 0 || !widget) return nullptr;
    const int32_t n = parent.getNumChildren();
    const int32_t from = widget->getChildIndex();
    if (from < 0 || from >= n || parent.getChild(from) != widget) return nullptr;
    for (int32_t i = from + step;; i += step) {
        if (i >= n || i < 0) {
            if (!wrap) return nullptr;
            i = i < 0 ? n - 1 : 0;
        }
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
    if (child.mType == TYPE_TEXT) return localization::Text::getFontHeight(child.mFont);
    return child.mBounds->getHeight();
}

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
    mTickerCounter = 0;
}

void Widget::setImage(int32_t image) {
    mImage = image;
    mTickerCounter = 0;
}

void Widget::setTextRecursive(int32_t text) {
    if (mContentType & CONTENT_TEXT) {
        setText(text);
        return;
    }
    if (mChildren)
        for (auto& c : *mChildren)
            if (c) c->setTextRecursive(text);
}

void Widget::setImageRecursive(int32_t image) {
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
    setFlag(FLAG_SHOWN, visible);
    setFlag(FLAG_HIDDEN, !visible);
}

void Widget::setScrollable(bool b) {
    if (b && !mScrollPosition) {
        mScrollPosition = std::make_shared<core::Point>(0, 0);
        mScrollTarget = std::make_shared<core::Point>(0, 0);
        mScrollAnchor = std::make_shared<core::Point>(0, 0);
        mScrollVelocity = std::make_shared<core::Point>(0, 0);
    }
    setFlag(FLAG_SCROLLABLE, b);
}

// ------------------------------------------------------------------------------------ statics

void Widget::setScrollIndicators(int32_t up, int32_t down) {
    sScrollIndicatorUpImage = up;
    sScrollIndicatorDownImage = down;
    if (up >= 0) sScrollIndicatorUpHeight = core::RM::getHeight(up);
    if (down >= 0) sScrollIndicatorDownHeight = core::RM::getHeight(down);
}

void Widget::Widget_globalStaticDestroy() { sBestPick.reset(); }

}  // namespace gui
