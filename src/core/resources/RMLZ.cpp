// LZ blocks: two little-endian sizes, a marker byte, then literals, escaped markers and back
// references with variable-length numbers. Every write and every read-back is checked against the
// destination, and the symbols must end exactly where the block says.
#include <algorithm>
#include <cstring>

#include "base/Format.h"
#include "core/resources/RM.h"
#include "core/util/ByteOrder.h"
#include "platform/DataInputStream.h"

namespace core {

namespace {

IOException bad(const std::string& what) { return IOException("LZ block: " + what); }

// The symbols of one block: exactly P bytes (marker included), in memory or from the stream.
struct MemorySource {
    const uint8_t* p;
    const uint8_t* end;
    int next() {
        if (p == end) throw bad("symbol runs past the end of the block");
        return *p++;
    }
    bool done() const { return p == end; }
};

struct StreamSource {
    platform::DataInputStream& in;
    int64_t left;
    int next() {
        if (left == 0) throw bad("symbol runs past the end of the block");
        --left;
        return in.readUnsignedByte();
    }
    bool done() const { return left == 0; }
};

// A varint whose first byte is known; at most 5 bytes and below 2^31.
template <class Src>
int64_t readVar(Src& src, int first) {
    int64_t v = first & 0x7F;
    int n = 1;
    int last = first;
    while (last & 0x80) {
        if (++n > 5) throw bad("number longer than 5 bytes");
        last = src.next();
        v = (v << 7) | (last & 0x7F);
    }
    if (v > INT32_MAX) throw bad("number above 2^31 - 1");
    return v;
}

template <class Src>
int64_t decodeSymbols(Src& src, uint8_t* out, int64_t cap) {
    const int marker = src.next();
    int64_t o = 0;
    do {
        int b = src.next();
        if (b == marker) {
            int d = src.next();
            if (d != 0) {
                int64_t len = readVar(src, d);
                int64_t off = readVar(src, src.next());
                if (off < 1 || off > o)
                    throw bad("copy from " + std::to_string(off) + " back at output " + std::to_string(o));
                if (len > cap - o)
                    throw bad("copy of " + std::to_string(len) + " past the end of " + std::to_string(cap));
                uint8_t* dst = out + o;
                const uint8_t* from = dst - off;
                if (off >= len) {
                    std::memcpy(dst, from, static_cast<std::size_t>(len));
                } else if (off == 1) {
                    std::memset(dst, *from, static_cast<std::size_t>(len));
                } else {
                    // Overlap repeats the last off bytes; chunks of at most off never overlap.
                    for (int64_t i = 0; i < len; i += off)
                        std::memcpy(dst + i, from + i, static_cast<std::size_t>(std::min(off, len - i)));
                }
                o += len;
                continue;
            }
        }
        if (o >= cap) throw bad("literal past the end of " + std::to_string(cap));
        out[o++] = static_cast<uint8_t>(b);
    } while (!src.done());
    return o;
}

// Unpacks the P bytes of symbols that follow the two sizes into out[0, cap).
int64_t unpackSymbols(platform::DataInputStream& in, uint32_t p, uint8_t* out, int64_t cap) {
    if (p < 2) throw bad("packed size " + std::to_string(p) + " below 2");
    auto mem = in.buffered();
    if (mem.size() >= p) {
        MemorySource src{mem.data(), mem.data() + p};
        int64_t o = decodeSymbols(src, out, cap);
        in.consume(p);
        return o;
    }
    if (!mem.empty() && in.available() < static_cast<int64_t>(p))
        throw bad("packed size " + std::to_string(p) + " beyond the " + std::to_string(in.available()) +
                  " bytes left");
    StreamSource src{in, p};
    return decodeSymbols(src, out, cap);
}

uint32_t readSize(platform::DataInputStream& in) {
    return static_cast<uint32_t>(RM::swapIntEndianess(in.readInt()));
}

// Reads the two sizes (the unpacked one is not needed when the destination is given) and unpacks.
int64_t unpack(platform::DataInputStream& in, uint8_t* out, int64_t cap) {
    readSize(in);
    uint32_t p = readSize(in);
    return unpackSymbols(in, p, out, cap);
}

// What the block does not write keeps its value: the array goes through its big-endian image.
template <class T>
void unpackKeeping(platform::DataInputStream& in, Array<T>& dst) {
    util::swapBigEndian(dst);
    struct Restore {
        Array<T>& a;
        ~Restore() { util::swapBigEndian(a); }
    } restore{dst};
    unpack(in, reinterpret_cast<uint8_t*>(dst.data()), int64_t{dst.length()} * int64_t{sizeof(T)});
}

// Wide arrays are unpacked into their big-endian byte image and swapped once afterwards: every
// byte is written by the block or the block is refused.
template <class T>
int64_t unpackWide(platform::DataInputStream& in, uint32_t p, Array<T>& dst) {
    int64_t o = unpackSymbols(in, p, reinterpret_cast<uint8_t*>(dst.data()),
                              int64_t{dst.length()} * int64_t{sizeof(T)});
    util::swapBigEndian(dst);
    return o;
}

}  // namespace

int64_t RM::lzMaxUnpacked(int64_t packed) {
    // After the marker the first symbol is a literal (a copy needs output behind it). A copy is its
    // marker, a length of at most 5 varint bytes (below 2^31) and an offset of at least 1 byte, so 7
    // bytes give the longest copy; fewer bytes give the longest copy their length bytes can name.
    constexpr int64_t longest = INT32_MAX;
    constexpr int64_t shorter[7] = {0, 1, 2, 127, (1 << 14) - 1, (1 << 21) - 1, (1 << 28) - 1};
    if (packed < 2) return 0;
    const int64_t rest = packed - 2;
    return 1 + rest / 7 * longest + shorter[rest % 7];
}

uint32_t RM::readLzHead(platform::DataInputStream& in, int64_t claimed) {
    readSize(in);
    const uint32_t p = readSize(in);
    if (claimed > lzMaxUnpacked(p))
        throw bad(msg("packed size ", p, " cannot unpack to the ", claimed, " bytes claimed"));
    return p;
}

int64_t RM::unpackBytes(platform::DataInputStream& in, Array<int8_t>& dst) {
    return unpack(in, reinterpret_cast<uint8_t*>(dst.data()), dst.length());
}
int64_t RM::unpackBytes(platform::DataInputStream& in, uint32_t p, Array<int8_t>& dst) {
    return unpackSymbols(in, p, reinterpret_cast<uint8_t*>(dst.data()), dst.length());
}
int64_t RM::unpackShorts(platform::DataInputStream& in, uint32_t p, Array<int16_t>& dst) {
    return unpackWide(in, p, dst);
}
int64_t RM::unpackInts(platform::DataInputStream& in, uint32_t p, Array<int32_t>& dst) {
    return unpackWide(in, p, dst);
}

ByteArray RM::decompressBytes(platform::DataInputStream& in, ByteArray dst) {
    if (dst) {
        unpackBytes(in, *dst);
        return dst;
    }
    uint32_t u = readSize(in);
    uint32_t p = readSize(in);
    if (u > static_cast<uint64_t>(sMaxResourceBytes)) throw bad(msg("unpacked size ", u, " above the limit"));
    if (u > lzMaxUnpacked(p))
        throw bad(msg("packed size ", p, " cannot unpack to the ", u, " bytes claimed"));
    ByteArray a = newArray<int8_t>(u);
    unpackSymbols(in, p, reinterpret_cast<uint8_t*>(a->data()), u);
    return a;
}

void RM::decompressShorts(platform::DataInputStream& in, const ShortArray& dst) {
    if (!dst) throw NullPointerException("decompressShorts into null");
    unpackKeeping(in, *dst);
}

void RM::decompressInts(platform::DataInputStream& in, const IntArray& dst) {
    if (!dst) throw NullPointerException("decompressInts into null");
    unpackKeeping(in, *dst);
}

int32_t RM::lzReadVarSize(const IntArray& ret, int32_t first, platform::DataInputStream& in) {
    StreamSource src{in, INT64_MAX};
    int64_t before = src.left;
    int64_t v = readVar(src, first & 0xFF);
    (*ret)[0] = static_cast<int32_t>(v);
    return static_cast<int32_t>(before - src.left);
}

int32_t RM::lzReadVarSize(const IntArray& ret, platform::DataInputStream& in) {
    return 1 + lzReadVarSize(ret, in.readUnsignedByte(), in);
}

}  // namespace core
