#pragma once
// Byte-array data streams for tests: write into a buffer, read from a vector of bytes.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"

namespace testsupport {

struct ByteSink {
    std::shared_ptr<platform::ByteArrayOutputStream> buffer =
        std::make_shared<platform::ByteArrayOutputStream>();
    platform::DataOutputStream out{buffer};
    const std::vector<uint8_t>& bytes() const { return buffer->bytes(); }
};

inline std::shared_ptr<platform::DataInputStream> streamOver(std::vector<uint8_t> bytes) {
    return std::make_shared<platform::DataInputStream>(
        std::make_shared<platform::ByteArrayInputStream>(std::move(bytes)));
}

}  // namespace testsupport
