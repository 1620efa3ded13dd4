/*
 * Builds a tree of regions from table rows, draws it, refreshes its state and answers searches on
 * it. Coordinates are relative throughout: drawing translates by a region's corner before its
 * children, picking subtracts that corner from the point, and the world lookups add it back as the
 * recursion unwinds. updateConditions refreshes the visible and enabled flags that drawing and
 * picking read, and places a widget handed over earlier by setWidget. The nearest search returns
 * its result through two statics, so Region_globalStaticCreate has to run before the first search,
 * and pickNearest resets them after its own.
 */
#include "layout/Region.h"

#include <algorithm>

#include "base/Format.h"
#include "core/app/ActionHandler.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "gui/Widget.h"
#include "layout/RegionHandler.h"

namespace layout {

Region::Ref Region::sBestPick;
int32_t Region::sBestPickDistance = 0;

// With the initial 0, no distance of 0 or more could count as nearer, so the limit has to start at
// the largest int32.
void Region::Region_globalStaticCreate() { sBestPickDistance = 0x7fffffff; }
void Region::Region_globalStaticDestroy() { sBestPick = nullptr; }

Region::Region() = default;
Region::~Region() = default;

Region::Ref Region::create(int32_t table, int32_t row) {
    auto r = std::make_shared<Region>();
    r->ZELTinvokeconstructor(table, row);
    return r;
}

// The type keeps isVisible false even after setVisible(true). Bounds are still allocated because
// the geometry methods dereference mBounds unchecked, and the visual is -1 because the default 0
// would name an image.
Region::Ref Region::createEmpty(int32_t id) {
    auto r = std::make_shared<Region>();
    r->mId = id;
    r->mBounds = std::make_shared<core::Rect>();
    r->mType = TYPE_INVISIBLE;
    r->mVisual = -1;
    r->mColor = -1;
    r->mDrawingScale = core::math::FM::ONE;
    return r;
}

void Region::ZELTinvokeconstructor(int32_t table, int32_t row) {
    std::vector<int32_t> ancestors;
    build(table, row, ancestors);
}

void Region::build(int32_t table, int32_t row, std::vector<int32_t>& ancestors) {
    auto v = [&](int32_t c) { return core::RM::getValue(table, row, c); };
    mId = row;
    mBounds = std::make_shared<core::Rect>(v(0), v(1), v(2), v(3));
    mClip = nullptr;
    mType = v(6);
    mVisual = v(7);
    mColor = -1;
    mVisible = true;
    mEnabled = true;
    mActivateAction = v(10);
    mClickAction = v(11);
    mEnabledCondition = v(9);
    mVisibleCondition = v(8);
    mDrawingScale = core::math::FM::ONE;
    mWidget = nullptr;
    mRevalidateWidget = false;
    mChildren = nullptr;
    const int32_t count = v(4), first = v(5);
    if (count <= 0) return;
    // A range that leaves the table or reaches back into the path to the root would recurse
    // without end or read past the rows.
    const int32_t rows = core::RM::getHeight(table);
    // Comparing with rows - count avoids an overflow in first + count. With 10 rows and a count of
    // 3, first 7 passes (rows 7 to 9) and 8 fails.
    bool bad = first < 0 || first > rows - count;
    // The row joins the path before the test so that it counts too: row 4 with first 3 and count 2
    // gives 4 - 3 < 2 and is refused. The whole recursion shares this vector, so each return after
    // this point must pop the row again.
    ancestors.push_back(row);
    for (int32_t a : ancestors) bad = bad || (a >= first && a - first < count);
    if (bad) {
        // The last row is summed in 64 bits because a bad first plus count can pass the int32
        // range. mChildren stays null, so the region itself remains usable without a subtree.
        debug::Debug::logOnce(core::msg("region ", table, ":", row),
                              core::msg("layout ", table, " row ", row, ": child rows ", first, " to ",
                                        static_cast<int64_t>(first) + count - 1,
                                        " pass the table or cover the row or its ancestors; no children"));
        ancestors.pop_back();
        return;
    }
    mChildren = std::make_shared<std::vector<Ref>>();
    for (int32_t i = 0; i < count; ++i) {
        auto child = std::make_shared<Region>();
        child->build(table, first + i, ancestors);
        mChildren->push_back(std::move(child));
    }
    ancestors.pop_back();
}

// ---------------------------------------------------------------------------------- drawing

void Region::draw(const GraphicsRef& g) {
    if (!isVisible()) return;
    g->pushClip();
    // mClip replaces the bounds as the clip area instead of narrowing them. Both are in the
    // parent's coordinates, so clipping has to come before the translation. When clipRect returns
    // false the subtree is skipped, but popClip still runs to balance pushClip.
    const core::Rect& c = mClip ? *mClip : *mBounds;
    if (g->clipRect(c.left, c.top, c.getWidth(), c.getHeight())) {
        drawVisual(g);
        if (mWidget) mWidget->draw(g);
        if (mChildren) {
            g->pushTranslation();
            g->translate(mBounds->left, mBounds->top);
            drawChildren(g);
            g->popTranslation();
        }
    }
    g->popClip();
}

void Region::drawChildren(const GraphicsRef& g) {
    if (!mChildren) return;
    for (const auto& child : *mChildren) child->draw(g);
}

// mVisual covers three cases: -1 draws nothing, lower values pack a sprite with its frame, and 0
// or more is an image. The previous colour is put back at the end so that it does not leak into
// the widget or the children.
void Region::drawVisual(const GraphicsRef& g) {
    if (mVisual == -1) return;
    const int32_t previous = g->setColor(mColor);
    const core::Rect& b = *mBounds;
    if (mVisual < -1) {
        const int32_t sprite = core::RM::decodeSprite(mVisual), frame = core::RM::decodeSpriteFrame(mVisual);
        if (mDrawingScale == core::math::FM::ONE)
            g->drawSprite(sprite, b.left, b.top, frame);
        else
            g->drawSpriteScaled(sprite, b.getCenterX(), b.getCenterY(), frame, 3, mDrawingScale);
    } else if (mDrawingScale == core::math::FM::ONE) {
        g->drawImage(mVisual, b.left, b.top);
    } else {
        // The whole image is stretched over the scaled bounds, whereas the unscaled branch passes
        // only the corner and ignores the bounds' size. The borrowed rect goes back through
        // freeLocal after its last use.
        auto r = core::Rect::getLocal(b);
        r->scaleCentered(mDrawingScale, mDrawingScale);
        g->drawImageRegionScaled(mVisual, r->left, r->top, r->getWidth(), r->getHeight(), 0, 0,
                                 core::RM::getWidth(mVisual), core::RM::getHeight(mVisual));
        core::Rect::freeLocal(r);
    }
    g->setColor(previous);
}

// ---------------------------------------------------------------------------------- frames

int32_t Region::getNumFrames() {
    // Images and the empty visual count as a single frame, which agrees with the 0 from getFrame.
    if (mVisual >= -1) return 1;
    return core::RM::getSpriteFrames(core::RM::decodeSprite(mVisual));
}

int32_t Region::getFrame() {
    if (mVisual >= -1) return 0;
    return core::RM::decodeSpriteFrame(mVisual);
}

void Region::setFrame(int32_t frame) {
    // The frame is stored inside mVisual, so changing it encodes the same sprite again with the
    // new number. An image has no such part and is left alone.
    if (mVisual < -1) mVisual = core::RM::encodeSprite(core::RM::decodeSprite(mVisual), frame);
}

void Region::setVisualFrame(int32_t frame) {
    if (mVisual < -1) setFrame(frame);
}

// ---------------------------------------------------------------------------------- widget

void Region::setWidget(const std::shared_ptr<gui::Widget>& widget) {
    // Null is ignored, so this call can replace a widget but not detach it. Validation waits for
    // updateConditions, which has the action handler that validate takes.
    if (!widget) return;
    mWidget = widget;
    mWidget->setFixedSize(mBounds->getWidth(), mBounds->getHeight());
    mRevalidateWidget = true;
}

// ---------------------------------------------------------------------------------- tree

int32_t Region::getNumChildren() { return mChildren ? static_cast<int32_t>(mChildren->size()) : 0; }

Region::Ref Region::getChild(int32_t i) {
    if (i < 0 || i >= getNumChildren()) return nullptr;
    return (*mChildren)[static_cast<std::size_t>(i)];
}

// The region must not be null, because drawing, picking and the other walks call through the
// children without a check.
void Region::setChild(int32_t i, const Ref& region) {
    if (i < 0 || i >= getNumChildren()) return;
    (*mChildren)[static_cast<std::size_t>(i)] = region;
}

int32_t Region::getChildIndex(int32_t id) {
    for (int32_t i = 0; i < getNumChildren(); ++i)
        if ((*mChildren)[static_cast<std::size_t>(i)]->mId == id) return i;
    return -1;
}

int32_t Region::getChildIndex(const Ref& region) {
    for (int32_t i = 0; i < getNumChildren(); ++i)
        if ((*mChildren)[static_cast<std::size_t>(i)] == region) return i;
    return -1;
}

void Region::removeChild(const Ref& region) {
    if (!region) return;
    // Only a child is removed: a one-child parent keeps a child that was not asked for.
    const int32_t i = getChildIndex(region);
    if (i < 0) return;
    if (getNumChildren() < 2) {
        mChildren = nullptr;
        return;
    }
    // The order of the remaining children matters, since it decides what is drawn last and picked
    // first. Those after the removed one move down an index.
    auto kept = std::make_shared<std::vector<Ref>>(*mChildren);
    kept->erase(kept->begin() + i);
    mChildren = kept;
}

// Reaches direct children only. A child with a visible condition has this flag overwritten at the
// next updateConditions.
void Region::setChildrenVisible(bool visible) {
    if (!mChildren) return;
    for (const auto& child : *mChildren) child->setVisible(visible);
}

Region::Ref Region::getRegion(int32_t id) {
    if (mId == id) return shared_from_this();
    if (mChildren)
        for (const auto& child : *mChildren)
            if (auto r = child->getRegion(id)) return r;
    return nullptr;
}

Region::Ref Region::findRegionByClickAction(int32_t action) {
    if (mClickAction == action) return shared_from_this();
    if (mChildren)
        for (const auto& child : *mChildren)
            if (auto r = child->findRegionByClickAction(action)) return r;
    return nullptr;
}

void Region::findRegionsByClickAction(int32_t action, std::vector<Ref>& list) {
    if (mClickAction == action) list.push_back(shared_from_this());
    if (mChildren)
        for (const auto& child : *mChildren)
            if (auto r = child->findRegionByClickAction(action)) list.push_back(r);
}

void Region::findRegionsByType(int32_t type, std::vector<Ref>& list) {
    if (mType == type) list.push_back(shared_from_this());
    if (mChildren)
        for (const auto& child : *mChildren) child->findRegionsByType(type, list);
}

// ---------------------------------------------------------------------------------- geometry

void Region::getPosition(core::Point& p) { p.set(mBounds->left, mBounds->top); }

void Region::setPosition(const core::Point& p) { mBounds->setPosition(p.x, p.y); }

void Region::getCenter(core::Point& p) { p.set(mBounds->getCenterX(), mBounds->getCenterY()); }

// Shifting by the difference of the centres keeps the size: going from (30, 40) to (50, 35) moves
// the bounds by (20, -5). Children follow because they are relative, but mClip stays where it was.
void Region::setCenter(const core::Point& p) {
    auto d = core::Point::getLocal(p.x - mBounds->getCenterX(), p.y - mBounds->getCenterY());
    mBounds->move(d->x, d->y);
    core::Point::freeLocal(d);
}

void Region::setClip(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!mClip)
        mClip = std::make_shared<core::Rect>(x, y, w, h);
    else
        mClip->set(x, y, w, h);
}

