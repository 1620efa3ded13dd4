/*
 * Builds the demo stage's meshes from code and checks the tables that refer to them, before and
 * after packing. A shape function feeds quads to a Builder, which packs them into 20-byte vertices
 * and index ranges; meshGenerator then serialises and checks the result as a byte block.
 * checkStageContent works on the parsed source tables during the build, throwing at the first bad
 * cell. verifyMeshResources works on the finished res.bin and collects its findings as text.
 */
#include "StageContent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "BackgroundContent.h"
#include "Dump.h"
#include "SkyContent.h"
#include "SourceTableView.h"
#include "render3d/opengles/Mesh11.h"

namespace respack {

// The names meshGenerator accepts. A new shape needs an entry here and a branch in stageMesh:
// without the first it is refused, without the second stageMesh throws.
const std::vector<std::string> kStageShapes = {"floor", "backdrop", "speaker", "pillar", "dome"};

namespace {

using Vec = std::array<float, 3>;
// Bytes per vertex: position at 0, normal at 6, uv at 10, colour at 16. Bytes 9, 14 and 15 are
// padding and stay zero.
constexpr int kStride = 20;
// Positions are stored in eighths of a unit, so an int16 reaches from -4096 to 4095.875 around the
// mesh centre.
constexpr float kPositionScale = 1.0f / 8;
constexpr float kUVScale = 1.0f / 4096;
constexpr const char* kMaterial = "stage";

struct Vertex {
    Vec p, n;
    float u, v;
    uint32_t rgba;  // 0xRRGGBBAA
};

// Throws instead of wrapping, so a mesh too large for its scale fails the build rather than coming
// out folded.
int16_t toShort(float v) {
    const float r = std::round(v);
    if (r < -32768 || r > 32767) throw Error("mesh: stored value " + std::to_string(v) + " outside int16");
    return static_cast<int16_t>(r);
}

// Collects vertices and triangles per sub-mesh, then lays them out.
class Builder {
  public:
    // Marks where the next sub-mesh's indices begin. Call it before the quads that belong to it,
    // since quads added before the first call fall in no sub-mesh's range.
    void subMesh() { mSub.push_back(static_cast<int32_t>(mIndices.size())); }
    // A quad a, b, c, d counter-clockwise seen from its front.
    void quad(const Vec& a, const Vec& b, const Vec& c, const Vec& d, uint32_t rgba) {
        // The normal is the cross product of edges a-b and a-d, so c must lie in the same plane.
        // The edges must not be parallel or zero, or the length divided by is 0.
        Vec e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        Vec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& x : n) x /= len;
        // Indices are 16-bit, so one Builder can address 65536 vertices; the largest shape here,
        // the floor, uses 64 x 4 = 256. Quads share no vertices, which lets each keep its own flat
        // normal and colour.
        const auto base = static_cast<uint16_t>(mVertices.size());
        mVertices.push_back({a, n, 0, 0, rgba});
        mVertices.push_back({b, n, 1, 0, rgba});
        mVertices.push_back({c, n, 1, 1, rgba});
        mVertices.push_back({d, n, 0, 1, rgba});
        for (int i : {0, 1, 2, 0, 2, 3}) mIndices.push_back(static_cast<uint16_t>(base + i));
    }
    // Packs what was collected; the Builder itself is unchanged. With leafTriangles 0 the
    // sub-meshes get no bounding trees and cullMode keeps its default.
    MeshData build(int leafTriangles) const {
        MeshData m;
        m.flags = 0x2 | 0x4 | 0x8 | 0x20;
        m.vertexCount = static_cast<int32_t>(mVertices.size());
        m.indices = mIndices;
        m.stride = kStride;
        Vec lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (const auto& v : mVertices)
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], v.p[c]);
                hi[c] = std::max(hi[c], v.p[c]);
            }
        // Centring makes the most of the int16 range, and whole-number centres keep coordinates
        // that are multiples of 1/8 exact. The backdrop's y runs 0 to 1400, so its centre is 700
        // and y = 350 is stored as -2800.
        const Vec centre{std::round((lo[0] + hi[0]) / 2), std::round((lo[1] + hi[1]) / 2),
                         std::round((lo[2] + hi[2]) / 2)};
        // The second number of each attribute is its byte offset and must match where the loop
        // below writes it. The position's scale and bias undo the packing: stored value times
        // scale plus centre.
        m.position = {3, 0, {kPositionScale, centre[0], centre[1], centre[2]}};
        m.normal = {2, 6, {}};
        m.uv0 = {3, 10, {kUVScale, 0, 0, 0}};
        m.uv1 = {0, 0, {1, 0, 0, 0}};
        m.colour = {8, 16, {}};
        for (const auto& v : mVertices) {
            std::array<uint8_t, kStride> b{};
            // Writes the low byte first.
            auto put16 = [&](int at, int16_t x) {
                b[at] = static_cast<uint8_t>(x & 0xFF);
                b[at + 1] = static_cast<uint8_t>((x >> 8) & 0xFF);
            };
            for (int c = 0; c < 3; ++c) put16(2 * c, toShort((v.p[c] - centre[c]) / kPositionScale));
            // Unit normals map to -127..127, so a component of -1 is stored as the byte 0x81.
            for (int c = 0; c < 3; ++c)
                b[6 + c] = static_cast<uint8_t>(static_cast<int8_t>(std::round(v.n[c] * 127)));
            put16(10, toShort(v.u / kUVScale));
            put16(12, toShort(v.v / kUVScale));
            // Takes the colour from its high byte down: 0x203A78FF becomes 20 3A 78 FF, in the
            // order red, green, blue, alpha.
            for (int c = 0; c < 4; ++c) b[16 + c] = static_cast<uint8_t>(v.rgba >> (24 - 8 * c));
            m.vertexData.insert(m.vertexData.end(), b.begin(), b.end());
        }
        // A sub-mesh ends where the next starts, the last at the end of the indices. The speaker's
        // sides take indices 0 to 95 and its caps 96 to 143.
        for (std::size_t s = 0; s < mSub.size(); ++s) {
            const int32_t end = s + 1 < mSub.size() ? mSub[s + 1] : static_cast<int32_t>(mIndices.size());
            m.subMeshes.push_back({kMaterial, mSub[s], end - mSub[s], {}});
        }
        // Needs the vertex data, attributes and sub-meshes filled in above. Ranges are passed in
        // triangles, not indices: the speaker's caps start at triangle 32 and count 16.
        if (leafTriangles > 0) {
            // Boxes in the object space the camera culls in: after the bias.
            m.cullMode = 1;
            const auto positions = meshPositions(m);
            for (auto& s : m.subMeshes)
                s.tree = buildBoundingTree(positions, m.indices, s.firstIndex / 3, s.indexCount / 3,
                                           leafTriangles);
        }
        return m;
    }

  private:
    std::vector<Vertex> mVertices;
    std::vector<uint16_t> mIndices;
    std::vector<int32_t> mSub;
};

