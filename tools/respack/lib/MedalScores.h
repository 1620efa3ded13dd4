#pragma once
// Medal scores from the levels' own taps. A cell `M(P)` in a medal column (4 to 9) of the levels
// table 2647 becomes P % of the most that level's tap section can score, rounded down to a
// multiple of 10: every tap hit perfectly, every drag held from when it can earn (its start hit
// and its end queued) until its end comes within 200 ms. The easy columns (4 to 6) score the
// section's easy taps table where it names one. `M(...)` anywhere else is refused.
#include <cstdint>
#include <vector>

#include "ContentBuild.h"

namespace respack {

// The most a taps table of 9-int rows can score on a track of this beat rate (BPM x 2^20) and
// first beat (ms).
int64_t maximumScore(const std::vector<int32_t>& cells, int rows, int32_t bpm, int32_t beat0);

// Replaces every `M(P)` placeholder of the resolved tables by its score.
void fillMedalScores(ContentSet& set);

}  // namespace respack
