/*
 * Draws a mesh's sub-meshes pass by pass, either whole or through a bounding-box tree that skips
 * what the camera cannot see. readBoundingTree validates the trees as they are loaded, which lets
 * the recursive walk index them unchecked. mapMaterials must have filled the pass lists and the
 * draw order before render uses them. The last two functions translate vertex component types.
 */
#include "render3d/opengles/Mesh.h"

#include <vector>

#include "base/Format.h"
#include "core/resources/RM.h"
#include "platform/DataInputStream.h"
#include "platform/GL11.h"
#include "render3d/VCamera.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

namespace gl = platform::gl;

namespace {
// Positions of the ints within a tree node: six box values, the triangle count, the first triangle
// and the two children. The highest is 9, so a node needs at least 10 ints.
enum Word { CX = 0, CY, CZ, HX, HY, HZ, TRIANGLES, FIRST, LEFT = 8, RIGHT = 9 };
}

// A negative material draws each sub-mesh with its own passes, finishing one sub-mesh before the
// next. Otherwise the given material replaces them all, and each of its passes covers every
// sub-mesh before the next pass starts.
void Mesh::render(RendererGLES& renderer, int32_t material) {
    renderer.applyBias(mPositionBias.data());
    preRender(renderer, 0);
    if (material < 0) {
        for (int32_t i = 0; i < mSubMeshCount; ++i) {
            int32_t s = (*mDrawOrder)[i];
            const core::IntArray& passes = (*mSubMeshPasses)[s];
            if (!passes) continue;
            for (int32_t p : *passes) renderPass(renderer, s, p);
        }
    } else {
        core::IntArray passes = renderer.getMaterialPasses(material);
        if (passes)
            for (int32_t p : *passes)
                for (int32_t i = 0; i < mSubMeshCount; ++i) renderPass(renderer, (*mDrawOrder)[i], p);
    }
    postRender(0);
}

void Mesh::renderPass(RendererGLES& renderer, int32_t s, int32_t pass) {
    if (mCullMode == 0) {
        int32_t flags = prepareRender(renderer, pass);
        // A range holds a first index and an index count; the offset is doubled because an index
        // takes two bytes.
        render(2 * (*mRanges)[2 * s], (*mRanges)[2 * s + 1]);
        postRenderPass(flags);
    } else if (mCullMode == 1) {
        std::shared_ptr<VCamera> camera = renderer.getVCamera();
        int32_t flags = prepareRender(renderer, pass);
        camera->resetActivePlanes();
        renderCulledAABB(*camera, (*mBoundingTrees)[s], 0, (*mPlaneHints)[s], true);
        postRenderPass(flags);
    }
}

// Walks the subtree at node k and draws its visible leaves. A test result other than -1 drops the
// whole subtree. The result is also kept as the node's hint and handed to that node's next test.
void Mesh::renderCulledAABB(VCamera& camera, const core::IntArray& nodes, int32_t k,
                            const core::IntArray& hints, bool test) {
    // Testing a box can change the camera's active planes, and the children inherit the change.
    // Each exit after a test restores the saved value, so that a sibling starts from its parent's
    // planes and not from those left by this subtree.
    const int32_t saved = camera.getActivePlanes();
    const int32_t* n = nodes->data() + static_cast<std::ptrdiff_t>(k) * mNodeWords;
    // A negative plane value switches testing off, so the subtree is drawn unculled.
    const bool tested = test && saved >= 0;
    if (tested) {
        int32_t r = camera.centeredBoxInFrustum(n[CX], n[CY], n[CZ], n[HX], n[HY], n[HZ], (*hints)[k]);
        (*hints)[k] = r;
        if (r != -1) {
            camera.setActivePlanes(saved);
            return;
        }
        // Wholly inside every plane: the subtree needs no more tests.
        if (camera.getActivePlanes() == 0) test = false;
    }
    if (n[TRIANGLES] > 0) {
        // A triangle is three 2-byte indices: first triangle 10 with 4 triangles gives byte offset
        // 60 and 12 indices.
        render(6 * n[FIRST], 3 * n[TRIANGLES]);
    } else {
        renderCulledAABB(camera, nodes, n[LEFT], hints, test);
        renderCulledAABB(camera, nodes, n[RIGHT], hints, test);
    }
    if (tested) camera.setActivePlanes(saved);
}