// The floor: 8 x 8 tiles in two blues on y = 0, 2400 units square, facing up.
MeshData floorMesh() {
    Builder b;
    b.subMesh();
    constexpr int kTiles = 8;
    constexpr float kSize = 2400, kTile = kSize / kTiles;
    for (int i = 0; i < kTiles; ++i)
        for (int j = 0; j < kTiles; ++j) {
            const float x0 = -kSize / 2 + i * kTile, z0 = -kSize / 2 + j * kTile;
            const float x1 = x0 + kTile, z1 = z0 + kTile;
            // Going along z first and then x makes the cross product point to +y; the other order
            // would turn the floor face down.
            b.quad({x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0},
                   (i + j) % 2 ? 0x203A78FFu : 0x2B4FA0FFu);
        }
    return b.build(0);
}

// The backdrop: a wall 3200 wide and 1400 high at z = 1600, facing the floor's centre, in
// bands that darken upward.
MeshData backdropMesh() {
    Builder b;
    b.subMesh();
    constexpr int kBands = 4;
    constexpr float kHalf = 1600, kHeight = 1400, kZ = 1600;
    for (int i = 0; i < kBands; ++i) {
        const float y0 = kHeight * i / kBands, y1 = kHeight * (i + 1) / kBands;
        // Red falls 0x60, 0x4C, 0x38, 0x24 and blue stays 0x30 above it. Six or more bands would
        // take the shade below zero and wrap it.
        const auto shade = static_cast<uint32_t>(0x60 - 0x14 * i);
        // Runs from +x to -x so that the normal is -z, towards the floor.
        b.quad({kHalf, y0, kZ}, {-kHalf, y0, kZ}, {-kHalf, y1, kZ}, {kHalf, y1, kZ},
               (shade << 24) | (0x18u << 16) | ((shade + 0x30) << 8) | 0xFF);
    }
    return b.build(0);
}