void Region::moveChildren(int32_t dx, int32_t dy) {
    if (!mChildren) return;
    for (const auto& child : *mChildren) child->mBounds->move(dx, dy);
}

// The match writes its own bounds, then each ancestor adds its corner. A child at (5, 6) in a
// region at (10, 20) gives (15, 26), in the coordinates of the parent of the region first asked.
// Without a match r is untouched.
bool Region::getWorldBounds(int32_t id, core::Rect& r) {
    if (mId == id) {
        r.set(*mBounds);
        return true;
    }
    if (mChildren)
        for (const auto& child : *mChildren)
            if (child->getWorldBounds(id, r)) {
                r.move(mBounds->left, mBounds->top);
                return true;
            }
    return false;
}

bool Region::getWorldBounds(const Ref& region, core::Rect& r) {
    if (region.get() == this) {
        r.set(*mBounds);
        return true;
    }
    if (mChildren)
        for (const auto& child : *mChildren)
            if (child->getWorldBounds(region, r)) {
                r.move(mBounds->left, mBounds->top);
                return true;
            }
    return false;
}

bool Region::getWorldCenter(int32_t id, core::Point& p) {
    auto r = core::Rect::getLocal();
    const bool found = getWorldBounds(id, *r);
    if (found) p.set(r->getCenterX(), r->getCenterY());
    core::Rect::freeLocal(r);
    return found;
}

