/*
 * Turns a skinned model into resource bytes in two steps. writeSkinnedMesh validates the model,
 * gathers vertices with equal influences into groups, renumbers them so that each group is
 * contiguous, and fills a SkinnedMeshResource. encodeSkinnedMesh then writes that structure out
 * field by field without checking it. The grouping has to be complete before the triangles are
 * handled, because their vertex numbers are translated to the new order.
 */
#include "SkinnedMeshWriter.h"

#include <bit>
#include <cmath>
#include <map>
#include <set>

#include "Entry.h"
#include "render3d/opengles/MaterialHash.h"

namespace respack {

namespace {

void f32(ByteWriter& out, float v) { out.i32(std::bit_cast<int32_t>(v)); }
// The mask keeps the two's complement bits of a negative value: -1 goes out as 0xFFFF.
void i16(ByteWriter& out, int v) { out.u16(v & 0xFFFF); }

void name(ByteWriter& out, const std::string& s) {
    out.u16(static_cast<int>(s.size()));
    for (unsigned char c : s) out.u8(c);
}

// The bias goes through the writer's own byte order, while the payload is copied raw and must
// already be in the order GL reads.
void stream(ByteWriter& out, const SkinnedMeshResource::Stream& s) {
    i16(out, s.typeCode);
    for (float b : s.bias) f32(out, b);
    out.raw(s.bytes);
}

void finite(float v, const std::string& what) {
    if (!std::isfinite(v)) throw Error("skinned mesh: " + what + " not finite");
}

// Little-endian float bytes, as GL reads a stream.
void leFloat(std::vector<uint8_t>& out, float v) {
    const auto u = std::bit_cast<uint32_t>(v);
    // Lowest byte first: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(u >> s));
}

}  // namespace

// The order of the statements is the format. The counts of joints, groups, materials and indices
// come from their vectors, but vertexCount and maxInfluences are written as given, so the caller
// must keep them in step with the data.
std::vector<uint8_t> encodeSkinnedMesh(const SkinnedMeshResource& r) {
    ByteWriter out;
    out.i32(r.flags);
    out.i32(static_cast<int32_t>(r.joints.size()));
    out.i32(r.transformKind);
    for (const auto& j : r.joints) {
        name(out, j.name);
        for (float v : j.inverseBind) f32(out, v);
    }
    for (float b : r.bias) f32(out, b);
    out.i32(r.vertexCount);
    for (float v : r.vertices) f32(out, v);
    out.i32(r.maxInfluences);
    out.i32(static_cast<int32_t>(r.groups.size()));
    for (const auto& g : r.groups) {
        i16(out, g.influences);
        out.u16(g.vertices);
        for (int16_t j : g.joints) i16(out, j);
    }
    for (float w : r.weights) f32(out, w);
    out.i32(static_cast<int32_t>(r.materials.size()));
    // All hashes come first and all names after them, hence two loops over the same list.
    for (const auto& m : r.materials) out.i32(render3d::opengles::materialNameHash(std::string_view(m)));
    for (const auto& m : r.materials) name(out, m);
    for (int32_t v : r.ranges) out.i32(v);
    out.i32(static_cast<int32_t>(r.indices.size()));
    for (uint16_t i : r.indices) {
        out.u8(i & 0xFF);
        out.u8(i >> 8);
    }
    // The optional blocks follow in the order of their flag bits. Flags 0x2 and 0x4 select nothing
    // here: whether a vertex has 3 or 6 floats is already settled by what `vertices` holds.
    if (r.flags & 0x8) stream(out, r.set0);
    if (r.flags & 0x10) stream(out, r.set1);
    if (r.flags & 0x20) {
        i16(out, r.colourType);
        out.raw(r.colours);
    }
    if (r.flags & 0x40)
        for (float v : r.rotations) f32(out, v);
    return out.take();
}

// Each result is the share of a weight in the sum up to and including it. Weights 2, 1, 1 give 1,
// 1/3, 1/4. Blending in turn as p = p * (1 - w) + next * w brings back the shares 1/2, 1/4, 1/4.
// The weights must be above 0, or the division could meet a zero sum.
std::vector<float> runningWeights(const std::vector<float>& weights) {
    std::vector<float> out;
    double sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += weights[i];
        out.push_back(i == 0 ? 1.0f : static_cast<float>(weights[i] / sum));
    }
    return out;
}

