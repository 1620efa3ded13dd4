#pragma once
// Reads the float stream forms: big-endian IEEE single-precision floats from a byte buffer.
// The float classes take any stream with readFloat(), so a full data input stream serves too.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mathf {

template <class S>
concept FloatInput = requires(S& s) {
    { s.readFloat() } -> std::convertible_to<float>;
};

class FloatReader {
  public:
    FloatReader(const int8_t* data, std::size_t size) : mData(data), mSize(size) {}
    explicit FloatReader(const std::vector<int8_t>& bytes) : FloatReader(bytes.data(), bytes.size()) {}

    // Throws core::IOException when fewer than four bytes are left; nothing is consumed then.
    float readFloat();
    std::size_t position() const { return mPos; }
    std::size_t remaining() const { return mSize - mPos; }

  private:
    const int8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

}  // namespace mathf
