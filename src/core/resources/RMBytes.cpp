// Byte and array routines: big-endian numbers in byte arrays, byte images of wider arrays, fills,
// the parallel sort and data streams over byte arrays. Positions go through the arrays' bounds
// checks, so a bad one throws IndexOutOfBoundsException instead of reaching outside.
#include <algorithm>

#include "core/resources/RM.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace core {

namespace {
// Converts between numbers and big-endian bytes, treats 16-bit and 32-bit arrays as byte images,
// and fills, sorts and wraps arrays for the loaders. The routines keep no state between calls;
// each works on the arrays passed in. Array arguments go through deref, which turns a null
// reference into an exception, and the fill overloads all end in checkedFill, whose range includes
// from and excludes to.
template <class T>
void checkedFill(Array<T>& a, int32_t from, int32_t to, T value) {
    // An empty or reversed range returns before the bounds are looked at, so filling 9..9 of a
    // 4-element array does nothing and does not throw.
    if (to <= from) return;
    if (from < 0 || to > a.length())
        throw IndexOutOfBoundsException("fill range " + std::to_string(from) + ".." + std::to_string(to) +
                                        " outside length " + std::to_string(a.length()));
    // Raw pointers bypass the array's own index checks, which is why the range is tested first.
    std::fill(a.data() + from, a.data() + to, value);
}

template <class T>
Array<T>& deref(const ArrayRef<T>& a) {
    if (!a) throw NullPointerException("array is null");
    return *a;
}
}  // namespace

// The high byte keeps its sign and the low byte must not: FF FE gives (-1 << 8) | 254 = -2.
// Without the unsigned cast, 01 FF would give -1 instead of 511. The second index is formed in 64
// bits so that the largest p cannot wrap.
int32_t RM::getShortFromBytes(const ByteArray& bytes, int32_t p) {
    Array<int8_t>& b = deref(bytes);
    return (b[p] << 8) | (static_cast<uint8_t>(b[int64_t{p} + 1]));
}

int32_t RM::getIntFromBytes(const ByteArray& bytes, int32_t p) {
    Array<int8_t>& b = deref(bytes);
    uint32_t v = 0;
    for (int64_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(b[p + i]);
    return static_cast<int32_t>(v);
}

void RM::writeIntToBytes(const ByteArray& bytes, int32_t p, int32_t value) {
    Array<int8_t>& b = deref(bytes);
    (void)b[int64_t{p} + 3];  // range check before any byte changes
    auto v = static_cast<uint32_t>(value);
    // A p of -1 to -3 can pass the check above, but then the first write throws, so the array is
    // still unchanged.
    for (int64_t i = 0; i < 4; ++i) b[p + i] = static_cast<int8_t>(v >> (24 - 8 * i));
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211. The work is done unsigned so the right
// shifts bring in zeros, not sign bits.
int32_t RM::swapIntEndianess(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    return static_cast<int32_t>((v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24));
}

// k counts bytes, not elements, with the high byte of each element first. Writing 0xAB at k = 4
// changes element 2 from 0x1234 to 0xAB34. Only the low 8 bits of b are used.
void RM::writeByteToShorts(const ShortArray& a, int32_t k, int32_t b) {
    int16_t& e = deref(a)[k >> 1];
    int shift = (k & 1) ? 0 : 8;
    auto v = static_cast<uint16_t>(e);
    v = static_cast<uint16_t>((v & ~(0xFFu << shift)) | ((static_cast<uint32_t>(b) & 0xFFu) << shift));
    e = static_cast<int16_t>(v);
}

void RM::writeByteToInts(const IntArray& a, int32_t k, int32_t b) {
    int32_t& e = deref(a)[k >> 2];
    // Byte 0 of an element is its highest: k = 6 falls in element 1 with a shift of 24 - 16 = 8.
    int shift = 24 - 8 * (k & 3);
    auto v = static_cast<uint32_t>(e);
    v = (v & ~(0xFFu << shift)) | ((static_cast<uint32_t>(b) & 0xFFu) << shift);
    e = static_cast<int32_t>(v);
}

// The byte comes back signed, so a stored 0xFF reads as -1; a caller wanting 0..255 has to mask
// it.
int32_t RM::readByteFromShorts(const ShortArray& a, int32_t k) {
    auto v = static_cast<uint16_t>(deref(a)[k >> 1]);
    return static_cast<int8_t>(v >> ((k & 1) ? 0 : 8));
}

int32_t RM::readByteFromInts(const IntArray& a, int32_t k) {
    auto v = static_cast<uint32_t>(deref(a)[k >> 2]);
    return static_cast<int8_t>(v >> (24 - 8 * (k & 3)));
}

void RM::fill(const IntArray& a, int32_t from, int32_t to, int32_t value) {
    checkedFill(deref(a), from, to, value);
}
void RM::fill(const IntArray& a, int32_t value) { checkedFill(deref(a), 0, a->length(), value); }
void RM::fill(const ArrayRef<int64_t>& a, int32_t from, int32_t to, int64_t value) {
    checkedFill(deref(a), from, to, value);
}
void RM::fill(const ArrayRef<int64_t>& a, int64_t value) { checkedFill(deref(a), 0, a->length(), value); }
void RM::fill(const ByteArray& a, int32_t from, int32_t to, int8_t value) {
    checkedFill(deref(a), from, to, value);
}
void RM::fill(const ByteArray& a, int8_t value) { checkedFill(deref(a), 0, a->length(), value); }

// Sorts keys in place and moves values along with them. A positive order sorts ascending, a
// negative one descending, and zero leaves everything where it was. Equal keys may change their
// relative order: with keys 2, 2, 1 the first swap puts the first 2 behind the second.
void RM::selectionSort(const IntArray& keys, const IntArray& values, int32_t order) {
    Array<int32_t>& k = deref(keys);
    Array<int32_t>& v = deref(values);
    int32_t n = k.length();
    // Values may be longer than keys, and the surplus stays untouched. With fewer than two keys
    // nothing is swapped, so the lengths do not matter.
    if (n > 1 && v.length() < n) throw IndexOutOfBoundsException("selectionSort: values shorter than keys");
    // Products in 64 bits: order x key must not wrap for the smallest int.
    for (int32_t i = 0; i < n - 1; ++i) {
        int32_t m = i;
        for (int32_t j = i + 1; j < n; ++j)
            if (int64_t{order} * k[j] < int64_t{order} * k[m]) m = j;
        std::swap(k[i], k[m]);
        std::swap(v[i], v[m]);
    }
}

ByteArray RM::intsToBytes(const IntArray& ints) {
    Array<int32_t>& a = deref(ints);
    auto bytes = std::make_shared<platform::ByteArrayOutputStream>(static_cast<std::size_t>(a.length()) * 4);
    // bytes is kept apart from out because the result is taken from it after out has been closed.
    platform::DataOutputStream out(bytes);
    for (int32_t v : a) out.writeInt(v);
    closeOutputStream(out);
    return bytes->toByteArray();
}

std::shared_ptr<platform::DataInputStream> RM::getDataInput(const ByteArray& bytes) {
    // Called only for its null check, so a null array throws here before any stream is built.
    deref(bytes);
    return std::make_shared<platform::DataInputStream>(
        std::make_shared<platform::ByteArrayInputStream>(bytes));
}

void RM::closeInputStream(platform::InputStream& in) {
    try {
        in.close();
    } catch (...) {
    }
}

// Swallows whatever close throws, so a caller cannot tell from this call whether closing
// succeeded.
void RM::closeOutputStream(platform::OutputStream& out) {
    try {
        out.close();
    } catch (...) {
    }
}

}  // namespace core
