#pragma once
// The static mesh apart from its GL version: sub-meshes with their material names and index
// ranges, their mapping to the renderer's material passes and their draw order, the bounding tree
// of each sub-mesh with its frustum culling, the vertex layout the resource declares, and the
// steps by which a mesh is drawn pass by pass. The GL work of each step is the concrete class's,
// through the hooks prepareRender, render (an index range), postRenderPass, preRender and
// postRender.
//
// Bounding-tree node (node words ints, the first ten read): 0 to 2 the centre of its box and 3 to
// 5 its half extents, in object space after the position bias, in the view camera's units; 6 the
// triangle count, above 0 for a leaf; 7 a leaf's first triangle in the index list (triangle t
// starts at index 3t); 8 and 9 an inner node's children. Node 0 is the root.
#include <array>
#include <cstdint>
#include <memory>

#include "base/Types.h"
#include "render3d/opengles/Object3D.h"

namespace platform {
class DataInputStream;
}
namespace render3d {
class VCamera;
}

namespace render3d::opengles {

class MorphController;

class Mesh : public Object3D {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.Mesh";
    // Node words the culling reads; a tree with fewer is refused.
    static constexpr int32_t MIN_NODE_WORDS = 10;
    // Deeper trees are refused at load (the walk recurses).
    static constexpr int32_t MAX_TREE_DEPTH = 256;
    // Resource type codes of the vertex layout.
    static constexpr int32_t RES_BYTE = 2, RES_SHORT = 3, RES_FIXED = 4, RES_UNSIGNED_BYTE = 8,
                             RES_UNSIGNED_SHORT = 13, RES_FLOAT = 16;

    const char* getClassName() const override { return CLASS_NAME; }

    using Object3D::render;
    void render(RendererGLES& renderer, int32_t material) override;
    int32_t getNumTriangles() override { return mIssuedIndexCount / 3; }
    bool needsCulling() override { return mCullMode != 0; }

    // ---- hooks of the concrete mesh
    // Binds what the pass needs; the client-state flags it bound.
    virtual int32_t prepareRender(RendererGLES& renderer, int32_t pass) { return 0; }
    // Draws (or collects) count indices from byteOffset into the index list.
    virtual void render(int32_t byteOffset, int32_t count) {}
    virtual void postRenderPass(int32_t flags) {}
    virtual void preRender(RendererGLES& renderer, int32_t unused) {}
    virtual void postRender(int32_t unused) {}

    virtual void mapMaterials(RendererGLES& renderer);
    virtual void setMorphController(const std::shared_ptr<MorphController>& controller) {
        mMorphController = controller;
    }
    virtual bool genFlagNeedsBuffer(int32_t value) { return value == 0x8000; }
    // Reads the bounding-tree block for the sub-meshes already read, and checks every tree: node
    // words at least MIN_NODE_WORDS, children after their parent and inside the node count, one
    // parent a node, leaf triangles inside the index list and together at most the index count.
    // A fault throws core::IOException.
    virtual void readBoundingTree(platform::DataInputStream& in);
    virtual int32_t getGLByteWidth(int32_t glType);
    virtual int32_t getGLTypeFromResType(int32_t resType);
    virtual void renderPass(RendererGLES& renderer, int32_t subMesh, int32_t pass);
    virtual void renderCulledAABB(VCamera& camera, const core::IntArray& nodes, int32_t node,
                                  const core::IntArray& hints, bool test);

    int32_t getSubMeshCount() const { return mSubMeshCount; }
    int32_t getCullMode() const { return mCullMode; }
    int32_t getFlags() const { return mFlags; }
    int32_t getVertexCount() const { return mVertexCount; }
    int32_t getIndexCount() const { return mIndexCount; }
    int32_t getGeneratedFlags() const { return mGeneratedFlags; }
    const core::IntArray& getDrawOrder() const { return mDrawOrder; }
    const core::IntArray& getRanges() const { return mRanges; }
    const core::ArrayRef<core::IntArray>& getSubMeshPasses() const { return mSubMeshPasses; }
    const core::ArrayRef<core::IntArray>& getPlaneHints() const { return mPlaneHints; }
    const std::shared_ptr<MorphController>& getMorphController() const { return mMorphController; }

  protected:
    // ---- sub-meshes
    int32_t mSubMeshCount = 0;
    core::IntArray mMaterialHashes;
    core::ArrayRef<core::String> mSubMeshNames;
    // First index, index count per sub-mesh.
    core::IntArray mRanges;
    core::IntArray mDrawOrder;
    // Per sub-mesh the pass ids of its material, or none.
    core::ArrayRef<core::IntArray> mSubMeshPasses;
    // Texture-generation values of the passes that need a CPU buffer.
    int32_t mGeneratedFlags = 0;

    // ---- bounding trees
    // 0 ranges, 1 bounding trees, anything else draws nothing.
    int32_t mCullMode = 0;
    core::ArrayRef<core::IntArray> mBoundingTrees;
    core::IntArray mNodeCounts;
    int32_t mNodeWords = 0;
    // Per node the plane that last rejected its box, -1 when last found inside, -2 untested.
    core::ArrayRef<core::IntArray> mPlaneHints;

    // ---- resource header and vertex layout
    int32_t mFlags = 0;
    int32_t mVertexCount = 0;
    int32_t mIndexCount = 0;
    int32_t mStride = 0;
    int32_t mVertexDataOffset = 0;
    int32_t mIndexDataOffset = 12;
    int32_t mPositionOffset = 0, mNormalOffset = 0, mUV0Offset = 0, mUV1Offset = 0, mColourOffset = 0;
    int32_t mPositionType = 0, mNormalType = 0, mUV0Type = 0, mUV1Type = 0, mColourType = 0;
    // Scale, then the x, y, z offsets: a stored value v stands for offset + scale * v.
    std::array<float, 4> mPositionBias{1.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> mUV0Bias{1.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> mUV1Bias{1.0f, 0.0f, 0.0f, 0.0f};

    // ---- drawing state
    int32_t mIssuedIndexCount = 0;
    std::shared_ptr<MorphController> mMorphController;
};

}  // namespace render3d::opengles
