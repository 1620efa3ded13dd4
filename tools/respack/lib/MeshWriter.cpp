/*
 * Serialises a MeshData to the resource format, checks the result with the game's own reader, and
 * offers two helpers for preparing a mesh. meshPositions decodes the stored vertices, and
 * buildBoundingTree uses such positions to build the node list of a sub-mesh. The tree builder
 * reorders triangles in the index list, so it has to run before writeMesh stores those indices.
 * Its node size must also equal the mesh's nodeWords, by which writeMesh divides the tree into
 * nodes.
 */
#include "MeshWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>

#include "Entry.h"
#include "render3d/opengles/MaterialHash.h"
#include "render3d/opengles/Mesh11.h"

namespace respack {

namespace {

void f32(ByteWriter& out, float v) { out.i32(std::bit_cast<int32_t>(v)); }
// The mask keeps the two's complement bits, so -1 is written as 0xFFFF.
void i16(ByteWriter& out, int v) { out.u16(v & 0xFFFF); }

// Normals and colours are written without a bias; positions and both uv sets carry four floats.
void attribute(ByteWriter& out, const MeshAttribute& a, bool withBias) {
    out.u16(a.type);
    out.u16(a.offset);
    if (withBias)
        for (float v : a.bias) f32(out, v);
}

int32_t count(std::size_t n, const char* what) {
    if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw Error(std::string("mesh: too many ") + what);
    return static_cast<int32_t>(n);
}

}  // namespace

// Sections follow each other without a directory, so their order and padding are part of the
// format. The flag bits, not the lists' contents, decide whether an optional section is written: a
// list whose flag is clear is left out, and a set flag with an empty list writes a zero count.
std::vector<uint8_t> writeMesh(const MeshData& m) {
    ByteWriter out;
    out.i32(m.flags);
    out.i32(m.vertexCount);
    out.i32(count(m.indices.size(), "indices"));
    for (uint16_t i : m.indices) {
        // Low byte first, written by hand so that the order does not depend on the writer's u16.
        out.u8(i & 0xFF);
        out.u8(i >> 8);
    }
    // An odd index count gets two bytes of padding: 3 indices take 6 bytes and are filled up to 8.
    if (m.indices.size() & 1) out.u16(0);
    // Without indices this whole section, including the cull mode and the trees, is absent.
    if (!m.indices.empty()) {
        out.i32(count(m.subMeshes.size(), "sub-meshes"));
        // All the hashes come first, then all the names, both in sub-mesh order.
        for (const auto& s : m.subMeshes)
            out.i32(render3d::opengles::materialNameHash(std::string_view(s.material)));
        for (const auto& s : m.subMeshes) {
            if (s.material.size() > 65535) throw Error("mesh: material name longer than 65535 bytes");
            out.u16(static_cast<int>(s.material.size()));
            for (unsigned char c : s.material) {
                if (c == 0 || c > 0x7F)
                    throw Error("mesh: material \"" + s.material + "\" is not plain ASCII");
                out.u8(c);
            }
        }
        out.i32(count(m.skipped.size(), "skipped bytes"));
        out.raw(m.skipped);
        out.i32(m.cullMode);
        if (m.cullMode != 0)
            for (const auto& s : m.subMeshes) {
                // The node count is stored as a signed short, hence the limit. 30 ints at 10 words
                // a node make 3 nodes, and an empty tree passes as 0 nodes. Testing nodeWords
                // first avoids a division by zero.
                if (m.nodeWords <= 0 || s.tree.size() % static_cast<std::size_t>(m.nodeWords) != 0 ||
                    s.tree.size() / static_cast<std::size_t>(m.nodeWords) > 32767)
                    throw Error("mesh: sub-mesh \"" + s.material + "\": tree of " +
                                std::to_string(s.tree.size()) +
                                " ints is not a whole number of nodes up to 32767");
                out.i32(0);
                i16(out, m.nodeWords);
                i16(out, static_cast<int>(s.tree.size() / static_cast<std::size_t>(m.nodeWords)));
                for (int32_t v : s.tree) out.i32(v);
            }
        for (const auto& s : m.subMeshes) {
            out.i32(s.firstIndex);
            out.i32(s.indexCount);
        }
    }
    if (m.flags & 0x40) {
        // One count serves both lists, so they must be equally long.
        if (m.tangentFrames.size() != m.tangentVertices.size())
            throw Error("mesh: tangent frames and their vertices differ in number");
        out.i32(count(m.tangentVertices.size(), "tangent frames"));
        for (int16_t v : m.tangentVertices) i16(out, v);
        out.i32(0);
        for (const auto& q : m.tangentFrames)
            for (float v : q) f32(out, v);
    }
    if (m.flags & 0x80) {
        out.i32(count(m.islands.size(), "islands"));
        for (const auto& island : m.islands) {
            out.i32(count(island.vertices.size(), "island vertices"));
            for (int16_t v : island.vertices) i16(out, v);
            for (float v : island.centre) f32(out, v);
            for (float v : island.axis) f32(out, v);
            // The padding for an odd vertex count follows the island's centre and axis, not the
            // vertex list itself.
            if (island.vertices.size() & 1) i16(out, 0);
        }
    }
    if (m.flags & 0x100) {
        out.i32(m.morphType);
        out.i32(count(m.morphTargets.size(), "morph targets"));
        for (const auto& t : m.morphTargets) {
            if (t.size() != 3 * static_cast<std::size_t>(m.vertexCount))
                throw Error("mesh: a morph target is not 3 shorts a vertex");
            for (int16_t v : t) i16(out, v);
        }
    }
    if (m.stride < 0 || m.stride > 65535) throw Error("mesh: stride outside 0 to 65535");
    out.u16(m.stride);
    attribute(out, m.position, true);
    attribute(out, m.normal, false);
    attribute(out, m.uv0, true);
    attribute(out, m.uv1, true);
    attribute(out, m.colour, false);
    if (m.padCount < 0 || m.padCount > 32767) throw Error("mesh: pad count outside 0 to 32767");
    i16(out, m.padCount);
    for (int i = 0; i < m.padCount; ++i) out.u8(0);
    // The data's length is not stored, so it has to follow exactly from the vertex count and the
    // stride.
    if (m.vertexData.size() != static_cast<std::size_t>(m.vertexCount) * static_cast<std::size_t>(m.stride))
        throw Error("mesh: vertex data of " + std::to_string(m.vertexData.size()) + " bytes for " +
                    std::to_string(m.vertexCount) + " vertices of " + std::to_string(m.stride));
    out.raw(m.vertexData);
    return out.take();
}

// The parsed mesh is thrown away; only whether the reader accepts the bytes matters.
void checkMesh(const std::vector<uint8_t>& bytes) {
    auto a = core::newArray<int8_t>(bytes.size());
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(a->data(), bytes.data(), bytes.size());
    render3d::opengles::Mesh11 mesh;
    try {
        mesh.read(a);
    } catch (const std::exception& e) {
        throw Error(std::string("mesh: ") + e.what());
    }
}

// Requires vertexData to hold vertexCount x stride bytes, the same condition writeMesh checks.
// Multi-byte components are assembled from little-endian bytes, so the result does not depend on
// the host's byte order.
std::vector<std::array<float, 3>> meshPositions(const MeshData& m) {
    std::vector<std::array<float, 3>> out;
    const auto& a = m.position;
    for (int32_t v = 0; v < m.vertexCount; ++v) {
        const uint8_t* p = m.vertexData.data() +
                           static_cast<std::size_t>(v) * static_cast<std::size_t>(m.stride) +
                           static_cast<std::size_t>(a.offset);
        std::array<float, 3> xyz{};
        for (int c = 0; c < 3; ++c) {
            float value = 0;
            switch (a.type) {
                case 2:
                    value = static_cast<int8_t>(p[c]);
                    break;
                case 3:
                    // The cast restores the sign: bytes FF FF give -1 here but 65535 for type 13.
                    value = static_cast<int16_t>(p[2 * c] | (p[2 * c + 1] << 8));
                    break;
                case 4:
                case 16: {
                    uint32_t u = 0;
                    for (int b = 3; b >= 0; --b) u = (u << 8) | p[4 * c + b];
                    // Type 4 is 16.16 fixed point: 0x00018000 is 98304 / 65536 = 1.5.
                    value = a.type == 16 ? std::bit_cast<float>(u)
                                         : static_cast<float>(static_cast<int32_t>(u)) / 65536.0f;
                    break;
                }
                case 8:
                    value = p[c];
                    break;
                case 13:
                    value = static_cast<float>(p[2 * c] | (p[2 * c + 1] << 8));
                    break;
                default:
                    throw Error("mesh: position type code " + std::to_string(a.type) + " has no GL type");
            }
            // bias[0] scales all three axes and bias[1] to bias[3] shift them: scale 0.5 and shift
            // 10 turn a stored 4 into 12.
            xyz[static_cast<std::size_t>(c)] = a.bias[static_cast<std::size_t>(c) + 1] + a.bias[0] * value;
        }
        out.push_back(xyz);
    }
    return out;
}

// Works on a copy of the triangles and writes them back only at the end, so an error leaves the
// indices unchanged. Nodes are stored parent first, followed by the whole left subtree and then
// the right one, with the root at node 0.
std::vector<int32_t> buildBoundingTree(const std::vector<std::array<float, 3>>& pos,
                                       std::vector<uint16_t>& indices, int32_t firstTriangle,
                                       int32_t triangleCount, int32_t leafTriangles, int nodeWords) {
    // Words 0 to 9 are used below; any further words of a node stay 0.
    if (nodeWords < 10) throw Error("mesh: bounding-tree nodes need at least 10 words");
    if (triangleCount < 1 || leafTriangles < 1) throw Error("mesh: a bounding tree needs triangles");
    using Tri = std::array<uint16_t, 3>;
    std::vector<Tri> tris;
    for (int32_t t = 0; t < triangleCount; ++t) {
        std::size_t i = 3 * static_cast<std::size_t>(firstTriangle + t);
        if (firstTriangle < 0 || i + 2 >= indices.size())
            throw Error("mesh: tree triangles outside the indices");
        Tri tri{indices[i], indices[i + 1], indices[i + 2]};
        for (uint16_t v : tri)
            if (v >= pos.size()) throw Error("mesh: tree triangle names vertex " + std::to_string(v));
        tris.push_back(tri);
    }
    // The sum of the corners is three times the centroid, which sorts the same way without a
    // division.
    auto centroid = [&](const Tri& t, int axis) {
        return pos[t[0]][static_cast<std::size_t>(axis)] + pos[t[1]][static_cast<std::size_t>(axis)] +
               pos[t[2]][static_cast<std::size_t>(axis)];
    };
    std::vector<int32_t> nodes;
    std::function<void(int32_t, int32_t)> build = [&](int32_t begin, int32_t end) {
        std::array<float, 3> lo{}, hi{};
        lo.fill(std::numeric_limits<float>::max());
        hi.fill(std::numeric_limits<float>::lowest());
        for (int32_t t = begin; t < end; ++t)
            for (uint16_t v : tris[static_cast<std::size_t>(t)])
                for (std::size_t c = 0; c < 3; ++c) {
                    lo[c] = std::min(lo[c], pos[v][c]);
                    hi[c] = std::max(hi[c], pos[v][c]);
                }
        // Kept as an index, because the recursive calls grow the vector and may move its storage.
        const std::size_t at = nodes.size();
        nodes.resize(at + static_cast<std::size_t>(nodeWords), 0);
        for (std::size_t c = 0; c < 3; ++c) {
            const auto l = static_cast<int32_t>(std::floor(lo[c])),
                       h = static_cast<int32_t>(std::ceil(hi[c]));
            // Stores a centre and half sizes in whole units. Bounds 0 to 5 give centre 2 and half
            // size 4, so the box covers -2 to 6. The extra 1 keeps even a flat box from having
            // size 0.
            nodes[at + c] = l + (h - l) / 2;
            nodes[at + 3 + c] = (h - l + 1) / 2 + 1;
        }
        if (end - begin <= leafTriangles) {
            // A leaf has a count above 0 and no children. Inner nodes leave words 6 and 7 at 0 and
            // use words 8 and 9.
            nodes[at + 6] = end - begin;
            nodes[at + 7] = firstTriangle + begin;
            return;
        }
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (hi[static_cast<std::size_t>(c)] - lo[static_cast<std::size_t>(c)] >
                hi[static_cast<std::size_t>(axis)] - lo[static_cast<std::size_t>(axis)])
                axis = c;
        // At least two triangles remain here, so both halves are non-empty and the recursion ends
        // even when all centroids are equal. Five triangles split into 2 and 3.
        const int32_t mid = begin + (end - begin) / 2;
        std::nth_element(tris.begin() + begin, tris.begin() + mid, tris.begin() + end,
                         [&](const Tri& a, const Tri& b) { return centroid(a, axis) < centroid(b, axis); });
        // The next free node is the one the coming call fills, so each child's number must be
        // taken just before that child is built.
        nodes[at + 8] = static_cast<int32_t>(nodes.size() / static_cast<std::size_t>(nodeWords));
        build(begin, mid);
        nodes[at + 9] = static_cast<int32_t>(nodes.size() / static_cast<std::size_t>(nodeWords));
        build(mid, end);
    };
    build(0, triangleCount);
    // Whole triangles move, and the corners of each keep their order, which preserves the winding.
    for (int32_t t = 0; t < triangleCount; ++t)
        for (std::size_t c = 0; c < 3; ++c)
            indices[3 * static_cast<std::size_t>(firstTriangle + t) + c] =
                tris[static_cast<std::size_t>(t)][c];
    return nodes;
}

}  // namespace respack
