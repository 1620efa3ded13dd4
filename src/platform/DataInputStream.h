#pragma once
// The runtime's data input stream: big-endian numbers and length-prefixed modified UTF-8 text over
// another stream. A read past the end throws core::IOException; position() counts the bytes taken,
// so a loader can say where in a file it failed.
#include <cstdint>
#include <memory>

#include "base/Types.h"
#include "platform/InputStream.h"

namespace platform {

class DataInputStream : public InputStream {
  public:
    explicit DataInputStream(std::shared_ptr<InputStream> in);

    int read(uint8_t* buf, int len) override;
    int read() override;
    int64_t skip(int64_t n) override;
    int64_t available() const override { return mIn->available(); }
    void close() override { mIn->close(); }
    std::span<const uint8_t> buffered() const override { return mIn->buffered(); }
    void consume(std::size_t n) override;

    // Fills buf[0, len) or throws at the end.
    void readFully(uint8_t* buf, std::size_t len);
    int8_t readByte();
    int readUnsignedByte();
    int16_t readShort();
    int readUnsignedShort();
    char16_t readChar();
    int32_t readInt();
    int64_t readLong();
    float readFloat();
    double readDouble();
    bool readBoolean();
    // An unsigned 16-bit byte count, then that many bytes of modified UTF-8; malformed text throws.
    core::String readUTF();
    // Skips up to n bytes; the count skipped.
    int skipBytes(int n);

    int64_t position() const { return mPos; }

  private:
    std::shared_ptr<InputStream> mIn;
    int64_t mPos = 0;
};

}  // namespace platform
