// The menu layout of game::Game: the menus' screens lie side by side on one region tree, and the
// menu camera travels between their rectangles along a Catmull-Rom path on every menu change.
#include <any>
#include <array>
#include <cmath>
#include <utility>

#include "base/Format.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "mathf/Matrix44.h"
#include "mathf/SplineCatmulRom.h"
#include "mathf/Vector3D.h"

namespace game {

namespace {

// Draws the menus' region tree through a moving camera. initMenu sets the tree up and puts the
// camera on the main menu. On each call drawMenuLayout aims mMenuCameraTarget at the current
// menu's rectangle plus mMenuScroll, gets the translation and zoom from
// getMenuScaleAndTranslation, draws the tree and the popup, and leaves the graphics translated to
// the corner of the menu it was called for. The target has to be set first, because the camera
// path is built towards it. mMenuCameraPos keeps the last resting position, from which the next
// path starts.
constexpr int32_t WIDGET_TYPE_TABLE = 1242;
constexpr int32_t HINT_PROJECTION = 4;
constexpr int32_t ROW_MAIN = 1;
constexpr int32_t ROW_IN_LEVEL = 19;
constexpr int32_t CAMERA_KEYS = 5;
constexpr int32_t REGION_FIRST_LOCATION_NAME = 320;
constexpr int32_t TEXT_DIFFICULTY_EASY = 115;
constexpr int32_t REGION_PANEL_PLAYER_NAME = 356;
constexpr int32_t REGION_PANEL_OPPONENT_NAME = 357;
constexpr int32_t REGION_CHARACTER_CHOSEN = 122;
constexpr int32_t TEXT_DANCER_CHOSEN = 348;
constexpr int32_t TEXT_PANEL_YOU = 353;
constexpr int32_t TEXT_PANEL_OPPONENT = 354;
constexpr int32_t FONT_PANEL_NAME = 0;     // small body text
constexpr int32_t FONT_DANCER_CHOSEN = 8;  // gold, as the chosen row of the dancers' list

// A menu's row of the layout table, -1 for a menu without one (popups have their own regions).
int32_t layoutRow(int32_t menu) {
    // Menus may share a row, as 6 and 18 do. With -1 and no popup region, getLayoutForMenu answers
    // null and drawMenuLayout stops early.
    switch (menu) {
        case 3:
            return 10;
        case 5:
            return 1;
        case 6:
        case 18:
            return 2;
        case 8:
            return 3;
        case 15:
            return 4;
        case 17:
            return 11;
        case 22:
            return 9;
        case 23:
        case 24:
            return 8;
        default:
            return -1;
    }
}

// Truncation toward zero of the camera's pixel position, the menu's translation.
float cameraPixel(float v) { return static_cast<float>(static_cast<int32_t>(-(v + 0.5f))); }

}  // namespace

// The words of the regions the layout gives a place for them: each location's name on the world
// map under its button, and the difficulty choices' names. Layouts without such a place keep none.
void Game::labelMenuRegions() {
    for (int32_t row = 0; row < core::RM::getHeight(LOCATIONS); ++row)
        if (const RegionRef place = mMenuLayout->getRegion(REGION_FIRST_LOCATION_NAME + row))
            place->setWidget(createRegionLabel(core::RM::getValue(LOCATIONS, row, 4)));
    // Entry 0 takes text 115 and entry 1 text 116, so the order in which initMenu fills the array
    // decides the wording. Entries may be null, the array may not.
    for (std::size_t i = 0; i < mDifficultyRegions->size(); ++i)
        if (const RegionRef& r = (*mDifficultyRegions)[i])
            r->setWidget(createRegionLabel(TEXT_DIFFICULTY_EASY + static_cast<int32_t>(i)));
    // The level panel says which portrait is the player's dancer and which his opponent; the
    // dancer's card, which chooses him, says that he dances the next level.
    const std::pair<const RegionRef&, std::array<int32_t, 3>> labels[] = {
        {mLevelPanelRegion, {REGION_PANEL_PLAYER_NAME, TEXT_PANEL_YOU, FONT_PANEL_NAME}},
        {mLevelPanelRegion, {REGION_PANEL_OPPONENT_NAME, TEXT_PANEL_OPPONENT, FONT_PANEL_NAME}},
        {mCharacterPopup, {REGION_CHARACTER_CHOSEN, TEXT_DANCER_CHOSEN, FONT_DANCER_CHOSEN}}};
    for (const auto& [root, label] : labels)
        if (root)
            if (const RegionRef place = root->getRegion(label[0])) {
                const WidgetRef w = createRegionLabel(label[1]);
                w->setFont(label[2]);
                place->setWidget(w);
            }
}

void Game::initMenu() {
    if (core::RM::getHeight(MENU_LAYOUT) <= 0) {
        debug::Debug::logOnce("menu layout", core::msg("the menu layout ", MENU_LAYOUT, " is missing"));
        return;
    }
    mMenuLayout = layout::Region::create(MENU_LAYOUT, 0);
    mLocationPopup = layoutRegion(mMenuLayout, 5, "menu layout");
    mCharacterPopup = layoutRegion(mMenuLayout, 17, "menu layout");
    mResultsPopup = layoutRegion(mMenuLayout, 18, "menu layout");
    mLevelStatsPopup = layoutRegion(mMenuLayout, 21, "menu layout");
    mReplayPopup = layoutRegion(mMenuLayout, 6, "menu layout");
    mLevelPanelRegion = layoutRegion(mMenuLayout, 7, "menu layout");
    // All of these are looked up before they are cut from the tree. Once cut they no longer appear
    // when the tree is drawn, and the members hold them for drawing on their own.
    for (const RegionRef& r : {mLocationPopup, mCharacterPopup, mResultsPopup, mLevelStatsPopup, mReplayPopup,
                               mLevelPanelRegion, layoutRegion(mMenuLayout, ROW_IN_LEVEL, "menu layout")})
        if (r) mMenuLayout->removeChild(r);
    mDifficultyRegions = std::make_shared<std::array<RegionRef, 2>>();
    (*mDifficultyRegions)[0] = layoutRegion(mLocationPopup, 239, "location popup");
    (*mDifficultyRegions)[1] = layoutRegion(mLocationPopup, 240, "location popup");
    labelMenuRegions();

    const int32_t viewWidth = mViewPort->getWidth(), viewHeight = mViewPort->getHeight();
    auto r = core::Rect::getLocal();
    // Centres the camera on the main menu both ways: a 640 x 480 region at (1000, 0) in an 800 x
    // 600 view gives (920, -60).
    if (mMenuLayout->getWorldBounds(ROW_MAIN, *r))
        mMenuCameraPos->set(static_cast<float>(r->left - (viewWidth - r->getWidth()) / 2),
                            static_cast<float>(r->top - (viewHeight - r->getHeight()) / 2), 0.0f);
    else
        debug::Debug::logOnce("menu layout 1", "the menu layout has no main menu region 1");
    core::Rect::freeLocal(r);

    mMenuMargin = viewHeight / 64;
    // Row 45 is the highest one written, hence the test for more than 45 rows. The values depend
    // on the view, so they are set at run time: a height of 600 gives a margin of 600 / 64 = 9.
    if (core::RM::getHeight(WIDGET_TYPE_TABLE) > 45) {
        core::RM::setValue(WIDGET_TYPE_TABLE, 44, 19, mMenuMargin);
        core::RM::setValue(WIDGET_TYPE_TABLE, 21, 16, mMenuMargin);
        core::RM::setValue(WIDGET_TYPE_TABLE, 45, 19, mMenuMargin);
        core::RM::setValue(WIDGET_TYPE_TABLE, 45, 18, viewWidth / 2);
    }
    if (const RegionRef bottom = layoutRegion(mCharacterPopup, 132, "dancer popup"))
        bottom->setPosition(core::Point(0, viewHeight - bottom->getBounds()->getHeight()));
    if (mLevelPanelRegion) {
        // With the position at 0 the centre is half the width, so the shift centres the panel
        // along the top: 300 wide in an 800 view, it moves by 400 - 150 = 250.
        const std::shared_ptr<core::Rect> b = mLevelPanelRegion->getBounds();
        b->setPosition(0, 0);
        b->move(mViewPort->getCenterX() - b->getCenterX(), 0);
    }
    lockMenuTextures();
}

Game::RegionRef Game::getLayoutForMenu(int32_t menu) {
    if (mState != STATE_MENUS) return nullptr;
    if (RegionRef popup = getPopupRegion(menu)) return popup;
    const int32_t row = layoutRow(menu);
    return row >= 0 && mMenuLayout ? mMenuLayout->getRegion(row) : nullptr;
}

void Game::calculateMenuCameraTarget(core::Rect& rect) {
    mMenuCameraTarget->set(static_cast<float>(rect.left), static_cast<float>(rect.top), 0.0f);
}

void Game::drawMenuLayout(const GraphicsRef& g, int32_t menu) {
    if (!mMenuLayout) return;
    mMenuLayout->updateConditions(*this, *this);
    const int32_t current = getCurrentMenu();
    const RegionRef layout = getLayoutForMenu(current);
    if (!layout) return;
    const int32_t viewWidth = mViewPort->getWidth(), viewHeight = mViewPort->getHeight();
    const bool transition = isMenuTransitionActive();

    // The current menu's rectangle, fitted to the view width and centred.
    auto r = core::Rect::getLocal();
    if (!mMenuLayout->getWorldBounds(layout, *r)) r->set(*layout->getBounds());
    // The rectangle is widened evenly to the view width: for 640 at x 1000 in an 800 view, c is 80
    // and it runs from 920 to 1720. A menu wider than the view gives a negative c and is narrowed.
    const int32_t c = (viewWidth - r->getWidth()) / 2;
    r->left -= c;
    r->right += c;
    calculateMenuCameraTarget(*r);
    // The target was just overwritten, so adding the scroll afresh on each call does not pile it
    // up.
    mMenuCameraTarget->add(mMenuScroll->x, mMenuScroll->y, 0.0f);

    // A target past an edge is pulled 95 % of the way back on each call. With a menu 1000 high, a
    // view 600 high and a scroll of 500, the limit is 400: the target lands at 405, then at 400.25
    // on the next call.
    if (isScrollableMenu(current) && !transition) {
        float tx = mMenuCameraTarget->x, ty = mMenuCameraTarget->y;
        const float ex = static_cast<float>(viewWidth) + tx, ey = static_cast<float>(viewHeight) + ty;
        const auto left = static_cast<float>(r->left), top = static_cast<float>(r->top);
        if (tx < left) tx += (left - tx) * 0.95f;
        if (ty < top) ty += (top - ty) * 0.95f;
        if (ex > static_cast<float>(r->right)) tx += (static_cast<float>(r->right - viewWidth) - tx) * 0.95f;
        if (ey > static_cast<float>(r->bottom))
            ty += (static_cast<float>(r->bottom - viewHeight) - ty) * 0.95f;
        mMenuCameraTarget->x = tx;
        mMenuCameraTarget->y = ty;
        // The corrected target becomes the scroll for the next call. Anything below half a pixel
        // is stored as 0, negative values included, so an overshoot past the left or top edge is
        // not carried on.
        mMenuScroll->x = tx - left < 0.5f ? 0.0f : tx - left;
        mMenuScroll->y = ty - top < 0.5f ? 0.0f : ty - top;
    }
    // The target's distance from the fitted edge is the scroll, so the back region moves along
    // with the camera. Subtracting c converts from the widened rectangle to the menu's own left
    // edge.
    if (mBackRegion)
        mBackRegion->setPosition(core::Point(
            static_cast<int32_t>(mMenuCameraTarget->x - static_cast<float>(r->left)) + mBackRegionPos->x - c,
            static_cast<int32_t>(mMenuCameraTarget->y - static_cast<float>(r->top)) + mBackRegionPos->y));

    mathf::Vector3D p;
    const float scale = getMenuScaleAndTranslation(p, menu);
    if (scale != 1.0f) {
        const float cx = static_cast<float>(mViewPort->getCenterX()),
                    cy = static_cast<float>(mViewPort->getCenterY());
        mathf::Matrix44 m;
        getUniformScaleTransformCentered(m, scale, cx, cy);
        g->setHint(HINT_PROJECTION, std::any(m));
        ++mTransformDepth;
        auto clip = core::Rect::getLocal(*g->getClip());
        // The view centre goes to the origin so that the clip grows evenly around it. At scale
        // 0.83, k is 1233 and a clip 800 wide becomes about 963, covering the extra area a smaller
        // picture shows.
        clip->move(-mViewPort->getCenterX(), -mViewPort->getCenterY());
        const auto k = static_cast<int32_t>(1024.0f / scale);
        clip->scale(k, k);
        clip->move(mViewPort->getCenterX(), mViewPort->getCenterY());
        g->setClip(clip->left, clip->top, clip->getWidth(), clip->getHeight());
        core::Rect::freeLocal(clip);
    }
    g->setTranslation(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y));

