#pragma once
// The checks of the background table (2006) the renderer reads: five columns, flags made of the
// bits 1, 2, 4 and 8 only, and for each flag the resource it names: an image that exists (2),
// a row of the object definition table (4), a scene table that exists (8). Each error names the
// source file and line.
#include "ContentBuild.h"

namespace respack {

constexpr int kBackgroundTable = 2006;
constexpr int kObjectDefinitionTable = 1886;

ContentStage backgroundContentStage();

void checkBackgroundContent(const BuildContext& ctx);

}  // namespace respack
