#pragma once
// Byte input streams of the runtime: a base with the runtime's read contract (a count, or -1 at the
// end) and a stream over bytes in memory. Loaders ask how many bytes are left before they allocate.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/Types.h"

namespace platform {

class InputStream {
  public:
    virtual ~InputStream() = default;
    // Reads up to len bytes into buf; the count read, 0 only when len is 0, -1 at the end.
    virtual int read(uint8_t* buf, int len) = 0;
    // One byte 0 to 255, or -1 at the end.
    virtual int read();
    // Skips up to n bytes; returns how many were skipped.
    virtual int64_t skip(int64_t n);
    // Bytes that can still be read.
    virtual int64_t available() const = 0;
    virtual void close() {}
    // Bytes already in memory at the read position, for decoders that walk them in place; a stream
    // without such a buffer answers an empty span. consume(n) then moves past n of them.
    virtual std::span<const uint8_t> buffered() const { return {}; }
    virtual void consume(std::size_t n) {}
};

// Reads bytes held in memory: a copy it owns, or a shared byte array it reads in place.
class ByteArrayInputStream : public InputStream {
  public:
    explicit ByteArrayInputStream(std::vector<uint8_t> bytes);
    explicit ByteArrayInputStream(core::ByteArray array);
    ByteArrayInputStream(core::ByteArray array, int offset, int length);

    int read(uint8_t* buf, int len) override;
    int read() override;
    int64_t skip(int64_t n) override;
    int64_t available() const override { return static_cast<int64_t>(mSize - mPos); }
    std::span<const uint8_t> buffered() const override { return {mData + mPos, mSize - mPos}; }
    void consume(std::size_t n) override;
    std::size_t position() const { return mPos; }

  private:
    std::shared_ptr<const void> mOwner;
    const uint8_t* mData = nullptr;
    std::size_t mSize = 0;
    std::size_t mPos = 0;
};

}  // namespace platform
