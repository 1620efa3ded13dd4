/*
 * Forwards drawing calls to the platform context in mGraphics and looks image ids up through
 * core::RM. With no context set, the drawing calls do nothing. createImage puts a new platform
 * image into the resource table, and allocateImageGraphics wraps a mutable image's own context in
 * another MIDP10Graphics, so the same calls can draw off-screen.
 */
#include "core/graphics/MIDP10Graphics.h"

#include "base/Arith.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/Graphics.h"
#include "platform/Image.h"

namespace core::graphics {

using namespace core::arith;

void MIDP10Graphics::drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) {
    if (mGraphics) mGraphics->drawImage(core::RM::getImage(image), x, y, anchor);
}

void MIDP10Graphics::checkAlignmentImage(int32_t anchor) {
    if (!(anchor & (HCENTER | LEFT | RIGHT)))
        debug::Debug::log("Illegal alignment for image drawing (horizontal alignment missing)!");
    if (!(anchor & (VCENTER | TOP | BOTTOM)))
        debug::Debug::log("Illegal alignment for image drawing (vertical alignment missing)!");
    if (anchor & BASELINE) debug::Debug::log("Illegal alignment for image drawing (baseline not allowed)!");
}

void MIDP10Graphics::drawImageRegion(int32_t image, int32_t x, int32_t y, int32_t srcX, int32_t srcY,
                                     int32_t w, int32_t h) {
    if (!mGraphics) return;
    // The clip is narrowed to the target box, then the whole image is drawn shifted: with x = 10
    // and srcX = 32 its left edge goes to -22, so source column 32 lands on 10. Without
    // restoreContextClip afterwards, later drawing would stay cut to this box.
    mGraphics->clipRect(x, y, w, h);
    mGraphics->drawImage(core::RM::getImage(image), sub(x, srcX), sub(y, srcY), TOP | LEFT);
    restoreContextClip();
}

void MIDP10Graphics::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (mGraphics) mGraphics->drawLine(x1, y1, x2, y2);
}

void MIDP10Graphics::drawRect(const core::Rect& r) { drawRect(r.left, r.top, r.getWidth(), r.getHeight()); }

void MIDP10Graphics::drawRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (mGraphics) mGraphics->drawRect(x, y, w, h);
}

void MIDP10Graphics::fillRect(const core::Rect& r) { fillRect(r.left, r.top, r.getWidth(), r.getHeight()); }

void MIDP10Graphics::fillRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (mGraphics) mGraphics->fillRect(x, y, w, h);
}

int32_t MIDP10Graphics::createImage(int32_t id, int32_t type, int32_t w, int32_t h) {
    std::shared_ptr<platform::Image> image;
    try {
        image = core::RM::createImage(w, h);
    } catch (const core::Exception& e) {  // a size the platform refuses
        debug::Debug::log(e);
    }
    // A failed creation leaves before the resource table is touched, so an existing id keeps its
    // old entry.
    if (!image) return -1;
    // An id of -1 asks for a new entry; another id is overwritten in place and keeps its number.
    if (id == -1) return core::RM::addResource(image, type, w, h);
    core::RM::setResource(image, id, type, w, h);
    clearImageGraphics(id);
    return id;
}

int32_t MIDP10Graphics::createImage(int32_t id, int32_t w, int32_t h) { return createImage(id, 1, w, h); }

void MIDP10Graphics::checkImage(int32_t id) {
    if (core::RM::getType(id) != 1) debug::Debug::log("Only images are supported by this graphics!");
}

std::shared_ptr<IGXGraphics> MIDP10Graphics::allocateImageGraphics(int32_t id) {
    std::shared_ptr<platform::Image> image = core::RM::getImage(id);
    // An immutable image gives null, so callers must check the result.
    if (!image || !image->isMutable()) return nullptr;
    auto g = std::make_shared<MIDP10Graphics>();
    g->setGraphics(image->getGraphics());
    return g;
}

}  // namespace core::graphics
