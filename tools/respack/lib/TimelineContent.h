#pragma once
// Level timelines and taps tables: their readable source forms and the checks the play state and
// the timeline builder rely on.
//
// A timeline table written with the columns `start event duration a b c d e` names its event
// types (tapline sound music animtrack animation cut action camera timescale skippable marker
// jump); it becomes the 9-int event rows (start, type, 0, duration, parameters a..e).
// A taps table written with the columns `beat lane kind` gives whole beats, lanes 0..3 and a kind
// per row: tap, hold or slide (a drag that ends at the next `end` row), end, or skip (a row that
// is never queued); it becomes the 9-int tap rows.
//
// Checked on the levels' timelines, the outros and every sub-timeline they inject: event types
// 0..11; condition words not 0; tap sections naming taps tables and track rows; beat rates above
// 0; drags ending after their start inside the table, within one lane pair; no more than 64
// pending taps at once; no skippable span over a tap section and no time scale inside one;
// injections at most 4 deep and never into themselves; marker jumps that move forward; music at
// least as long as the intro offset and its section plus the 2 s to its end.
#include "ContentBuild.h"

namespace respack {

constexpr int kOutroTimelines[3] = {2573, 2603, 2523};
constexpr int kIntroOffsetMs = 12000;
constexpr int kSectionTailMs = 2000;
constexpr int kMaxInjectionDepth = 4;
constexpr int kTapQueueCapacity = 64;

ContentStage timelineContentStage();
void checkTimelines(const ContentSet& set, const std::map<int, int>& soundLengthMs);

// The most taps a taps table keeps pending at once (2 beats behind to 2.8 beats ahead, a drag
// start at the head holding everything behind it), stepped in 1/64 beat.
int worstPendingTaps(const std::vector<int32_t>& cells, int rows);

}  // namespace respack