// ---------------------------------------------------------------------------------- conditions

void Region::updateConditions(RegionHandler& handler, core::ActionHandler& actionHandler) {
    // A condition word of 0 leaves the flag as the setters last put it.
    if (mVisibleCondition != 0) mVisible = handler.evaluateCondition(mVisibleCondition);
    if (mEnabledCondition != 0) {
        const bool was = mEnabled;
        mEnabled = handler.evaluateCondition(mEnabledCondition);
        // Only a change of mEnabled is reported, after both flags of this region are fresh but
        // before its children are updated.
        if (mEnabled != was) handler.onRegionStateChanged(shared_from_this());
    }
    if (mRevalidateWidget && mWidget) {
        mWidget->validate(*mBounds, actionHandler);
        mWidget->moveTo(mBounds->left, mBounds->top);
        mRevalidateWidget = false;
    }
    if (mChildren)
        for (const auto& child : *mChildren) child->updateConditions(handler, actionHandler);
}

// ---------------------------------------------------------------------------------- picking

Region::Ref Region::pick(int32_t x, int32_t y, int32_t type) {
    if (!isVisible()) return nullptr;
    // Children are tried from last to first, the reverse of drawing, so the topmost match wins.
    // The point (25, 30) reaches the children of a region at (10, 20) as (15, 10). Bounds, type
    // and the enabled flag restrict only the region itself, so a child lying outside its parent's
    // bounds can still be picked.
    for (int32_t i = getNumChildren() - 1; i >= 0; --i)
        if (auto r =
                (*mChildren)[static_cast<std::size_t>(i)]->pick(x - mBounds->left, y - mBounds->top, type))
            return r;
    if (isEnabled() && mType == type && mBounds->contains(x, y)) return shared_from_this();
    return nullptr;
}