// A speaker cabinet left of centre: a box 320 x 560 x 320 whose faces are 2 x 2 quads, the sides
// in one sub-mesh and the top and bottom in another, each with a bounding tree of leaves of at
// most four triangles.
MeshData speakerMesh() {
    Builder b;
    const Vec lo{-1060, 0, 740}, hi{-740, 560, 1060};
    const uint32_t body = 0x2A2A30FFu, cap = 0x505058FFu;
    // Face of the box on the axis `axis` at side `s` (0 low, 1 high), split 2 x 2.
    auto face = [&](int axis, int s, uint32_t rgba) {
        // Taking the next two axes cyclically makes u cross v point along +axis, which the winding
        // below relies on. For axis 1, u is z and v is x.
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                auto at = [&](float fu, float fv) {
                    Vec p{};
                    p[axis] = s ? hi[axis] : lo[axis];
                    p[u] = lo[u] + (hi[u] - lo[u]) * (i + fu) / 2;
                    p[v] = lo[v] + (hi[v] - lo[v]) * (j + fv) / 2;
                    return p;
                };
                // Counter-clockwise from outside: u then v on the high side, v then u on the low.
                if (s)
                    b.quad(at(0, 0), at(1, 0), at(1, 1), at(0, 1), rgba);
                else
                    b.quad(at(0, 0), at(0, 1), at(1, 1), at(1, 0), rgba);
            }
    };
    b.subMesh();
    // Axes 0 and 2 give the four sides; axis 1, the vertical, goes into the second sub-mesh.
    for (int axis : {0, 2})
        for (int s : {0, 1}) face(axis, s, body);
    b.subMesh();
    for (int s : {0, 1}) face(1, s, cap);
    return b.build(4);
}

// A light pillar right of centre: an octagonal prism of radius 120 and height 720, drawn by ranges.
MeshData pillarMesh() {
    // Only the eight sides are built, with no quads for the two ends. Each quad goes up at p0 and
    // down at p1, which turns its normal away from the axis.
    Builder b;
    b.subMesh();
    constexpr int kSides = 8;
    constexpr float kR = 120, kH = 720, kX = 900, kZ = 900, kPi = 3.14159265358979f;
    for (int i = 0; i < kSides; ++i) {
        const float a0 = 2 * kPi * i / kSides, a1 = 2 * kPi * (i + 1) / kSides;
        const Vec p0{kX + kR * std::cos(a0), 0, kZ + kR * std::sin(a0)};
        const Vec p1{kX + kR * std::cos(a1), 0, kZ + kR * std::sin(a1)};
        b.quad(p0, {p0[0], kH, p0[2]}, {p1[0], kH, p1[2]}, p1, i % 2 ? 0xC8B040FFu : 0xE0D070FFu);
    }
    return b.build(0);
}

}  // namespace

MeshData stageMesh(const std::string& shape) {
    if (shape == "floor") return floorMesh();
    if (shape == "backdrop") return backdropMesh();
    if (shape == "speaker") return speakerMesh();
    if (shape == "pillar") return pillarMesh();
    if (shape == "dome") return skyDomeMesh();
    throw Error("no stage mesh shape \"" + shape + "\"");
}

// Any Error from building, packing or checking the mesh is rethrown with the generator line's
// position, so the message leads back to the source.
Entry meshGenerator(const SourceGenerator& g, BuildContext&) {
    auto it = g.args.find("shape");
    if (it == g.args.end() ||
        std::find(kStageShapes.begin(), kStageShapes.end(), it->second) == kStageShapes.end()) {
        std::string known;
        for (const auto& s : kStageShapes) known += (known.empty() ? "" : " ") + s;
        throw ContentError(g.pos, "shape=SHAPE needs one of: " + known);
    }
    try {
        MeshData mesh = stageMesh(it->second);
        // material=NAME draws every sub-mesh with another material.
        if (auto material = g.args.find("material"); material != g.args.end())
            for (auto& s : mesh.subMeshes) s.material = material->second;
        std::vector<uint8_t> bytes = writeMesh(mesh);
        // Checks the serialised bytes, with the same function verifyMeshResources later applies to
        // the pack.
        checkMesh(bytes);
        return Entry::byteBlock(std::move(bytes));
    } catch (const Error& e) {
        throw ContentError(g.pos, e.what());
    }
}

