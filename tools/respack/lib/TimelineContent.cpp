/*
 * Turns readable timeline and taps tables into 9-column integer rows, then checks the result
 * before it is accepted. The stage's declare step picks tables by their exact column names and
 * rewrites them in place; its emit step runs Checker, which starts at the levels table and the
 * outros and follows injections from one timeline into the next. A tap section leads on to its
 * taps tables, its track row and the length of its music. The first broken rule ends the run with
 * a ContentError that carries a source position where one is known.
 */
#include "TimelineContent.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>

#include "GameContent.h"
#include "SourceTableView.h"
#include "core/resources/PackFormat.h"

namespace respack {

namespace {

// The index of a name is the type number written into the row, so the order must agree with Event
// below and the count with kEventTypes.
const char* const kEventNames[] = {"tapline", "sound",  "music",     "animtrack", "animation", "cut",
                                   "action",  "camera", "timescale", "skippable", "marker",    "jump"};
constexpr int kEventTypes = 12;
constexpr int kCameras = 8;
// Number 4, animation, has no constant because no rule below tests for it.
enum Event {
    TAPLINE = 0,
    SOUND = 1,
    MUSIC = 2,
    ANIMTRACK = 3,
    CUT = 5,
    ACTION = 6,
    CAMERA = 7,
    TIMESCALE = 8,
    SKIPPABLE = 9,
    MARKER = 10,
    JUMP = 11
};

// The new cell takes the position of the source cell it stands for, so a later error still points
// at the line somebody wrote.
SourceValue number(int64_t n, const SourcePos& pos) {
    SourceValue v;
    v.kind = SourceValue::Number;
    v.number = n;
    v.pos = pos;
    return v;
}

// A cell that is no name gives an empty string, which matches no event or kind, so callers can
// compare without testing the kind of cell first.
std::string nameOf(const SourceValue& v) { return v.kind == SourceValue::Name ? v.name : std::string(); }

// Replaces the event name by its number and puts a 0 after it, which moves the duration to column
// 3 and a..e to columns 4 to 8. A row `500 camera 200 3 ...` becomes 500, 7, 0, 200, 3 and so on.
void convertTimeline(SourceTable& t) {
    for (auto& row : t.rows) {
        const SourceValue& ev = row[1];
        const std::string name = nameOf(ev);
        int type = -1;
        for (int i = 0; i < kEventTypes; ++i)
            if (name == kEventNames[i]) type = i;
        if (type < 0)
            throw ContentError(ev.pos, "'" + t.name + "': unknown event '" + (name.empty() ? "?" : name) +
                                           "' (tapline sound music animtrack animation cut action camera "
                                           "timescale skippable marker jump)");
        // The new row is built apart and moved in last, because `ev` refers to a cell of the old
        // one.
        std::vector<SourceValue> out{row[0], number(type, ev.pos), number(0, ev.pos), row[2]};
        out.insert(out.end(), row.begin() + 3, row.end());
        row = std::move(out);
    }
    t.columnNames = {"start", "type", "unused", "duration", "p4", "p5", "p6", "p7", "p8"};
    t.columns = 9;
}

// Writes one output row per source row, in the same order, so the row index found for a drag's end
// stays right after the table is replaced.
void convertTaps(SourceTable& t) {
    const int rows = static_cast<int>(t.rows.size());
    // Collected apart from t.rows, since the search for an end row still has to read the kind
    // names of later rows.
    std::vector<std::vector<SourceValue>> out;
    for (int r = 0; r < rows; ++r) {
        auto& row = t.rows[static_cast<std::size_t>(r)];
        // The beat is multiplied here, so it has to be a plain number already.
        if (row[0].kind != SourceValue::Number)
            throw ContentError(row[0].pos,
                               "'" + t.name + "' row " + std::to_string(r) + ": the beat is a number");
        const std::string kind = nameOf(row[2]);
        int end = -1, state = 0;
        if (kind == "hold" || kind == "slide") {
            // The nearest end row after this one closes the drag. Rows between them may be of
            // other kinds.
            for (int e = r + 1; e < rows && end < 0; ++e)
                if (nameOf(t.rows[static_cast<std::size_t>(e)][2]) == "end") end = e;
            if (end < 0)
                throw ContentError(row[2].pos, "'" + t.name + "' row " + std::to_string(r) + ": the " + kind +
                                                   " has no end row after it");
            const auto& endLane = t.rows[static_cast<std::size_t>(end)][1];
            // Lanes are compared only when both cells are plain numbers; there is no value to
            // compare in the others yet.
            if (row[1].kind == SourceValue::Number && endLane.kind == SourceValue::Number) {
                const bool same = row[1].number == endLane.number;
                if (kind == "hold" && !same)
                    throw ContentError(endLane.pos, "'" + t.name + "': a hold ends on its own lane");
                // Integer halving gives the pair: lanes 0 and 1 give 0, lanes 2 and 3 give 1. So 2
                // to 3 passes, while 1 to 2 is refused although the lanes are neighbours.
                if (kind == "slide" && (same || row[1].number / 2 != endLane.number / 2))
                    throw ContentError(
                        endLane.pos,
                        "'" + t.name + "': a slide ends on the other lane of its pair (0/1, 2/3)");
            }
        } else if (kind == "skip") {
            // worstPendingTaps passes over rows with this state, so they take no place in the
            // queue.
            state = 4;
        } else if (kind != "tap" && kind != "end") {
            throw ContentError(row[2].pos, "'" + t.name + "' row " + std::to_string(r) + ": kind '" + kind +
                                               "' is not tap, hold, slide, end or skip");
        }
        const SourcePos& p = row[0].pos;
        // Beats become 1/64 steps. A hold on beat 3 whose end is row 5 gives 192, its lane, 0, 5,
        // -1 and four zeros; a tap has -1 in place of the 5.
        out.push_back({number(row[0].number * 64, p), row[1], number(0, p), number(end, p), number(-1, p),
                       number(0, p), number(state, p), number(0, p), number(0, p)});
    }
    t.rows = std::move(out);
    t.columnNames = {"beat64", "lane", "unused", "drag_end", "drag_start", "time", "state", "row", "offset"};
    t.columns = 9;
}

// Holds a reference to the sound lengths, keyed by music id, so that map must outlive the checker.
struct Checker : SourceTableView {
    const std::map<int, int>& lengths;
    // Taps tables already checked, by id, as several tap sections may name the same one.
    std::set<int> checkedTaps;

