/*
 * Checks that the tables the game reads by fixed id fit together, and throws a ContentError at the
 * first rule broken. A run fetches most tables through need(), which settles type, width and least
 * row count, so that the check for that table can read its cells directly. Many checks follow
 * links between tables: levels name dancers and timelines, locations name levels, and dancers,
 * crowd shouts and timelines name sounds. The order of the checks counts, as later ones lean on
 * what earlier ones proved. The build stage fills in the medal scores on the resolved set and runs
 * the checks at emit.
 */
#include "GameContent.h"

#include <string>
#include <vector>

#include "MedalScores.h"
#include "SourceTableView.h"
#include "core/resources/PackFormat.h"

namespace respack {

namespace {

// Every check is const and reports only by throwing, so all that one check passes on to the next
// is the fact that it returned.
struct GameChecker : SourceTableView {
    // The cell (r, c) picks the source position of the error; the text itself gives only the row,
    // counted from 0.
    static ContentError rowError(const SourceTable& t, int r, int c, const std::string& what) {
        return ContentError(pos(t, r, c), "'" + t.name + "' row " + std::to_string(r) + ": " + what);
    }
    // On return, columns 0 to columns - 1 and rows 0 to minRows - 1 can be read without further
    // tests. A check that reads a new column must have its count raised in run() too.
    const SourceTable& need(int id, const char* what, int columns, int minRows) const {
        const SourceTable* t = byId(id);
        // A screen map under this id counts as missing, so this test has to come before the int32
        // one, which would report it as a wrong type.
        if (!t || t->typeCode == core::pack::SCREEN_MAP)
            throw ContentError({"content", 0},
                               std::string("the ") + what + " table " + std::to_string(id) + " is missing");
        if (t->typeCode != core::pack::INTS)
            throw ContentError(t->pos, "'" + t->name + "' (" + what + ") must be int32");
        if (t->columns < columns)
            throw ContentError(t->pos, "'" + t->name + "' (" + what + ") needs " + std::to_string(columns) +
                                           " columns, it has " + std::to_string(t->columns));
        if (rows(*t) < minRows)
            throw ContentError(t->pos, "'" + t->name + "' (" + what + ") needs " + std::to_string(minRows) +
                                           " rows, it has " + std::to_string(rows(*t)));
        return *t;
    }
    // Ids are the values of the name pairs, not their keys, hence the scan over all of them.
    bool resourceExists(int id) const {
        for (const auto& [name, rid] : set.resourceIds)
            if (rid == id) return true;
        return false;
    }

    // Column 1 holds the timeline's table id, columns 2 and 3 the two opponents as rows of the
    // dancers table, and columns 4 to 6 and 7 to 9 two sets of medal scores.
    void levels(const SourceTable& levels, const SourceTable& dancers) const {
        if (rows(levels) != kLevelCount)
            throw ContentError(levels.pos, "'" + levels.name + "' needs exactly " +
                                               std::to_string(kLevelCount) +
                                               " rows (levels 0 to 27 and the tutorial, 28)");
        for (int r = 0; r < rows(levels); ++r) {
            const int32_t timeline = cell(levels, r, 1);
            const SourceTable* t = byId(timeline);
            // This is where a bad timeline gets its error: sounds() later passes over such a table
            // in silence. It reads columns 1 and 4 of the timeline.
            if (!t || t->typeCode != core::pack::INTS || t->columns < 9)
                throw rowError(levels, r, 1,
                               "timeline " + std::to_string(timeline) + " is no int32 table of 9 columns");
            // Both opponents are required, so -1 is refused here rather than read as none. With 3
            // dancers, 0 to 2 pass.
            for (int c : {2, 3}) {
                const int32_t d = cell(levels, r, c);
                if (d < 0 || d >= rows(dancers))
                    throw rowError(levels, r, c,
                                   "opponent " + std::to_string(d) + " is no row of '" + dancers.name + "'");
            }
            // Dancer 2 plays from the start: level 0 needs another opponent.
            if (r == 0 && cell(levels, r, 2) == 2)
                throw rowError(levels, r, 2, "level 0's opponent must not be dancer 2, the player's");
            if (cell(levels, r, 2) == cell(levels, r, 3))
                throw rowError(levels, r, 3, "the other opponent must differ from the opponent");
            // Each set starts again from 0, so column 7 may be lower than column 6. Within a set
            // the rise is strict: 100, 200, 200 fails at the third score, because 200 <= 200.
            for (int first : {4, 7}) {
                int32_t last = 0;
                for (int c = first; c < first + 3; ++c) {
                    if (cell(levels, r, c) <= last)
                        throw rowError(
                            levels, r, c,
                            "medal scores must rise from above 0: " + std::to_string(cell(levels, r, c)) +
                                " after " + std::to_string(last));
                    last = cell(levels, r, c);
                }
            }
        }
    }

