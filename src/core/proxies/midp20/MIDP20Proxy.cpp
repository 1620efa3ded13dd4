/*
 * Draws clipped pixel regions and flushes canvases. Drawing cancels the context's translation,
 * cuts the target area to the clip and passes on only what remains.
 */
#include "core/proxies/midp20/MIDP20Proxy.h"

#include "base/Arith.h"
#include "core/app/IGXCanvas.h"
#include "core/math/Pool.h"
#include "core/math/Rect.h"
#include "platform/GameCanvas.h"
#include "platform/Graphics.h"

namespace core::proxies::midp20 {

using namespace core::arith;

void MIDP20Proxy::drawImage(const std::shared_ptr<platform::Graphics>& graphics, const IntArray& pixels,
                            int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                            int32_t scanLength, bool processAlpha) {
    if (!graphics || !pixels) return;
    platform::Graphics& g = *graphics;
    int32_t tx = g.getTranslateX(), ty = g.getTranslateY();
    // Draw in absolute coordinates; the translation comes back on every way out.
    g.translate(neg(tx), neg(ty));
    struct Restore {
        platform::Graphics& g;
        int32_t tx, ty;
        ~Restore() { g.translate(tx, ty); }
    } restore{g, tx, ty};
    int32_t ax = add(x, tx), ay = add(y, ty);
    core::pool::Scratch<core::Rect> r;
    // Read after the translation is cancelled, so the clip and the target area share absolute
    // coordinates.
    r->set(g.getClipX(), g.getClipY(), g.getClipWidth(), g.getClipHeight());
    r->intersect(ax, ay, width, height);
    int32_t w = r->getWidth(), h = r->getHeight();
    // The size checks are needed too, because isEmpty lets a rectangle with only one zero
    // dimension through.
    if (r->isEmpty() || w <= 0 || h <= 0) return;
    // Skips the clipped rows and columns: scanLength 100, source (4, 2), 5 columns and 3 rows cut
    // give 100 * 5 + 9 = 509.
    int32_t offset = add(mul(scanLength, add(srcY, sub(r->top, ay))), add(srcX, sub(r->left, ax)));
    g.drawRGB(pixels->data(), static_cast<std::size_t>(pixels->length()), offset, scanLength, r->left, r->top,
              w, h, processAlpha);
}

void MIDP20Proxy::flushCanvas(const std::shared_ptr<IGXCanvas>& canvas) {
    // A canvas of another type also fails the cast and is ignored.
    if (auto* game = dynamic_cast<platform::GameCanvas*>(canvas.get())) game->flushGraphics();
}

}  // namespace core::proxies::midp20
