// Damaged font data and string tables: refused or loaded, and then every text measures, breaks
// and draws without reading outside anything.
#include <cstdint>
#include <vector>

#include "../tests/support/PixelGraphics.h"
#include "core/graphics/BitmapFont.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "localization/Text.h"

namespace {

// Copies n raw bytes into a new signed array. Values from 128 up turn negative, so 255 is stored
// as -1, and with n zero p is never read.
core::ByteArray bytesOf(const uint8_t* p, std::size_t n) {
    auto a = core::newArray<int8_t>(n);
    for (std::size_t i = 0; i < n; ++i) (*a)[static_cast<int64_t>(i)] = static_cast<int8_t>(p[i]);
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::RM;
    using core::graphics::BitmapFont;
    using localization::Text;
    if (size < 3) return 0;
    static bool quiet = (debug::Debug::setEnabled(false), true);
    (void)quiet;
    RM::reset();
    RM::initialize();
    Text::Text_globalStaticCreate();
    BitmapFont::BitmapFont_globalStaticCreate();
    Text::sLanguageIndex = -1;
    Text::sCachedStringInfoIndex = 0;

    // The first two bytes split the rest into font data and a string table.
    const std::size_t split = std::min<std::size_t>(size - 2, (data[0] << 8) | data[1]);
    // The split is a big-endian 16-bit number capped at size - 2. With 100 bytes starting 1, 16 it
    // would be 272, is cut to 98, and leaves the string table empty.
    const uint8_t* font = data + 2;
    const uint8_t* table = font + split;
    const std::size_t tableSize = size - 2 - split;
    RM::setResource(bytesOf(font, split), 1250, 2, 1, static_cast<int32_t>(split));
    RM::setResource(bytesOf(table, tableSize), 1739, 2, 1, static_cast<int32_t>(tableSize));
    // The first two entries are the ids of the font bytes stored above and of the filler table
    // stored next; setFontDefinition is called once all of them are in place.
    RM::setResource(core::newArray<int32_t>({1250, 1270, 0, 0, 0, -1}), 1241, 4, 6, 1);
    RM::setResource(core::newArray<int32_t>(std::vector<int32_t>(64, -1)), 1270, 4, 8, 8);
    Text::setLocale(0);
    Text::setFontDefinition(1241);

    PixelGraphics g(64, 32);
    // Capped so that a table claiming a huge count cannot make one input run long.
    const int32_t count = std::min(Text::getStringCount(), 48);
    for (int32_t id = 0; id < count; ++id) {
        const int32_t anchor = data[id % size] & 0x7F;
        BitmapFont::drawString(g, 0, id, 2, 20, anchor);
        // The fourth argument runs from 0 to 4 and the fifth from -2 to 4, so negative and zero
        // values are tried too.
        BitmapFont::drawSubString(g, 0, id, id % 5, (id % 7) - 2, 0, 0, anchor);
        Text::breakLine(id, 0, (data[(id + 1) % size] % 40) - 2);
        Text::getTextWidth(id, Text::breakLine(id, 0, 9), 0);
        if (auto s = Text::t(id); s && !s->empty()) BitmapFont::drawChar(g, 0, (*s)[0], 30, 10, anchor);
    }
    Text::Text_globalStaticDestroy();
    BitmapFont::BitmapFont_globalStaticDestroy();
    RM::reset();
    return 0;
}