    // Columns 0 to 3 are a location's level slots. A level may sit in one slot at most, but a
    // level placed nowhere is not reported.
    void locations(const SourceTable& locations) const {
        if (rows(locations) != kLocationCount)
            throw ContentError(locations.pos, "'" + locations.name + "' needs exactly " +
                                                  std::to_string(kLocationCount) + " rows");
        // Holds the location row of each level, with -1 for not yet placed, since 0 is a valid
        // location.
        std::vector<int> placed(kLevelCount, -1);
        for (int r = 0; r < rows(locations); ++r) {
            int count = 0;
            for (int slot = 0; slot < 4; ++slot) {
                const int32_t level = cell(locations, r, slot);
                // Any negative number is an empty slot, and empty slots may come before filled
                // ones.
                if (level < 0) continue;
                // The limit is 28, the tutorial's row, so 0 to 27 pass. The test also keeps the
                // index into placed within its 29 elements.
                if (level >= kLevelCount - 1)
                    throw rowError(locations, r, slot,
                                   "level " + std::to_string(level) + " is no level of a location (0 to 27)");
                if (placed[static_cast<std::size_t>(level)] >= 0)
                    throw rowError(locations, r, slot,
                                   "level " + std::to_string(level) + " is already in location " +
                                       std::to_string(placed[static_cast<std::size_t>(level)]));
                placed[static_cast<std::size_t>(level)] = r;
                ++count;
            }
            if (count == 0) throw rowError(locations, r, 0, "a location needs at least one level");
        }
        // An empty slot 0 fails here as well. Row 0 is sure to exist after the exact row count
        // above.
        if (cell(locations, 0, 0) != 0)
            throw rowError(locations, 0, 0,
                           "level 0, the one open from the start, must be location 0's slot 0");
    }

    void tracks(const SourceTable& tracks) const {
        for (int r = 0; r < rows(tracks); ++r)
            if (cell(tracks, r, 1) <= 0) throw rowError(tracks, r, 1, "the beat rate must be above 0");
    }

    void flow() const {
        // The menus that the boot and the main menu show; a content without menu definitions is
        // reported by the menu checks.
        const SourceTable* defs = byId(2925);
        // The first cell of the definitions holds the id of the menu table, so an empty table must
        // be ruled out before it is read.
        const SourceTable* menus = defs && !defs->cells.empty() ? byId(defs->cells[0]) : nullptr;
        // Menus are rows, so a table of 5 rows has menus 0 to 4 and fails for menu 5.
        if (menus)
            for (int m : {0, 1, 2, 5})
                if (m >= rows(*menus))
                    throw ContentError(menus->pos, "'" + menus->name + "' has no menu " + std::to_string(m) +
                                                       ", which the boot and the main menu show");
        // This runs before sounds(), so need() has not yet vouched for the table; row 2 and column
        // 6 are proved here before the flag is read.
        const SourceTable* sounds = byId(563);
        if (!sounds || rows(*sounds) < 3 || sounds->columns < 7)
            throw ContentError(sounds ? sounds->pos : SourcePos{"content", 0},
                               "the sound table 563 needs row 2, the menu music");
        // Column 6 is a set of flags and only the bit of value 2 is tested: 2, 3 and 6 pass, 1 and
        // 4 fail.
        if ((cell(*sounds, 2, 6) & 2) == 0)
            throw rowError(*sounds, 2, 6, "the menu music must loop (flag 2)");
        for (int id : {2165, 2695})
            if (!resourceExists(id))
                throw ContentError({"content", 0},
                                   "picture " + std::to_string(id) + " of the boot screens is missing");
    }