// Two independent checks: objects of type 1 must name a generated mesh, and stage cells must name
// existing object rows. It only reads the context.
void checkStageContent(const BuildContext& ctx) {
    SourceTableView view{ctx.set};
    const SourceTable* objects = view.byId(kObjectDefinitionTable);
    if (!objects) return;  // the renderer checks report it
    std::set<int> meshes;
    for (const auto& g : ctx.set.generators)
        if (g.kind == "mesh") meshes.insert(g.id);
    const int objectRows = SourceTableView::rows(*objects);
    // The loop reads columns 3 (resource) and 4 (type), so a narrower table skips it; the stage
    // table is still checked.
    if (objects->columns >= 5)
        for (int r = 0; r < objectRows; ++r) {
            const int32_t mesh = SourceTableView::cell(*objects, r, 3);
            // A negative resource id counts as no mesh and passes.
            if (SourceTableView::cell(*objects, r, 4) == 1 && mesh >= 0 && !meshes.count(mesh))
                throw ContentError(SourceTableView::pos(*objects, r, 3),
                                   "object " + std::to_string(r) + " of type 1 names resource " +
                                       std::to_string(mesh) + ", which no 'gen mesh' line makes");
        }
    const SourceTable* stage = view.byId(kStageTable);
    if (!stage) return;
    // Must precede the loop, which reads kStageColumns cells from every row.
    if (stage->columns != kStageColumns)
        throw ContentError(stage->pos, "the stage table needs 10 columns (nine parts and the extra model)");
    for (int r = 0; r < SourceTableView::rows(*stage); ++r)
        for (int c = 0; c < kStageColumns; ++c) {
            const int32_t v = SourceTableView::cell(*stage, r, c);
            // -1 means no part. With 12 object rows, 0 to 11 are accepted and 12 is refused.
            if (v < -1 || v >= objectRows)
                throw ContentError(SourceTableView::pos(*stage, r, c),
                                   "stage part " + std::to_string(v) +
                                       " is no row of the object definition table " +
                                       std::to_string(kObjectDefinitionTable) + " (" +
                                       std::to_string(objectRows) + " rows) nor none");
        }
}

ContentStage stageContentStage() {
    ContentStage stage;
    stage.name = "stage";
    stage.emit = [](BuildContext& ctx) { checkStageContent(ctx); };
    return stage;
}

// Repeats the mesh check on the built pack. Bad meshes are listed rather than thrown, so one run
// can report several.
std::vector<std::string> verifyMeshResources(const std::filesystem::path& dir) {
    std::vector<std::string> problems;
    std::ifstream file(dir / "res.bin", std::ios::binary);
    std::vector<uint8_t> pack((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<EntryInfo> entries;
    try {
        entries = readEntries(pack, FileKind::Pack, kObjectDefinitionTable);
    } catch (const std::exception&) {
        return problems;  // the pack check reports it
    }
    if (entries.size() <= static_cast<std::size_t>(kObjectDefinitionTable)) return problems;
    const EntryInfo& table = entries[static_cast<std::size_t>(kObjectDefinitionTable)];
    if ((table.word & CODE_MASK) != INTS || table.width < 5) return problems;
    for (int32_t r = 0; r < table.height; ++r) {
        // Values lie row by row: with width 5, row 2 column 3 is value 13.
        const auto at = [&](int c) { return table.values[static_cast<std::size_t>(r * table.width + c)]; };
        const int64_t id = at(3);
        // Selects the same objects as checkStageContent: type 1 with a resource id that is not
        // negative.
        if (at(4) != 1 || id < 0) continue;
        const std::string name = "object " + std::to_string(r) + " mesh (" + std::to_string(id) + ")";
        std::vector<EntryInfo> one;
        try {
            // The pack is read again for each object, this time asking for its mesh entry. A
            // failure ends the whole check but keeps the problems found so far.
            one = readEntries(pack, FileKind::Pack, static_cast<int32_t>(id));
        } catch (const std::exception&) {
            return problems;
        }
        // The size test comes first because the other two index the list with the id.
        if (static_cast<std::size_t>(id) >= one.size() ||
            (one[static_cast<std::size_t>(id)].word & CODE_MASK) != BYTES ||
            (one[static_cast<std::size_t>(id)].word & (FLAG_SUBPACK | FLAG_OWNFILE))) {
            problems.push_back(name + ": not a byte block in res.bin");
            continue;
        }
        std::vector<uint8_t> bytes;
        // Values are held as 64-bit integers; the cast keeps the low 8 bits, so -1 and 255 both
        // give 0xFF.
        for (int64_t v : one[static_cast<std::size_t>(id)].values) bytes.push_back(static_cast<uint8_t>(v));
        try {
            checkMesh(bytes);
        } catch (const Error& e) {
            problems.push_back(name + ": " + e.what());
        }
    }
    return problems;
}

}  // namespace respack
