// Mesh resources of any bytes: refused, or read into a mesh whose every pass, culled or by ranges,
// issues only index ranges inside its index list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/math/FM.h"
#include "core/math/Matrix33.h"
#include "core/math/Point3D.h"
#include "debug/Debug.h"
#include "render3d/VCamera.h"
#include "render3d/opengles/Mesh11.h"

namespace {

class CheckedMesh : public render3d::opengles::Mesh11 {
  public:
    void render(int32_t byteOffset, int32_t count) override {
        if (byteOffset < 0 || count < 0 || byteOffset % 2 || byteOffset / 2 + int64_t{count} > mIndexCount)
            abort();
        collected += count;
    }
    using Mesh11::render;
    // The culled walk of every sub-mesh, then every range.
    void walk(render3d::VCamera& camera) {
        for (int32_t s = 0; s < mSubMeshCount; ++s) {
            collected = 0;
            if (mCullMode == 1) {
                camera.resetActivePlanes();
                renderCulledAABB(camera, (*mBoundingTrees)[s], 0, (*mPlaneHints)[s], true);
                if (collected > mIndexCount) abort();  // the index batch holds one list
                if (camera.getActivePlanes() != render3d::VCamera::ALL_PLANES) abort();
            }
            render(2 * (*mRanges)[2 * s], (*mRanges)[2 * s + 1]);
        }
        if (mVertexDataOffset < 0 ||
            int64_t{mVertexDataOffset} + int64_t{mVertexCount} * mStride > mResourceBytes->length())
            abort();
    }
    int64_t collected = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool statics = [] {
        core::math::FM::FM_globalStaticCreate();
        core::Point3D::Point3D_globalStaticCreate();
        core::Matrix33::Matrix33_globalStaticCreate();
        return true;
    }();
    (void)statics;
    debug::Debug::setEnabled(false);
    auto bytes = core::newArray<int8_t>(size);
    if (size) std::memcpy(bytes->data(), data, size);
    CheckedMesh mesh;
    try {
        mesh.read(bytes);
    } catch (const core::IOException&) {
        return 0;
    }
    render3d::VCamera camera;
    camera.setNearFar(700, 328000);
    camera.setupView(480, 320);
    camera.transformToObjectSpace(core::Point3D(0, 0, -2000), nullptr);
    mesh.walk(camera);
    return 0;
}
