#pragma once
// Symbols drawn over the frames of a generated sheet: the marks that tell a button's use without
// words (arrows, cross, pause bars, play triangle, circular arrow, lock, digits, star, tick).
#include <cstdint>
#include <string>
#include <vector>

namespace respack {

// Whether `name` is a symbol drawSymbol knows ("none" included: it draws nothing).
bool knownSymbol(const std::string& name);

// The known names, for error messages.
std::string symbolNames();

// Draws the symbol into the frame at (ox, oy) of size fw x fh of the sheet `px` (width `w`, ARGB),
// over what the frame holds, in `colour` (ARGB), antialiased.
void drawSymbol(const std::string& name, std::vector<uint32_t>& px, int w, int ox, int oy, int fw, int fh,
                uint32_t colour);

}  // namespace respack
