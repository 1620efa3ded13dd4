/*
 * Turns lists of UTF-16 strings into the bytes of a string table and back. Writing encodes each
 * string first, because its length prefix counts encoded bytes and not characters. Reading walks
 * the same layout with a running position and compares each length with the bytes left before it
 * decodes. Input the writer can't store and bytes the reader can't accept raise different
 * exception types.
 */
#include "StringTable.h"

#include <stdexcept>

namespace respack {

std::vector<uint8_t> encodeModifiedUtf8(const core::String& s) {
    std::vector<uint8_t> out;
    out.reserve(s.size());
    for (char16_t c : s) {
        // Zero fails this test and falls into the two-byte branch, which gives C0 80, so encoded
        // text holds no zero byte.
        if (c != 0 && c < 0x80) {
            out.push_back(static_cast<uint8_t>(c));
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
            out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
            out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

core::String decodeModifiedUtf8(const uint8_t* p, std::size_t n) {
    core::String out;
    std::size_t i = 0;
    while (i < n) {
        uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            // The bounds test comes first, so a sequence cut off at the end throws before the byte
            // past n is read.
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) throw std::runtime_error("malformed modified UTF-8");
            out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (p[i + 1] & 0x3F)));
            i += 2;
        } else if ((c & 0xF0) == 0xE0) {
            if (i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80)
                throw std::runtime_error("malformed modified UTF-8");
            out.push_back(
                static_cast<char16_t>(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F)));
            i += 3;
        } else {
            throw std::runtime_error("malformed modified UTF-8");
        }
    }
    return out;
}

std::vector<uint8_t> writeStringTable(const std::vector<core::String>& strings) {
    // The reader takes the count as signed 16-bit, so 32768 would come back negative.
    if (strings.size() > 32767) throw std::invalid_argument("string table of more than 32767 strings");
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(strings.size() >> 8));
    out.push_back(static_cast<uint8_t>(strings.size()));
    for (std::size_t k = 0; k < strings.size(); ++k) {
        auto bytes = encodeModifiedUtf8(strings[k]);
        // Measured after encoding: 21845 characters of three bytes just fit, one more does not.
        if (bytes.size() > 65535)
            throw std::invalid_argument("string " + std::to_string(k) + " needs more than 65535 bytes");
        out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
        out.push_back(static_cast<uint8_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<core::String> readStringTable(const std::vector<uint8_t>& b) {
    if (b.size() < 2) throw std::runtime_error("string table shorter than its count");
    // The cast restores the sign: bytes FF FF give -1, which the next line rejects.
    int count = static_cast<int16_t>((b[0] << 8) | b[1]);
    if (count < 0) throw std::runtime_error("string table with a negative count");
    std::vector<core::String> out;
    std::size_t pos = 2;
    for (int k = 0; k < count; ++k) {
        if (pos + 2 > b.size())
            throw std::runtime_error("string table truncated at string " + std::to_string(k));
        std::size_t len = (static_cast<std::size_t>(b[pos]) << 8) | b[pos + 1];
        pos += 2;
        if (pos + len > b.size())
            throw std::runtime_error("string table truncated at string " + std::to_string(k));
        out.push_back(decodeModifiedUtf8(b.data() + pos, len));
        pos += len;
    }
    return out;
}

}  // namespace respack
