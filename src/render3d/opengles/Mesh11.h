#pragma once
// The static mesh over OpenGL ES 1.1 buffer objects (object type 1). init reads the mesh resource
// in one pass and hands the index list and the interleaved vertex data to the GL straight out of
// the resource's bytes, which the mesh keeps (shared with the resource manager, so unloading the
// slot does not take them away).
//
// Mesh resource: big-endian through a data input stream, except the index list and the vertex
// data, which are little-endian and go to the GL unchanged. V vertices, I indices, n sub-meshes:
//   int32 flags (client-state bits: 0x2 positions, 0x4 normals, 0x8 first and 0x10 second
//         texture-coordinate set, 0x20 colours, 0x40 tangent frames, 0x80 islands, 0x100 morph
//         targets); int32 V; int32 I (above 0)
//   I x uint16 indices at byte 12, then 2 pad bytes when I is odd
//   int32 n; n x int32 material hashes; n x string names; int32 b and b skipped bytes;
//   the bounding-tree block (int32 cull mode; unless 0, per sub-mesh int32 trailing byte count t,
//   int16 node words w, int16 node count c, w x c int32, t bytes); 2n x int32 ranges (first, count)
//   [0x40] int32 m; m x int16 vertices; int32 b and b bytes; m x 4 float32 quaternions w, x, y, z
//   [0x80] int32 k; per island int32 c, c x int16 vertices, 3 float32 centre, 3 float32 axis,
//          int16 pad when c is odd
//   [0x100] int32 element type (unused); int32 t (at least 2); t x 3V x int16
//   uint16 stride; per attribute uint16 type code and uint16 offset: position, with its bias
//   (4 x float32 scale, x, y, z), normal, first set with its bias, second set with its bias,
//   colour; int16 pad count p and p bytes; the vertex data, the last V x stride bytes.
//
// Beyond the format, init refuses (logged, the mesh stays unloaded and draws nothing) a truncated
// resource, an attribute whose type is unknown or which does not fit in the stride, vertex data
// longer than the resource, an index not below V, a range outside the index list, a vertex
// number not below V, fewer than two morph targets, and a faulty bounding tree (Mesh).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"
#include "render3d/opengles/Mesh.h"

namespace platform {
class GL11;
}

namespace render3d::opengles {

class Mesh11 : public Mesh {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.Mesh11";
    // Turns byte normals into unit-range components.
    static float oneOver127;
    static void Mesh11_globalStaticCreate();

    const char* getClassName() const override { return CLASS_NAME; }

    void init(RendererGLES& renderer, int32_t resource) override;
    // One glDeleteBuffers of all five names (those never made are 0).
    void freeJ() override;
    bool isLoaded() const override { return mLoaded; }

    // Reads and checks a whole mesh resource into this mesh, without material mapping or GL; the
    // second texture-coordinate set of a mesh without the first becomes the first. A fault throws
    // core::IOException naming the byte offset and what is wrong.
    void read(const core::ByteArray& bytes);

    // ---- drawing
    using Mesh::render;
    void preRender(RendererGLES& renderer, int32_t unused) override;
    int32_t prepareRender(RendererGLES& renderer, int32_t pass) override;
    void render(int32_t byteOffset, int32_t count) override;
    void postRenderPass(int32_t flags) override;
    void postRender(int32_t unused) override;
    virtual void updateTangents(const mathf::Vector3D& lightDir);
    virtual void updateIslandAxes(const mathf::Vector3D& eyePos, const mathf::Vector3D& eyeDir);
    virtual void bindTexCoords(RendererGLES& renderer, int32_t unit, const float* bias, int32_t type,
                               int32_t byteOffset, int32_t setMark, int32_t clearMark);
    virtual void updateReflectionUV0(const mathf::Vector3D& eyePos, RendererGLES& renderer);
    // Targets outside the mesh's are clamped to the first or the last.
    virtual void updateMorphTargets(int32_t a, int32_t b, int32_t factor);

    // The formulas of the CPU data. a + ((b - a) factor >> 10): the floor of the scaled difference.
    static int16_t morphBlend(int16_t a, int16_t b, int32_t factor);
    // The view from eye to p reflected at the normal n, as sphere-map coordinates s, t.
    static void reflectionCoordinates(const mathf::Vector3D& p, const mathf::Vector3D& n,
                                      const mathf::Vector3D& eye, float out[2]);
    // How much of an island's side (centre, axis) faces an eye looking along dir: 0 to 1.
    static float islandIntensity(const mathf::Vector3D& eye, const mathf::Vector3D& dir,
                                 const mathf::Vector3D& centre, const mathf::Vector3D& axis);
    // A unit-vector component -1 to 1 as a colour byte.
    static uint8_t lightVectorByte(float component);
    int32_t getBoundState() const { return mBoundState; }
    const core::ShortArray& getMorphResult() const { return mMorphResult; }
    const core::ByteArray& getColours() const { return mColours; }
    const core::ArrayRef<float>& getReflectionCoordinates() const { return mReflectionCoordinates; }

    uint32_t getVertexBuffer() const { return mVertexBuffer; }
    uint32_t getIndexBuffer() const { return mIndexBuffer; }
    uint32_t getColourBuffer() const { return mColourBuffer; }
    uint32_t getMorphBuffer() const { return mMorphBuffer; }
    uint32_t getReflectionBuffer() const { return mReflectionBuffer; }
    const core::ByteArray& getResourceBytes() const { return mResourceBytes; }
    const core::ByteArray& getIndexBatch() const { return mIndexBatch; }

  protected:
    // The buffer objects; 0 while a buffer does not exist.
    uint32_t mVertexBuffer = 0, mIndexBuffer = 0, mColourBuffer = 0, mMorphBuffer = 0, mReflectionBuffer = 0;
    // The whole resource, for the mesh's life: the index list and the vertex data are read from it.
    core::ByteArray mResourceBytes;
    // Cull mode other than 0: the indices collected for one pass (2I bytes, 2I + 2 when I is odd).
    core::ByteArray mIndexBatch;
    std::vector<mathf::Quaternion> mTangentFrames;
    core::ShortArray mTangentVertices;
    // Per island its centre, then its axis.
    std::vector<mathf::Vector3D> mIslandVectors;
    core::ArrayRef<core::ShortArray> mIslandVertices;
    bool mColoursChanged = false;
    // R, G, B, A per vertex.
    core::ByteArray mColours;
    bool mMorphChanged = false;
    // 3V blended positions.
    core::ShortArray mMorphResult;
    core::ArrayRef<core::ShortArray> mMorphTargets;
    bool mReflectionChanged = false;
    // Three texture coordinates per vertex.
    core::ArrayRef<float> mReflectionCoordinates;
    // What is bound during one drawing.
    int32_t mBoundState = 0;
    std::shared_ptr<platform::GL11> mGL;
    bool mLoaded = false;
};

}  // namespace render3d::opengles
