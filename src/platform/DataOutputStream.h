#pragma once
// The runtime's data output stream: big-endian numbers and length-prefixed modified UTF-8 text.
#include <cstdint>
#include <memory>

#include "base/Types.h"
#include "platform/OutputStream.h"

namespace platform {

class DataOutputStream : public OutputStream {
  public:
    explicit DataOutputStream(std::shared_ptr<OutputStream> out);

    void write(const uint8_t* buf, std::size_t len) override;
    void write(int b) override;
    void flush() override { mOut->flush(); }
    void close() override;

    void writeByte(int v) { write(v); }
    void writeBoolean(bool v) { write(v ? 1 : 0); }
    void writeShort(int v);
    void writeChar(int v) { writeShort(v); }
    void writeInt(int32_t v);
    void writeLong(int64_t v);
    void writeFloat(float v);
    void writeDouble(double v);
    // Modified UTF-8 (U+0000 as two bytes) behind an unsigned 16-bit byte count; a text whose
    // encoding exceeds 65535 bytes throws core::IOException and writes nothing.
    void writeUTF(const core::String& s);
    // Bytes written through this stream.
    std::size_t size() const { return mWritten; }

  private:
    std::shared_ptr<OutputStream> mOut;
    std::size_t mWritten = 0;
};

}  // namespace platform
