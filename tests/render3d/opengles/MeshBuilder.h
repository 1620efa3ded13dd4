#pragma once
// Small static mesh resources for the renderer's tests, in the mesh resource format: one sub-mesh,
// 16-bit positions, byte normals, 16-bit first-set coordinates (1/4096) and byte colours in a
// 20-byte vertex, optional morph targets.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render3d/opengles/MaterialHash.h"
#include "support/ResourceBytes.h"

namespace glestest {

struct MeshVertex {
    std::array<int16_t, 3> p{};
    std::array<int8_t, 3> n{0, 0, -127};
    std::array<int16_t, 2> uv{};
    uint32_t argb = 0xFFFFFFFF;  // stored R, G, B, A
};

struct MeshSpec {
    int32_t flags = 0x2;  // client-state bits the vertices carry
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    std::string material = "quad";
    std::vector<std::vector<int16_t>> morphTargets;  // each 3V positions
    float scale = 1.0f;
};

inline std::vector<uint8_t> meshBytes(const MeshSpec& m) {
    constexpr int kStride = 20;
    testsupport::Bytes b;
    const auto v = static_cast<int32_t>(m.vertices.size());
    const auto n = static_cast<int32_t>(m.indices.size());
    b.i32(m.flags).i32(v).i32(n);
    std::vector<uint8_t> raw;
    auto le16 = [&raw](int v) {
        raw.push_back(static_cast<uint8_t>(v & 0xFF));
        raw.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    for (uint16_t i : m.indices) le16(i);
    if (n & 1) le16(0);
    b.raw(raw);
    b.i32(1).i32(render3d::opengles::materialNameHash(std::string_view(m.material))).utf(m.material);
    b.i32(0);  // skipped block
    b.i32(0);  // no bounding trees
    b.i32(0).i32(n);
    auto be16 = [&b](int v) {
        b.raw({static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)});
    };
    if (m.flags & 0x100) {
        b.i32(3).i32(static_cast<int32_t>(m.morphTargets.size()));
        for (const auto& t : m.morphTargets)
            for (int16_t c : t) be16(c);
    }
    be16(kStride);
    be16(3), be16(0), b.f32s({m.scale, 0, 0, 0});       // positions
    be16(2), be16(6);                                   // normals
    be16(3), be16(10), b.f32s({1.0f / 4096, 0, 0, 0});  // first set
    be16(3), be16(10), b.f32s({1.0f / 4096, 0, 0, 0});  // second set (unused)
    be16(8), be16(14);                                  // colours
    be16(0);                                            // no pad
    raw.clear();
    for (const MeshVertex& x : m.vertices) {
        for (int16_t c : x.p) le16(c);
        for (int8_t c : x.n) raw.push_back(static_cast<uint8_t>(c));
        raw.push_back(0);
        for (int16_t c : x.uv) le16(c);
        for (int s : {16, 8, 0, 24}) raw.push_back(static_cast<uint8_t>((x.argb >> s) & 0xFF));
        le16(0);
    }
    b.raw(raw);
    return b.bytes();
}

// A square of half size h in the plane z = 0 facing -Z (towards a camera on -Z), coloured argb.
inline MeshSpec square(int16_t h, uint32_t argb = 0xFFFFFFFF, int32_t flags = 0x2) {
    MeshSpec m;
    m.flags = flags;
    const auto l = static_cast<int16_t>(-h);
    const int16_t c[4][2] = {{l, l}, {h, l}, {h, h}, {l, h}};
    const int16_t uv[4][2] = {{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}};
    for (int i = 0; i < 4; ++i) {
        MeshVertex x;
        x.p = {c[i][0], c[i][1], 0};
        x.uv = {uv[i][0], uv[i][1]};
        x.argb = argb;
        m.vertices.push_back(x);
    }
    m.indices = {0, 2, 1, 0, 3, 2};
    return m;
}

}  // namespace glestest