std::vector<uint8_t> writeSkinnedMesh(const SkinnedModel& model) {
    SkinnedMeshResource r;
    // Bits 0x10 and 0x40 are not set on this path, so a second coordinate set or rotations need a
    // hand-filled SkinnedMeshResource. Normals with texture coordinates give 0xE.
    r.flags = 0x2 | (model.normals ? 0x4 : 0) | (model.uv ? 0x8 : 0) | (model.colours ? 0x20 : 0);
    std::set<std::string> names;
    for (const auto& j : model.joints) {
        if (j.name.empty()) throw Error("skinned mesh: a joint without a name");
        for (unsigned char c : j.name)
            if (c == 0 || c > 0x7F) throw Error("skinned mesh: joint \"" + j.name + "\" is not plain ASCII");
        if (!names.insert(j.name).second) throw Error("skinned mesh: joint \"" + j.name + "\" named twice");
        for (float v : j.inverseBind) finite(v, "joint \"" + j.name + "\" matrix value");
    }
    r.joints = model.joints;
    r.bias = model.bias;
    for (float b : model.bias) finite(b, "bias");
    // Indices are stored in 16 bits, so a new vertex number must fit a uint16_t.
    if (model.vertices.size() > 65535) throw Error("skinned mesh: more than 65535 vertices");

    // Group key: the joints and the running weights, in the vertex's order.
    using Key = std::vector<std::pair<int, float>>;
    // The map finds the group of a key, while `order` remembers the keys by first appearance.
    // Output follows `order`, so groups come out in the order of the model's vertices and not
    // sorted by key.
    std::map<Key, std::vector<int>> groups;
    std::vector<Key> order;
    std::size_t maxInfluences = 1;
    for (std::size_t v = 0; v < model.vertices.size(); ++v) {
        const auto& in = model.vertices[v].influences;
        const std::string at = "vertex " + std::to_string(v);
        if (in.empty()) throw Error("skinned mesh: " + at + " has no joint");
        std::vector<float> w;
        for (const auto& [joint, weight] : in) {
            if (joint < 0 || joint >= static_cast<int>(model.joints.size()))
                throw Error("skinned mesh: " + at + " names joint " + std::to_string(joint) + " of " +
                            std::to_string(model.joints.size()));
            // Written as a negation so that NaN, which fails every comparison, is refused too.
            if (!(weight > 0.0f) || !std::isfinite(weight))
                throw Error("skinned mesh: " + at + " has a weight that is not above 0");
            w.push_back(weight);
        }
        for (float c : model.vertices[v].position) finite(c, at + " position");
        for (float c : model.vertices[v].normal) finite(c, at + " normal");
        for (float c : model.vertices[v].uv) finite(c, at + " texture coordinate");
        const std::vector<float> running = runningWeights(w);
        Key key;
        // Weights 2, 2 and 1, 1 on the same joints both give the running form 1, 0.5 and share a
        // group. The same joints listed in another order make a different key.
        for (std::size_t i = 0; i < in.size(); ++i)
            key.emplace_back(in[i].first, in.size() == 1 ? 1.0f : running[i]);
        auto [it, fresh] = groups.try_emplace(key);
        if (fresh) order.push_back(key);
        it->second.push_back(static_cast<int>(v));
        maxInfluences = std::max(maxInfluences, in.size());
    }
    r.maxInfluences = static_cast<int32_t>(maxInfluences);
    std::vector<int> newIndex(model.vertices.size());
    std::vector<int> sorted;
    for (const Key& key : order) {
        const std::vector<int>& members = groups[key];
        // Vertex counts are signed 16-bit in the reader: a large group is split.
        for (std::size_t start = 0; start < members.size(); start += 32767) {
            // A group of 40000 vertices becomes two, of 32767 and 7233, with the same joints and
            // weights.
            const std::size_t n = std::min<std::size_t>(32767, members.size() - start);
            SkinnedMeshResource::Group g{static_cast<int16_t>(key.size()), static_cast<uint16_t>(n), {}};
            // Every group is padded to maxInfluences with joint 0 and weight 0, which keeps the
            // arrays at a fixed stride. `influences` still holds the real count. This is why the
            // maximum is found over all vertices before any group is built.
            for (std::size_t i = 0; i < maxInfluences; ++i) {
                g.joints.push_back(static_cast<int16_t>(i < key.size() ? key[i].first : 0));
                r.weights.push_back(i < key.size() ? key[i].second : 0.0f);
            }
            r.groups.push_back(std::move(g));
            // `sorted` maps new numbers to old ones and newIndex maps old to new. Vertex data is
            // copied through the first, triangles are translated through the second.
            for (std::size_t i = start; i < start + n; ++i) {
                newIndex[static_cast<std::size_t>(members[i])] = static_cast<int>(sorted.size());
                sorted.push_back(members[i]);
            }
        }
    }
    r.vertexCount = static_cast<int32_t>(sorted.size());
    r.set0 = {16, {1.0f, 0.0f, 0.0f, 0.0f}, {}};
    for (int v : sorted) {
        const auto& src = model.vertices[static_cast<std::size_t>(v)];
        r.vertices.insert(r.vertices.end(), src.position.begin(), src.position.end());
        if (model.normals) r.vertices.insert(r.vertices.end(), src.normal.begin(), src.normal.end());
        if (model.uv) {
            leFloat(r.set0.bytes, src.uv[0]);
            leFloat(r.set0.bytes, src.uv[1]);
        }
        // From the high byte down, so 0x11223344 is stored as 11 22 33 44, with R first.
        if (model.colours)
            for (int s = 24; s >= 0; s -= 8) r.colours.push_back(static_cast<uint8_t>(src.rgba >> s));
    }
    for (const auto& s : model.subMeshes) {
        if (s.triangles.size() % 3 != 0)
            throw Error("skinned mesh: sub-mesh \"" + s.material + "\" has a triangle list of " +
                        std::to_string(s.triangles.size()) + " vertices");
        r.materials.push_back(s.material);
        // The start is taken before the triangles are appended. Sub-meshes of 6 and 3 indices give
        // the ranges 0, 6 and 6, 3.
        r.ranges.push_back(static_cast<int32_t>(r.indices.size()));
        r.ranges.push_back(static_cast<int32_t>(s.triangles.size()));
        for (int v : s.triangles) {
            if (v < 0 || v >= static_cast<int>(model.vertices.size()))
                throw Error("skinned mesh: sub-mesh \"" + s.material + "\" names vertex " +
                            std::to_string(v));
            r.indices.push_back(static_cast<uint16_t>(newIndex[static_cast<std::size_t>(v)]));
        }
    }
    return encodeSkinnedMesh(r);
}

}  // namespace respack
