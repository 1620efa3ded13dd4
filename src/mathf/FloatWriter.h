#pragma once
// Writes the float stream forms: big-endian IEEE single-precision floats into a byte buffer.
// The float classes take any stream with writeFloat(float), so a full data output stream serves too.
#include <concepts>
#include <cstdint>
#include <vector>

namespace mathf {

template <class S>
concept FloatOutput = requires(S& s, float f) {
    s.writeFloat(f);
};

class FloatWriter {
  public:
    // The bits are written as they are: NaN payloads and the sign of zero survive.
    void writeFloat(float f);
    const std::vector<int8_t>& bytes() const { return mBytes; }

  private:
    std::vector<int8_t> mBytes;
};

}  // namespace mathf
