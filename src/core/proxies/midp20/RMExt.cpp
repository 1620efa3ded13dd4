/*
 * Fills a caller's float array with one stream read per element; a null array throws before
 * anything is read.
 */
#include "core/proxies/midp20/RMExt.h"

#include "platform/DataInputStream.h"

namespace core::proxies::midp20 {

void RMExt::getFloats(platform::DataInputStream& stream, const ArrayRef<float>& floats) {
    if (!floats) throw NullPointerException("getFloats into null");
    for (int32_t i = 0; i < floats->length(); ++i) (*floats)[i] = stream.readFloat();
}

}  // namespace core::proxies::midp20
