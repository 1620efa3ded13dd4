#pragma once
// The sky of the stage's background: a dome around the origin, seen from inside, coloured from
// the horizon up to the zenith by its vertices and drawn with the material "sky" (which culls
// no faces).
#include "MeshWriter.h"

namespace respack {

constexpr float kSkyRadius = 20000;

MeshData skyDomeMesh();

}  // namespace respack
