// Drawing a static mesh: the per-drawing CPU data (morph blend, light vectors, island intensities,
// reflection coordinates) and its uploads, the arrays each pass needs, set once per drawing
// through the bound-state marks, and the index ranges drawn straight or gathered per pass.
#include <algorithm>
#include <cstring>

#include "base/Format.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "render3d/opengles/Mesh11.h"
#include "render3d/opengles/MorphController.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

namespace gl = platform::gl;

namespace {
constexpr int32_t UV0 = 0x8, UV1 = 0x10, TANGENTS = 0x40, ISLANDS = 0x80, MORPH = 0x100;
// The texture-generation value that Mesh::genFlagNeedsBuffer accepts; its coordinates are computed
// on the CPU for each drawing.
constexpr int32_t REFLECTION = 0x8000;
// Bound-state marks.
constexpr int32_t B_INDICES = 0x1, B_VERTICES = 0x2, B_POSITIONS = 0x4, B_UNIT0_SET0 = 0x8,
                  B_UNIT0_SET1 = 0x10, B_UNIT1_SET0 = 0x20, B_UNIT1_SET1 = 0x40, B_NORMALS = 0x80,
                  B_COLOURS = 0x100, B_LIGHT_VECTORS = 0x200, B_ISLANDS = 0x400, B_GEN_NORMALS = 0x800,
                  B_GEN_PROJECTION = 0x1000, B_GEN_REFLECTION = 0x2000;
// Below this 2 (1 - r.z) the reflection looks straight back along +z.
constexpr float REFLECTION_EPSILON = 1e-6f;

// While a buffer object is bound, GL takes the pointer argument of the array calls as a byte
// offset into that buffer.
const void* offset(int32_t bytes) { return reinterpret_cast<const void*>(static_cast<intptr_t>(bytes)); }

// Going through uint8_t keeps a low byte with its top bit set from spreading ones over the high
// byte. The bytes 0xFE 0xFF give 0xFFFE, which is -2.
int16_t le16(const int8_t* p) {
    return static_cast<int16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}

// The transform of the latest drawing, identity when drawn without one.
const mathf::Matrix34& transformOf(const std::shared_ptr<mathf::Matrix34>& t) {
    // Static, so that the returned reference outlives the call.
    static const mathf::Matrix34 identity;
    return t ? *t : identity;
}
}  // namespace

// ------------------------------------------------------------------------------ formulas

int16_t Mesh11::morphBlend(int16_t a, int16_t b, int32_t factor) {
    // Factor 0 gives a and 1024 gives b exactly. From 100 to 200 at 512, d is 51200, the shift
    // makes 50 and the result is 150. The difference needs 32 bits, as two 16-bit values can lie
    // 65535 apart.
    int32_t d = (int32_t{b} - int32_t{a}) * factor;
    return static_cast<int16_t>(a + (d >> 10));
}

void Mesh11::reflectionCoordinates(const mathf::Vector3D& p, const mathf::Vector3D& n,
                                   const mathf::Vector3D& eye, float out[2]) {
    mathf::Vector3D d(p);
    d.sub(eye);
    d.unit();
    // Subtracting 2 (d.n) n flips the part of the view direction along the normal, which needs n
    // to be of unit length.
    float k = 2.0f * d.dot(n);
    mathf::Vector3D r(d);
    r.sub(n.x * k, n.y * k, n.z * k);
    // A reflection along +x, (1, 0, 0), has m = 2 and gives (1.0, 0.5). As r nears +z the divisor
    // falls towards 0; the lower bound keeps the division finite, and exactly at +z both
    // coordinates are 0.5.
    float m = std::max(2.0f * (1.0f - r.z), REFLECTION_EPSILON);
    out[0] = r.x / m + 0.5f;
    out[1] = r.y / m + 0.5f;
}

float Mesh11::islandIntensity(const mathf::Vector3D& eye, const mathf::Vector3D& dir,
                              const mathf::Vector3D& centre, const mathf::Vector3D& axis) {
    mathf::Vector3D t(eye);
    t.sub(centre);
    float tt = t.dot(t);
    if (tt <= 0.0f) return 0.0f;  // the eye at the centre sees no side of it
    // Dividing by the squared length takes the distance out of both dot products without a square
    // root. An eye 2 units out along the axis and looking back at the centre has products 2 and -2
    // over 4, so f is 1. Seen 60 degrees off the axis, still looking at the centre, f is 0.5 and
    // the result 0.25.
    float f = -(t.dot(axis) * t.dot(dir)) / tt;
    return f < 0.0f ? 0.0f : std::min(f * f, 1.0f);
}

