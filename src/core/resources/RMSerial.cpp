// core::RM: the serialised-object format (tagged null, arrays, vectors and point arrays).
#include <vector>

#include "core/math/Point.h"
#include "core/resources/RM.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace core {

namespace {

// Writes arrays, vectors and point arrays to a byte stream and rebuilds them. A value starts with
// a 16-bit tag and a 32-bit count; under the class tag a class name follows, then the elements.
// serializeObject picks the writer by runtime type and serializeVector calls back into it for its
// elements, while deserialize and deserializeVector recurse the same way. Both directions count
// their nesting in tDepth, and the reader compares a count with the bytes left before it
// allocates.
const String kVectorClass = u"java.lang.Vector";
const String kPointsClass = u"core.Point[]";

// Nesting depth of the vector being read or written on this thread.
thread_local int tDepth = 0;

// Counts one vector level for as long as it lives, so tDepth returns to its old value when an
// exception unwinds the recursion. The limit also stops a vector that contains itself, which would
// otherwise recurse without end.
class DepthGuard {
  public:
    explicit DepthGuard(const char* what) {
        if (++tDepth > RM::SERIAL_MAX_DEPTH) {
            // The destructor does not run for an object whose constructor throws, so the count is
            // taken back by hand.
            --tDepth;
            throw IOException(std::string(what) + ": vectors nested deeper than " +
                              std::to_string(RM::SERIAL_MAX_DEPTH));
        }
    }
    ~DepthGuard() { --tDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

template <class T>
void checkRange(const ArrayRef<T>& a, int32_t offset, int32_t count) {
    if (!a) throw NullPointerException("serialising a null array");
    // Added in 64 bits: offset 2147483647 with count 1 would overflow an int32_t and could pass
    // the test.
    if (offset < 0 || count < 0 || int64_t(offset) + count > a->length())
        throw IndexOutOfBoundsException("serialising elements " + std::to_string(offset) + "+" +
                                        std::to_string(count) + " of an array of " +
                                        std::to_string(a->length()));
}

// Refuses a count whose smallest possible payload is longer than what the stream still holds, so
// that a damaged count can neither allocate without bound nor loop for long.
void requireBytes(platform::DataInputStream& in, int32_t count, int64_t bytesEach, const char* what) {
    // With 12 bytes left, a count of 1000 ints needs 4000 bytes and is refused before the caller
    // allocates the array.
    int64_t need = int64_t(count) * bytesEach;
    int64_t left = in.available();
    if (need > left)
        throw IOException(std::string("serialised ") + what + " of " + std::to_string(count) +
                          " elements needs " + std::to_string(need) + " bytes, " + std::to_string(left) +
                          " left at offset " + std::to_string(in.position()));
}

std::vector<uint8_t> readRaw(platform::DataInputStream& in, std::size_t n) {
    std::vector<uint8_t> raw(n);
    if (n) in.readFully(raw.data(), n);
    return raw;
}

}  // namespace

void RM::writeHeader(platform::DataOutputStream& out, int32_t type, int32_t count) {
    out.writeShort(type);
    // Bit 31 marks the count as the 31-bit form: 3 is written as 0x80000003. Together with the tag
    // a header takes six bytes.
    out.writeInt(static_cast<int32_t>(static_cast<uint32_t>(count) | 0x80000000u));
}

void RM::serializeNULL(platform::DataOutputStream& out) { writeHeader(out, SERIAL_TYPE_NULL, 0); }

void RM::serializeBytes(platform::DataOutputStream& out, const ByteArray& a, int32_t offset, int32_t count) {
    checkRange(a, offset, count);
    writeHeader(out, SERIAL_TYPE_BYTES, count);
    if (count)
        out.write(reinterpret_cast<const uint8_t*>(a->data() + offset), static_cast<std::size_t>(count));
}

void RM::serializeShorts(platform::DataOutputStream& out, const ShortArray& a, int32_t offset,
                         int32_t count) {
    checkRange(a, offset, count);
    writeHeader(out, SERIAL_TYPE_SHORTS, count);
    for (int32_t i = 0; i < count; i++) out.writeShort((*a)[offset + i]);
}

void RM::serializeInts(platform::DataOutputStream& out, const IntArray& a, int32_t offset, int32_t count) {
    checkRange(a, offset, count);
    writeHeader(out, SERIAL_TYPE_INTS, count);
    for (int32_t i = 0; i < count; i++) out.writeInt((*a)[offset + i]);
}

// An object of another class throws only when it is reached, so elements of the enclosing vector
// before it are already in the stream.
void RM::serializeObject(platform::DataOutputStream& out, const ObjectRef& object) {
    if (!object) {
        serializeNULL(out);
    } else if (auto ints = object.as<Array<int32_t>>()) {
        serializeInts(out, ints, 0, ints->length());
    } else if (auto shorts = object.as<Array<int16_t>>()) {
        serializeShorts(out, shorts, 0, shorts->length());
    } else if (auto bytes = object.as<Array<int8_t>>()) {
        serializeBytes(out, bytes, 0, bytes->length());
    } else if (auto vector = object.as<Vector>()) {
        serializeVector(out, vector);
    } else if (auto points = object.as<Array<std::shared_ptr<Point>>>()) {
        serializePoints(out, points);
    } else {
        throw IOException("cannot serialise an object of this class");
    }
}

void RM::serializeVector(platform::DataOutputStream& out, const VectorRef& vector) {
    if (!vector) throw NullPointerException("serialising a null vector");
    DepthGuard depth("serialising");
    writeHeader(out, SERIAL_TYPE_CLASS, static_cast<int32_t>(vector->size()));
    out.writeUTF(kVectorClass);
    for (const ObjectRef& element : *vector) serializeObject(out, element);
}

void RM::serializePoints(platform::DataOutputStream& out, const PointArray& points) {
    if (!points) throw NullPointerException("serialising a null point array");
    writeHeader(out, SERIAL_TYPE_CLASS, points->length());
    out.writeUTF(kPointsClass);
    for (const auto& p : *points) {
        // A null point costs one byte and a real one nine: the flag, then x and y. The flag keeps
        // the positions of nulls.
        if (!p) {
            out.writeByte(0);
        } else {
            out.writeByte(1);
            out.writeInt(p->x);
            out.writeInt(p->y);
        }
    }
}

// A null result does not tell a stored null from a tag or class name that matches none of the
// cases here.
ObjectRef RM::deserialize(platform::DataInputStream& in) {
    const int16_t type = in.readShort();
    const int32_t n = readHeader(in);  // bit 31 set: the 31-bit form
    if (type == SERIAL_TYPE_NULL && n == 0) return nullptr;
    switch (type) {
        case SERIAL_TYPE_BYTES: {
            requireBytes(in, n, 1, "byte array");
            auto a = newArray<int8_t>(static_cast<std::size_t>(n));
            if (n) in.readFully(reinterpret_cast<uint8_t*>(a->data()), static_cast<std::size_t>(n));
            return a;
        }
        case SERIAL_TYPE_SHORTS: {
            requireBytes(in, n, 2, "16-bit array");
            auto raw = readRaw(in, static_cast<std::size_t>(n) * 2);
            auto a = newArray<int16_t>(static_cast<std::size_t>(n));
            // The cast to int16_t restores the sign: the bytes FF FE give 65534, which becomes -2.
            for (int32_t i = 0; i < n; i++)
                (*a)[i] = static_cast<int16_t>((raw[2 * i] << 8) | raw[2 * i + 1]);
            return a;
        }
        case SERIAL_TYPE_INTS: {
            requireBytes(in, n, 4, "32-bit array");
            auto raw = readRaw(in, static_cast<std::size_t>(n) * 4);
            auto a = newArray<int32_t>(static_cast<std::size_t>(n));
            const uint8_t* p = raw.data();
            for (int32_t i = 0; i < n; i++, p += 4)
                (*a)[i] = static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                               (uint32_t(p[2]) << 8) | uint32_t(p[3]));
            return a;
        }
        case SERIAL_TYPE_CLASS: {
            const String name = in.readUTF();
            if (name == kVectorClass) {
                // Every element takes at least its six header bytes.
                requireBytes(in, n, 6, "vector");
                // The level is counted here and not in deserializeVector, so a direct call of that
                // method adds none for its outer vector.
                DepthGuard depth("reading");
                auto vector = std::make_shared<Vector>();
                vector->reserve(static_cast<std::size_t>(n));
                deserializeVector(in, vector, n);
                return vector;
            }
            if (name == kPointsClass) {
                // One byte each is the least an element can take, as a null point is its flag
                // alone.
                requireBytes(in, n, 1, "point array");
                auto points = newArray<std::shared_ptr<Point>>(static_cast<std::size_t>(n));
                deserializePoints(in, points, n);
                return points;
            }
            return nullptr;
        }
        default:
            return nullptr;
    }
}

// Appends, so elements already in the vector stay in front. An exception part way leaves those
// read so far in it.
void RM::deserializeVector(platform::DataInputStream& in, const VectorRef& vector, int32_t count) {
    if (!vector) throw NullPointerException("reading into a null vector");
    for (int32_t i = 0; i < count; i++) vector->push_back(deserialize(in));
}

void RM::deserializePoints(platform::DataInputStream& in, const PointArray& points, int32_t count) {
    if (!points) throw NullPointerException("reading into a null point array");
    for (int32_t i = 0; i < count; i++) {
        // A zero flag leaves the slot as it is, which is null in the array deserialize has just
        // made; a caller passing a used array keeps its old point there.
        if (in.readByte() == 0) continue;
        auto p = std::make_shared<Point>();
        p->x = in.readInt();
        p->y = in.readInt();
        (*points)[i] = p;
    }
}

}  // namespace core
