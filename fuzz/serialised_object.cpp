// Serialised objects from a damaged record: the reader must fail cleanly, and what it accepts must
// write and read back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/resources/RM.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"

namespace {
std::vector<uint8_t> write(const core::ObjectRef& o) {
    auto buffer = std::make_shared<platform::ByteArrayOutputStream>();
    platform::DataOutputStream out(buffer);
    core::RM::serializeObject(out, o);
    return buffer->bytes();
}
core::ObjectRef read(std::vector<uint8_t> bytes) {
    platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(std::move(bytes)));
    return core::RM::deserialize(in);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    core::ObjectRef o;
    try {
        o = read(std::vector<uint8_t>(data, data + size));
    } catch (const core::IOException&) {
        return 0;
    }
    std::vector<uint8_t> once = write(o);
    if (write(read(once)) != once) std::abort();
    return 0;
}