// -1 maps to 0, 0 to 127 (127.5 cut off) and 1 to 255. The component must stay within -1 to 1,
// since a result of 256 would wrap to 0 in the byte.
uint8_t Mesh11::lightVectorByte(float component) {
    return static_cast<uint8_t>(static_cast<int32_t>((component + 1.0f) * 127.5f));
}

// ------------------------------------------------------------------------------ CPU data

void Mesh11::updateMorphTargets(int32_t a, int32_t b, int32_t factor) {
    // read refuses fewer than two targets, so last is at least 1 and the clamp has a valid range.
    const int32_t last = mMorphTargets->length() - 1;
    // A controller naming a target the mesh lacks blends the nearest one it has.
    a = std::clamp(a, 0, last);
    b = std::clamp(b, 0, last);
    const core::ShortArray& A = (*mMorphTargets)[a];
    const core::ShortArray& B = (*mMorphTargets)[b];
    for (int32_t i = 0; i < mMorphResult->length(); ++i)
        (*mMorphResult)[i] = morphBlend((*A)[i], (*B)[i], factor);
    // Tells preRender to upload the new blend; the GL buffer keeps the old positions until then.
    mMorphChanged = true;
}

void Mesh11::updateTangents(const mathf::Vector3D& lightDir) {
    // A direction turns with the rotation alone.
    mathf::Vector3D l(lightDir);
    // The light is brought into object space once, instead of turning every tangent frame into
    // world space. Each frame's quaternion then turns a fresh copy, because transform works in
    // place.
    transformOf(mTransform).invRotate(l);
    for (std::size_t j = 0; j < mTangentFrames.size(); ++j) {
        mathf::Vector3D v(l);
        mTangentFrames[j].transform(v);
        const auto w = static_cast<std::size_t>((*mTangentVertices)[static_cast<int32_t>(j)]);
        (*mColours)[4 * w] = static_cast<int8_t>(lightVectorByte(v.x));
        (*mColours)[4 * w + 1] = static_cast<int8_t>(lightVectorByte(v.y));
        (*mColours)[4 * w + 2] = static_cast<int8_t>(lightVectorByte(v.z));
    }
    mColoursChanged = true;
    // This mark keeps prepareRender from pointing the colour array back at the resource's own
    // colours, which would replace the light vectors.
    mBoundState |= B_LIGHT_VECTORS;
}

void Mesh11::updateIslandAxes(const mathf::Vector3D& eyePos, const mathf::Vector3D& eyeDir) {
    const mathf::Matrix34& t = transformOf(mTransform);
    mathf::Vector3D e(eyePos), d(eyeDir);
    // Island centres and axes are stored in object space, so the eye goes there too: its position
    // through the whole inverse transform, its direction through the rotation alone.
    t.invTransform(e);
    t.invRotate(d);
    for (int32_t j = 0; j < mIslandVertices->length(); ++j) {
        float intensity = islandIntensity(e, d, mIslandVectors[2 * static_cast<std::size_t>(j)],
                                          mIslandVectors[2 * static_cast<std::size_t>(j) + 1]);
        // The fraction is cut off, so an intensity of 0.25 gives 63.75 and is stored as 63.
        // preRender runs this after updateTangents, so a vertex in both a frame and an island ends
        // up with the island's value.
        auto byte = static_cast<int8_t>(static_cast<int32_t>(intensity * 255.0f));
        for (int16_t v : *(*mIslandVertices)[j]) {
            const auto w = static_cast<std::size_t>(v);
            (*mColours)[4 * w] = (*mColours)[4 * w + 1] = (*mColours)[4 * w + 2] = byte;
        }
    }
    mColoursChanged = true;
    mBoundState |= B_ISLANDS;
}

