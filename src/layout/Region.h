#pragma once
// A tree of screen rectangles read from a layout table (12 columns a row: x, y, width, height,
// child count, first child row, type, visual, visible and enabled condition words, activate and
// click action words). A region's id is its row; its children are consecutive rows. Bounds are in
// the parent's coordinates. Type 2 is invisible; the other types are the owner's region kinds.
//
// Game thread only; the statics of the nearest search are shared by all trees.
#include <cstdint>
#include <memory>
#include <vector>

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
class Widget;
}

namespace layout {

class RegionHandler;

class Region : public std::enable_shared_from_this<Region> {
  public:
    using Ref = std::shared_ptr<Region>;
    using GraphicsRef = std::shared_ptr<core::graphics::IGXGraphics>;

    static constexpr int32_t TYPE_INVISIBLE = 2;
    static constexpr int32_t COLUMNS = 12;

    static Ref sBestPick;
    static int32_t sBestPickDistance;
    static void Region_globalStaticCreate();
    static void Region_globalStaticDestroy();

    // Allocation: numbers 0, flags false, references null; the construction step follows.
    Region();
    virtual ~Region();
    virtual const char* getClassTypeName() const { return "layout.Region"; }

    // The region of a table row with its subtree. A child range that passes the table or covers
    // the row itself or one of its ancestors gives no children (and is reported once).
    virtual void ZELTinvokeconstructor(int32_t table, int32_t row);
    static Ref create(int32_t table, int32_t row);
    // A region of no size and of the invisible type, standing in for a row the content lacks.
    static Ref createEmpty(int32_t id);

    virtual void draw(const GraphicsRef& g);
    virtual void moveChildren(int32_t dx, int32_t dy);
    virtual int32_t getDrawingScale() { return mDrawingScale; }
    virtual void setDrawingScale(int32_t scale) { mDrawingScale = scale; }
    virtual int32_t getNumFrames();
    virtual int32_t getFrame();
    virtual void setFrame(int32_t frame);
    virtual void setWidget(const std::shared_ptr<gui::Widget>& widget);
    virtual void revalidateWidget() { mRevalidateWidget = true; }
    virtual std::shared_ptr<gui::Widget> getWidget() { return mWidget; }
    virtual void setColor(int32_t color) { mColor = color; }
    virtual int32_t getColor() { return mColor; }
    virtual int32_t getNumChildren();
    virtual Ref getChild(int32_t i);
    virtual int32_t getChildIndex(int32_t id);
    virtual void setChild(int32_t i, const Ref& region);
    virtual void setClip(int32_t x, int32_t y, int32_t w, int32_t h);
    virtual std::shared_ptr<core::Rect> getClip() { return mClip; }
    virtual std::shared_ptr<core::Rect> getBounds() { return mBounds; }
    virtual void getCenter(core::Point& p);
    virtual void setCenter(const core::Point& p);
    virtual void getPosition(core::Point& p);
    virtual bool getWorldCenter(int32_t id, core::Point& p);
    virtual bool getWorldBounds(int32_t id, core::Rect& r);
    virtual bool getWorldBounds(const Ref& region, core::Rect& r);
    virtual void updateConditions(RegionHandler& handler, core::ActionHandler& actionHandler);
    virtual Ref pick(int32_t x, int32_t y, int32_t type);
    virtual Ref pickNearest(int32_t x, int32_t y, int32_t type, int32_t maxDistance);
    virtual Ref getRegion(int32_t id);
    virtual Ref findRegionByClickAction(int32_t action);
    virtual void findRegionsByClickAction(int32_t action, std::vector<Ref>& list);
    virtual void findRegionsByType(int32_t type, std::vector<Ref>& list);
    virtual void removeChild(const Ref& region);
    virtual void setVisualFrame(int32_t frame);
    virtual void setVisual(int32_t visual) { mVisual = visual; }
    virtual int32_t getVisual() { return mVisual; }
    virtual int32_t getType() { return mType; }
    virtual void setType(int32_t type) { mType = type; }
    virtual void setPosition(const core::Point& p);
    virtual void setVisible(bool visible) { mVisible = visible; }
    virtual void setChildrenVisible(bool visible);
    virtual bool isVisible() { return mVisible && mType != TYPE_INVISIBLE; }
    virtual void setEnabled(bool enabled) { mEnabled = enabled; }
    virtual bool isEnabled() { return mEnabled && isVisible(); }
    virtual int32_t getActivateAction() { return mActivateAction; }
    virtual void setActivateAction(int32_t word) { mActivateAction = word; }
    virtual int32_t getClickAction() { return mClickAction; }
    virtual void setClickAction(int32_t word) { mClickAction = word; }
    virtual int32_t getEnabledCondition() { return mEnabledCondition; }
    virtual void setEnabledCondition(int32_t word) { mEnabledCondition = word; }
    virtual int32_t getVisibleCondition() { return mVisibleCondition; }
    virtual void setVisibleCondition(int32_t word) { mVisibleCondition = word; }
    virtual void drawChildren(const GraphicsRef& g);
    virtual void drawVisual(const GraphicsRef& g);
    virtual void findNearest(int32_t x, int32_t y, int32_t type, int32_t maxDistance);
    virtual void resetPick();
    virtual int32_t getChildIndex(const Ref& region);

    int32_t getId() const { return mId; }

  protected:
    int32_t mId = 0;
    std::shared_ptr<core::Rect> mBounds;
    std::shared_ptr<core::Rect> mClip;
    int32_t mType = 0;
    int32_t mVisual = 0;
    int32_t mColor = 0;
    bool mVisible = false;
    bool mEnabled = false;
    int32_t mActivateAction = 0;
    int32_t mClickAction = 0;
    int32_t mEnabledCondition = 0;
    int32_t mVisibleCondition = 0;
    std::shared_ptr<std::vector<Ref>> mChildren;
    int32_t mDrawingScale = 0;
    std::shared_ptr<gui::Widget> mWidget;
    bool mRevalidateWidget = false;

  private:
    void build(int32_t table, int32_t row, std::vector<int32_t>& ancestors);
};

}  // namespace layout
