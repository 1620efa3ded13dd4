#pragma once
// The checks of the particle tables: every row of the particle definition table (2923) passes
// the game's own definition check (life above 0, ring counts not 0, colour tables of at least
// 1 x 1, death, trail and sprite references in range, sequence tables not empty) and its
// sequence tables name sprite entries that exist; every sprite entry (1829: texture, u, v, w, h
// in 1/1024, pass) names a texture that exists (or none) and a row of the pass table. Each error
// names the source file and line.
#include "ContentBuild.h"

namespace respack {

constexpr int kSpriteEntryTable = 1829;
constexpr int kParticleDefinitionTable = 2923;

ContentStage particleContentStage();

void checkParticleContent(const BuildContext& ctx);

}  // namespace respack
