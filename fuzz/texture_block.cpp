// Texture blocks of any bytes under each of the six texture types, decoded into a GL that only
// writes its calls down: every block is uploaded, refused or replaced by the placeholder, and no
// decoder reads outside it.
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/StaticProxy.h"
#include "core/resources/PackFormat.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "platform/RecordingGL11.h"
#include "render3d/opengles/RendererGLES11.h"
#include "render3d/opengles/TextureInfo.h"

namespace {

// A renderer with a GL that needs no display; with the odd variant it offers every compressed
// format, so both the compressed uploads and the CPU decoders are walked.
class Renderer : public render3d::opengles::RendererGLES11 {
  public:
    explicit Renderer(bool offerAll) {
        auto gl = std::make_shared<platform::RecordingGL11>();
        mGL = gl;
        mSupportsPVRTC = mSupportsATC = mSupportsETC1 = mSupportsPaletted = offerAll;
        mRecorder = gl;
    }
    std::shared_ptr<platform::RecordingGL11> mRecorder;
};

constexpr uint16_t kTypes[6] = {core::pack::TEXTURE_RAW,     core::pack::TEXTURE_RAW2,
                                core::pack::TEXTURE_PALETTE, core::pack::TEXTURE_PVR,
                                core::pack::TEXTURE_DDS,     core::pack::TEXTURE_COMPRESSED};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::RM;
    if (size < 1) return 0;
    // The renderer reads the math statics; made once for the whole run.
    static const bool statics = (StaticProxy::initialiseAllStatics(), true);
    (void)statics;
    debug::Debug::setEnabled(false);
    RM::reset();
    RM::initialize();
    const uint16_t type = kTypes[data[0] % 6];
    auto bytes = core::newArray<int8_t>(size - 1);
    if (size > 1) std::memcpy(bytes->data(), data + 1, size - 1);
    RM::setResource(bytes, 40, type | 0x8000, 1 + data[0] % 64, 1 + data[0] % 32);
    Renderer renderer(data[0] & 0x80);
    auto info = renderer.zptr_defineTexture(40);
    if (!info) abort();
    renderer.discardTexture(40);
    RM::reset();
    return 0;
}