    bool textExists(int32_t id) const {
        for (const auto& [name, tid] : set.textIds)
            if (tid == id) return true;
        return false;
    }
    // Only -1 stands for no text, and only where optional is set; any other id must be found.
    void text(const SourceTable& t, int r, int c, bool optional) const {
        const int32_t id = cell(t, r, c);
        if (optional && id == -1) return;
        if (!textExists(id)) throw rowError(t, r, c, "text " + std::to_string(id) + " does not exist");
    }
    // Tests that the id exists, not that the resource behind it is a picture.
    void picture(const SourceTable& t, int r, int c) const {
        const int32_t id = cell(t, r, c);
        if (!resourceExists(id)) throw rowError(t, r, c, "picture " + std::to_string(id) + " does not exist");
    }

    void achievements(const SourceTable& a) const {
        if (rows(a) != kAchievementCount)
            throw ContentError(a.pos, "'" + a.name + "' needs exactly " + std::to_string(kAchievementCount) +
                                          " rows, one per achievement");
        const SourceTable* sprites = byId(kSprites);
        // Column 1 of the sprite's row is its frame count. Without that row the count is 0, so
        // every frame is refused and the error names 0 frames.
        const int frames = sprites && rows(*sprites) > kAchievementSprite && sprites->columns > 1
                               ? cell(*sprites, kAchievementSprite, 1)
                               : 0;
        for (int r = 0; r < rows(a); ++r) {
            text(a, r, 0, false);
            text(a, r, 1, false);
            picture(a, r, 2);
            // Frames count from 0: with 4 frames, 0 to 3 pass and 4 fails.
            if (cell(a, r, 3) < 0 || cell(a, r, 3) >= frames)
                throw rowError(a, r, 3,
                               "frame " + std::to_string(cell(a, r, 3)) + " is not one of the " +
                                   std::to_string(frames) + " frames of sprite " +
                                   std::to_string(kAchievementSprite));
        }
    }

    // Every notice bit the unlocks can raise needs its row: the new level (6), the locations'
    // columns 7 and 8 and the dancers' column 16.
    void unlocks(const SourceTable& u, const SourceTable& locations, const SourceTable& dancers) const {
        // Checks one notice bit and the unlocks row it selects, the bit being the row number. A
        // negative c stands for the fixed new-level notice instead of a cell, and errors then
        // point to column 0.
        const auto row = [&](const SourceTable& t, int r, int c) {
            const int32_t bit = c < 0 ? kNewLevelNotice : cell(t, r, c);
            // Bits 0 to 30 are those of an int32 below its sign bit.
            if (bit < 0 || bit > 30)
                throw rowError(t, r, c < 0 ? 0 : c, "notice bit " + std::to_string(bit) + " is not 0 to 30");
            if (bit >= rows(u))
                throw rowError(t, r, c < 0 ? 0 : c,
                               "notice bit " + std::to_string(bit) + " has no row in '" + u.name + "'");
            // The first text may be left out with -1; the second text and the picture may not.
            text(u, bit, 0, true);
            text(u, bit, 1, false);
            picture(u, bit, 2);
        };
        row(u, 0, -1);
        for (int r = 0; r < rows(locations); ++r)
            for (int c : {7, 8}) row(locations, r, c);
        for (int r = 0; r < rows(dancers); ++r) row(dancers, r, 16);
    }

    // The sounds the game plays by fixed id, with what they are.
    struct FixedSound {
        int id;
        const char* what;
    };
    // Each id must stay below kSoundRows, because sounds() reads these rows after checking only
    // that many exist. The highest now is 69, the last of 70 rows.
    static constexpr FixedSound kFixedSounds[] = {
        {2, "the menu music"}, {3, "the click"},     {4, "the popup"},
        {14, "a crowd loop"},  {15, "a crowd loop"}, {56, "the low-respect warning"},
        {60, "an outro"},      {69, "an outro"},
    };

    // A sound id named in a table: a row of the sound table that has a file.
    void soundRow(const SourceTable& sounds, const SourceTable& t, int r, int c, bool optional) const {
        // The range is tested before the row is read. Column 0 of the sound table is the file's
        // resource id, negative for none; whether that resource exists is settled by the first
        // loop of sounds().
        const int32_t id = cell(t, r, c);
        if (optional && id == -1) return;
        if (id < 0 || id >= rows(sounds) || cell(sounds, id, 0) < 0)
            throw rowError(
                t, r, c, "sound " + std::to_string(id) + " has no row with a file in '" + sounds.name + "'");
    }

