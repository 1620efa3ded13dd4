// Info messages (the band of notices and warnings of the online side) and the popups' zoom.
#include <algorithm>
#include <any>

#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/util/Queue.h"
#include "game/Game.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "mathf/Matrix44.h"
#include "mathf/SplineCatmulRom.h"
#include "render3d/opengles/OGLGraphics.h"

namespace game {

namespace {

using core::math::FM;

// Runs a queue of fading notices, and the zoom of popups while menus change. Messages wait in
// mInfoMessages as int arrays: processInfoMessages moves the head on by one fade step per call and
// builds mInfoWidget for it, confirmInfoMessage turns the fade around, and drawInfoMessages shows
// the result. Processing has to come before drawing, which uses that widget. drawPopup draws a
// popup plainly when it is at rest, and otherwise scales and shifts it along a path between its
// origin and the view's centre.
constexpr int32_t BAND_NODE = 29;
constexpr int32_t TYPE_BAND = 56;
constexpr int32_t TYPE_ICON = 57;
constexpr int32_t TYPE_TEXT = 58;
constexpr int32_t FADE_STEP = 64;
constexpr int32_t HINT_PASS = 2;
constexpr int32_t HINT_PROJECTION = 4;
constexpr int32_t PASS_PRIMITIVES = 3;
constexpr int32_t PASS_DEFAULT = 1;
constexpr int32_t SOUND_POPUP = 4;

// Message fields.
constexpr int32_t ID = 0, FADE = 1, STEP = 2, ICON = 3, TEXT = 4, CONFIRMABLE = 5, TICKS = 6;

// Gives access to the queued array itself, so writing its fields changes the waiting message.
core::IntArray message(core::util::Queue& q, int32_t i) { return q.peek(i).as<core::Array<int32_t>>(); }

}  // namespace

// ------------------------------------------------------------------------------ messages

void Game::postInfoMessage(int32_t id, int32_t image, int32_t text, bool confirmable, int32_t ticks) {
    if (!mInfoMessages) return;
    mInfoMessages->put(core::newArray<int32_t>({id, 0, FADE_STEP, image, text, confirmable ? 1 : 0, ticks}));
}

// Ticks of -1 do not count down to zero, so such a notice stays until it is confirmed.
void Game::postInfoMessage(int32_t id, int32_t text) { postInfoMessage(id, INFO_ICON, text, false, -1); }

void Game::postWarningMessage(int32_t text) { postInfoMessage(-1, WARNING_ICON, text, false, WARNING_TICKS); }

// Stays true through the fade out, since a message leaves the queue only when that has ended.
bool Game::isInfoMessageShown() { return mInfoMessages && !mInfoMessages->isEmpty(); }

bool Game::isConfirmableInfoMessageShown() {
    if (!isInfoMessageShown()) return false;
    const core::IntArray m = message(*mInfoMessages, 0);
    return m && (*m)[CONFIRMABLE] != 0;
}

void Game::processInfoMessages() {
    // A loop rather than the call again: each pass drops one faded message.
    while (isInfoMessageShown()) {
        const core::IntArray m = message(*mInfoMessages, 0);
        if (!m) return;
        // No fade yet and a rising step mark a message's first pass, so its widget is built once.
        // A message confirmed before that has a negative step and is dropped without a widget.
        if ((*m)[FADE] == 0 && (*m)[STEP] == FADE_STEP) {
            mInfoWidget = std::make_shared<gui::Widget>();
            mInfoWidget->initWidget(WIDGET_TYPES, WIDGET_NODES, BAND_NODE);
            mInfoWidget->setColor(static_cast<int32_t>(0x60000000u));
            mInfoWidget->setFill((*m)[CONFIRMABLE] != 0);
            if (const WidgetRef band = mInfoWidget->findByWidgetType(TYPE_BAND)) {
                band->setFill(false);
                band->setAnchor(20);
                band->setFixedSize(mViewPort->getWidth(), 0);
                band->setSpacing(mMenuMargin, mMenuMargin);
            }
            if (const WidgetRef icon = mInfoWidget->findByWidgetType(TYPE_ICON)) {
                icon->setSpacing(mMenuMargin, mMenuMargin);
                icon->setImageRecursive((*m)[ICON]);
            }
            if (const WidgetRef text = mInfoWidget->findByWidgetType(TYPE_TEXT))
                text->setTextRecursive((*m)[TEXT]);
            // Laid out last, with icon, text and spacing in place; drawInfoMessages takes the
            // band's bounds from the result.
            mInfoWidget->validate(*mLayoutRect, *this);
        }
        const int32_t v = std::clamp((*m)[FADE] + (*m)[STEP], 0, FM::ONE);
        // A message that has faded out is removed and the loop goes on, so the next one starts in
        // the same call. Fading in to 1024 by steps of 64 takes 16 calls.
        if (v < 1 && (*m)[STEP] < 0) {
            mInfoMessages->get();
            continue;
        }
        (*m)[FADE] = v;
        if (--(*m)[TICKS] == 0) confirmInfoMessage(-1);
        return;
    }
}

void Game::confirmInfoMessage(int32_t id) {
    if (!isInfoMessageShown()) return;
    // A negative id means the head, whatever its own id. Warnings are posted with id -1, so this
    // is the only way to confirm them. Removal is left to processInfoMessages.
    if (id < 0) {
        if (const core::IntArray head = message(*mInfoMessages, 0)) (*head)[STEP] = -FADE_STEP;
        return;
    }
    const int32_t count = mInfoMessages->getCount();
    for (int32_t i = 0; i < count; ++i) {
        const core::IntArray m = message(*mInfoMessages, i);
        if (!m || (*m)[ID] != id) continue;
        (*m)[STEP] = -FADE_STEP;
        // Not shown yet: it is dropped when it reaches the head.
        if (i > 0) (*m)[FADE] = 0;
        return;
    }
}

void Game::drawInfoMessages(const GraphicsRef& g) {
    if (!g || !isInfoMessageShown() || !mInfoWidget) return;
    const core::IntArray m = message(*mInfoMessages, 0);
    if (!m) return;
    const int32_t alpha = g->getAlpha();
    // A fade of 64 gives alpha 16; the full 1024 gives 256, which the clamp lowers to 255.
    g->setAlpha(std::clamp((*m)[FADE] >> 2, 0, 255));
    g->setHint(HINT_PASS, PASS_PRIMITIVES);
    const WidgetRef band = mInfoWidget->findByWidgetType(TYPE_BAND);
    const core::Rect r = band ? *band->getBounds() : *mInfoWidget->getBounds();
    const int32_t mid = r.right / 2;
    const auto black = static_cast<int32_t>(0xA0000000u);
    g->setColor(black);
    g->fillRect(r.left, r.top, mid - r.left, r.bottom - r.top);
    // The four colours belong to the four corners, so the right half runs from black at mid to
    // nothing at the right edge. With any other graphics class only the left half is filled.
    if (auto* gl = dynamic_cast<render3d::opengles::OGLGraphics*>(g.get()))
        gl->fillQuad(mid, r.top, r.right, r.top, r.right, r.bottom, mid, r.bottom, black, 0, 0, black);
    g->setHint(HINT_PASS, PASS_DEFAULT);
    mInfoWidget->draw(g);
    g->setAlpha(alpha);
}

// -------------------------------------------------------------------------------- popups

void Game::getUniformScaleTransformCentered(mathf::Matrix44& m, float scale, float cx, float cy) {
    // Clears whatever the matrix held, so drawPopup can pass in a borrowed one.
    m.setIdentity();
    m.translate(cx, cy, 0.0f);
    m.scaleUniform(scale);
    m.translate(-cx * scale, -cy * scale, 0.0f);
}

void Game::drawPopup(const GraphicsRef& g, int32_t menu) {
    const RegionRef region = getPopupRegion(menu);
    if (!region || !g) return;
    region->updateConditions(*this, *this);
    const int32_t current = getCurrentMenu();
    int32_t t = getMenuTransitionTime();
    // A popup under the menu that comes or goes stays in place: it is that menu's parent.
    const bool parent =
        getMenuCaller(current) == menu || (menu == current && getMenuCaller(getPreviousMenu()) == menu);
    if (t >= FM::ONE || isMenuOnStack(menu) || parent) {
        region->draw(g);
        return;
    }
    // A popup opened without an origin (by the tables) zooms out of the view centre.
    const core::Point c(mViewPort->getCenterX(), mViewPort->getCenterY());
    core::Point o = c;
    if (mPopupOrigins && mPopupPtr > 0 && mPopupPtr <= static_cast<int32_t>(mPopupOrigins->size())) {
        o = *(*mPopupOrigins)[static_cast<std::size_t>(mPopupPtr - 1)];
        const RegionRef world = getLayoutForMenu(MENU_MAIN);
        // The origin is shifted by the margin beside a main menu narrower than the view: 640 in
        // 800 adds 80. Without a layout both widths are equal and the shift is 0.
        const int32_t worldWidth = world ? world->getBounds()->getWidth() : mViewPort->getWidth();
        o.x += (mViewPort->getWidth() - worldWidth) / 2;
    }
    // An opening popup grows out of its origin into the view's centre; a closing one shrinks back
    // into it, so the popup left never covers the screen that comes.
    if (menu == current) {
        if (t > 400 && t <= 500) playSound(SOUND_POPUP);
    } else {
        // A closing popup runs the opening backwards: at time 256 it is drawn as an opening one at
        // 768.
        t = FM::ONE - t;
    }
    if (!mPopupZoomPath) {
        // The middle key lies halfway in x but beyond the centre in y: origin (100, 100) and
        // centre (400, 300) give (250, 400), so the path is a curve, not a straight line.
        const int32_t midX = c.x - (c.x - o.x) / 2, midY = c.y + (c.y - o.y) / 2;
        mPopupZoomPath = std::make_shared<mathf::SplineCatmulRom>(3);
        mPopupZoomPath->setPoint(0, 0.0f, static_cast<float>(o.x), static_cast<float>(o.y), 0.0f);
        mPopupZoomPath->setPoint(1, 0.5f, static_cast<float>(midX), static_cast<float>(midY), 0.0f);
        mPopupZoomPath->setPoint(2, 1.0f, static_cast<float>(c.x), static_cast<float>(c.y), 0.0f);
        mPopupZoomPath->setup();
    }
    const float f = static_cast<float>(t) / static_cast<float>(FM::ONE);
    mPopupZoomPath->eval(f);
    const auto dx = static_cast<int32_t>(mPopupZoomPath->getX() - static_cast<float>(c.x));
    const auto dy = static_cast<int32_t>(mPopupZoomPath->getY() - static_cast<float>(c.y));
    // At time 0 the scale would be 0 and the matrix would flatten the popup to a point, hence the
    // floor of 0.02.
    const float s = std::max(0.02f, f);
    const std::shared_ptr<mathf::Matrix44> m = mathf::Matrix44::getLocal();
    getUniformScaleTransformCentered(*m, s, static_cast<float>(c.x), static_cast<float>(c.y));
    m->translate(static_cast<float>(dx), static_cast<float>(dy), 0.0f);
    // std::any stores a copy, so the hint does not depend on the borrowed matrix that is handed
    // back below.
    g->setHint(HINT_PROJECTION, std::any(*m));
    ++mTransformDepth;
    region->draw(g);
    mathf::Matrix44::freeLocal(m);
}

}  // namespace game
