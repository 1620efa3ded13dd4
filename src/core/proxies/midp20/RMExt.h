#pragma once
// Reading float arrays from resource data streams.
#include "base/Types.h"

namespace platform {
class DataInputStream;
}

namespace core::proxies::midp20 {

class RMExt {
  public:
    // Fills the whole array, in order, with big-endian IEEE 754 floats from the stream. A stream
    // that ends early throws its IOException; the array keeps what was read.
    static void getFloats(platform::DataInputStream& stream, const ArrayRef<float>& floats);
};

}  // namespace core::proxies::midp20
