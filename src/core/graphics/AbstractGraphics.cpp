/*
 * Draws onto a platform graphics context while keeping its own copy of clip and translation, so
 * that both can be saved, narrowed and put back. Text goes to the context or to BitmapFont by the
 * kind of the current font, and BitmapFont draws back through this object's clipRect and
 * drawImage. clipRect works from the last saved clip, so a pushClip has to come before it and a
 * popClip after the drawing. Without a context, state changes are still recorded, while platform
 * texts and sprites draw nothing.
 */
#include "core/graphics/AbstractGraphics.h"

#include "base/Arith.h"
#include "core/graphics/BitmapFont.h"
#include "core/graphics/GraphicsUtil.h"
#include "core/graphics/TextSource.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/Font.h"
#include "platform/Graphics.h"

namespace core::graphics {

using namespace core::arith;

std::shared_ptr<Array<std::shared_ptr<IGXGraphics>>> AbstractGraphics::sImageGraphics;

void AbstractGraphics::AbstractGraphics_globalStaticCreate() {
    sImageGraphics = std::make_shared<Array<std::shared_ptr<IGXGraphics>>>(DYNAMIC_COUNT);
}

void AbstractGraphics::AbstractGraphics_globalStaticDestroy() { sImageGraphics = nullptr; }

AbstractGraphics::AbstractGraphics()
    : mClip(std::make_shared<core::Rect>()), mTranslation(std::make_shared<core::Point>()) {}

// Takes over the clip and translation of the new context; saved stacks, colour and font stay as
// they are. A null context leaves the last clip and translation in place.
void AbstractGraphics::setGraphics(std::shared_ptr<platform::Graphics> g) {
    mGraphics = std::move(g);
    if (!mGraphics) return;
    mClip->set(mGraphics->getClipX(), mGraphics->getClipY(), mGraphics->getClipWidth(),
               mGraphics->getClipHeight());
    mTranslation->set(mGraphics->getTranslateX(), mGraphics->getTranslateY());
}

void AbstractGraphics::restoreContextClip() {
    if (mGraphics) mGraphics->setClip(mClip->left, mClip->top, mClip->getWidth(), mClip->getHeight());
}

void AbstractGraphics::setClip(int32_t x, int32_t y, int32_t w, int32_t h) {
    mClip->set(x, y, w, h);
    if (mGraphics) mGraphics->setClip(x, y, w, h);
}

// Clips are saved in user coordinates and translate does not shift the saved ones, so a push and
// its pop belong under the same translation.
void AbstractGraphics::pushClip() {
    if (mClipDepth >= STACK_SIZE) {
        debug::Debug::log("graphics: clip stack full, pushClip ignored");
        return;
    }
    mClipStack[mClipDepth].set(*mClip);
    ++mClipDepth;
}

void AbstractGraphics::popClip() {
    if (mClipDepth <= 0) {
        debug::Debug::log("graphics: popClip on an empty clip stack ignored");
        return;
    }
    --mClipDepth;
    mClip->set(mClipStack[mClipDepth]);
    restoreContextClip();
}

// Intersects with the clip on top of the stack, not with the current one, so calls in a row
// replace each other. With a saved clip of 0 to 100 across, a box at 0 to 10 followed by one at 10
// to 20 leaves 10 to 20; narrowing the current clip would leave nothing. The answer tells whether
// any area is left, so callers can skip drawing.
bool AbstractGraphics::clipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (mClipDepth <= 0) {
        debug::Debug::log("graphics: clipRect without a saved clip ignored");
        return !mClip->isEmpty();
    }
    mClip->set(mClipStack[mClipDepth - 1]);
    mClip->intersect(x, y, w, h);
    restoreContextClip();
    return !mClip->isEmpty();
}

// The clip keeps its place on the device, so its user coordinates move the opposite way: after
// translate(10, 0) a clip that began at 0 begins at -10.
void AbstractGraphics::translate(int32_t dx, int32_t dy) {
    mTranslation->add(dx, dy);
    mClip->move(neg(dx), neg(dy));
    if (mGraphics) mGraphics->translate(dx, dy);
}

// Goes through translate with the difference, so that clip and context follow: from x 10 to x 4 is
// a shift of -6.
void AbstractGraphics::setTranslation(int32_t x, int32_t y) {
    translate(sub(x, mTranslation->x), sub(y, mTranslation->y));
}

void AbstractGraphics::pushTranslation() {
    if (mTranslationDepth >= STACK_SIZE) {
        debug::Debug::log("graphics: translation stack full, pushTranslation ignored");
        return;
    }
    mTranslationStack[mTranslationDepth].set(*mTranslation);
    ++mTranslationDepth;
}

void AbstractGraphics::popTranslation() {
    if (mTranslationDepth <= 0) {
        debug::Debug::log("graphics: popTranslation on an empty stack ignored");
        return;
    }
    --mTranslationDepth;
    const core::Point& p = mTranslationStack[mTranslationDepth];
    setTranslation(p.x, p.y);
}

// Answers the previous colour so that a caller can put it back when done.
int32_t AbstractGraphics::setColor(int32_t color) {
    int32_t old = mColor;
    mColor = color;
    if (mGraphics) mGraphics->setColor(color);
    return old;
}

// The number is kept even without a context, since it also selects the bitmap font. The context's
// font changes only when TextSource has a native font for the number.
void AbstractGraphics::setFont(int32_t font) {
    mFont = font;
    if (!mGraphics) return;
    if (std::shared_ptr<platform::Font> f = TextSource::current().nativeFont(font)) mGraphics->setFont(f);
}

void AbstractGraphics::drawImage(int32_t image, int32_t x, int32_t y) {
    drawImageAligned(image, x, y, TOP | LEFT);
}