void Mesh11::updateReflectionUV0(const mathf::Vector3D& eyePos, RendererGLES&) {
    // The loop below decodes exactly these two formats. For others the coordinates keep their
    // earlier values and nothing is marked for upload.
    if (mPositionType != gl::SHORT || mNormalType != gl::BYTE) {
        debug::Debug::logOnce(
            core::msg("mesh.reflection.", mPositionType, ".", mNormalType),
            "mesh: reflection coordinates need 16-bit positions and 8-bit normals; none made");
        return;
    }
    const mathf::Matrix34& t = transformOf(mTransform);
    const int8_t* vertices = mResourceBytes->data() + mVertexDataOffset;
    const std::array<float, 4>& b = mPositionBias;
    for (int32_t v = 0; v < mVertexCount; ++v) {
        const int8_t* vertex = vertices + static_cast<std::ptrdiff_t>(v) * mStride;
        const int8_t* pos = vertex + mPositionOffset;
        const int8_t* nrm = vertex + mNormalOffset;
        mathf::Vector3D p;
        // Undoes the position bias: with scale 0.5 and x offset 10, a stored 100 becomes 10 + 50 =
        // 60. The point is then taken to world space, where the eye position is given.
        p.set(b[1] + b[0] * le16(pos), b[2] + b[0] * le16(pos + 2), b[3] + b[0] * le16(pos + 4));
        t.transform(p);
        mathf::Vector3D n;
        n.set(nrm[0] * oneOver127, nrm[1] * oneOver127, nrm[2] * oneOver127);
        t.rotate(n);
        float st[2];
        reflectionCoordinates(p, n, eyePos, st);
        (*mReflectionCoordinates)[3 * v] = st[0];
        (*mReflectionCoordinates)[3 * v + 1] = st[1];
        (*mReflectionCoordinates)[3 * v + 2] = 0.0f;
    }
    mReflectionChanged = true;
}

// ------------------------------------------------------------------------------ drawing

void Mesh11::preRender(RendererGLES& renderer, int32_t) {
    if (!mGL || !mLoaded) return;
    if (mFlags & TANGENTS) updateTangents(renderer.getLightDir());
    if (mFlags & ISLANDS) updateIslandAxes(renderer.getEyePos(), renderer.getEyeDir());
    if (mFlags & MORPH) {
        if (mMorphController)
            updateMorphTargets(mMorphController->getTarget0(), mMorphController->getTarget1(),
                               mMorphController->getFactor());
        // The blend is already in its buffer, so just the pointer is set again, as postRender has
        // dropped the marks. If a new blend is waiting, the upload further down sets the pointer
        // instead.
        if (!mMorphChanged) {
            mGL->glBindBuffer(gl::ARRAY_BUFFER, mMorphBuffer);
            mGL->glVertexPointer(3, gl::SHORT, 0, offset(0));
            mBoundState |= B_POSITIONS;
        }
    }
    if (mGeneratedFlags & REFLECTION) updateReflectionUV0(renderer.getEyePos(), renderer);
    const intptr_t v = mVertexCount;
    if (mColoursChanged) {
        mGL->glBindBuffer(gl::ARRAY_BUFFER, mColourBuffer);
        mGL->glBufferData(gl::ARRAY_BUFFER, 4 * v, mColours->data(), gl::DYNAMIC_DRAW);
        // GL records the buffer bound at the moment of this call along with the pointer, so
        // binding another buffer later leaves the colour array on this one.
        mGL->glColorPointer(4, gl::UNSIGNED_BYTE, 0, offset(0));
        mColoursChanged = false;
        mBoundState |= B_COLOURS;
    }
    if (mMorphChanged) {
        mGL->glBindBuffer(gl::ARRAY_BUFFER, mMorphBuffer);
        mGL->glBufferData(gl::ARRAY_BUFFER, 6 * v, mMorphResult->data(), gl::DYNAMIC_DRAW);
        mGL->glVertexPointer(3, gl::SHORT, 0, offset(0));
        mMorphChanged = false;
        mBoundState |= B_POSITIONS;
    }
    // No pointer is set here: the coordinates go to texture unit 0, which other passes of the
    // drawing may use differently, so prepareRender sets it for the passes that ask.
    if (mReflectionChanged) {
        mGL->glBindBuffer(gl::ARRAY_BUFFER, mReflectionBuffer);
        mGL->glBufferData(gl::ARRAY_BUFFER, 12 * v, mReflectionCoordinates->data(), gl::DYNAMIC_DRAW);
        mReflectionChanged = false;
    }
}

void Mesh11::bindTexCoords(RendererGLES& renderer, int32_t unit, const float* bias, int32_t type,
                           int32_t byteOffset, int32_t setMark, int32_t clearMark) {
    if (mBoundState & setMark) return;
    renderer.applyUVBias(unit, bias);
    mGL->glClientActiveTexture(unit);
    mGL->glTexCoordPointer(2, type, mStride, offset(byteOffset));
    // The two sets exclude each other on a unit. Going from the first to the second on unit 0
    // turns mark 0x8 into 0x10; if 0x8 stayed, a later pass wanting the first set would return
    // early and draw with the second.
    mBoundState = (mBoundState | setMark) & ~clearMark;
}