void Mesh::mapMaterials(RendererGLES& renderer) {
    const int32_t n = mSubMeshCount;
    mSubMeshPasses = core::newArray<core::IntArray>(static_cast<std::size_t>(n));
    if (!mMaterialHashes) mMaterialHashes = core::newArray<int32_t>(static_cast<std::size_t>(n));
    if (!mSubMeshNames) mSubMeshNames = core::newArray<core::String>(static_cast<std::size_t>(n));
    // An existing order is kept, so a repeated call sorts on from the earlier result.
    if (!mDrawOrder) {
        mDrawOrder = core::newArray<int32_t>(static_cast<std::size_t>(n));
        for (int32_t i = 0; i < n; ++i) (*mDrawOrder)[i] = i;
    }
    renderer.getMaterialPasses(mMaterialHashes, mSubMeshNames, mSubMeshPasses);
    core::IntArray keys = core::newArray<int32_t>(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const core::IntArray& passes = (*mSubMeshPasses)[i];
        if (!passes) continue;
        for (int32_t p : *passes) {
            int32_t gen = renderer.getMaterialPassValue(p, 10);
            // Flags add up over all passes: one pass that needs the buffer is enough for the mesh.
            if (genFlagNeedsBuffer(gen)) mGeneratedFlags |= gen;
        }
        (*keys)[i] = renderer.getMaterialValue(renderer.getMaterialIDFromHash((*mMaterialHashes)[i]), 1);
    }
    // The keys, material column 1, are stored by sub-mesh number and not by draw position;
    // mDrawOrder is the list that render walks.
    core::RM::selectionSort(keys, mDrawOrder, 1);
}

