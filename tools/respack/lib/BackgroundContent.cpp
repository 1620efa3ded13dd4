/*
 * Checks the background table's references while the content is being built. The stage's emit step
 * runs checkBackgroundContent, which looks up the tables in the content set and throws at the
 * first row that breaks a rule; content without a background table passes.
 */
#include "BackgroundContent.h"

namespace respack {

namespace {
const SourceTable* findTable(const ContentSet& set, int id) {
    for (const auto& t : set.tables)
        if (t.id == id) return &t;
    return nullptr;
}

// Falls back to the table's own position when the row is missing or has no cells.
SourcePos rowPos(const SourceTable& t, std::size_t row) {
    return row < t.rows.size() && !t.rows[row].empty() ? t.rows[row][0].pos : t.pos;
}
}  // namespace

void checkBackgroundContent(const BuildContext& ctx) {
    const SourceTable* t = findTable(ctx.set, kBackgroundTable);
    if (!t) return;
    if (t->columns != 5)
        throw ContentError(t->pos, "background table needs 5 columns (flags colour image sky scale), not " +
                                       std::to_string(t->columns));
    const SourceTable* objects = findTable(ctx.set, kObjectDefinitionTable);
    for (std::size_t r = 0; r < t->rows.size(); ++r) {
        // Cells lie row after row in one array; the stride of 5 relies on the column check above.
        const int32_t* row = &t->cells[r * 5];
        const int32_t flags = row[0], image = row[2], sky = row[3];
        const SourcePos pos = rowPos(*t, r);
        const std::string which = "background row " + std::to_string(r) + ": ";
        // Negative flags fail here too, as their high bits are set.
        if (flags & ~15)
            throw ContentError(
                pos, which + "flags " + std::to_string(flags) + " hold bits other than 1, 2, 4 and 8");
        if ((flags & 2) && !ctx.placed.count(image))
            throw ContentError(
                pos, which + "flag 2 names image " + std::to_string(image) + ", which does not exist");
        // The sky cell is a row number under flag 4 but a resource id under flag 8. A row with
        // both flags has to satisfy both checks with the same number.
        if ((flags & 4) && (!objects || sky < 0 || sky >= static_cast<int>(objects->rows.size())))
            throw ContentError(pos, which + "flag 4 names sky object " + std::to_string(sky) +
                                        ", which is no row of the object definition table " +
                                        std::to_string(kObjectDefinitionTable));
        if ((flags & 8) && !ctx.placed.count(sky))
            throw ContentError(
                pos, which + "flag 8 names scene table " + std::to_string(sky) + ", which does not exist");
    }
}

ContentStage backgroundContentStage() {
    ContentStage stage;
    stage.name = "backgrounds";
    stage.emit = [](BuildContext& ctx) { checkBackgroundContent(ctx); };
    return stage;
}

}  // namespace respack
