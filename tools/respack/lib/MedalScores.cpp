/*
 * Works out the best score a level's taps allow and turns medal percentages into scores.
 * fillMedalScores finds the placeholders, MedalFiller follows the ids from the level's row to its
 * timeline, taps tables and tracks, and maximumScore simulates a perfect run over one taps table.
 * The tables' cells must already be resolved, since ids, beats and rates are read from them.
 * Errors carry the position of the placeholder's cell, even when the faulty id lies in another
 * table.
 */
#include "MedalScores.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "GameContent.h"
#include "SourceTableView.h"
#include "core/resources/PackFormat.h"

namespace respack {

namespace {

constexpr int kColumns = 9, kBeat = 0, kDragEnd = 3, kState = 6, kNeverQueued = 4;
constexpr int kFirstMedalColumn = 4, kLastMedalColumn = 9, kEasyLastColumn = 6;
constexpr double kHitWindowMs = 200.0;
// A tap is queued this far ahead of the beat position, in 1/64 beat.
constexpr int kQueueAhead = 179;
constexpr int kMaxCombo = 90;

}  // namespace

int64_t maximumScore(const std::vector<int32_t>& cells, int rows, int32_t bpm, int32_t beat0) {
    if (bpm <= 0 || rows <= 0 || cells.size() < static_cast<std::size_t>(rows) * kColumns) return 0;
    // The rate has 20 fraction bits: 120 BPM is stored as 125829120 and gives 500 ms a beat. Beat
    // positions are in 1/64 beat, so position 64 then lies 500 ms after beat0.
    const double beatMs = 60000.0 / (static_cast<double>(bpm) / 1048576.0);
    auto at = [&](double beat64) { return beat0 + beat64 * beatMs / 64.0; };
    auto cell = [&](int r, int c) { return cells[static_cast<std::size_t>(r) * kColumns + c]; };

    std::vector<double> hits;
    for (int r = 0; r < rows; ++r)
        if (cell(r, kState) != kNeverQueued) hits.push_back(at(cell(r, kBeat)));
    // The multiplier's binary search needs the hits in ascending time, which the rows need not
    // have.
    std::sort(hits.begin(), hits.end());
    // The multiplier once every hit up to time t has raised the combo.
    auto multiplier = [&](double t) {
        // A hit exactly at t counts as done. The result is 0 to 9, and users add 1 to it.
        const auto done = std::upper_bound(hits.begin(), hits.end(), t) - hits.begin();
        return static_cast<int>(std::min<std::ptrdiff_t>(done, kMaxCombo) / 10);
    };
    // The combo already includes the hit being scored: hits 1 to 9 earn 100 each, the 10th earns
    // 200, and from the 90th on each earns 1000.
    int64_t score = 0;
    for (std::size_t i = 0; i < hits.size(); ++i)
        score += (std::min<int64_t>(static_cast<int64_t>(i) + 1, kMaxCombo) / 10 + 1) * 100;

    double held = 0.0;
    for (int r = 0; r < rows; ++r) {
        const int end = cell(r, kDragEnd);
        // A drag must end in a later row of the table; other values mean that the row has no drag
        // to score.
        if (end <= r || end >= rows || cell(r, kState) == kNeverQueued) continue;
        // Held from the start's hit, once the end is queued, until the end is within the window.
        double from = std::max(at(cell(r, kBeat)), at(cell(end, kBeat) - kQueueAhead));
        const double to = at(cell(end, kBeat)) - kHitWindowMs;
        // Splits the hold at each hit, because the multiplier can change there. The next hit is
        // strictly later than from, so every round moves forward. A hold of 1000 ms with fewer
        // than 10 hits done earns 300.
        while (from < to) {
            const auto next = std::upper_bound(hits.begin(), hits.end(), from);
            const double until = next == hits.end() ? to : std::min(to, *next);
            held += (multiplier(from) + 1) * (until - from) * 0.3;
            from = until;
        }
    }
    // Rounded once, after all drags are summed, so their fractions add up.
    return score + static_cast<int64_t>(std::floor(held));
}

namespace {

struct MedalFiller : SourceTableView {
    static ContentError at(const SourceTable& t, int r, int c, const std::string& what) {
        return ContentError(pos(t, r, c), "'" + t.name + "' row " + std::to_string(r) + ": " + what);
    }
    const SourceTable& table9(const SourceTable& levels, int r, int c, int id, const char* what) const {
        const SourceTable* t = byId(id);
        if (!t || t->typeCode != core::pack::INTS || t->columns != kColumns)
            throw at(levels, r, c,
                     std::string(what) + " " + std::to_string(id) + " is no int32 table of 9 columns");
        return *t;
    }
    int64_t sectionMaximum(const SourceTable& levels, int r, int c, int tapsId, int track) const {
        const SourceTable& taps = table9(levels, r, c, tapsId, "taps table");
        const SourceTable* tracks = byId(kTracks);
        if (!tracks || tracks->columns < 3 || track < 0 || track >= rows(*tracks))
            throw at(levels, r, c,
                     "the tap section's track " + std::to_string(track) + " is no row of the tracks");
        // The track number is a row index; columns 1 and 2 of that row hold the beat rate and the
        // first beat.
        return maximumScore(taps.cells, rows(taps), cell(*tracks, track, 1), cell(*tracks, track, 2));
    }
    // The most the level's tap sections score, on easy or on normal.
    int64_t levelMaximum(const SourceTable& levels, int r, int c, bool easy) const {
        const SourceTable& timeline = table9(levels, r, c, cell(levels, r, 1), "timeline");
        // Sections are scored separately and summed, so the combo starts from zero in each.
        int64_t total = 0;
        bool section = false;
        for (int e = 0; e < rows(timeline); ++e) {
            if (cell(timeline, e, 1) != 0) continue;
            section = true;
            const int easyTaps = cell(timeline, e, 6);
            // A negative easy id means the section has no easy table, and easy then scores the
            // normal taps.
            total += sectionMaximum(levels, r, c, easy && easyTaps >= 0 ? easyTaps : cell(timeline, e, 4),
                                    cell(timeline, e, 5));
        }
        // A separate flag is needed because a section may exist and still score 0.
        if (!section) throw at(levels, r, c, "M(...) needs a tap section in the level's timeline");
        return total;
    }
};

}  // namespace

void fillMedalScores(ContentSet& set) {
    const MedalFiller view{{set}};
    for (SourceTable& t : set.tables) {
        for (int r = 0; r < static_cast<int>(t.rows.size()); ++r) {
            const auto& row = t.rows[static_cast<std::size_t>(r)];
            for (int c = 0; c < static_cast<int>(row.size()); ++c) {
                const SourceValue& v = row[static_cast<std::size_t>(c)];
                if (v.kind != SourceValue::MedalShare) continue;
                if (t.id != kLevels || c < kFirstMedalColumn || c > kLastMedalColumn)
                    throw ContentError(v.pos, "'" + t.name +
                                                  "': M(...) is a medal score of the levels table (" +
                                                  std::to_string(kLevels) + ", columns 4 to 9)");
                const int64_t most = view.levelMaximum(t, r, c, c <= kEasyLastColumn);
                // With a maximum of 123456, M(80) gives 9876480 / 1000 = 9876, then 98760.
                t.cells[static_cast<std::size_t>(r) * t.columns + c] =
                    static_cast<int32_t>(most * v.number / 1000 * 10);
            }
        }
    }
}

}  // namespace respack
