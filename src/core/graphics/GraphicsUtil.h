#pragma once
// Small pieces shared by the 2D drawing implementations: anchor placement of a box, the frame
// of a sprite in its sheet, and the line loop of a broken text.
#include <algorithm>
#include <cstdint>

#include "base/Arith.h"
#include "core/graphics/IGXGraphics.h"
#include "core/resources/RM.h"

namespace core::graphics {

// Moves (x, y) by the anchor against a w x h box: horizontal centre before right, vertical
// centre before bottom.
inline void alignBox(int32_t& x, int32_t& y, int32_t w, int32_t h, int32_t anchor) {
    using namespace core::arith;
    if (anchor & IGXGraphics::HCENTER)
        x = sub(x, sar(w, 1));
    else if (anchor & IGXGraphics::RIGHT)
        x = sub(x, w);
    if (anchor & IGXGraphics::VCENTER)
        y = sub(y, sar(h, 1));
    else if (anchor & IGXGraphics::BOTTOM)
        y = sub(y, h);
}

struct SpriteFrame {
    int32_t image = -1;
    int32_t refX = 0, refY = 0;
    int32_t width = 0, height = 0;
    int32_t srcX = 0, srcY = 0;  // top-left of the frame in the sheet
};

// The sprite's row of the sprite table and the place of one frame in its sheet. False when no
// sprite table is selected or the sprite lies outside it. A frames-per-row below 1 is read as a
// sheet of one column, so the frames still show.
inline bool lookupSprite(int32_t sprite, int32_t frame, SpriteFrame& f) {
    using namespace core::arith;
    ShortArray table = core::RM::getSpriteCache();
    if (!table || sprite < 0 || int64_t{sprite} * 7 + 6 >= table->length()) return false;
    const int16_t* v = table->data() + int64_t{sprite} * 7;
    const int32_t perRow = std::max<int32_t>(v[6], 1);
    f.image = v[0];
    f.refX = v[2];
    f.refY = v[3];
    f.width = v[4];
    f.height = v[5];
    if (perRow == 1) {
        f.srcX = 0;
        f.srcY = mul(frame, f.height);
    } else {
        f.srcX = mul(rem(frame, perRow), f.width);
        f.srcY = mul(div(frame, perRow), f.height);
    }
    return true;
}

// Draws the lines [n, start0, length0, ...] of a broken text one font height apart. The block
// moves up by its height for bottom (and for baseline when baselineMoves), by half of it for
// vertical centre. Lines of length 0 or less draw nothing but take their height; a line count
// larger than the array holds is cut to the lines present.
inline void drawTextLines(IGXGraphics& g, int32_t text, const ShortArray& lines, int32_t x, int32_t y,
                          int32_t anchor, int32_t lineHeight, bool baselineMoves) {
    using namespace core::arith;
    if (!lines || lines->length() < 1) return;
    int32_t n = std::min<int32_t>((*lines)[0], (lines->length() - 1) / 2);
    if (n <= 0) return;
    int32_t block = mul(n - 1, lineHeight);
    if ((anchor & IGXGraphics::BOTTOM) || (baselineMoves && (anchor & IGXGraphics::BASELINE)))
        y = sub(y, block);
    else if (anchor & IGXGraphics::VCENTER)
        y = sub(y, div(block, 2));
    for (int32_t i = 0; i < n; ++i) {
        int32_t start = (*lines)[1 + 2 * i], length = (*lines)[2 + 2 * i];
        if (length > 0) g.drawSubString(text, start, length, x, y, anchor);
        y = add(y, lineHeight);
    }
}

}  // namespace core::graphics
