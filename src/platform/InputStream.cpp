/*
 * Supplies byte reads and skips over the stream's one block read, and a memory stream that answers
 * them directly. The memory stream keeps an owner handle beside a raw pointer, so the bytes
 * outlive the stream's use of them. Its reads, skips and consume all advance one position that
 * stays at or below the size.
 */
#include "platform/InputStream.h"

#include <algorithm>
#include <cstring>

namespace platform {

int InputStream::read() {
    uint8_t b = 0;
    int n = read(&b, 1);
    return n == 1 ? b : -1;
}

int64_t InputStream::skip(int64_t n) {
    uint8_t buf[512];
    int64_t done = 0;
    while (done < n) {
        // For n = 1200 the steps are 512, 512 and 176; a short read just leads to another round.
        int step = static_cast<int>(std::min<int64_t>(n - done, sizeof buf));
        int got = read(buf, step);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

ByteArrayInputStream::ByteArrayInputStream(std::vector<uint8_t> bytes) {
    // The vector sits on the heap before its pointer is taken, so handing ownership to mOwner
    // leaves mData valid.
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    mData = owned->data();
    mSize = owned->size();
    mOwner = std::move(owned);
}

ByteArrayInputStream::ByteArrayInputStream(core::ByteArray array)
    : ByteArrayInputStream(array, 0, array ? array->length() : 0) {}

ByteArrayInputStream::ByteArrayInputStream(core::ByteArray array, int offset, int length) {
    if (!array) throw core::NullPointerException("byte array stream over null");
    // Subtracting avoids the overflow of offset + length: with 10 bytes and length 4, offset 6
    // passes and 7 throws.
    if (offset < 0 || length < 0 || offset > array->length() - length)
        throw core::IndexOutOfBoundsException("byte array stream range outside the array");
    mData = reinterpret_cast<const uint8_t*>(array->data()) + offset;
    mSize = static_cast<std::size_t>(length);
    mOwner = std::move(array);
}

int ByteArrayInputStream::read(uint8_t* buf, int len) {
    if (len <= 0) return 0;
    if (mPos >= mSize) return -1;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), mSize - mPos);
    std::memcpy(buf, mData + mPos, n);
    mPos += n;
    return static_cast<int>(n);
}

int ByteArrayInputStream::read() { return mPos < mSize ? mData[mPos++] : -1; }

int64_t ByteArrayInputStream::skip(int64_t n) {
    if (n <= 0) return 0;
    std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), mSize - mPos);
    mPos += k;
    return static_cast<int64_t>(k);
}

void ByteArrayInputStream::consume(std::size_t n) { mPos += std::min(n, mSize - mPos); }

}  // namespace platform
