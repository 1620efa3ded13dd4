/*
 * Cross-checks the tables the GL renderer reads and throws a ContentError at the first broken
 * rule, changing nothing. Each table is looked up by id and its column count is confirmed first,
 * because the row checks index a flat cell array with that count as the stride. Tables that are
 * pointed at come before those that point at them: the materials are checked against the pass
 * table, the lights against the material table. The build reaches all this through the emit hook
 * of the stage.
 */
#include "RendererContent.h"

#include <string_view>

#include "BackgroundContent.h"
#include "core/resources/PackFormat.h"
#include "render3d/opengles/MaterialHash.h"

namespace respack {

namespace {
// These counts double as strides: column c of row r is cells[r * columns + c]. A changed count
// therefore moves every column number used in the checks below.
constexpr int kStateColumns = 3, kStateRows = 9;
constexpr int kMaterialColumns = 6, kPassColumns = 29, kObjectColumns = 5, kLightColumns = 15;
constexpr int32_t GL_NEAREST = 0x2600, GL_LINEAR = 0x2601, GL_DST_ALPHA = 0x0304,
                  GL_ONE_MINUS_DST_ALPHA = 0x0305;

// The first table with the id wins. The pointer leads into set.tables, so it holds only while that
// container stays unchanged. A null result means the table is absent, and the caller decides
// whether that is an error.
const SourceTable* findTable(const ContentSet& set, int id) {
    for (const auto& t : set.tables)
        if (t.id == id) return &t;
    return nullptr;
}

// Points at the first cell of the row. A row that is absent or has no cells falls back to the
// position of the table, so an error can be raised for either.
SourcePos rowPos(const SourceTable& t, std::size_t row) {
    return row < t.rows.size() && !t.rows[row].empty() ? t.rows[row][0].pos : t.pos;
}

// rowNames may be shorter than rows, and a row beyond its end counts as unnamed. Row 3 named
// "glow" of a table "mat" gives "mat row 3 (glow): ", without a name "mat row 3: ".
std::string rowName(const SourceTable& t, std::size_t r) {
    std::string name = r < t.rowNames.size() ? t.rowNames[r] : "";
    return std::string(t.name) + " row " + std::to_string(r) + (name.empty() ? "" : " (" + name + ")") + ": ";
}

// A missing table is reported at `where`, since it has no position of its own, a wrong width at
// the table itself. The width must match exactly, or the strides of the row checks would read the
// wrong cells.
const SourceTable& require(const ContentSet& set, int id, const char* what, int columns,
                           const SourcePos& where) {
    const SourceTable* t = findTable(set, id);
    if (!t) throw ContentError(where, std::string(what) + " " + std::to_string(id) + " is missing");
    if (t->columns != columns)
        throw ContentError(t->pos, std::string(what) + " " + std::to_string(id) + " needs " +
                                       std::to_string(columns) + " columns, not " +
                                       std::to_string(t->columns));
    return *t;
}

bool isTexture(uint16_t code) {
    // Only the low 13 bits take part in the comparison, so a code with any of its top three bits
    // set counts the same as one without them.
    code &= 0x1FFF;
    return code >= core::pack::TEXTURE_RAW && code <= core::pack::TEXTURE_COMPRESSED;
}

void checkStates(const SourceTable& t) {
    if (t.placement.kind == Placement::SubPack)
        throw ContentError(t.pos, "GL state table " + std::to_string(t.id) +
                                      " must stay resident: the renderer writes its enabled column, so it "
                                      "cannot sit in a sub-pack");
    // More rows than the nine are accepted. The loop below covers the extra ones too, for instance
    // cells[29] for row 9.
    if (t.rows.size() < kStateRows)
        throw ContentError(t.pos, "GL state table " + std::to_string(t.id) + " needs the " +
                                      std::to_string(kStateRows) + " states the renderer switches, not " +
                                      std::to_string(t.rows.size()));
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        if (t.cells[r * kStateColumns + 2] != 0)
            throw ContentError(rowPos(t, r),
                               rowName(t, r) + "column 2 (enabled) must start at 0, as GL's state does");
}

// Columns 13 to 18 come in pairs, one column for each of the two texture units: 13 and 14 the
// texture, 15 and 16 the coordinate set, 17 and 18 the mag filter. Subtracting the first column of
// a pair gives the unit for the message, so column 18 is unit 1.
void checkPasses(const BuildContext& ctx, const SourceTable& t) {
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const int32_t* row = &t.cells[r * kPassColumns];
        const SourcePos pos = rowPos(t, r);
        const std::string which = rowName(t, r);
        for (int c : {15, 16})
            if (row[c] != 0 && row[c] != 1)
                throw ContentError(pos, which + "texture-coordinate set " + std::to_string(row[c]) +
                                            " of unit " + std::to_string(c - 15) + " is not 0 or 1");
        for (int c : {17, 18})
            if (row[c] != GL_NEAREST && row[c] != GL_LINEAR)
                throw ContentError(pos, which + "mag filter of unit " + std::to_string(c - 17) +
                                            " must be GL_NEAREST or GL_LINEAR, not " +
                                            std::to_string(row[c]));
        // Without alpha bits in the framebuffer GL takes the destination's alpha as 1, so these
        // two factors would be constants, 1 and 0, instead of a blend.
        for (int c : {7, 8})
            if (row[c] == GL_DST_ALPHA || row[c] == GL_ONE_MINUS_DST_ALPHA)
                throw ContentError(pos, which + "blend factor " + std::to_string(row[c]) +
                                            " reads the destination's alpha, which the framebuffer has not");
        // Zero and negative values name no texture resource and skip the lookup. Zero means that
        // the unit is on without a binding, which is why resource 0 is checked separately in
        // checkRendererContent.
        for (int c : {13, 14})
            if (row[c] > 0 && !isTexture(ctx.pack.codeOf(row[c])))
                throw ContentError(pos, which + "texture of unit " + std::to_string(c - 13) +
                                            " names resource " + std::to_string(row[c]) +
                                            ", which is no texture");
    }
}

void checkMaterials(const SourceTable& t, const SourceTable& passes) {
    const int passCount = static_cast<int>(passes.rows.size());
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const int32_t* row = &t.cells[r * kMaterialColumns];
        const SourcePos pos = rowPos(t, r);
        const std::string which = rowName(t, r);
        const std::string& name = r < t.rowNames.size() ? t.rowNames[r] : std::string();
        // Rows without a name skip the hash check, as there is nothing to compare column 0 with.
        // The message prints the expected hash so that it can be copied into the source.
        if (!name.empty() && row[0] != render3d::opengles::materialNameHash(std::string_view(name)))
            throw ContentError(
                pos, which + "column 0 must be the hash of the name '" + name + "', " +
                         std::to_string(render3d::opengles::materialNameHash(std::string_view(name))));
        // The pass list runs from column 2 to 5 and ends at the first negative value. With 3, 7,
        // -1, 99 in these columns, 3 and 7 must lie inside the pass table, while 99 is not looked
        // at.
        for (int c = 2; c < kMaterialColumns && row[c] >= 0; ++c)
            if (row[c] >= passCount)
                throw ContentError(pos, which + "pass " + std::to_string(row[c]) +
                                            " is outside the pass table " + std::to_string(passes.id) + " (" +
                                            std::to_string(passCount) + " passes)");
    }
}

