#pragma once
// The content stage of the menus. Widget trees are written in "*.tree" files as nested, named
// nodes and compiled into widget-node tables (column 1 first child, column 2 next sibling,
// column 4 widget-type row):
//
//   tree NAME ID [placement] [types=TABLE]
//     [@ROW] NODE TYPE          a node; deeper indentation makes it a child of the line above
//     = NODE                    a node written elsewhere (at the top level) becomes a child here
//   end
//
// Rows are given in order of appearance; "@ROW" moves on to that row (the rows passed over are
// empty leaves). A node's row is the constant TREE.NODE, its type a row name of the types table,
// a constant or a number.
//
// Once every table is resolved, the stage checks what the menu readers walk, starting at the menu
// definitions (2925): tables and rows that exist, trees without loops, at most 128 menus, no
// action or condition word in an 8- or 16-bit table, and an enabled condition on everything
// selectable; visual options (2924) of options 0 to 8, option 5 with values 1 and 0 (the game
// tests it for 1), and option actions whose parameters name an option (24) or are 0 or 1 (15).
// Each error names the source file and line.
#include "ContentBuild.h"

namespace respack {

constexpr int kMenuDefinitions = 2925;
constexpr int kVisualOptions = 2924;

ContentStage widgetContentStage();

// The tree files under dir parsed into widget-node tables; names and rows are declared in set.
void parseTreeFile(ContentSet& set, const std::string& text, const std::string& file);
// The menu checks on a resolved content set.
void checkMenuContent(const ContentSet& set);

}  // namespace respack
