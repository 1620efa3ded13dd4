#pragma once
// The content stage of the region layouts. A layout is written in a "*.layout" file as a tree of
// regions with fixed ids and compiled into the 12-column layout rows (x, y, width, height, child
// count, first child row, type, visual, visible condition, enabled condition, activate action,
// click action):
//
//   layout NAME ID [placement]
//     ID NAME X Y W H [type=T] [visual=V] [visible=C] [enabled=C] [activate=A] [click=A]
//   end
//
// Deeper indentation makes a region a child of the line above. A region's children take the rows
// from their lowest id to their highest; ids in that range that no region takes become invisible
// rows (type 2) of no size. A visual is an image, none, or S(SPRITE,FRAME) for a sprite handle;
// the other values are written as in tables. Types default to 1, visuals to none, conditions and
// actions to 0.
//
// Checks, each naming the source file and line: an id used twice (also by a filler row of
// another child range), a child range that covers its own row or an ancestor, rows past the table,
// and for the heads-up display (2830) lane origins that lie below their hit points and button
// regions of no size or at the same place.
#include "ContentBuild.h"

namespace respack {

constexpr int kHudLayout = 2830;

ContentStage regionContentStage();

// The layout files under a folder parsed into layout tables, declared in set.
void parseLayoutFile(ContentSet& set, const std::string& text, const std::string& file);
// The row checks of every 12-column layout table the set's layout files made, and the heads-up
// display's geometry; the tables are resolved.
void checkLayoutContent(const ContentSet& set);

}  // namespace respack
