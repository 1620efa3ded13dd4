/*
 * Encodes numbers and text as bytes for a wrapped stream, in the layout DataInputStream decodes.
 * All output goes through the two write() overloads, which count bytes only after the wrapped
 * stream has returned, so a write that throws is not counted.
 */
#include "platform/DataOutputStream.h"

#include <bit>
#include <vector>

namespace platform {

DataOutputStream::DataOutputStream(std::shared_ptr<OutputStream> out) : mOut(std::move(out)) {
    if (!mOut) throw core::NullPointerException("data output stream over null");
}

void DataOutputStream::write(const uint8_t* buf, std::size_t len) {
    mOut->write(buf, len);
    mWritten += len;
}

void DataOutputStream::write(int b) {
    mOut->write(b);
    ++mWritten;
}

void DataOutputStream::close() {
    mOut->flush();
    mOut->close();
}

void DataOutputStream::writeShort(int v) {
    // Only the low 16 bits are kept: 0x12345 is written as 23 45.
    uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    write(b, 2);
}

void DataOutputStream::writeInt(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    uint8_t b[4] = {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
                    static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
    write(b, 4);
}

void DataOutputStream::writeLong(int64_t v) {
    auto u = static_cast<uint64_t>(v);
    writeInt(static_cast<int32_t>(static_cast<uint32_t>(u >> 32)));
    writeInt(static_cast<int32_t>(static_cast<uint32_t>(u)));
}

void DataOutputStream::writeFloat(float v) { writeInt(std::bit_cast<int32_t>(v)); }

void DataOutputStream::writeDouble(double v) { writeLong(std::bit_cast<int64_t>(v)); }

void DataOutputStream::writeUTF(const core::String& s) {
    std::vector<uint8_t> b;
    b.reserve(s.size() + 2);
    // Two placeholders for the length, which is known only after encoding; the count and the text
    // then go out in a single write.
    b.push_back(0);
    b.push_back(0);
    for (char16_t ch : s) {
        unsigned c = ch;
        // Zero is left out of the one-byte form and becomes C0 80, so the encoded text holds no
        // zero byte. 0xE9 takes the two-byte form C3 A9.
        if (c >= 1 && c <= 0x7F) {
            b.push_back(static_cast<uint8_t>(c));
        } else if (c <= 0x7FF) {
            b.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
            b.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        } else {
            b.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
            b.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            b.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
    std::size_t len = b.size() - 2;
    if (len > 0xFFFF) throw core::IOException("text too long for UTF: " + std::to_string(len) + " bytes");
    b[0] = static_cast<uint8_t>(len >> 8);
    b[1] = static_cast<uint8_t>(len);
    write(b.data(), b.size());
}

}  // namespace platform
