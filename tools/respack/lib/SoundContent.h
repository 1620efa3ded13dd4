#pragma once
// The content stage of the sounds: "gen sound NAME ID own kind=KIND [variant=N] [format=wav|ogg]
// [bpm=N] [bars=N]" lines synthesise a sound and store it as the raw audio file "r<id>.bin" (no
// entry header: the game's player reads it as it is). The sound table itself is an ordinary table.
#include "ContentBuild.h"

namespace respack {

ContentStage soundStage();

}  // namespace respack
