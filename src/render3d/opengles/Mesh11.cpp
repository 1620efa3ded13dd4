/*
 * Turns the bytes of a mesh resource into a mesh ready to draw, and deletes its GL buffers again.
 * init hands the bytes to read, which walks them from front to back, checks counts, indices and
 * ranges as it goes, and throws core::IOException at the first mismatch. init catches that and
 * leaves the mesh unloaded; otherwise it maps the materials, makes the CPU arrays the resource
 * flags call for, and uploads the vertices. The cull mode decides whether the indices get a GL
 * buffer or a client-memory batch filled pass by pass. mLoaded is set last, and the drawing
 * methods test it.
 */
#include "render3d/opengles/Mesh11.h"

#include <cstring>
#include <exception>

#include "base/Format.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"
#include "platform/GL11.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

namespace gl = platform::gl;

// A normal byte of 127 becomes 1.0 and -127 becomes -1.0, while -128 lands just outside at about
// -1.008.
float Mesh11::oneOver127 = 1.0f / 127.0f;

void Mesh11::Mesh11_globalStaticCreate() { oneOver127 = 1.0f / 127.0f; }

namespace {
constexpr int32_t UV0 = 0x8, UV1 = 0x10;
constexpr int32_t TANGENTS = 0x40, ISLANDS = 0x80, MORPH = 0x100;

// The offset is the stream position at the moment of the throw, so it lies behind the value that
// failed; for an array read as a whole it is the end of the array.
[[noreturn]] void fault(const platform::DataInputStream& in, const std::string& why) {
    throw core::IOException(core::msg("offset ", in.position(), ": ", why));
}

// A count of items of itemBytes (at least 1) each that must still be in the stream.
int32_t readCount(platform::DataInputStream& in, const char* what, int64_t itemBytes) {
    int32_t n = in.readInt();
    // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 100 bytes
    // left and items of 8 bytes, 12 passes and 13 is refused, so a bad count is caught before
    // anything is allocated for it.
    if (n < 0 || n > in.available() / itemBytes)
        fault(in, core::msg(what, " ", n, " does not fit in the ", in.available(), " bytes left"));
    return n;
}

core::ShortArray readVertexNumbers(platform::DataInputStream& in, int32_t count, int32_t vertices,
                                   const char* what) {
    core::ShortArray a = core::newArray<int16_t>(static_cast<std::size_t>(count));
    core::RM::getShorts(in, a);
    // The numbers are signed 16-bit, so a stored value from 32768 up reads as negative and is
    // refused. The update loops index the colour array with these numbers unchecked and rely on
    // this test.
    for (int16_t v : *a)
        if (v < 0 || v >= vertices)
            fault(in, core::msg(what, " vertex ", v, " outside the ", vertices, " vertices"));
    return a;
}

void readFloats(platform::DataInputStream& in, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = in.readFloat();
}
}  // namespace