// Sets up one pass after preRender. The marks last across the passes of a drawing, so an array an
// earlier pass bound is not set again. The flags bindMaterial returns decide which arrays are
// needed, and they are handed back to the caller.
int32_t Mesh11::prepareRender(RendererGLES& renderer, int32_t pass) {
    // Puts the next gathered index at the front of the batch and makes getNumTriangles count this
    // pass alone.
    mIssuedIndexCount = 0;
    if (!mGL || !mLoaded) return 0;
    if (mCullMode == 0 && !(mBoundState & B_INDICES)) {
        mGL->glBindBuffer(gl::ELEMENT_ARRAY_BUFFER, mIndexBuffer);
        mBoundState |= B_INDICES;
    }
    // preRender may have left a colour, morph or reflection buffer bound, while the offsets given
    // below count from the start of the interleaved vertex data.
    if (!(mBoundState & B_VERTICES)) {
        mGL->glBindBuffer(gl::ARRAY_BUFFER, mVertexBuffer);
        mBoundState |= B_VERTICES;
    }
    // A mesh with one coordinate set offers the second as well, because the choice below replaces
    // a missing second set with the first.
    int32_t offer = mFlags | GF_GENERATABLE | (mFlags & UV0 ? UV1 : 0);
    int32_t f = renderer.bindMaterial(pass, offer);
    // For a morphing mesh preRender has already set the blended positions and their mark, so the
    // resource's own positions are not bound over them.
    if ((f & RendererGLES::CS_POSITIONS) && !(mBoundState & B_POSITIONS)) {
        mGL->glVertexPointer(3, mPositionType, mStride, offset(mPositionOffset));
        mBoundState |= B_POSITIONS;
    }
    if ((f & RendererGLES::CS_NORMALS) && !(mBoundState & B_NORMALS)) {
        mGL->glNormalPointer(mNormalType, mStride, offset(mNormalOffset));
        mBoundState |= B_NORMALS;
    }
    const bool second = mFlags & UV1;
    auto firstSet = [&](int32_t unit, int32_t set, int32_t clear) {
        bindTexCoords(renderer, unit, mUV0Bias.data(), mUV0Type, mUV0Offset, set, clear);
    };
    auto secondSet = [&](int32_t unit, int32_t set, int32_t clear) {
        bindTexCoords(renderer, unit, mUV1Bias.data(), mUV1Type, mUV1Offset, set, clear);
    };
    // A pass asking for the second set of a mesh with one set takes the first.
    if (f & 0x800)
        firstSet(gl::TEXTURE1, B_UNIT1_SET0, B_UNIT1_SET1);
    else if (f & 0x1000)
        second ? secondSet(gl::TEXTURE1, B_UNIT1_SET1, B_UNIT1_SET0)
               : firstSet(gl::TEXTURE1, B_UNIT1_SET0, B_UNIT1_SET1);
    if (f & 0x200)
        firstSet(gl::TEXTURE0, B_UNIT0_SET0, B_UNIT0_SET1);
    else if (f & 0x400)
        second ? secondSet(gl::TEXTURE0, B_UNIT0_SET1, B_UNIT0_SET0)
               : firstSet(gl::TEXTURE0, B_UNIT0_SET0, B_UNIT0_SET1);
    const mathf::Matrix34& transform = transformOf(mTransform);
    if ((f & RendererGLES::CS_GEN_PROJECTION) && !(mBoundState & B_GEN_PROJECTION)) {
        renderer.setActiveTexture(gl::TEXTURE0);
        mGL->glMatrixMode(gl::TEXTURE);
        renderer.applyLightProjection();
        renderer.applyTransformation(transform);
        // The raw stored positions serve as texture coordinates, so the texture matrix has to undo
        // their bias before the object transform and the light projection act on them.
        renderer.applyBias(mPositionBias.data());
        mGL->glMatrixMode(gl::MODELVIEW);
        mGL->glTexCoordPointer(3, mPositionType, mStride, offset(mPositionOffset));
        // Unit 0 now has another pointer and texture matrix, so the marks of its two coordinate
        // sets are dropped and a later pass that needs one binds it afresh.
        mBoundState = (mBoundState & ~(B_UNIT0_SET0 | B_UNIT0_SET1)) | B_GEN_PROJECTION;
    }
    if ((f & RendererGLES::CS_GEN_NORMALS) && !(mBoundState & B_GEN_NORMALS)) {
        renderer.setActiveTexture(gl::TEXTURE0);
        mGL->glMatrixMode(gl::TEXTURE);
        mGL->glLoadIdentity();
        mGL->glTranslatef(0.5f, 0.5f, 0.5f);
        // Maps normals to about 0 to 1 with y flipped. A byte of 127 gives 127 / 255 + 0.5, about
        // 0.998 in x and 0.002 in y. The other branch expects components from -1 to 1, so 1 gives
        // 1.0 in x and 0.0 in y.
        if (mNormalType == gl::BYTE)
            mGL->glScalef(1.0f / 255.0f, -1.0f / 255.0f, 1.0f / 255.0f);
        else
            mGL->glScalef(0.5f, -0.5f, 0.5f);
        // Normals turn with the object; its translation would only shift the coordinates.
        mathf::Matrix34 rotation(transform);
        rotation.setTranslation(mathf::Vector3D());
        renderer.applyTransformation(rotation);
        mGL->glMatrixMode(gl::MODELVIEW);
        mGL->glTexCoordPointer(3, mNormalType, mStride, offset(mNormalOffset));
        mBoundState = (mBoundState & ~(B_UNIT0_SET0 | B_UNIT0_SET1)) | B_GEN_NORMALS;
    }
    if ((f & RendererGLES::CS_GEN_REFLECTION) && !(mBoundState & B_GEN_REFLECTION) &&
        mReflectionBuffer != 0) {
        renderer.setActiveTexture(gl::TEXTURE0);
        mGL->glMatrixMode(gl::TEXTURE);
        mGL->glLoadIdentity();
        mGL->glMatrixMode(gl::MODELVIEW);
        mGL->glBindBuffer(gl::ARRAY_BUFFER, mReflectionBuffer);
        mGL->glTexCoordPointer(3, gl::FLOAT, 0, offset(0));
        // The vertex buffer is bound again because B_VERTICES stays set, and the colour pointer
        // below is an offset into that buffer.
        mGL->glBindBuffer(gl::ARRAY_BUFFER, mVertexBuffer);
        mBoundState = (mBoundState & ~(B_UNIT0_SET0 | B_UNIT0_SET1)) | B_GEN_REFLECTION;
    }
    // Light vectors and island intensities live in the CPU colour array that preRender bound, so
    // either mark keeps the resource's colours from replacing it.
    if (!(mBoundState & (B_LIGHT_VECTORS | B_ISLANDS)) && (f & RendererGLES::CS_COLOURS) &&
        !(mBoundState & B_COLOURS)) {
        mGL->glColorPointer(4, mColourType, mStride, offset(mColourOffset));
        mBoundState |= B_COLOURS;
    } else {
        renderer.setColor(mColour);
    }
    return f;
}

