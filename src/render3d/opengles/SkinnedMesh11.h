#pragma once
// A skinned model on OpenGL ES 1.1: joints bound by name to a skeleton, bind-pose vertices moved
// on the CPU once per renderer frame (one matrix per influence group: the single joint's, or the
// blend of the joints' dual quaternions) and drawn from memory through client arrays, sub-mesh by
// sub-mesh and pass by pass. The resource is read whole at init and checked there, so that no
// count, index or range of it can make the skinning or GL read outside its arrays.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Types.h"
#include "mathf/DualQuat.h"
#include "mathf/Quaternion.h"
#include "render3d/opengles/SkinnedMesh.h"

namespace platform {
class DataInputStream;
class GL11;
}  // namespace platform

namespace render3d::opengles {

class Joint;

class SkinnedMesh11 : public SkinnedMesh {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.SkinnedMesh11";
    // Flags word bits of the resource (client-state flag bits).
    static constexpr int32_t RES_POSITIONS = 0x2, RES_NORMALS = 0x4, RES_UV0 = 0x8, RES_UV1 = 0x10,
                             RES_COLOURS = 0x20, RES_ROTATIONS = 0x40;
    // Bound-arrays word: the pointers already set during one render.
    static constexpr int32_t BOUND_VERTEX = 0x4, BOUND_UNIT0_SET0 = 0x8, BOUND_UNIT0_SET1 = 0x10,
                             BOUND_UNIT1_SET0 = 0x20, BOUND_UNIT1_SET1 = 0x40, BOUND_NORMAL = 0x80,
                             BOUND_COLOURS = 0x100, BOUND_GENERATED_COLOURS = 0x200, BOUND_SPHERE_MAP = 0x800,
                             BOUND_LIGHT_PROJECTION = 0x1000;

    SkinnedMesh11();
    ~SkinnedMesh11() override;
    const char* getClassName() const override { return CLASS_NAME; }

    // Reads the skinned mesh resource and maps its materials. A resource that read refuses is
    // logged and leaves the mesh unloaded: the renderer keeps the object empty.
    void init(RendererGLES& renderer, int32_t resource) override;
    bool isLoaded() const override { return mLoaded; }
    // The resource from a stream, without materials: init's reading and checks. Throws
    // core::IllegalArgumentException "Only 3x4 transforms supported!" for a transform kind other
    // than 1, before any joint is read, and core::IOException for a resource that ends early or
    // breaks a limit the skinning relies on.
    void read(platform::DataInputStream& in);
    void render(RendererGLES& renderer, int32_t material) override;
    using Object3D::render;
    void freeJ() override {}
    int32_t getNumTriangles() override { return mDrawnIndexCount / 3; }
    bool needsCulling() override { return false; }
    void setSkeleton(const std::shared_ptr<HNode>& root) override;
    virtual void mapMaterials(RendererGLES& renderer);
    virtual const std::shared_ptr<HNode>& getSkeleton() const { return mSkeleton; }
    virtual void render(int32_t byteOffset, int32_t count);
    virtual void postRender(int32_t unused);
    virtual int32_t prepareRender(RendererGLES& renderer, int32_t pass);
    virtual int32_t getGLByteWidth(int32_t glType);
    virtual int32_t getGLTypeFromResType(int32_t code);
    virtual void renderPass(RendererGLES& renderer, int32_t subMesh, int32_t pass);
    virtual void bindTexCoords(RendererGLES& renderer, int32_t unit, const float* bias, int32_t glType,
                               const void* buffer, int32_t setBit, int32_t clearBit);
    // Updates every joint and writes the skinned positions (and the normals when asked and the
    // vertices carry them). An unbound joint skins with the bind pose, logged once per mesh.
    virtual void applySkin(bool skinNormals);

    // What init read, for the renderer's callers and tests.
    int32_t getFlags() const { return mFlags; }
    int32_t getVertexCount() const { return mVertexCount; }
    int32_t getFloatsPerVertex() const { return mFloatsPerVertex; }
    int32_t getSubMeshCount() const { return mSubMeshCount; }
    int32_t getJointCount() const { return static_cast<int32_t>(mJoints.size()); }
    const std::shared_ptr<Joint>& getJoint(int32_t i) const { return mJoints[static_cast<std::size_t>(i)]; }
    const std::vector<float>& getBindVertices() const { return mBindVertices; }
    const std::vector<float>& getSkinnedVertices() const { return mSkinnedVertices; }
    const core::ArrayRef<core::IntArray>& getSubMeshPasses() const { return mSubMeshPasses; }
    const core::IntArray& getMaterialHashes() const { return mMaterialHashes; }
    const core::ArrayRef<core::String>& getSubMeshNames() const { return mSubMeshNames; }
    int32_t getLastSkinnedFrame() const { return mLastSkinnedFrame; }
    const std::array<float, 4>& getBias() const { return mBias; }

  private:
    // Moves the vertices of every group by its matrix, from the joints' current matrices and
    // dual quaternions.
    void skinGroups(bool positions, bool normals);
    // The transform of the latest render with one; the identity before the first.
    const mathf::Matrix34& transform() const;
    // A stream whose bytes the resource may lack: the fallback keeps GL inside the vertex array.
    const void* texCoordSource(int32_t set, int32_t& glType);

    std::shared_ptr<platform::GL11> mGL;
    core::ArrayRef<core::IntArray> mSubMeshPasses;
    int32_t mBound = 0;
    int32_t mFlags = 0;
    int32_t mIndexCount = 0;
    int32_t mDrawnIndexCount = 0;
    int32_t mVertexCount = 0;
    int32_t mFloatsPerVertex = 3;
    std::vector<float> mBindVertices;
    std::vector<float> mSkinnedVertices;
    int32_t mSubMeshCount = 0;
    core::IntArray mRanges;
    core::IntArray mMaterialHashes;
    core::ArrayRef<core::String> mSubMeshNames;
    int32_t mVertexType;
    int32_t mNormalType;
    std::array<int32_t, 2> mSetType{};
    std::array<int32_t, 2> mSetBytesPerVertex{};
    int32_t mColourType = 0;
    int32_t mColourBytesPerVertex = 0;
    std::array<float, 4> mBias{};
    std::array<std::array<float, 4>, 2> mSetBias{};
    std::vector<uint8_t> mIndices;
    std::array<std::vector<uint8_t>, 2> mSets;
    std::vector<uint8_t> mColours;
    std::vector<uint8_t> mGeneratedColours;
    std::vector<std::shared_ptr<Joint>> mJoints;
    std::vector<mathf::DualQuat> mJointDQ;
    std::shared_ptr<HNode> mSkeleton;
    int32_t mLastSkinnedFrame = 0;
    // The frame whose skinning also moved the normals (a pass that needs them may ask late).
    int32_t mNormalsFrame = -1;
    std::vector<mathf::Quaternion> mVertexRotations;
    int32_t mGroupCount = 0;
    int32_t mMaxInfluences = 0;
    int32_t mGroupRecordLength = 2;
    std::vector<int16_t> mGroups;
    std::vector<float> mWeights;
    bool mLoaded = false;
    bool mUnboundLogged = false;
    bool mMissingStreamLogged = false;
};

}  // namespace render3d::opengles