// The blocks carry no tags, so each read or skip must consume exactly its block or everything
// after it is misread. A throw can leave members partly filled; init then resets the counts and
// flags.
void Mesh11::read(const core::ByteArray& bytes) {
    if (!bytes) throw core::IOException("no resource bytes");
    std::shared_ptr<platform::DataInputStream> stream = core::RM::getDataInput(bytes);
    platform::DataInputStream& in = *stream;
    const int64_t length = bytes->length();

    mFlags = in.readInt();
    mVertexCount = in.readInt();
    mIndexCount = in.readInt();
    mIndexDataOffset = 12;
    if (mVertexCount < 0) fault(in, core::msg("vertex count ", mVertexCount));
    if (mIndexCount <= 0) fault(in, core::msg("index count ", mIndexCount, ": a mesh needs indices"));
    // The list is padded to a multiple of four bytes: 3 indices take 6 + 2 = 8 bytes, 4 indices
    // take 8.
    const int64_t indexBytes = 2 * int64_t{mIndexCount} + (mIndexCount & 1 ? 2 : 0);
    if (12 + indexBytes > length)
        fault(in, core::msg(mIndexCount, " indices run past the end of the ", length, " bytes"));
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes->data());
    for (int32_t i = 0; i < mIndexCount; ++i) {
        // The indices are little-endian, unlike the stream's integers, so they are put together
        // from the raw bytes: 0x34 0x12 gives 0x1234. The stream still stands at byte 12 and is
        // moved past the list afterwards.
        int32_t v = raw[12 + 2 * i] | (raw[13 + 2 * i] << 8);
        if (v >= mVertexCount)
            throw core::IOException(core::msg("offset ", 12 + 2 * i, ": index ", i, " is ", v,
                                              ", not below the ", mVertexCount, " vertices"));
    }
    in.skip(indexBytes);

    mSubMeshCount = readCount(in, "sub-mesh count", 8);
    const auto n = static_cast<std::size_t>(mSubMeshCount);
    mMaterialHashes = core::newArray<int32_t>(n);
    core::RM::getInts(in, mMaterialHashes);
    mSubMeshNames = core::newArray<core::String>(n);
    for (auto& name : *mSubMeshNames) name = in.readUTF();
    const int32_t skipped = readCount(in, "skipped block of", 1);
    in.skip(skipped);
    // The tree checks need the sub-mesh count and the index count, so both are set by now.
    readBoundingTree(in);
    if (int64_t{mSubMeshCount} * 8 > in.available()) fault(in, "the ranges run past the end");
    mRanges = core::newArray<int32_t>(2 * n);
    core::RM::getInts(in, mRanges);
    for (int32_t s = 0; s < mSubMeshCount; ++s) {
        int32_t first = (*mRanges)[2 * s], count = (*mRanges)[2 * s + 1];
        // The sum is taken in 64 bits, as two large int32 values could wrap to a negative number
        // and pass.
        if (first < 0 || count < 0 || int64_t{first} + count > mIndexCount)
            fault(in, core::msg("sub-mesh ", s, " range ", first, " + ", count, " outside the ", mIndexCount,
                                " indices"));
    }
    mDrawOrder = core::newArray<int32_t>(n);
    for (int32_t i = 0; i < mSubMeshCount; ++i) (*mDrawOrder)[i] = i;

    if (mFlags & TANGENTS) {
        // Each frame takes at least 18 bytes: 2 for its vertex number and 16 for its quaternion.
        int32_t m = readCount(in, "tangent frame count", 18);
        mTangentVertices = readVertexNumbers(in, m, mVertexCount, "tangent frame");
        in.skip(readCount(in, "tangent block of", 1));
        if (int64_t{m} * 16 > in.available()) fault(in, "the tangent frames run past the end");
        mTangentFrames.assign(static_cast<std::size_t>(m), mathf::Quaternion());
        for (auto& q : mTangentFrames) q = mathf::Quaternion(in);
    }
    if (mFlags & ISLANDS) {
        // An island takes at least 28 bytes: a 4-byte count and two vectors of 12 bytes.
        int32_t k = readCount(in, "island count", 28);
        mIslandVertices = core::newArray<core::ShortArray>(static_cast<std::size_t>(k));
        mIslandVectors.assign(2 * static_cast<std::size_t>(k), mathf::Vector3D());
        for (int32_t i = 0; i < k; ++i) {
            int32_t c = readCount(in, "island vertex count", 2);
            (*mIslandVertices)[i] = readVertexNumbers(in, c, mVertexCount, "island");
            mIslandVectors[2 * static_cast<std::size_t>(i)] = mathf::Vector3D(in);
            mIslandVectors[2 * static_cast<std::size_t>(i) + 1] = mathf::Vector3D(in);
            if (c & 1) in.readShort();
        }
    }
    if (mFlags & MORPH) {
        in.readInt();  // element type: targets are always 16-bit
        // One target is three 16-bit values a vertex, 6 bytes. A mesh without vertices uses 1,
        // which keeps readCount from dividing by zero.
        const int64_t targetBytes = mVertexCount > 0 ? 6 * int64_t{mVertexCount} : 1;
        int32_t t = readCount(in, "morph target count", targetBytes);
        if (t < 2) fault(in, core::msg(t, " morph targets; the first blend reads two"));
        mMorphTargets = core::newArray<core::ShortArray>(static_cast<std::size_t>(t));
        for (auto& target : *mMorphTargets) {
            target = core::newArray<int16_t>(3 * static_cast<std::size_t>(mVertexCount));
            core::RM::getShorts(in, target);
        }
    }

    mStride = in.readUnsignedShort();
    // type and offset are references, so filling a table row in the loop writes straight into the
    // mesh's fields.
    struct Attribute {
        int32_t flag, components;
        int32_t &type, &offset;
        float* bias;
        const char* name;
    } attributes[] = {
        {0x2, 3, mPositionType, mPositionOffset, mPositionBias.data(), "position"},
        {0x4, 3, mNormalType, mNormalOffset, nullptr, "normal"},
        {UV0, 2, mUV0Type, mUV0Offset, mUV0Bias.data(), "first texture-coordinate set"},
        {UV1, 2, mUV1Type, mUV1Offset, mUV1Bias.data(), "second texture-coordinate set"},
        {0x20, 4, mColourType, mColourOffset, nullptr, "colour"},
    };
    // Type, offset and bias are in the stream even for an attribute whose flag is clear, so they
    // are read before the flag is tested; skipping earlier would shift the following attributes.
    for (Attribute& a : attributes) {
        int32_t code = in.readUnsignedShort();
        a.type = getGLTypeFromResType(code);
        a.offset = in.readUnsignedShort();
        if (a.bias) readFloats(in, a.bias, 4);
        if (!(mFlags & a.flag)) continue;
        if (a.type == 0) fault(in, core::msg(a.name, " type code ", code, " has no GL type"));
        // Four colour bytes at offset 12 end at 16 and fit a stride of 16; at offset 13 they would
        // reach into the next vertex and are refused.
        if (a.offset + a.components * getGLByteWidth(a.type) > mStride)
            fault(in, core::msg(a.name, " at ", a.offset, " (", a.components, " x ", getGLByteWidth(a.type),
                                " bytes) does not fit the stride of ", mStride));
    }
    int32_t pad = in.readShort();
    if (pad < 0 || pad > in.available()) fault(in, core::msg("pad count ", pad));
    in.skip(pad);
    const int64_t vertexBytes = int64_t{mVertexCount} * mStride;
    if (vertexBytes > in.available())
        fault(in, core::msg(mVertexCount, " vertices of ", mStride, " bytes do not fit in the ",
                            in.available(), " bytes left"));
    // The vertex data is located from the end of the resource: 1000 bytes with 20 vertices of 24
    // bytes put it at 1000 - 480 = 520. The check above keeps this from going negative.
    mVertexDataOffset = static_cast<int32_t>(length - vertexBytes);
    mResourceBytes = bytes;

    // Type, offset and bias move together, so the drawing code can count on the first set being
    // there whenever the mesh has one at all.
    if ((mFlags & UV1) && !(mFlags & UV0)) {
        mUV0Type = mUV1Type;
        mUV0Offset = mUV1Offset;
        mUV0Bias = mUV1Bias;
        mFlags = (mFlags & ~UV1) | UV0;
    }
}