void checkLights(const SourceTable& t, const SourceTable& materials) {
    const int materialCount = static_cast<int>(materials.rows.size());
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const int32_t* row = &t.cells[r * kLightColumns];
        // Column 13 counts as a material row only when column 0 is 2. Other lights may hold any
        // value there.
        if (row[0] == 2 && (row[13] < 0 || row[13] >= materialCount))
            throw ContentError(rowPos(t, r), rowName(t, r) + "material " + std::to_string(row[13]) +
                                                 " of the projected light is outside the material table " +
                                                 std::to_string(materials.id));
    }
}
}  // namespace

void checkRendererContent(const BuildContext& ctx) {
    const SourcePos where{ctx.contentDir.string(), 0};
    // This comes before the early return below, so it also binds content that has no renderer
    // tables.
    if (isTexture(ctx.pack.codeOf(0)))
        throw ContentError(ctx.placed.count(0) ? ctx.placed.at(0) : where,
                           "resource 0 must not be a texture: a pass's texture 0 means 'on without binding'");
    // Content without the GL state table has no renderer (small test sets); with it, every table the
    // renderer reads must be there.
    if (!findTable(ctx.set, kGLStateTable)) return;
    checkStates(require(ctx.set, kGLStateTable, "GL state table", kStateColumns, where));
    const SourceTable& passes = require(ctx.set, kPassTable, "pass table", kPassColumns, where);
    checkPasses(ctx, passes);
    const SourceTable& materials =
        require(ctx.set, kMaterialTable, "material table", kMaterialColumns, where);
    checkMaterials(materials, passes);
    // Looked up without require(), which wants an exact width: this table may have more than five
    // columns.
    const SourceTable* objects = findTable(ctx.set, kObjectDefinitionTable);
    if (!objects)
        throw ContentError(
            where, "object definition table " + std::to_string(kObjectDefinitionTable) + " is missing");
    if (objects->columns < kObjectColumns)
        throw ContentError(objects->pos,
                           "object definition table needs at least 5 columns (unused box flags mesh type)");
    // Row kBeltObject is 14 and rows count from 0, so at least 15 rows are needed.
    if (objects->rows.size() <= kBeltObject)
        throw ContentError(objects->pos,
                           "object definition table needs row " + std::to_string(kBeltObject) + ", the belt");
    checkLights(require(ctx.set, kLightTable, "light table", kLightColumns, where), materials);
}

// Only emit is set. A ContentError thrown by the checks passes through the lambda to whoever runs
// the stage.
ContentStage rendererContentStage() {
    ContentStage stage;
    stage.name = "renderer";
    stage.emit = [](BuildContext& ctx) { checkRendererContent(ctx); };
    return stage;
}

}  // namespace respack
