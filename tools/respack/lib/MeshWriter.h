#pragma once
// The static mesh resource, the whole format the game's Mesh11 reads (src/render3d/opengles/
// Mesh11.h describes it): a header, the little-endian index list, the sub-mesh section with the
// bounding trees, the optional tangent-frame, island and morph-target sections, the vertex layout
// and the little-endian interleaved vertex data.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace respack {

struct MeshAttribute {
    int type = 0;    // resource type code: 2 byte, 3 short, 4 fixed, 8 ubyte, 13 ushort, 16 float
    int offset = 0;  // in the vertex
    // Scale, then the offsets: a stored value v stands for offset + scale * v.
    std::array<float, 4> bias{1.0f, 0.0f, 0.0f, 0.0f};
};

struct MeshSubMesh {
    std::string material;  // ASCII; its hash is the material table's column 0
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    // The bounding tree (node words ints a node) when the mesh's cull mode is not 0.
    std::vector<int32_t> tree;
};

struct MeshIsland {
    std::vector<int16_t> vertices;
    std::array<float, 3> centre{}, axis{};
};

struct MeshData {
    int32_t flags = 0x2;
    int32_t vertexCount = 0;
    std::vector<uint16_t> indices;
    std::vector<MeshSubMesh> subMeshes;
    std::vector<uint8_t> skipped;
    int32_t cullMode = 0;
    int nodeWords = 10;
    // Flag 0x40.
    std::vector<int16_t> tangentVertices;
    std::vector<std::array<float, 4>> tangentFrames;  // w, x, y, z
    // Flag 0x80.
    std::vector<MeshIsland> islands;
    // Flag 0x100: t targets of 3V shorts.
    int32_t morphType = 3;
    std::vector<std::vector<int16_t>> morphTargets;
    int stride = 0;
    MeshAttribute position, normal, uv0, uv1, colour;
    int padCount = 0;
    std::vector<uint8_t> vertexData;  // V x stride bytes, little-endian
};

// The resource bytes. Throws Error when a count does not fit its field or the vertex data is not
// V x stride bytes; the game reader's checks are the content's (see checkMesh).
std::vector<uint8_t> writeMesh(const MeshData& mesh);

// Reads the bytes with the game's reader and throws Error with its complaint.
void checkMesh(const std::vector<uint8_t>& bytes);

// The positions of the vertex data in object space, after the position bias.
std::vector<std::array<float, 3>> meshPositions(const MeshData& mesh);

// The bounding tree of triangles [first, first + count) of the index list, in the object space of
// `positions`: boxes split at the median of their longest axis until a leaf holds at most
// leafTriangles. The triangles of the range are reordered so that each leaf's are consecutive.
// Box values are whole units, rounded outward.
std::vector<int32_t> buildBoundingTree(const std::vector<std::array<float, 3>>& positions,
                                       std::vector<uint16_t>& indices, int32_t firstTriangle,
                                       int32_t triangleCount, int32_t leafTriangles, int nodeWords = 10);

}  // namespace respack
