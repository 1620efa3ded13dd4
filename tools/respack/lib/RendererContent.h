#pragma once
// The checks of the tables the GL renderer reads: the GL state table (173), the material table
// (1885), the pass table (1828), the object definition table (1886) and the light table (2126).
// Content with the GL state table must hold all five. Each error names the source file and line.
#include "ContentBuild.h"

namespace respack {

constexpr int kGLStateTable = 173;
constexpr int kMaterialTable = 1885;
constexpr int kPassTable = 1828;
constexpr int kLightTable = 2126;
constexpr int kBeltObject = 14;

ContentStage rendererContentStage();

void checkRendererContent(const BuildContext& ctx);

}  // namespace respack
