#pragma once
// Pictures of the level screen drawn by code: the judged taps' effects (bursts, timing marks, the
// false tap's cross), the missed tap, the lane buttons, the multiplier badges and the locations'
// still stages.
// Each is a sprite sheet of `frames` frames of fw x fh, `perrow` to a row, like the plain sheets.
#include <cstdint>
#include <string>
#include <vector>

namespace respack {

// True for the sheet styles this file draws.
bool isHudArtStyle(const std::string& style);
// The sheet's ARGB pixels, frame f at column f mod perRow, row f div perRow.
std::vector<uint32_t> hudArtPixels(const std::string& style, int frames, int fw, int fh, int perRow,
                                   const std::vector<uint32_t>& colours);

}  // namespace respack
