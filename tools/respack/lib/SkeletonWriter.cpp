/*
 * Serialises a skeleton tree into its resource bytes, validating each node as it is written.
 * writeSkeleton puts out the header and starts writeNode at the root, which recurses through the
 * children while one name set and one counter are shared by the whole walk. An error throws out of
 * the recursion, and the partial bytes are dropped with the local writer.
 */
#include "SkeletonWriter.h"

#include <bit>
#include <cmath>
#include <set>

#include "Entry.h"
#include "render3d/HNode.h"

namespace respack {

namespace {

// All checks run before the first byte goes out. The 16-bit length stands in front and no
// terminator follows.
void writeName(ByteWriter& out, const std::string& name, const std::string& what) {
    if (name.empty()) throw Error(what + ": empty name");
    if (name.size() > 65535) throw Error(what + ": name longer than 65535 bytes");
    for (unsigned char c : name)
        if (c == 0 || c > 0x7F) throw Error(what + " \"" + name + "\": name is not plain ASCII");
    out.u16(static_cast<int>(name.size()));
    for (unsigned char c : name) out.u8(c);
}

// Numbers are given in the order of writing: the root is 0, its first child 1, that child's own
// child 2, the root's second child 3.
void writeNode(ByteWriter& out, const SkeletonNode& n, int index, int depth, std::set<std::string>& names,
               int& counter) {
    // The root has depth 0, so exactly MAX_DEPTH levels pass. The check also bounds the recursion.
    if (depth >= render3d::HNode::MAX_DEPTH)
        throw Error("skeleton deeper than " + std::to_string(render3d::HNode::MAX_DEPTH) + " levels");
    writeName(out, n.name, "skeleton node");
    if (!names.insert(n.name).second) throw Error("skeleton node \"" + n.name + "\" named twice");
    out.i32(index);
    out.i32(n.local ? 1 : 0);
    if (n.local)
        for (float v : *n.local) {
            if (!std::isfinite(v)) throw Error("skeleton node \"" + n.name + "\": matrix value not finite");
            out.i32(std::bit_cast<int32_t>(v));
        }
    out.i32(static_cast<int32_t>(n.children.size()));
    for (const auto& c : n.children) writeNode(out, c, ++counter, depth + 1, names, counter);
}

}  // namespace

std::vector<uint8_t> writeSkeleton(const SkeletonNode& root) {
    ByteWriter out;
    out.i32(0);
    std::set<std::string> names;
    int counter = 0;
    writeNode(out, root, 0, 0, names, counter);
    return out.take();
}

// The quaternion is used as given, so it must have unit length. A quarter turn about z (w = z =
// 0.7071) gives the columns (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
std::array<float, 12> rigidTransform(float w, float x, float y, float z, float tx, float ty, float tz) {
    return {1.0f - 2.0f * (y * y + z * z),
            2.0f * (x * y + z * w),
            2.0f * (x * z - y * w),
            2.0f * (x * y - z * w),
            1.0f - 2.0f * (x * x + z * z),
            2.0f * (y * z + x * w),
            2.0f * (x * z + y * w),
            2.0f * (y * z - x * w),
            1.0f - 2.0f * (x * x + y * y),
            tx,
            ty,
            tz};
}

}  // namespace respack