    // Builds the error and leaves the throw to the caller. A row past the end falls back to the
    // table's own position, but the column must exist in the row.
    static ContentError at(const SourceTable& t, int r, int c, const std::string& what) {
        const SourcePos& pos =
            r < rows(t) ? t.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].pos : t.pos;
        return ContentError(pos, "'" + t.name + "' row " + std::to_string(r) + ": " + what);
    }
    // The row and column belong to the table that holds the reference, so the error points at the
    // bad reference and not at its target.
    const SourceTable& table9(int id, const SourceTable& from, int r, int c, const char* what) const {
        const SourceTable* t = byId(id);
        if (!t || t->typeCode != core::pack::INTS || t->columns != 9)
            throw at(from, r, c,
                     std::string(what) + " " + std::to_string(id) + " is no int32 table of 9 columns");
        return *t;
    }

    // The section's length as the play state works it out: the last row's whole beat in ms.
    static int durationMs(const SourceTable& taps, int32_t bpm, int32_t beat0) {
        // An empty table lasts 0 ms, without beat0 added.
        if (rows(taps) == 0) return 0;
        const int32_t lastBeat = cell(taps, rows(taps) - 1, 0) / 64;
        // The beat rate is fixed point with 20 fraction bits: 125829120 is 120 beats a minute, or
        // 500 ms a beat. With a last row at 1024, which is beat 16, the section lasts 8000 ms plus
        // beat0. A part of a beat is dropped by the division by 64.
        const float bpmValue = static_cast<float>(bpm) * (1.0f / 1048576.0f);
        return static_cast<int>(static_cast<float>(lastBeat) * (60000.0f / bpmValue)) + beat0;
    }

    void taps(const SourceTable& t) {
        if (!checkedTaps.insert(t.id).second) return;
        const int n = rows(t);
        for (int r = 0; r < n; ++r) {
            // Rows on the same beat are fine. The queue simulation below stops at the first row
            // too far ahead, so it depends on this order.
            if (r > 0 && cell(t, r, 0) < cell(t, r - 1, 0)) throw at(t, r, 0, "rows must be in beat order");
            if (cell(t, r, 1) < 0 || cell(t, r, 1) > 3) throw at(t, r, 1, "the lane must be 0 to 3");
            const int32_t end = cell(t, r, 3);
            // For row 4 of a 10-row table the end may be 5 to 9; -1 means the row is no drag, and
            // lower numbers are refused below.
            if (end >= 0 && (end <= r || end >= n))
                throw at(t, r, 3,
                         "drag end row " + std::to_string(end) + " is not after the row inside the table");
            if (end < -1) throw at(t, r, 3, "drag end row " + std::to_string(end) + " (none is -1)");
        }
        // Runs after the row checks, since it uses the drag ends as row indexes.
        const int worst = worstPendingTaps(t.cells, n);
        if (worst > kTapQueueCapacity)
            throw ContentError(t.pos, "'" + t.name + "': up to " + std::to_string(worst) +
                                          " taps are pending at once; the queue holds " +
                                          std::to_string(kTapQueueCapacity));
    }

