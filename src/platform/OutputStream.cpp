/*
 * Sends single bytes through the block write by default, and collects written bytes in a growing
 * vector that toByteArray copies out, leaving the collected bytes in place.
 */
#include "platform/OutputStream.h"

#include <cstring>

namespace platform {

void OutputStream::write(int b) {
    uint8_t v = static_cast<uint8_t>(b);
    write(&v, 1);
}

void ByteArrayOutputStream::write(const uint8_t* buf, std::size_t len) {
    mBytes.insert(mBytes.end(), buf, buf + len);
}

core::ByteArray ByteArrayOutputStream::toByteArray() const {
    auto a = core::newArray<int8_t>(mBytes.size());
    if (!mBytes.empty()) std::memcpy(a->data(), mBytes.data(), mBytes.size());
    return a;
}

}  // namespace platform
