// Skinned mesh resources of any bytes: refused with core::IOException or
// core::IllegalArgumentException, or read whole and skinned on a small skeleton with every group
// inside the vertex arrays.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "SkeletonWriter.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "mathf/DualQuat.h"
#include "mathf/Matrix34.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"
#include "platform/DataInputStream.h"
#include "platform/InputStream.h"
#include "render3d/HNode.h"
#include "render3d/opengles/SkinnedMesh11.h"

// Puts a fixed three-node skeleton in slot 10, reads the input as a mesh, and skins that mesh
// first unbound, then twice bound to the skeleton. The resource table is reset for each input,
// while the math statics and the skeleton bytes are made once per process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::RM;
    static const bool statics = [] {
        mathf::Vector3D::Vector3D_globalStaticCreate();
        mathf::Quaternion::Quaternion_globalStaticCreate();
        mathf::Matrix34::Matrix34_globalStaticCreate();
        mathf::DualQuat::DualQuat_globalStaticCreate();
        return true;
    }();
    (void)statics;
    debug::Debug::setEnabled(false);
    RM::reset();
    RM::initialize();
    static const std::vector<uint8_t> skeleton = respack::writeSkeleton(
        {"root",
         std::nullopt,
         {{"a", std::nullopt, {}}, {"b", respack::rigidTransform(0, 0, 0, 1, 1, 2, 3), {}}}});
    auto bytes = core::newArray<int8_t>(skeleton.size());
    std::memcpy(bytes->data(), skeleton.data(), skeleton.size());
    RM::setResource(bytes, 10, 2, 1, static_cast<int32_t>(skeleton.size()));
    auto root = render3d::HNode::create(10);
    // The skeleton does not depend on the input, so a null root is a failure of the setup and not
    // a refusal.
    if (!root) abort();
    root->updateWorld(mathf::Matrix34());

    platform::DataInputStream in(
        std::make_shared<platform::ByteArrayInputStream>(std::vector<uint8_t>(data, data + size)));
    render3d::opengles::SkinnedMesh11 mesh;
    try {
        mesh.read(in);
    } catch (const core::IOException&) {
        return 0;
    } catch (const core::IllegalArgumentException&) {
        return 0;
    }
    // 100 vertices of 8 floats must give exactly 800 values. Both factors are widened before the
    // multiplication, so the product is not computed in a narrower type.
    if (mesh.getSkinnedVertices().size() !=
        static_cast<std::size_t>(mesh.getVertexCount()) * static_cast<std::size_t>(mesh.getFloatsPerVertex()))
        abort();
    mesh.applySkin(true);  // unbound joints: the bind pose
    mesh.setSkeleton(root);
    mesh.applySkin(true);
    mesh.applySkin(false);
    // These stack pointers are static and outlive the call, so a temporary left on either stack
    // would carry over into later inputs.
    if (mathf::DualQuat::localStackPtr != 0 || mathf::Matrix34::localStackPtr != 0) abort();
    return 0;
}
