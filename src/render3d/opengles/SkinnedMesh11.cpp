/*
 * Loads a skinned triangle mesh, deforms it on the CPU and draws it from client memory through
 * fixed-function GL. init reads and checks the resource and maps its materials, setSkeleton ties
 * joints to nodes by name, and render skins the vertices when a new frame begins and then draws
 * pass by pass. The loader's checks carry the later code: skinning and drawing index joints,
 * vertices and ranges without testing them again. mBound remembers which arrays the current render
 * call has already handed to GL, so passes share them until postRender clears it.
 */
#include "render3d/opengles/SkinnedMesh11.h"

#include <cstring>

#include "base/Format.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "mathf/Matrix34.h"
#include "platform/DataInputStream.h"
#include "platform/GL11.h"
#include "render3d/HNode.h"
#include "render3d/opengles/Joint.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

namespace gl = platform::gl;

namespace {

// The least bytes a joint record takes: an empty name and the matrix.
constexpr int64_t kSmallestJoint = 2 + 12 * 4;
// Group vertex counts are used as signed 16-bit numbers.
constexpr int32_t kMaxGroupVertices = 32767;

// Builds the exception and leaves the throw to the caller. The offset is the stream position after
// the value that was refused.
core::IOException corrupt(const platform::DataInputStream& in, std::string_view why) {
    return core::IOException(core::msg("skinned mesh at offset ", in.position(), ": ", why));
}

// A count read from the stream, refused when negative or when count x bytesEach is more than the
// bytes left.
int32_t readCount(platform::DataInputStream& in, int64_t bytesEach, std::string_view what) {
    const int32_t n = in.readInt();
    if (n < 0) throw corrupt(in, core::msg(what, " ", n));
    // Dividing the bytes left avoids a product that could overflow: with 100 bytes left and 24
    // each, 4 items pass and 5 are refused. Callers can then allocate by the count.
    if (bytesEach > 0 && static_cast<int64_t>(n) > in.available() / bytesEach)
        throw corrupt(in, core::msg(n, " ", what, " in ", in.available(), " bytes"));
    return n;
}

// The length is checked before the resize, so a corrupt count cannot cause a huge allocation.
void readBytes(platform::DataInputStream& in, std::vector<uint8_t>& out, int64_t n, std::string_view what) {
    if (n > in.available()) throw corrupt(in, core::msg(what, ": ", n, " bytes in ", in.available()));
    out.resize(static_cast<std::size_t>(n));
    if (n > 0) in.readFully(out.data(), out.size());
}

void readBias(platform::DataInputStream& in, std::array<float, 4>& bias) {
    for (float& b : bias) b = in.readFloat();
}

}  // namespace

// read stores positions and normals as floats whatever the resource holds, so these two types stay
// fixed.
SkinnedMesh11::SkinnedMesh11() : mVertexType(gl::FLOAT), mNormalType(gl::FLOAT) {}

SkinnedMesh11::~SkinnedMesh11() = default;

// Width 0 means the type is unknown; read relies on it to refuse a stream.
int32_t SkinnedMesh11::getGLByteWidth(int32_t glType) {
    switch (glType) {
        case gl::BYTE:
        case gl::UNSIGNED_BYTE:
            return 1;
        case gl::SHORT:
        case gl::UNSIGNED_SHORT:
            return 2;
        case gl::FLOAT:
        case gl::FIXED:
            return 4;
        default:
            return 0;
    }
}

// An unknown code gives 0, which getGLByteWidth also maps to 0, so callers need a single test for
// both.
int32_t SkinnedMesh11::getGLTypeFromResType(int32_t code) {
    switch (code) {
        case 2:
            return gl::BYTE;
        case 3:
            return gl::SHORT;
        case 4:
            return gl::FIXED;
        case 8:
            return gl::UNSIGNED_BYTE;
        case 13:
            return gl::UNSIGNED_SHORT;
        case 16:
            return gl::FLOAT;
        default:
            return 0;
    }
}