    // A tap section's span in the timeline's own times, [start, end trigger].
    std::pair<int, int> tapline(const SourceTable& tl, int r) {
        const SourceTable* tracks = byId(kTracks);
        const int32_t track = cell(tl, r, 5);
        if (!tracks || track < 0 || track >= rows(*tracks) || tracks->columns < 3)
            throw at(tl, r, 5, "track " + std::to_string(track) + " is no row of the tracks table");
        const int32_t bpm = cell(*tracks, track, 1);
        if (bpm <= 0) throw at(*tracks, track, 1, "the beat rate must be above 0");
        int longest = 0;
        // Column 4 must name a taps table, while column 6 may be -1 for none. The longer of the
        // two sets the length of the section.
        for (int c : {4, 6}) {
            if (c == 6 && cell(tl, r, c) == -1) continue;
            const SourceTable& tapsTable = table9(cell(tl, r, c), tl, r, c, "taps table");
            taps(tapsTable);
            longest = std::max(longest, durationMs(tapsTable, bpm, cell(*tracks, track, 2)));
        }
        const int32_t music = cell(*tracks, track, 0);
        auto len = lengths.find(music);
        if (len == lengths.end())
            throw at(*tracks, track, 0,
                     "music " + std::to_string(music) + " is no sound file of the content");
        // Both limits must hold. A section of 15000 ms needs music of 17000 ms or more; one of
        // 5000 ms still needs more than 12000 ms because of the intro offset.
        if (len->second <= kIntroOffsetMs || len->second < longest + kSectionTailMs)
            throw at(*tracks, track, 0,
                     "music " + std::to_string(music) + " lasts " + std::to_string(len->second) +
                         " ms; it needs more than the intro offset of " + std::to_string(kIntroOffsetMs) +
                         " ms and at least its section plus " + std::to_string(kSectionTailMs) + " ms (" +
                         std::to_string(longest + kSectionTailMs) + " ms)");
        // The event's own duration plays no part: a start of 30000 with a longest table of 15000
        // ms gives the span 30000 to 47000.
        const int start = cell(tl, r, 0);
        return {start, start + longest + kSectionTailMs};
    }

    // The sub-timelines an injection action may splice in.
    std::vector<int> injected(int32_t word) const {
        // The low 10 bits hold the action id and the bits above them its operand. The word 307255
        // is action 55 with operand 300, so timeline 300 is injected.
        const int id = word & 1023;
        std::vector<int> out;
        if (id == 55) {
            out.push_back(word >> 10);
        } else if (id >= 47 && id <= 54) {
            // The dancers column that holds the timeline list for actions 47 to 54, in that order:
            // 49 reads column 4 and 54 reads column 7. The operand names no dancer here, so the
            // lists of all the rows are gathered.
            static const int kColumn[] = {3, 3, 4, 5, 6, 5, 6, 7};
            const int column = kColumn[id - 47];
            if (const SourceTable* dancers = byId(kDancers))
                for (int d = 0; d < rows(*dancers); ++d) {
                    // Action 51 can also take a timeline straight from column 17, where the cell
                    // is the timeline id itself and not the id of a list.
                    if (dancers->columns > 17 && id == 51 && cell(*dancers, d, 17) >= 0)
                        out.push_back(cell(*dancers, d, 17));
                    if (column >= dancers->columns) continue;
                    const int32_t list = cell(*dancers, d, column);
                    // A negative id means that this dancer has no such list, which is allowed; an
                    // id that leads to no table is an error.
                    if (list < 0) continue;
                    const SourceTable* l = byId(list);
                    if (!l)
                        throw at(*dancers, d, column,
                                 "timeline list " + std::to_string(list) + " is missing");
                    for (int32_t v : l->cells) out.push_back(v);
                }
        }
        return out;
    }

