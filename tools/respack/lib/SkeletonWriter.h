#pragma once
// The skeleton resource: a header int, then the node tree depth-first, big-endian.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace respack {

struct SkeletonNode {
    std::string name;  // ASCII
    // The local transform in storage order (the three rotation columns, then the translation);
    // none writes no matrix and the node keeps the identity.
    std::optional<std::array<float, 12>> local;
    std::vector<SkeletonNode> children;
};

// The resource bytes. Throws Error for an empty or non-ASCII name, a name longer than 65535
// bytes, a non-finite matrix value, two nodes of one name, or a tree deeper than the reader's
// 256 levels.
std::vector<uint8_t> writeSkeleton(const SkeletonNode& root);

// A local transform: a rotation (unit quaternion w, x, y, z) and a translation.
std::array<float, 12> rigidTransform(float w, float x, float y, float z, float tx, float ty, float tz);

}  // namespace respack
