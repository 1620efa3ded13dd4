#pragma once
// Byte output streams of the runtime: a base and a stream that collects its bytes in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Types.h"

namespace platform {

class OutputStream {
  public:
    virtual ~OutputStream() = default;
    virtual void write(const uint8_t* buf, std::size_t len) = 0;
    virtual void write(int b);
    virtual void flush() {}
    virtual void close() {}
};

class ByteArrayOutputStream : public OutputStream {
  public:
    explicit ByteArrayOutputStream(std::size_t initialSize = 32) { mBytes.reserve(initialSize); }
    void write(const uint8_t* buf, std::size_t len) override;
    void write(int b) override { mBytes.push_back(static_cast<uint8_t>(b)); }
    std::size_t size() const { return mBytes.size(); }
    void reset() { mBytes.clear(); }
    // A new array holding the bytes written so far.
    core::ByteArray toByteArray() const;
    const std::vector<uint8_t>& bytes() const { return mBytes; }

  private:
    std::vector<uint8_t> mBytes;
};

}  // namespace platform