    // Checks one timeline and, through its actions, the ones it injects. `path` holds the ids now
    // open, from the outermost inwards. `from` and `fromRow` say who refers to this timeline; with
    // a null `from` there is no row to point at, so a failed lookup gives a general position.
    void timeline(int id, std::vector<int>& path, const SourceTable* from, int fromRow) {
        const SourceTable& tl = from ? table9(id, *from, fromRow, 4, "timeline") : *[&] {
            const SourceTable* t = byId(id);
            if (!t || t->typeCode != core::pack::INTS || t->columns != 9)
                throw ContentError({"content", 0},
                                   "timeline " + std::to_string(id) + " is no int32 table of 9 columns");
            return t;
        }();
        // Must come before the recursion below, which would otherwise follow a loop of injections.
        if (std::find(path.begin(), path.end(), id) != path.end())
            throw ContentError(tl.pos, "'" + tl.name + "' injects itself");
        // The path does not hold this timeline yet, so its size is the depth: 0 for a level's own
        // timeline, 4 for the deepest one allowed, and 5 is refused.
        if (static_cast<int>(path.size()) > kMaxInjectionDepth)
            throw ContentError(tl.pos, "'" + tl.name + "' is injected " + std::to_string(path.size()) +
                                           " deep; at most " + std::to_string(kMaxInjectionDepth));
        path.push_back(id);
        // Filled in the first pass and used in the second, so a span is tested against sections
        // that stand before or after it in the table.
        std::vector<std::pair<int, int>> sections;
        for (int r = 0; r < rows(tl); ++r) {
            const int32_t type = cell(tl, r, 1);
            if (type < 0 || type >= kEventTypes)
                throw at(tl, r, 1, "event type " + std::to_string(type) + " is not 0 to 11");
            if (cell(tl, r, 3) < 0) throw at(tl, r, 3, "a duration is not below 0");
            // The level runs its events in row order: a row before an earlier start runs late.
            if (r > 0 && cell(tl, r, 0) < cell(tl, r - 1, 0))
                throw at(tl, r, 0, "events must be in start order");
            if ((type == SOUND || type == ACTION || type == JUMP) && cell(tl, r, 5) == 0)
                throw at(tl, r, 5, "condition word 0 is never true; write C(2) for always");
            if (type == TAPLINE) sections.push_back(tapline(tl, r));
            if (type == CAMERA) {
                const SourceTable* cameras = byId(kCameras);
                if (!cameras || cell(tl, r, 4) < 0 || cell(tl, r, 4) >= rows(*cameras))
                    throw at(tl, r, 4, "camera " + std::to_string(cell(tl, r, 4)) + " is no row of table 8");
            }
            if (type == ANIMTRACK) {
                const SourceTable* start = byId(cell(tl, r, 5));
                if (!start || start->cells.size() < 12)
                    throw at(
                        tl, r, 5,
                        "start position " + std::to_string(cell(tl, r, 5)) + " holds fewer than 12 ints");
                const SourceTable* sequence = byId(cell(tl, r, 4));
                if (!sequence || rows(*sequence) == 0)
                    throw at(tl, r, 4, "sequence table " + std::to_string(cell(tl, r, 4)) + " has no rows");
            }
            // Column 4 is the action word. Actions that inject nothing give an empty list and end
            // here.
            if (type == ACTION)
                for (int sub : injected(cell(tl, r, 4))) timeline(sub, path, &tl, r);
            if (type == JUMP) {
                int target = -1;
                // The whole table is searched and the last marker with the number wins. A marker
                // at or before the jump's own start is then refused by the next test.
                for (int m = 0; m < rows(tl); ++m)
                    if (cell(tl, m, 1) == MARKER && cell(tl, m, 4) == cell(tl, r, 4)) target = m;
                if (target < 0) throw at(tl, r, 4, "no marker " + std::to_string(cell(tl, r, 4)));
                if (cell(tl, target, 0) <= cell(tl, r, 0))
                    throw at(tl, r, 0,
                             "the jump to marker " + std::to_string(cell(tl, r, 4)) +
                                 " does not move forward (the marker is at " +
                                 std::to_string(cell(tl, target, 0)) + " ms)");
            }
        }
        for (int r = 0; r < rows(tl); ++r) {
            const int32_t type = cell(tl, r, 1), start = cell(tl, r, 0), end = start + cell(tl, r, 3);
            for (auto [from, to] : sections) {
                // Spans that only touch are allowed: with a section of 30000 to 47000, a skippable
                // span may end at 30000 or start at 47000.
                if (type == SKIPPABLE && start < to && end > from)
                    throw at(tl, r, 0,
                             "a skippable span overlaps the tap section " + std::to_string(from) + ".." +
                                 std::to_string(to) + " ms");
                // Here both ends count as inside, so a time scale at exactly 47000 is refused for
                // that same section.
                if (type == TIMESCALE && start >= from && start <= to)
                    throw at(tl, r, 0,
                             "a time scale inside the tap section " + std::to_string(from) + ".." +
                                 std::to_string(to) + " ms");
            }
        }
        // Takes this id off again, so that a sibling action may inject the same timeline without
        // it looking like a loop.
        path.pop_back();
    }