void SkinnedMesh11::init(RendererGLES& renderer, int32_t resource) {
    mGL = renderer.getGL();
    mLoaded = false;
    auto in = core::RM::getDataInput(resource);
    if (!in) {
        debug::Debug::log(core::msg("skinned mesh ", resource, ": no data; the object is not drawn"));
        return;
    }
    try {
        read(*in);
        mLoaded = true;
    } catch (const core::Exception& e) {
        debug::Debug::log(core::msg("skinned mesh ", resource, ": ", e.what(), "; the object is not drawn"));
    }
    // Reached after success and failure alike, since the catch above does not leave the method.
    core::RM::closeInputStream(*in);
    if (!mLoaded) {
        // Nothing of a refused resource is drawn or kept.
        *this = SkinnedMesh11();
        return;
    }
    // Needs the sub-mesh count, hashes and names from a complete read, so it comes after the
    // failure exit.
    mapMaterials(renderer);
}

// The sections have no directory, so they must be read in exactly this order. Anything that fails
// a check throws, and init then discards the half-filled object.
void SkinnedMesh11::read(platform::DataInputStream& in) {
    mFlags = in.readInt();
    const int32_t jointCount = in.readInt();
    if (in.readInt() != 1) throw core::IllegalArgumentException("Only 3x4 transforms supported!");
    if (jointCount < 0 || static_cast<int64_t>(jointCount) > in.available() / kSmallestJoint)
        throw corrupt(in, core::msg(jointCount, " joints in ", in.available(), " bytes"));
    mJoints.clear();
    mJoints.reserve(static_cast<std::size_t>(jointCount));
    // Each joint takes its own record from the stream. The groups refer to joints by their place
    // in this list.
    for (int32_t j = 0; j < jointCount; ++j) mJoints.push_back(std::make_shared<Joint>(in));
    mJointDQ.assign(static_cast<std::size_t>(jointCount), mathf::DualQuat());

    readBias(in, mBias);
    // Normals are interleaved with positions: x, y, z, then the normal's three floats.
    mFloatsPerVertex = (mFlags & RES_NORMALS) != 0 ? 6 : 3;
    mVertexCount = readCount(in, 4 * mFloatsPerVertex, "vertices");
    mBindVertices.resize(static_cast<std::size_t>(mVertexCount) * static_cast<std::size_t>(mFloatsPerVertex));
    for (float& f : mBindVertices) f = in.readFloat();
    // Same layout and size as the bind vertices. GL is given pointers into this array, so it must
    // not be resized between setting them and drawing.
    mSkinnedVertices.assign(mBindVertices.size(), 0.0f);

    mMaxInfluences = in.readInt();
    if (mMaxInfluences < 0 || mMaxInfluences > 32767)
        throw corrupt(in, core::msg("maximum influences ", mMaxInfluences));
    // A record is the influence count, the vertex count and one joint slot per possible influence.
    // With at most 4 influences it is 6 shorts long, and group 2 starts at element 12.
    mGroupRecordLength = mMaxInfluences + 2;
    // Counts the weights that follow the records too: with 4 influences a group needs 12 bytes of
    // record and 16 of weights, 28 in all.
    mGroupCount = readCount(in, 2 * static_cast<int64_t>(mGroupRecordLength) + 4 * mMaxInfluences, "groups");
    mGroups.resize(static_cast<std::size_t>(mGroupCount) * static_cast<std::size_t>(mGroupRecordLength));
    int64_t covered = 0;
    for (int32_t g = 0; g < mGroupCount; ++g) {
        int16_t* rec = &mGroups[static_cast<std::size_t>(g) * static_cast<std::size_t>(mGroupRecordLength)];
        const int16_t influences = in.readShort();
        const int32_t vertices = in.readUnsignedShort();
        // At least one influence is required because skinGroups reads the first joint slot of
        // every group.
        if (influences < 1 || influences > mMaxInfluences)
            throw corrupt(
                in, core::msg("group ", g, ": ", influences, " influences (at most ", mMaxInfluences, ")"));
        // The count is read unsigned but kept in a signed short, where 40000 would turn into
        // -25536.
        if (vertices > kMaxGroupVertices)
            throw corrupt(
                in, core::msg("group ", g, ": ", vertices, " vertices (at most ", kMaxGroupVertices, ")"));
        rec[0] = influences;
        rec[1] = static_cast<int16_t>(vertices);
        for (int32_t i = 0; i < mMaxInfluences; ++i) {
            rec[2 + i] = in.readShort();
            // Only the slots in use must name a real joint; the spare ones are stored unchecked
            // and not read when skinning.
            if (i < influences && (rec[2 + i] < 0 || rec[2 + i] >= jointCount))
                throw corrupt(in, core::msg("group ", g, ": joint ", rec[2 + i], " of ", jointCount));
        }
        covered += vertices;
    }
    // The groups take their vertices one after another, and skinGroups advances its pointers with
    // no end test. A larger sum would run past the arrays, a smaller one would leave vertices
    // unskinned.
    if (covered != mVertexCount)
        throw corrupt(in, core::msg("the groups cover ", covered, " vertices of ", mVertexCount));
    mWeights.resize(static_cast<std::size_t>(mGroupCount) * static_cast<std::size_t>(mMaxInfluences));
    for (float& w : mWeights) w = in.readFloat();

    // The least a sub-mesh takes: 4 bytes of hash, 2 for an empty name and 8 for its index range.
    mSubMeshCount = readCount(in, 4 + 2 + 8, "sub-meshes");
    const auto n = static_cast<std::size_t>(mSubMeshCount);
    mMaterialHashes = core::newArray<int32_t>(n);
    for (int32_t& h : *mMaterialHashes) h = in.readInt();
    mSubMeshNames = core::newArray<core::String>(n);
    for (core::String& s : *mSubMeshNames) s = in.readUTF();
    // Two numbers per sub-mesh: first index and index count.
    mRanges = core::newArray<int32_t>(2 * n);
    for (int32_t& r : *mRanges) r = in.readInt();
    mSubMeshPasses = core::newArray<core::IntArray>(n);

    mIndexCount = readCount(in, 2, "indices");
    readBytes(in, mIndices, 2 * static_cast<int64_t>(mIndexCount), "indices");
    for (int32_t s = 0; s < mSubMeshCount; ++s) {
        // Widened to 64 bits so that the sum of two large values cannot overflow and slip through
        // the test.
        const int64_t first = (*mRanges)[2 * s], count = (*mRanges)[2 * s + 1];
        if (first < 0 || count < 0 || first + count > mIndexCount)
            throw corrupt(
                in, core::msg("sub-mesh ", s, ": indices ", first, " + ", count, " outside ", mIndexCount));
    }
    for (int32_t i = 0; i < mIndexCount; ++i) {
        // Device byte order (little-endian), as GL reads them.
        const int32_t v =
            mIndices[2 * static_cast<std::size_t>(i)] | mIndices[2 * static_cast<std::size_t>(i) + 1] << 8;
        // GL fetches from client arrays at whatever index it is given, so a bad one would read
        // outside the vertex data.
        if (v >= mVertexCount)
            throw corrupt(in, core::msg("index ", i, ": vertex ", v, " of ", mVertexCount));
    }

    for (int32_t set = 0; set < 2; ++set) {
        auto& bytes = mSets[static_cast<std::size_t>(set)];
        bytes.clear();
        // A set that is absent leaves its vector empty, which is how texCoordSource recognises it.
        if ((mFlags & (set == 0 ? RES_UV0 : RES_UV1)) == 0) continue;
        const int32_t code = in.readShort();
        const int32_t type = getGLTypeFromResType(code);
        if (getGLByteWidth(type) == 0)
            throw corrupt(in, core::msg("texture-coordinate set ", set, ": type code ", code));
        mSetType[static_cast<std::size_t>(set)] = type;
        // Two components per vertex: a set of shorts takes 4 bytes each, so 100 vertices need 400.
        mSetBytesPerVertex[static_cast<std::size_t>(set)] = 2 * getGLByteWidth(type);
        readBias(in, mSetBias[static_cast<std::size_t>(set)]);
        readBytes(in, bytes,
                  static_cast<int64_t>(mVertexCount) * mSetBytesPerVertex[static_cast<std::size_t>(set)],
                  "texture coordinates");
    }
    mColours.clear();
    if ((mFlags & RES_COLOURS) != 0) {
        const int32_t code = in.readShort();
        mColourType = getGLTypeFromResType(code);
        if (getGLByteWidth(mColourType) == 0) throw corrupt(in, core::msg("colours: type code ", code));
        // Four components per vertex, against two for texture coordinates.
        mColourBytesPerVertex = 4 * getGLByteWidth(mColourType);
        readBytes(in, mColours, static_cast<int64_t>(mVertexCount) * mColourBytesPerVertex, "colours");
    }
    mVertexRotations.clear();
    mGeneratedColours.clear();
    if ((mFlags & RES_ROTATIONS) != 0) {
        if (static_cast<int64_t>(mVertexCount) > in.available() / 16)
            throw corrupt(in, core::msg(mVertexCount, " vertex rotations in ", in.available(), " bytes"));
        mVertexRotations.resize(static_cast<std::size_t>(mVertexCount));
        for (auto& q : mVertexRotations) {
            // Separate declarations fix the reading order as w, x, y, z. As arguments of one call
            // the reads could run in any order.
            const float w = in.readFloat(), x = in.readFloat(), y = in.readFloat(), z = in.readFloat();
            q.set(w, x, y, z);
        }
        mColourBytesPerVertex = 4;
        mColourType = gl::UNSIGNED_BYTE;
        mGeneratedColours.assign(static_cast<std::size_t>(mVertexCount) * 4, 0);
    }
}

