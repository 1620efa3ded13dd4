#pragma once
// Sets of pixel coordinates for the drawing tests: boxes, unions, and the pixels of a buffer or an
// image that differ from its background.
#include <initializer_list>
#include <set>
#include <utility>

#include "base/Types.h"
#include "platform/Image.h"

namespace testsupport {

using PixelSet = std::set<std::pair<int, int>>;

inline PixelSet box(int x, int y, int w, int h) {
    PixelSet s;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) s.insert({i, j});
    return s;
}

inline PixelSet unite(std::initializer_list<PixelSet> sets) {
    PixelSet s;
    for (const PixelSet& p : sets) s.insert(p.begin(), p.end());
    return s;
}

// Pixels of a w x h int buffer that differ from `background`.
inline PixelSet changed(const core::Array<int32_t>& px, int w, int h, int32_t background = 0) {
    PixelSet s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[y * w + x] != background) s.insert({x, y});
    return s;
}

// Pixels of an image that differ from `background` (by default the white of a fresh mutable image).
inline PixelSet changed(const platform::Image& img, uint32_t background = 0xFFFFFFFFu) {
    PixelSet s;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixel(x, y) != background) s.insert({x, y});
    return s;
}

}  // namespace testsupport