void Mesh11::init(RendererGLES& renderer, int32_t resource) {
    core::ByteArray bytes = core::RM::getBytes(resource);
    try {
        read(bytes);
    } catch (const std::exception& e) {
        debug::Debug::log(core::msg("mesh resource ", resource, ": ", e.what(), "; the object is not drawn"));
        // Nothing of a refused resource is drawn or kept.
        mSubMeshCount = 0;
        mCullMode = 0;
        mFlags = 0;
        mVertexCount = 0;
        mIndexCount = 0;
        mResourceBytes.reset();
        return;
    }
    // Mapping comes after read, which supplies the material data, and before the test of
    // mGeneratedFlags, which describes the mapped passes.
    mapMaterials(renderer);

    const auto v = static_cast<std::size_t>(mVertexCount);
    if (mGeneratedFlags != 0) {
        mReflectionCoordinates = core::newArray<float>(3 * v);
        mReflectionBuffer = static_cast<uint32_t>(renderer.getNextBuffer());
    }
    if (mFlags & (TANGENTS | ISLANDS)) {
        mColours = core::newArray<int8_t>(4 * v);
        // -1 is the byte 255. Vertices in no tangent frame or island stay white, and alpha stays
        // 255 throughout because the updates write just the first three bytes.
        core::RM::fill(mColours, static_cast<int8_t>(-1));
        mColourBuffer = static_cast<uint32_t>(renderer.getNextBuffer());
    }
    if (mFlags & MORPH) {
        // The first blend, target 0 into 1 by factor 0, is target 0 itself.
        mMorphResult = core::newArray<int16_t>((*mMorphTargets)[0]->vec());
        // Makes the first preRender upload the blend even when no morph controller is set.
        mMorphChanged = true;
        mMorphBuffer = static_cast<uint32_t>(renderer.getNextBuffer());
    }

    // Without a GL the mesh still gets its CPU data and counts as loaded; the drawing methods test
    // mGL themselves.
    mGL = renderer.getGL();
    mVertexBuffer = static_cast<uint32_t>(renderer.getNextBuffer());
    if (mCullMode == 0) {
        mIndexBuffer = static_cast<uint32_t>(renderer.getNextBuffer());
        if (mGL) {
            mGL->glBindBuffer(gl::ELEMENT_ARRAY_BUFFER, mIndexBuffer);
            mGL->glBufferData(gl::ELEMENT_ARRAY_BUFFER, 2 * intptr_t{mIndexCount},
                              mResourceBytes->data() + mIndexDataOffset, gl::STATIC_DRAW);
        }
    } else {
        // With culling, render copies the visible index ranges here and postRenderPass draws them
        // from client memory, so no index buffer is made.
        mIndexBatch =
            core::newArray<int8_t>(2 * static_cast<std::size_t>(mIndexCount) + (mIndexCount & 1 ? 2 : 0));
    }
    if (mGL) {
        mGL->glBindBuffer(gl::ARRAY_BUFFER, mVertexBuffer);
        mGL->glBufferData(gl::ARRAY_BUFFER, intptr_t{mVertexCount} * mStride,
                          mResourceBytes->data() + mVertexDataOffset, gl::STATIC_DRAW);
        mGL->glBindBuffer(gl::ELEMENT_ARRAY_BUFFER, 0);
        mGL->glBindBuffer(gl::ARRAY_BUFFER, 0);
    }
    mLoaded = true;
}

// GL ignores the name 0 when deleting, so buffers that were not made need no test. Zeroing the
// names afterwards keeps a second call from deleting names that may have been reused.
void Mesh11::freeJ() {
    if (!mGL) return;
    const uint32_t names[5] = {mVertexBuffer, mIndexBuffer, mColourBuffer, mMorphBuffer, mReflectionBuffer};
    mGL->glDeleteBuffers(5, names);
    mVertexBuffer = mIndexBuffer = mColourBuffer = mMorphBuffer = mReflectionBuffer = 0;
}

}  // namespace render3d::opengles