// Starts from an array of null entries for the renderer to fill; render skips a sub-mesh whose
// entry is still null.
void SkinnedMesh11::mapMaterials(RendererGLES& renderer) {
    mSubMeshPasses = core::newArray<core::IntArray>(static_cast<std::size_t>(mSubMeshCount));
    if (mSubMeshCount > 0) renderer.getMaterialPasses(mMaterialHashes, mSubMeshNames, mSubMeshPasses);
}

// A joint whose name is not found keeps the node it had, and a null root leaves all joints as they
// are.
void SkinnedMesh11::setSkeleton(const std::shared_ptr<HNode>& root) {
    mSkeleton = root;
    if (!root) return;
    for (auto& joint : mJoints)
        if (auto node = root->findInHierarchy(joint->getName())) joint->setNode(node);
}

void SkinnedMesh11::applySkin(bool skinNormals) {
    for (std::size_t j = 0; j < mJoints.size(); ++j) {
        Joint& joint = *mJoints[j];
        // Logged once per mesh, not for each joint or frame.
        if (!joint.getNode() && !mUnboundLogged) {
            mUnboundLogged = true;
            debug::Debug::log(core::msg("skinned mesh: joint \"", core::toUtf8(joint.getName()),
                                        "\" has no skeleton node; its vertices keep the bind pose"));
        }
        joint.update();
        // The dual quaternion serves groups with several influences, while single-joint groups use
        // the matrix itself. Both must come from the same update.
        mJointDQ[j].set(*joint.zptr_getTransform());
    }
    skinGroups(true, skinNormals);
}

