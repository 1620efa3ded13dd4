// The LZ unpackers over arbitrary blocks, from memory and from a stream without a buffer, into
// byte, 16-bit and 32-bit arrays; and the writer's blocks of the same bytes unpack to them.
#include <cstring>
#include <vector>

#include "Lz.h"
#include "core/resources/RM.h"
#include "platform/DataInputStream.h"

namespace {

// Hides the memory buffer, so the unpacker takes its byte-by-byte path.
class Unbuffered : public platform::InputStream {
  public:
    Unbuffered(const uint8_t* d, size_t n) : mIn(std::vector<uint8_t>(d, d + n)) {}
    int read(uint8_t* buf, int len) override { return mIn.read(buf, len); }
    int64_t available() const override { return mIn.available(); }

  private:
    platform::ByteArrayInputStream mIn;
};

std::shared_ptr<platform::DataInputStream> stream(const uint8_t* d, size_t n, bool buffered) {
    std::shared_ptr<platform::InputStream> in;
    if (buffered)
        in = std::make_shared<platform::ByteArrayInputStream>(std::vector<uint8_t>(d, d + n));
    else
        in = std::make_shared<Unbuffered>(d, n);
    return std::make_shared<platform::DataInputStream>(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    core::RM::RM_globalStaticCreate();
    core::RM::setMaxResourceBytes(1 << 20);
    const int mode = data[0];
    const int length = data[1] | ((data[2] & 0x3F) << 8);
    const uint8_t* block = data + 3;
    const size_t n = size - 3;
    try {
        auto in = stream(block, n, (mode & 1) != 0);
        switch ((mode >> 1) % 4) {
            case 0:
                core::RM::decompressBytes(*in, core::newArray<int8_t>(length));
                break;
            case 1:
                core::RM::decompressShorts(*in, core::newArray<int16_t>(length));
                break;
            case 2:
                core::RM::decompressInts(*in, core::newArray<int32_t>(length));
                break;
            case 3:
                core::RM::decompressBytes(*in, nullptr);
                break;
        }
    } catch (const core::Exception&) {
    }
    if (n > 0) {
        std::vector<uint8_t> packed = respack::lzCompress({block, n});
        auto in = stream(packed.data(), packed.size(), (mode & 2) != 0);
        auto out = core::newArray<int8_t>(n);
        core::RM::decompressBytes(*in, out);
        if (std::memcmp(out->data(), block, n) != 0 || in->available() != 0) __builtin_trap();
    }
    return 0;
}
