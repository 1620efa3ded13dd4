/*
 * Decodes big-endian values and modified UTF-8 from a wrapped stream while counting the bytes
 * taken. Multi-byte values go through readFully(), which copies from the wrapped stream's buffer
 * when that holds enough and otherwise loops over read(). The position moves only in read(),
 * skip() and consume(), so the decoders built on them need no counting of their own.
 */
#include "platform/DataInputStream.h"

#include <bit>
#include <cstring>
#include <vector>

namespace platform {

DataInputStream::DataInputStream(std::shared_ptr<InputStream> in) : mIn(std::move(in)) {
    if (!mIn) throw core::NullPointerException("data input stream over null");
}

int DataInputStream::read(uint8_t* buf, int len) {
    int n = mIn->read(buf, len);
    if (n > 0) mPos += n;
    return n;
}

int DataInputStream::read() {
    int b = mIn->read();
    if (b >= 0) ++mPos;
    return b;
}

int64_t DataInputStream::skip(int64_t n) {
    int64_t k = mIn->skip(n);
    if (k > 0) mPos += k;
    return k;
}

void DataInputStream::consume(std::size_t n) {
    // Clamped to what is buffered, so the position cannot run ahead of the bytes really taken.
    std::size_t k = std::min(n, mIn->buffered().size());
    mIn->consume(k);
    mPos += static_cast<int64_t>(k);
}

void DataInputStream::readFully(uint8_t* buf, std::size_t len) {
    // Bytes the stream holds in memory are copied at once: most reads are a few bytes each.
    const std::span<const uint8_t> ready = mIn->buffered();
    // A length of zero also ends here, so it succeeds even at the end of the stream.
    if (len <= ready.size()) {
        if (len > 0) std::memcpy(buf, ready.data(), len);
        consume(len);
        return;
    }
    std::size_t done = 0;
    while (done < len) {
        // read() takes an int, so a larger request is split into steps of at most 2^30 bytes.
        int step = static_cast<int>(std::min<std::size_t>(len - done, 1 << 30));
        int n = read(buf + done, step);
        // Zero counts as the end too, or the loop could spin forever. Bytes read before the throw
        // stay consumed and counted.
        if (n <= 0) throw core::IOException("end of stream at offset " + std::to_string(mPos));
        done += static_cast<std::size_t>(n);
    }
}

int8_t DataInputStream::readByte() { return static_cast<int8_t>(readUnsignedByte()); }

int DataInputStream::readUnsignedByte() {
    int b = read();
    if (b < 0) throw core::IOException("end of stream at offset " + std::to_string(mPos));
    return b;
}

int16_t DataInputStream::readShort() { return static_cast<int16_t>(readUnsignedShort()); }

int DataInputStream::readUnsignedShort() {
    uint8_t b[2];
    readFully(b, 2);
    return (b[0] << 8) | b[1];
}

char16_t DataInputStream::readChar() { return static_cast<char16_t>(readUnsignedShort()); }

int32_t DataInputStream::readInt() {
    uint8_t b[4];
    readFully(b, 4);
    return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) |
                                b[3]);
}

int64_t DataInputStream::readLong() {
    // Each half passes through uint32_t so that the low one is not sign-extended over the high
    // one: 00000000 FFFFFFFF gives 4294967295, not -1.
    uint64_t hi = static_cast<uint32_t>(readInt());
    uint64_t lo = static_cast<uint32_t>(readInt());
    return static_cast<int64_t>((hi << 32) | lo);
}

float DataInputStream::readFloat() { return std::bit_cast<float>(readInt()); }

double DataInputStream::readDouble() { return std::bit_cast<double>(readLong()); }

bool DataInputStream::readBoolean() { return readUnsignedByte() != 0; }

core::String DataInputStream::readUTF() {
    int len = readUnsignedShort();
    std::vector<uint8_t> b(static_cast<std::size_t>(len));
    readFully(b.data(), b.size());
    core::String out;
    out.reserve(b.size());
    auto bad = [&](std::size_t at) {
        return core::IOException("malformed modified UTF-8 at byte " + std::to_string(at) + " of " +
                                 std::to_string(len));
    };
    // Each group of one to three bytes becomes one UTF-16 unit; C3 A9 gives (0x03 << 6) | 0x29 =
    // 0xE9. A surrogate pair arrives as two three-byte groups, and a four-byte lead is rejected.
    for (std::size_t i = 0; i < b.size();) {
        unsigned c = b[i];
        if (c < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            i += 1;
        } else if ((c >> 5) == 0x6) {
            if (i + 1 >= b.size() || (b[i + 1] & 0xC0) != 0x80) throw bad(i);
            out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (b[i + 1] & 0x3F)));
            i += 2;
        } else if ((c >> 4) == 0xE) {
            if (i + 2 >= b.size() || (b[i + 1] & 0xC0) != 0x80 || (b[i + 2] & 0xC0) != 0x80) throw bad(i);
            out.push_back(
                static_cast<char16_t>(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F)));
            i += 3;
        } else {
            throw bad(i);
        }
    }
    return out;
}

int DataInputStream::skipBytes(int n) { return n <= 0 ? 0 : static_cast<int>(skip(n)); }

}  // namespace platform