    void run() {
        // The pose check applies only when the dancers table is wide enough to have column 18.
        if (const SourceTable* dancers = byId(kDancers); dancers && dancers->columns > 18)
            for (int d = 0; d < rows(*dancers); ++d) {
                const SourceTable* poses = byId(cell(*dancers, d, 18));
                if (!poses || rows(*poses) == 0 || poses->columns < 2)
                    throw at(*dancers, d, 18, "the pose table is no table of at least one row of 2 columns");
            }
        const SourceTable* levels = byId(kLevels);
        // Content with no levels table has nothing to play, so the outros are not asked for
        // either.
        if (!levels) return;
        std::vector<int> path;
        for (int r = 0; r < rows(*levels); ++r) timeline(cell(*levels, r, 1), path, levels, r);
        for (int id : kOutroTimelines) {
            // Tested here so that a missing outro gets its own message instead of the one about
            // the table's form.
            if (!byId(id))
                throw ContentError({"content", 0},
                                   "the outro timeline " + std::to_string(id) + " is missing");
            timeline(id, path, nullptr, 0);
        }
    }
};

}  // namespace

// Steps a play position through the table and keeps the queue as the game would. With a plain tap
// on each beat the result is 5: at position 128 the window runs from 0 to 307 and holds beats 0 to
// 4. The cells must hold 9 ints for each row, in beat order.
int worstPendingTaps(const std::vector<int32_t>& cells, int rows) {
    auto at = [&](int r, int c) { return cells[static_cast<std::size_t>(r) * 9 + c]; };
    if (rows <= 0) return 0;
    std::deque<int> queue;
    int next = 0, worst = 0;
    const int last = at(rows - 1, 0);
    // Runs 3 beats past the last row, enough for a tap there to fall out of the 2 beats kept
    // behind the position.
    for (int pos = 0; pos <= last + 128 + 64; ++pos) {
        const int limit = pos - 128, lookahead = pos + 179;
        while (!queue.empty()) {
            const int head = queue.front();
            if (at(head, 0) >= limit) break;
            const int end = at(head, 3);
            // Only the head is tested, so a long drag blocks the rows behind it. A hold from beat
            // 0 to beat 10 (640) stays until position 769, and taps inside it pile up meanwhile.
            if (end >= 0 && end < rows && at(end, 0) >= limit) break;
            queue.pop_front();
        }
        for (; next < rows; ++next) {
            // Skipped before the beat test, so such a row never stops the scan.
            if (at(next, 6) == 4) continue;
            if (at(next, 0) > lookahead) break;
            queue.push_back(next);
        }
        // Measured after old taps have left and new ones have joined, so taps that swap places in
        // one step are not counted together.
        worst = std::max(worst, static_cast<int>(queue.size()));
    }
    return worst;
}

void checkTimelines(const ContentSet& set, const std::map<int, int>& soundLengthMs) {
    Checker{{set}, soundLengthMs, {}}.run();
}

// Conversion belongs in declare and checking in emit, because the checks read the finished integer
// rows and follow ids between tables.
ContentStage timelineContentStage() {
    ContentStage stage;
    stage.name = "timelines";
    stage.declare = [](BuildContext& ctx) {
        for (auto& t : ctx.set.tables) {
            const auto& c = t.columnNames;
            // The names must match exactly and in order. A table already written in the 9-column
            // form is left as it is, yet still checked if a level or outro reaches it.
            if (c == std::vector<std::string>{"start", "event", "duration", "a", "b", "c", "d", "e"})
                convertTimeline(t);
            else if (c == std::vector<std::string>{"beat", "lane", "kind"})
                convertTaps(t);
        }
    };
    stage.emit = [](BuildContext& ctx) { checkTimelines(ctx.set, ctx.soundLengthMs); };
    return stage;
}

}  // namespace respack
