#pragma once
// What text drawing needs from the game's texts: the text of a text id and, per font id, the
// runtime's font (null for a bitmap font), its colour and its height. The texts install theirs at
// their static set-up; until then there is no text and every font is the runtime's default.
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace platform {
class Font;
}

namespace core::graphics {

class TextSource {
  public:
    virtual ~TextSource() = default;
    // Null for none.
    virtual std::shared_ptr<const String> text(int32_t id) const = 0;
    virtual std::shared_ptr<platform::Font> nativeFont(int32_t font) const = 0;
    virtual int32_t fontColor(int32_t font) const = 0;
    virtual int32_t fontHeight(int32_t font) const = 0;
    bool isNativeFont(int32_t font) const { return nativeFont(font) != nullptr; }

    static const TextSource& current();
    // SOURCE must live as long as drawing may use it; null restores the default.
    static void install(const TextSource* source);
};

}  // namespace core::graphics