void AbstractGraphics::drawString(int32_t text, int32_t x, int32_t y, int32_t anchor) {
    if (TextSource::current().isNativeFont(mFont))
        drawPlatformString(text, x, y, anchor);
    else
        BitmapFont::drawString(*this, mFont, text, x, y, anchor);
}

void AbstractGraphics::drawSubString(int32_t text, int32_t start, int32_t length, int32_t x, int32_t y,
                                     int32_t anchor) {
    if (TextSource::current().isNativeFont(mFont))
        drawPlatformSubString(text, start, length, x, y, anchor);
    else
        BitmapFont::drawSubString(*this, mFont, text, start, length, x, y, anchor);
}

void AbstractGraphics::drawChar(char16_t c, int32_t x, int32_t y, int32_t anchor) {
    if (TextSource::current().isNativeFont(mFont))
        drawPlatformChar(c, x, y, anchor);
    else
        BitmapFont::drawChar(*this, mFont, c, x, y, anchor);
}

void AbstractGraphics::drawText(int32_t text, const ShortArray& lines, int32_t x, int32_t y, int32_t anchor) {
    if (!lines) {
        drawString(text, x, y, anchor);
        return;
    }
    drawTextLines(*this, text, lines, x, y, anchor, TextSource::current().fontHeight(mFont), true);
}

// Must succeed before any use of the context in the platform text methods. With a font height of
// 17, a centred y of 100 becomes 92 and the anchor becomes TOP.
bool AbstractGraphics::preparePlatformText(int32_t& y, int32_t& anchor) {
    if (!mGraphics) return false;
    if (anchor & VCENTER) {
        y = sub(y, sar(mGraphics->getFont()->getHeight(), 1));
        anchor = (anchor & ~VCENTER) | TOP;
    }
    return true;
}

// The context's colour is changed directly and mColor is not, so mColor can restore it afterwards.
// The caller must have made sure there is a context.
template <class Draw>
void AbstractGraphics::drawInFontColor(Draw draw) {
    int32_t fc = TextSource::current().fontColor(mFont);
    if (fc == mColor) {
        draw();
        return;
    }
    mGraphics->setColor(fc);
    draw();
    mGraphics->setColor(mColor);
}

void AbstractGraphics::drawPlatformString(int32_t text, int32_t x, int32_t y, int32_t anchor) {
    if (!preparePlatformText(y, anchor)) return;
    auto s = TextSource::current().text(text);
    if (!s) return;
    drawInFontColor([&] { mGraphics->drawString(*s, x, y, anchor); });
}

void AbstractGraphics::drawPlatformSubString(int32_t text, int32_t start, int32_t length, int32_t x,
                                             int32_t y, int32_t anchor) {
    if (!preparePlatformText(y, anchor)) return;
    auto s = TextSource::current().text(text);
    if (!s) return;
    // A negative length means to the end of the text.
    int32_t n = length < 0 ? sub(static_cast<int32_t>(s->size()), start) : length;
    drawInFontColor([&] { mGraphics->drawSubstring(*s, start, n, x, y, anchor); });
}

void AbstractGraphics::drawPlatformChar(char16_t c, int32_t x, int32_t y, int32_t anchor) {
    if (!preparePlatformText(y, anchor)) return;
    drawInFontColor([&] { mGraphics->drawChar(c, x, y, anchor); });
}

// Cuts one frame out of its image: the clip is narrowed to the frame's box and the whole image is
// drawn shifted. With x 50, refX 8 and srcX 32 the box starts at 42 and the image at 10, so image
// column 32 lands on 42.
void AbstractGraphics::drawSprite(int32_t sprite, int32_t x, int32_t y, int32_t frame) {
    SpriteFrame f;
    if (!mGraphics || !lookupSprite(sprite, frame, f)) return;
    int32_t dx = sub(x, f.refX), dy = sub(y, f.refY);
    mGraphics->clipRect(dx, dy, f.width, f.height);
    mGraphics->drawImage(core::RM::getImage(f.image), sub(dx, f.srcX), sub(dy, f.srcY), TOP | LEFT);
    // Only the context's clip was narrowed, so mClip still holds the value to return to.
    restoreContextClip();
}

void AbstractGraphics::drawSpriteAligned(int32_t sprite, int32_t x, int32_t y, int32_t frame,
                                         int32_t anchor) {
    SpriteFrame f;
    if (!lookupSprite(sprite, frame, f)) return;
    // Moves x and y by the frame's size and the anchor; drawSprite then looks the frame up again
    // and applies its reference point.
    alignBox(x, y, f.width, f.height, anchor);
    drawSprite(sprite, x, y, frame);
}

std::shared_ptr<IGXGraphics> AbstractGraphics::getImageGraphics(int32_t id) {
    if (id < FIRST_DYNAMIC_ID || id >= FIRST_DYNAMIC_ID + DYNAMIC_COUNT) {
        debug::Debug::log("graphics: no image graphics for a resource that is not dynamic:", id);
        return nullptr;
    }
    if (!sImageGraphics) return allocateImageGraphics(id);
    // A reference into the cache, so the assignment below fills the entry: id 2928 uses entry 2. A
    // null from allocateImageGraphics leaves it empty, and the next call tries again.
    std::shared_ptr<IGXGraphics>& e = (*sImageGraphics)[id - FIRST_DYNAMIC_ID];
    if (!e) e = allocateImageGraphics(id);
    return e;
}

void AbstractGraphics::clearImageGraphics(int32_t id) {
    if (sImageGraphics && id >= FIRST_DYNAMIC_ID && id < FIRST_DYNAMIC_ID + DYNAMIC_COUNT)
        (*sImageGraphics)[id - FIRST_DYNAMIC_ID] = nullptr;
}

}  // namespace core::graphics
