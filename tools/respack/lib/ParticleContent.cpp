/*
 * Checks the sprite entry table and the particle definition table against each other and against
 * the rest of the content set, throwing a ContentError at the first fault. The stage's emit step
 * hands the build context to checkParticleContent, which reads the tables through a
 * SourceTableView and changes nothing. Sprite entries are checked first; their row count is then
 * the limit for the sprite references in the definitions.
 */
#include "ParticleContent.h"

#include "RendererContent.h"
#include "SourceTableView.h"
#include "render3d/ParticleSystem3D.h"

namespace respack {

using render3d::ParticleSystem3D;

namespace {
// Gives the position of the row's first cell, or of the whole table when the row is past the end
// or has no cells.
SourcePos rowPos(const SourceTable& t, int row) {
    return row < SourceTableView::rows(t) && !t.rows[static_cast<std::size_t>(row)].empty()
               ? SourceTableView::pos(t, row, 0)
               : t.pos;
}
}  // namespace

void checkParticleContent(const BuildContext& ctx) {
    const SourceTableView view{ctx.set};
    const SourceTable* sprites = view.byId(kSpriteEntryTable);
    const SourceTable* defs = view.byId(kParticleDefinitionTable);
    if (!sprites && !defs) return;
    if (!sprites || !defs)
        throw ContentError((sprites ? sprites : defs)->pos,
                           "the sprite entry table " + std::to_string(kSpriteEntryTable) +
                               " and the particle definition table " +
                               std::to_string(kParticleDefinitionTable) + " come together");
    if (sprites->columns != ParticleSystem3D::SPRITE_ENTRY_INTS)
        throw ContentError(sprites->pos, "sprite entry table needs 6 columns (texture u v w h pass), not " +
                                             std::to_string(sprites->columns));
    // With no pass table passCount is 0, so the pass test below refuses the first entry that gets
    // that far.
    const SourceTable* passes = view.byId(kPassTable);
    const int passCount = passes ? SourceTableView::rows(*passes) : 0;
    const int entries = SourceTableView::rows(*sprites);
    for (int r = 0; r < entries; ++r) {
        const std::string which = "sprite entry " + std::to_string(r) + ": ";
        const int32_t texture = SourceTableView::cell(*sprites, r, 0);
        // A negative number stands for no texture and passes; 0 is refused, and a positive id must
        // be among the placed resources.
        if (texture == 0 || (texture > 0 && !ctx.placed.count(texture)))
            throw ContentError(rowPos(*sprites, r), which + "texture " + std::to_string(texture) +
                                                        " does not exist (write none for no texture)");
        for (int c = 1; c <= 4; ++c) {
            const int32_t v = SourceTableView::cell(*sprites, r, c);
            if (v < 0 || v > 1024)
                throw ContentError(SourceTableView::pos(*sprites, r, c),
                                   which + "u, v, w and h are in 0..1024, not " + std::to_string(v));
        }
        const int32_t pass = SourceTableView::cell(*sprites, r, 5);
        if (pass < 0 || pass >= passCount)
            throw ContentError(SourceTableView::pos(*sprites, r, 5), which + "pass " + std::to_string(pass) +
                                                                         " is no row of the pass table " +
                                                                         std::to_string(kPassTable));
    }
    if (defs->columns != ParticleSystem3D::DEFINITION_COLUMNS)
        throw ContentError(
            defs->pos, "particle definition table needs 27 columns, not " + std::to_string(defs->columns));
    // Lets checkDefinition ask for a table's columns and rows by id; -1, -1 marks an id with no
    // table, which differs from a table with no rows.
    const auto size = [&](int32_t id) -> std::pair<int32_t, int32_t> {
        const SourceTable* t = view.byId(id);
        if (!t) return {-1, -1};
        return {t->columns, SourceTableView::rows(*t)};
    };
    const int rows = SourceTableView::rows(*defs);
    for (int r = 0; r < rows; ++r) {
        // cells is one flat run of values, so with 27 columns row 2 starts at index 54; the column
        // test above makes this stride right.
        const int32_t* d = &defs->cells[static_cast<std::size_t>(r) * ParticleSystem3D::DEFINITION_COLUMNS];
        const std::string which = "particle definition " + std::to_string(r) + ": ";
        std::string why = ParticleSystem3D::checkDefinition(d, rows, entries, size);
        if (!why.empty()) throw ContentError(rowPos(*defs, r), which + why);
        if (d[ParticleSystem3D::D_SEQUENCE] >= 0) {
            const SourceTable* seq = view.byId(d[ParticleSystem3D::D_SEQUENCE]);
            for (int32_t v : seq->cells)
                if (v < 0 || v >= entries)
                    throw ContentError(seq->pos, "sprite sequence table " + std::to_string(seq->id) +
                                                     " names sprite entry " + std::to_string(v) + " of " +
                                                     std::to_string(entries));
        }
    }
}

// Sets an emit step alone, so ctx.set and ctx.placed must be filled by the time it runs.
ContentStage particleContentStage() {
    ContentStage stage;
    stage.name = "particles";
    stage.emit = [](BuildContext& ctx) { checkParticleContent(ctx); };
    return stage;
}

}  // namespace respack
