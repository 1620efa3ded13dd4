#pragma once
// The skinned mesh resource: joints with their inverse bind matrices, bind-pose float vertices,
// influence groups, sub-meshes and the raw streams, big-endian except the streams GL reads as
// they are (indices, texture coordinates, colours: little-endian).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace respack {

// The resource field by field, written exactly as given (tests corrupt it on purpose).
struct SkinnedMeshResource {
    struct Joint {
        std::string name;
        std::array<float, 12> inverseBind;
    };
    struct Group {
        int16_t influences;
        uint16_t vertices;
        std::vector<int16_t> joints;  // maxInfluences entries
    };
    struct Stream {
        int16_t typeCode;
        std::array<float, 4> bias;
        std::vector<uint8_t> bytes;
    };
    int32_t flags = 0x2;
    int32_t transformKind = 1;
    std::vector<Joint> joints;
    std::array<float, 4> bias{1.0f, 0.0f, 0.0f, 0.0f};
    int32_t vertexCount = 0;
    std::vector<float> vertices;  // 3 or 6 a vertex
    int32_t maxInfluences = 1;
    std::vector<Group> groups;
    std::vector<float> weights;  // maxInfluences a group
    std::vector<std::string> materials;
    std::vector<int32_t> ranges;  // first index, index count per sub-mesh
    std::vector<uint16_t> indices;
    Stream set0, set1;             // written with flags 0x8 and 0x10
    int16_t colourType = 8;        // written with flag 0x20
    std::vector<uint8_t> colours;  // 4 components a vertex
    std::vector<float> rotations;  // written with flag 0x40, 4 a vertex
};
std::vector<uint8_t> encodeSkinnedMesh(const SkinnedMeshResource& r);

// A skinned model as content describes it: per vertex its joints with ordinary weights (summing
// to anything above 0), per sub-mesh its material and triangles.
struct SkinnedModel {
    struct Vertex {
        std::array<float, 3> position{};
        std::array<float, 3> normal{};
        std::vector<std::pair<int, float>> influences;  // joint index, weight
        std::array<float, 2> uv{};
        uint32_t rgba = 0xFFFFFFFF;  // R in the high byte
    };
    struct SubMesh {
        std::string material;
        std::vector<int> triangles;  // vertex numbers, three a triangle
    };
    std::vector<SkinnedMeshResource::Joint> joints;
    std::array<float, 4> bias{1.0f, 0.0f, 0.0f, 0.0f};
    bool normals = false;
    bool uv = false;
    bool colours = false;
    std::vector<Vertex> vertices;
    std::vector<SubMesh> subMeshes;
};

// Sorts the vertices by group (vertices with the same joints and weights share one), writes the
// weights in the blend's running form (w0 = 1, wi = Wi / (W0 + ... + Wi)) and encodes. Throws
// Error for a vertex without influences, a joint number outside the joints, a weight that is not
// above 0 or not finite, a non-finite value, a joint name that is empty, not ASCII or used twice,
// more than 65535 vertices, or a triangle list whose length is no multiple of 3 or that names a
// vertex outside the list.
std::vector<uint8_t> writeSkinnedMesh(const SkinnedModel& model);

// The weights of one influence list in the running form.
std::vector<float> runningWeights(const std::vector<float>& weights);

}  // namespace respack