// Needs mSubMeshCount and mIndexCount set beforehand. After the mode, each sub-mesh gives a
// trailing byte count, the node size and the node count, then the nodes and the trailing bytes,
// which are skipped. Mode 0 has no trees and ends the record at once.
void Mesh::readBoundingTree(platform::DataInputStream& in) {
    auto fail = [&](const std::string& why) {
        throw core::IOException(core::msg("bounding tree at offset ", in.position(), ": ", why));
    };
    mCullMode = in.readInt();
    if (mCullMode == 0) return;
    const int32_t n = mSubMeshCount;
    mNodeCounts = core::newArray<int32_t>(static_cast<std::size_t>(n));
    mPlaneHints = core::newArray<core::IntArray>(static_cast<std::size_t>(n));
    mBoundingTrees = core::newArray<core::IntArray>(static_cast<std::size_t>(n));
    for (int32_t s = 0; s < n; ++s) {
        const int32_t trailing = in.readInt();
        const int32_t words = in.readShort();
        const int32_t count = in.readShort();
        if (words != 0 && mNodeWords == 0) mNodeWords = words;
        if (words < MIN_NODE_WORDS) fail(core::msg("sub-mesh ", s, " has ", words, " node words, below 10"));
        // renderCulledAABB steps through every tree with the one mNodeWords, so a differing size
        // would make it read nodes at wrong offsets.
        if (words != mNodeWords)
            fail(core::msg("sub-mesh ", s, " has ", words, " node words, sub-mesh 0 ", mNodeWords));
        if (count < 1) fail(core::msg("sub-mesh ", s, " has ", count, " nodes"));
        if (trailing < 0) fail(core::msg("sub-mesh ", s, " has a trailing byte count of ", trailing));
        // Two shorts multiply to at most about 1.07 billion, but the byte count, four times that,
        // needs 64 bits. It is checked before the array is allocated.
        const int64_t ints = int64_t{words} * count;
        if (ints * 4 > in.available())
            fail(core::msg("sub-mesh ", s, ": ", count, " nodes run past the end"));
        core::IntArray nodes = core::newArray<int32_t>(static_cast<std::size_t>(ints));
        core::RM::getInts(in, nodes);
        if (in.skip(trailing) != trailing)
            fail(core::msg("sub-mesh ", s, ": trailing bytes run past the end"));

        // A tree whose every node has one parent before it and whose leaves fit the index list
        // cannot loop, and one pass never collects more than the index count.
        std::vector<int32_t> parents(static_cast<std::size_t>(count), 0);
        std::vector<int32_t> depth(static_cast<std::size_t>(count), 0);
        int64_t leafIndices = 0;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t* w = nodes->data() + static_cast<std::ptrdiff_t>(k) * words;
            // Children lie after their parent, so by the time k is reached its parent has been
            // counted. A node without one is never visited when drawing and goes unchecked.
            if (k > 0 && parents[static_cast<std::size_t>(k)] == 0) continue;  // unreachable
            if (w[TRIANGLES] > 0) {
                if (w[FIRST] < 0 || 3 * (int64_t{w[FIRST]} + w[TRIANGLES]) > mIndexCount)
                    fail(core::msg("sub-mesh ", s, " node ", k, ": triangles ", w[FIRST], " + ", w[TRIANGLES],
                                   " outside the ", mIndexCount, " indices"));
                leafIndices += 3 * int64_t{w[TRIANGLES]};
                continue;
            }
            for (int32_t c : {w[LEFT], w[RIGHT]}) {
                if (c <= k || c >= count)
                    fail(core::msg("sub-mesh ", s, " node ", k, ": child ", c, " not after it inside ", count,
                                   " nodes"));
                // Also catches a node that names the same child twice.
                if (++parents[static_cast<std::size_t>(c)] > 1)
                    fail(core::msg("sub-mesh ", s, " node ", c, " has two parents"));
                depth[static_cast<std::size_t>(c)] = depth[static_cast<std::size_t>(k)] + 1;
                // Bounds the recursion of renderCulledAABB; the root has depth 0.
                if (depth[static_cast<std::size_t>(c)] > MAX_TREE_DEPTH)
                    fail(core::msg("sub-mesh ", s, ": deeper than ", MAX_TREE_DEPTH, " levels"));
            }
        }
        // Leaves that fit one by one may still overlap: with 12 indices, two leaves of triangles 0
        // to 3 each pass but add up to 24.
        if (leafIndices > mIndexCount)
            fail(core::msg("sub-mesh ", s, ": leaves cover ", leafIndices, " indices, more than ",
                           mIndexCount));
        (*mNodeCounts)[s] = count;
        (*mBoundingTrees)[s] = nodes;
        core::IntArray hints = core::newArray<int32_t>(static_cast<std::size_t>(count));
        // A start value distinct from -1, the result that keeps a node; the first test of a node
        // replaces it.
        core::RM::fill(hints, -2);
        (*mPlaneHints)[s] = hints;
    }
}

int32_t Mesh::getGLByteWidth(int32_t glType) {
    switch (glType) {
        case gl::FLOAT:
        case gl::FIXED:
            return 4;
        case gl::SHORT:
        case gl::UNSIGNED_SHORT:
            return 2;
        case gl::BYTE:
        case gl::UNSIGNED_BYTE:
            return 1;
        default:
            return 0;
    }
}

// An unknown code gives 0, for which getGLByteWidth in turn gives a width of 0.
int32_t Mesh::getGLTypeFromResType(int32_t resType) {
    switch (resType) {
        case RES_BYTE:
            return gl::BYTE;
        case RES_SHORT:
            return gl::SHORT;
        case RES_FIXED:
            return gl::FIXED;
        case RES_UNSIGNED_BYTE:
            return gl::UNSIGNED_BYTE;
        case RES_UNSIGNED_SHORT:
            return gl::UNSIGNED_SHORT;
        case RES_FLOAT:
            return gl::FLOAT;
        default:
            return 0;
    }
}

}  // namespace render3d::opengles