    void sounds(const SourceTable& sounds, const SourceTable& dancers, const SourceTable& levels) const {
        if (rows(sounds) < kSoundRows)
            throw ContentError(sounds.pos, "'" + sounds.name + "' needs " + std::to_string(kSoundRows) +
                                               " rows (the sound ids 0 to " + std::to_string(kSoundRows - 1) +
                                               " the game plays), it has " + std::to_string(rows(sounds)));
        // A row with a negative file passes here, as ids may go unused; rows that are needed are
        // tested further down.
        for (int r = 0; r < rows(sounds); ++r) {
            const int32_t file = cell(sounds, r, 0);
            if (file >= 0 && !resourceExists(file))
                throw rowError(sounds, r, 0, "sound file " + std::to_string(file) + " does not exist");
        }
        // The level's music runs the beat clock from its first sample: a fade-in would hide the
        // first beats.
        for (int r : {0, 1})
            if (cell(sounds, r, 1) > 1)
                throw rowError(sounds, r, 1, "music must start without a fade-in (0 or 1 ticks)");
        for (const FixedSound& f : kFixedSounds)
            if (cell(sounds, f.id, 0) < 0)
                throw rowError(sounds, f.id, 0, std::string(f.what) + " needs its sound file");
        for (int r : {14, 15})
            if ((cell(sounds, r, 6) & 2) == 0)
                throw rowError(sounds, r, 6, "a crowd loop must loop (flag 2)");
        // A dancer may have no sound, written -1, while a cell of the crowd shouts must always
        // name one.
        for (int r = 0; r < rows(dancers); ++r) soundRow(sounds, dancers, r, 2, true);
        const SourceTable& shouts = need(kCrowdShouts, "crowd shouts", 1, 1);
        for (int r = 0; r < rows(shouts); ++r)
            for (int c = 0; c < shouts.columns; ++c) soundRow(sounds, shouts, r, c, false);
        // The sound events of the levels' timelines and of the outros.
        std::vector<int32_t> timelines = {2573, 2603, 2523};
        // Levels may share a timeline; it is then simply checked again.
        for (int r = 0; r < rows(levels); ++r) timelines.push_back(cell(levels, r, 1));
        for (int32_t id : timelines) {
            const SourceTable* t = byId(id);
            // The levels' timelines already passed this test in levels(), so only one of the three
            // outros listed above can be skipped here.
            if (!t || t->typeCode != core::pack::INTS || t->columns < 9) continue;
            for (int r = 0; r < rows(*t); ++r)
                if (cell(*t, r, 1) == 1) soundRow(sounds, *t, r, 4, false);
        }
    }

    void run() const {
        // A content without the levels is no game (tools' and tests' small packs).
        if (!byId(kLevels)) return;
        const SourceTable& d = need(kDancers, "dancers", kDancerColumns, kMinDancers);
        // One row is enough for need(), since levels() itself insists on the exact count and has
        // its own message; locations and achievements work the same way.
        const SourceTable& l = need(kLevels, "levels", 10, 1);
        levels(l, d);
        const SourceTable& loc = need(kLocations, "locations", 10, 1);
        locations(loc);
        achievements(need(kAchievements, "achievements", 4, 1));
        // The locations and dancers go in as well, because their cells decide which rows of the
        // unlocks are needed.
        unlocks(need(kUnlocks, "unlocks", 3, 1), loc, d);
        tracks(need(kTracks, "tracks", 4, 1));
        flow();
        sounds(need(kSounds, "sounds", 7, 1), d, l);
    }
};

}  // namespace

// The inner braces initialise the SourceTableView base with the set; the checker adds no data
// members of its own.
void checkGameContent(const ContentSet& set) { GameChecker{{set}}.run(); }

ContentStage gameContentStage() {
    ContentStage stage;
    stage.name = "game";
    // The scores are filled in on the resolved set, and the check is left to emit so that it sees
    // the tables with them.
    stage.resolved = [](BuildContext& ctx) { fillMedalScores(ctx.set); };
    stage.emit = [](BuildContext& ctx) { checkGameContent(ctx.set); };
    return stage;
}

}  // namespace respack