// Uses the joint transforms as they stand and does not update them. That lets prepareRender add
// the normals later in the frame in the same pose as the positions.
void SkinnedMesh11::skinGroups(bool positions, bool normals) {
    normals = normals && mFloatsPerVertex > 3;
    if (!positions && !normals) return;
    auto blend = mathf::DualQuat::getLocal();
    auto matrix = mathf::Matrix34::getLocal();
    mathf::DualQuat& a = *blend;
    std::array<float, 12>& m = matrix->m;
    const std::size_t fpv = static_cast<std::size_t>(mFloatsPerVertex);
    const float* src = mBindVertices.data();
    float* dst = mSkinnedVertices.data();
    for (int32_t g = 0; g < mGroupCount; ++g) {
        const int16_t* rec =
            &mGroups[static_cast<std::size_t>(g) * static_cast<std::size_t>(mGroupRecordLength)];
        const int32_t influences = rec[0], count = rec[1];
        const int16_t* joints = rec + 2;
        // A single joint needs no blend, so its matrix is used directly and the stored weight is
        // not read.
        if (influences <= 1) {
            m = mJoints[static_cast<std::size_t>(joints[0])]->zptr_getTransform()->m;
        } else {
            const float* w =
                &mWeights[static_cast<std::size_t>(g) * static_cast<std::size_t>(mMaxInfluences)];
            a.real.set(0.0f, 0.0f, 0.0f, 0.0f);
            a.dual.set(0.0f, 0.0f, 0.0f, 0.0f);
            // Each step moves the running result toward the next joint by its weight, so a stored
            // weight is not the joint's final share. Weights 1, 0.5, 0.25 end as shares 0.375,
            // 0.375, 0.25. Reordering the influences would change the result.
            for (int32_t i = 0; i < influences; ++i) {
                const mathf::DualQuat& q = mJointDQ[static_cast<std::size_t>(joints[i])];
                // The same rotation written as -q: blending toward -q keeps the shorter way. Negating
                // the weight instead would mix unevenly whenever q is not exactly opposite.
                const float s = i > 0 && q.real.dot(a.real) < 0.0f ? -1.0f : 1.0f;
                const float k = w[i];
                a.real.w += (s * q.real.w - a.real.w) * k;
                a.real.x += (s * q.real.x - a.real.x) * k;
                a.real.y += (s * q.real.y - a.real.y) * k;
                a.real.z += (s * q.real.z - a.real.z) * k;
                a.dual.w += (s * q.dual.w - a.dual.w) * k;
                a.dual.x += (s * q.dual.x - a.dual.x) * k;
                a.dual.y += (s * q.dual.y - a.dual.y) * k;
                a.dual.z += (s * q.dual.z - a.dual.z) * k;
            }
            // Weights that cancel leave no rotation to scale by; the dual part stays as blended.
            const float len = a.real.normalize();
            // The dual part must shrink by the same factor as the real part, or the translation
            // would come out scaled.
            if (len != 0.0f) a.dual.mul(1.0f / len);
            matrix->set(a);
        }
        // Elements 0 to 8 hold the three axis columns and 9 to 11 the translation. Local copies
        // spare reloading the matrix after each store, since dst could alias it as far as the
        // compiler knows.
        const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
                    m8 = m[8], m9 = m[9], m10 = m[10], m11 = m[11];
        // src and dst are not reset between groups: each group continues where the one before it
        // stopped.
        for (int32_t v = 0; v < count; ++v, src += fpv, dst += fpv) {
            if (positions) {
                const float x = src[0], y = src[1], z = src[2];
                dst[0] = m0 * x + m3 * y + m6 * z + m9;
                dst[1] = m1 * x + m4 * y + m7 * z + m10;
                dst[2] = m2 * x + m5 * y + m8 * z + m11;
            }
            // Normals take no translation and are not renormalised, so any scale in a single
            // joint's matrix shows in their length.
            if (normals) {
                const float x = src[3], y = src[4], z = src[5];
                dst[3] = m0 * x + m3 * y + m6 * z;
                dst[4] = m1 * x + m4 * y + m7 * z;
                dst[5] = m2 * x + m5 * y + m8 * z;
            }
        }
    }
    mathf::Matrix34::freeLocal(matrix);
    mathf::DualQuat::freeLocal(blend);
}