Region::Ref Region::pickNearest(int32_t x, int32_t y, int32_t type, int32_t maxDistance) {
    findNearest(x, y, type, maxDistance);
    // The reference is copied out before resetPick clears it. Without the reset, this result's
    // distance would limit the next search and the static would keep the region alive.
    Ref best = sBestPick;
    resetPick();
    return best;
}

void Region::findNearest(int32_t x, int32_t y, int32_t type, int32_t maxDistance) {
    if (!isVisible()) return;
    for (int32_t i = getNumChildren() - 1; i >= 0; --i)
        (*mChildren)[static_cast<std::size_t>(i)]->findNearest(x - mBounds->left, y - mBounds->top, type,
                                                               maxDistance);
    if (isEnabled() && mType == type) {
        const int32_t d = mBounds->distanceTo(x, y);
        // Both comparisons are strict: a region exactly at maxDistance is left out, and on a tie
        // the one met first stays. Distances from different depths compare directly because the
        // point is shifted on the way down, not scaled.
        if (d < maxDistance && d < sBestPickDistance) {
            sBestPickDistance = d;
            sBestPick = shared_from_this();
        }
    }
}

void Region::resetPick() {
    sBestPickDistance = 0x7fffffff;
    sBestPick = nullptr;
}

}  // namespace layout
