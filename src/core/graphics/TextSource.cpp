/*
 * Holds the one text source that drawing asks, falling back to a source without strings until
 * another is installed.
 */
#include "core/graphics/TextSource.h"

#include <atomic>

#include "core/graphics/BitmapFont.h"
#include "platform/Font.h"

namespace core::graphics {

namespace {
// The texts before their set-up: no strings, and every font id the runtime's default font.
class NoTexts final : public TextSource {
  public:
    std::shared_ptr<const String> text(int32_t) const override { return nullptr; }
    std::shared_ptr<platform::Font> nativeFont(int32_t) const override {
        return platform::Font::getDefaultFont();
    }
    // Font id -1 yields -1, any other id 0.
    int32_t fontColor(int32_t font) const override { return font == -1 ? -1 : 0; }
    int32_t fontHeight(int32_t font) const override {
        // The bitmap font's height stands in when the runtime has no default font.
        if (auto native = nativeFont(font)) return native->getHeight();
        return BitmapFont::getHeight(font);
    }
};

const NoTexts kNoTexts;
std::atomic<const TextSource*> gSource{nullptr};
}  // namespace

const TextSource& TextSource::current() {
    // Acquire pairs with the release in install, so a thread that sees the pointer also sees the
    // set-up done before it was installed.
    const TextSource* s = gSource.load(std::memory_order_acquire);
    return s ? *s : kNoTexts;
}

void TextSource::install(const TextSource* source) { gSource.store(source, std::memory_order_release); }

}  // namespace core::graphics