void SkinnedMesh11::render(RendererGLES& renderer, int32_t material) {
    // Cleared before the early exit, so a mesh that failed to load reports nothing drawn.
    mDrawnIndexCount = 0;
    if (!mLoaded) return;
    const int32_t frame = renderer.getCurrentFrame();
    // Further render calls in the same frame reuse the skinned vertices.
    if (mLastSkinnedFrame < frame) {
        const bool normals = renderer.hasLights();
        applySkin(normals);
        mLastSkinnedFrame = frame;
        // Without lights the normals are not skinned; -1 lets prepareRender see that and catch up
        // if a pass needs them.
        mNormalsFrame = normals ? frame : -1;
    }
    renderer.applyBias(mBias.data());
    // A negative material means the mesh's own passes, drawn sub-mesh by sub-mesh. An override
    // instead finishes each pass over all sub-meshes before starting the next.
    if (material < 0) {
        for (int32_t s = 0; s < mSubMeshCount; ++s) {
            const core::IntArray& passes = (*mSubMeshPasses)[s];
            if (!passes) continue;
            for (int32_t p : *passes) renderPass(renderer, s, p);
        }
    } else {
        const core::IntArray passes = renderer.getMaterialPasses(material);
        if (passes)
            for (int32_t p : *passes)
                for (int32_t s = 0; s < mSubMeshCount; ++s) renderPass(renderer, s, p);
    }
    postRender(0);
}

void SkinnedMesh11::renderPass(RendererGLES& renderer, int32_t subMesh, int32_t pass) {
    prepareRender(renderer, pass);
    // Ranges count indices, the draw wants bytes, and an index takes two: a range of 30 and 12
    // draws 12 indices from byte 60.
    render(2 * (*mRanges)[2 * subMesh], (*mRanges)[2 * subMesh + 1]);
}