    // The tree goes under both menus: it is drawn in the first pass of the frame that draws menus,
    // the coming menu's when the level's picture went first.
    const bool oldFirst =
        transition && drawOldMenuFirstOnTransition() && !leavesLevelPicture(mTransitionEffect);
    if ((menu == current) != oldFirst) mMenuLayout->draw(g);
    drawPopup(g, menu);

    // r still holds the current menu's rectangle. The other menu of a transition needs its own for
    // the final translate; without a layout it keeps the current one.
    if (menu != current) {
        const RegionRef own = getLayoutForMenu(menu);
        auto mine = core::Rect::getLocal();
        // A popup is no child of the tree: its own bounds place it, as for the current menu.
        if (own && !mMenuLayout->getWorldBounds(own, *mine)) mine->set(*own->getBounds());
        if (own) {
            const int32_t oc = (viewWidth - mine->getWidth()) / 2;
            mine->left -= oc;
            mine->right += oc;
            r->set(*mine);
        }
        core::Rect::freeLocal(mine);
    }
    g->translate(r->left, r->top);
    core::Rect::freeLocal(r);
}

// During a transition the path gives the position, and its z is taken off the scale. Afterwards
// the pass of the current menu makes the target the new resting position; for another menu, point
// stays as the caller passed it.
float Game::getMenuScaleAndTranslation(mathf::Vector3D& point, int32_t menu) {
    const int32_t t = getMenuTransitionTime();
    const mathf::Vector3D& a = *mMenuCameraPos;
    if (t < core::math::FM::ONE) {
        // Built only while the pointer is null and then reused, so a target that moves during the
        // transition does not bend the path.
        if (!mMenuCameraPath) {
            const mathf::Vector3D& b = *mMenuCameraTarget;
            const float dx = b.x - a.x, dy = b.y - a.y;
            // A hop shorter than half the view width keeps scale 1. A longer one reaches z 0.17
            // halfway, so the scale falls to 0.83 and returns to 1.
            const float f =
                std::sqrt(dx * dx + dy * dy) < static_cast<float>(mViewPort->getWidth() / 2) ? 0.0f : 1.0f;
            mMenuCameraPath = std::make_shared<mathf::SplineCatmulRom>(CAMERA_KEYS);
            mMenuCameraPath->setPoint(0, 0.0f, a.x, a.y, a.z);
            // The first and last quarters of the time cover a tenth of the way each and the middle
            // half the rest, which makes the start and stop gentle.
            mMenuCameraPath->setPoint(1, 0.25f, a.x + dx * 0.1f, a.y + dy * 0.1f, f * 0.15f);
            mMenuCameraPath->setPoint(2, 0.5f, a.x + dx * 0.5f, a.y + dy * 0.5f, f * 0.17f);
            mMenuCameraPath->setPoint(3, 0.75f, a.x + dx * 0.9f, a.y + dy * 0.9f, f * 0.15f);
            mMenuCameraPath->setPoint(4, 1.0f, b.x, b.y, 0.0f);
            mMenuCameraPath->setup();
        }
        mMenuCameraPath->eval(static_cast<float>(t) / 1024.0f);
        point.x = cameraPixel(mMenuCameraPath->getX());
        point.y = cameraPixel(mMenuCameraPath->getY());
        // The scale is held at 1 until the camera leaves its starting pixel. At 920 both sides
        // give -920, so nothing has moved yet.
        const bool moved = point.x != static_cast<float>(static_cast<int32_t>(-a.x)) ||
                           point.y != static_cast<float>(static_cast<int32_t>(-a.y));
        return moved ? 1.0f - mMenuCameraPath->getZ() : 1.0f;
    }
    if (menu == getCurrentMenu()) {
        // The next path starts from here. Written during a transition, it would shift the start
        // that the moved test compares with.
        mMenuCameraPos->set(*mMenuCameraTarget);
        point.x = cameraPixel(mMenuCameraPos->x);
        point.y = cameraPixel(mMenuCameraPos->y);
    }
    return 1.0f;
}

}  // namespace game