// Without culling, byteOffset is an offset into the bound index buffer and the range is drawn at
// once. With culling, the range is appended to the batch, and postRenderPass draws everything
// gathered in a single call.
void Mesh11::render(int32_t byteOffset, int32_t count) {
    if (!mGL || !mLoaded) return;
    if (mCullMode == 0) {
        mGL->glDrawElements(gl::TRIANGLES, count, gl::UNSIGNED_SHORT, offset(byteOffset));
    } else {
        // The issued count doubles as the write position: after 6 indices, the next range of 3
        // fills bytes 12 to 17.
        const std::size_t at = 2 * static_cast<std::size_t>(mIssuedIndexCount);
        const std::size_t bytes = 2 * static_cast<std::size_t>(count);
        if (at + bytes > static_cast<std::size_t>(mIndexBatch->length()))
            return;  // the trees were checked at load
        std::memcpy(mIndexBatch->data() + at, mResourceBytes->data() + mIndexDataOffset + byteOffset, bytes);
    }
    mIssuedIndexCount += count;
}

void Mesh11::postRenderPass(int32_t) {
    if (!mGL || !mLoaded || mCullMode == 0) return;
    // The last argument is a real address in client memory, which GL accepts as such while no
    // element buffer is bound; prepareRender binds none in this mode. If the whole pass was culled
    // the count is 0 and nothing is drawn.
    mGL->glDrawElements(gl::TRIANGLES, mIssuedIndexCount, gl::UNSIGNED_SHORT, mIndexBatch->data());
}

void Mesh11::postRender(int32_t) {
    // Cleared before the test and after every drawing, since other objects change the GL state in
    // between and stale marks would make the next drawing skip bindings it needs.
    mBoundState = 0;
    if (!mGL || !mLoaded) return;
    // Unbinding lets later code pass client-memory pointers, which GL would otherwise read as
    // offsets into these buffers.
    mGL->glBindBuffer(gl::ARRAY_BUFFER, 0);
    mGL->glBindBuffer(gl::ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace render3d::opengles