const void* SkinnedMesh11::texCoordSource(int32_t set, int32_t& glType) {
    const auto& bytes = mSets[static_cast<std::size_t>(set)];
    if (!bytes.empty() || mVertexCount == 0) {
        glType = mSetType[static_cast<std::size_t>(set)];
        return bytes.data();
    }
    if (!mMissingStreamLogged) {
        mMissingStreamLogged = true;
        debug::Debug::log(
            "skinned mesh: a pass wants texture coordinates the mesh lacks; it reads positions");
    }
    // Two floats a vertex from the skinned positions stay inside their array.
    glType = gl::FLOAT;
    return mSkinnedVertices.data();
}

// The identity is static because a reference to it is returned.
const mathf::Matrix34& SkinnedMesh11::transform() const {
    static const mathf::Matrix34 identity;
    return mTransform ? *mTransform : identity;
}

// Binds the pass, then sets the arrays that the returned flags ask for and that mBound does not
// list yet. It must run before each draw, as passes can want different streams.
int32_t SkinnedMesh11::prepareRender(RendererGLES& renderer, int32_t pass) {
    const int32_t flags = renderer.bindMaterial(pass, Object3D::GF_GENERATABLE | mFlags);
    const bool hasNormals = mFloatsPerVertex > 3;
    // 24 bytes step over a position and a normal; 0 tells GL that the positions are tightly
    // packed.
    const int32_t stride = hasNormals ? 24 : 0;
    // Lit and sphere-mapped passes read the normals, whether or not the scene has lights.
    if ((flags & (RendererGLES::CS_NORMALS | RendererGLES::CS_GEN_NORMALS)) != 0 && hasNormals &&
        mNormalsFrame != mLastSkinnedFrame) {
        skinGroups(false, true);
        // Marks the normals as matching the positions, so later passes in this frame skip the
        // work.
        mNormalsFrame = mLastSkinnedFrame;
    }
    if ((flags & RendererGLES::CS_POSITIONS) != 0 && (mBound & BOUND_VERTEX) == 0) {
        mGL->glVertexPointer(3, mVertexType, stride, mSkinnedVertices.data());
        mBound |= BOUND_VERTEX;
    }
    if ((flags & RendererGLES::CS_NORMALS) != 0 && (mBound & BOUND_NORMAL) == 0 && hasNormals) {
        mGL->glNormalPointer(mNormalType, 24, mSkinnedVertices.data() + 3);
        mBound |= BOUND_NORMAL;
    }
    const bool hasSecond = (mFlags & RES_UV1) != 0;
    int32_t type = 0;
    // Unit 1, then unit 0.
    for (int32_t u = 1; u >= 0; --u) {
        // The first value asks for set 0 on this unit, the second for set 1.
        const int32_t first = u == 1 ? 0x800 : 0x200, second = u == 1 ? 0x1000 : 0x400;
        const int32_t unit = gl::TEXTURE0 + u;
        const int32_t bit0 = u == 1 ? BOUND_UNIT1_SET0 : BOUND_UNIT0_SET0;
        const int32_t bit1 = u == 1 ? BOUND_UNIT1_SET1 : BOUND_UNIT0_SET1;
        if ((flags & first) != 0) {
            const void* src = texCoordSource(0, type);
            bindTexCoords(renderer, unit, mSetBias[0].data(), type, src, bit0, bit1);
        } else if ((flags & second) != 0) {
            if (hasSecond) {
                const void* src = texCoordSource(1, type);
                bindTexCoords(renderer, unit, mSetBias[1].data(), type, src, bit1, bit0);
            } else {
                // The mesh has no second set, so set 0 stands in. It is recorded under bit0
                // because that is the data really bound.
                const void* src = texCoordSource(0, type);
                bindTexCoords(renderer, unit, mSetBias[0].data(), type, src, bit0, bit1);
            }
        }
    }
    // Uses the positions themselves as texture coordinates and leaves the projection to the
    // texture matrix of unit 0.
    if ((flags & RendererGLES::CS_GEN_PROJECTION) != 0 && (mBound & BOUND_LIGHT_PROJECTION) == 0) {
        renderer.setActiveTexture(gl::TEXTURE0);
        mGL->glMatrixMode(gl::TEXTURE);
        renderer.applyLightProjection();
        renderer.applyTransformation(transform());
        renderer.applyBias(mBias.data());
        mGL->glMatrixMode(gl::MODELVIEW);
        mGL->glTexCoordPointer(3, mVertexType, stride, mSkinnedVertices.data());
        // Unit 0 has only one coordinate array, so the set bound there before no longer counts; a
        // later pass that wants it binds it again.
        mBound = (mBound & ~(BOUND_UNIT0_SET0 | BOUND_UNIT0_SET1)) | BOUND_LIGHT_PROJECTION;
    }
    if ((flags & RendererGLES::CS_GEN_NORMALS) != 0 && (mBound & BOUND_SPHERE_MAP) == 0) {
        renderer.setActiveTexture(gl::TEXTURE0);
        mGL->glMatrixMode(gl::TEXTURE);
        mGL->glLoadIdentity();
        // Maps a transformed normal from -1..1 to 0..1 with y flipped: x of 1 gives 1, x of -1
        // gives 0, and y of 1 gives 0.
        mGL->glTranslatef(0.5f, 0.5f, 0.5f);
        mGL->glScalef(0.5f, -0.5f, 0.5f);
        renderer.applyTransformation(transform());
        // Matrix calls elsewhere act on the current mode, so it goes back to modelview as in the
        // projection branch.
        mGL->glMatrixMode(gl::MODELVIEW);
        // Without normals the positions stand in, so GL stays inside the vertex array.
        if (hasNormals)
            mGL->glTexCoordPointer(3, mNormalType, 24, mSkinnedVertices.data() + 3);
        else
            mGL->glTexCoordPointer(3, mVertexType, 0, mSkinnedVertices.data());
        mBound = (mBound & ~(BOUND_UNIT0_SET0 | BOUND_UNIT0_SET1)) | BOUND_SPHERE_MAP;
    }
    // Generated colours win over stored ones; with neither array to set, the mesh's single colour
    // is used.
    if ((flags & RES_ROTATIONS) != 0 && (mBound & BOUND_GENERATED_COLOURS) == 0) {
        mGL->glColorPointer(4, gl::UNSIGNED_BYTE, 0, mGeneratedColours.data());
        mBound |= BOUND_GENERATED_COLOURS;
    } else if ((flags & RES_COLOURS) != 0 && (mBound & BOUND_COLOURS) == 0) {
        mGL->glColorPointer(4, mColourType, 0, mColours.data());
        mBound |= BOUND_COLOURS;
    } else {
        renderer.setColor(mColour);
    }
    return flags;
}

// The bias and the pointer stay with the unit, so both are skipped when this set is already there.
// setBit and clearBit are the unit's two sets, of which only one can be bound at a time.
void SkinnedMesh11::bindTexCoords(RendererGLES& renderer, int32_t unit, const float* bias, int32_t glType,
                                  const void* buffer, int32_t setBit, int32_t clearBit) {
    if ((mBound & setBit) != 0) return;
    renderer.applyUVBias(unit, bias);
    // glTexCoordPointer follows the client's active unit, which is separate from the one texture
    // binds use.
    mGL->glClientActiveTexture(unit);
    mGL->glTexCoordPointer(2, glType, 0, buffer);
    mBound = (mBound | setBit) & ~clearBit;
}

void SkinnedMesh11::render(int32_t byteOffset, int32_t count) {
    // The last argument is an address in client memory, so no element buffer may be bound when
    // this runs.
    mGL->glDrawElements(gl::TRIANGLES, count, gl::UNSIGNED_SHORT, mIndices.data() + byteOffset);
    // Adds up over all passes, so a sub-mesh drawn in two passes counts twice.
    mDrawnIndexCount += count;
}

void SkinnedMesh11::postRender(int32_t) {
    // With a buffer bound, GL would take client pointers as offsets into it; unbinding keeps later
    // client-array draws working.
    mGL->glBindBuffer(gl::ARRAY_BUFFER, 0);
    mGL->glBindBuffer(gl::ELEMENT_ARRAY_BUFFER, 0);
    // Other objects may set their own arrays before the next render, so nothing can be assumed to
    // be still bound.
    mBound = 0;
}

}  // namespace render3d::opengles
